// The records of orders being paid for: one small file per check-out in the history folder,
// "submitting-<record>.xml", written atomically. A check-out writes its record when it takes its
// items out of the saved cart (state "taken": the items are being paid for, the submit has not
// left) and again just before its submit leaves (state "submitting": the billing session, the
// time, the moment in seconds); the history drops the record once the order is recorded, and a
// check-out that ends without its submit leaving gives the items back and drops it. Whatever a
// killed check-out leaves is settled at the next start (CHistoryManager::SettleSubmittingOrders).
//
// Shape: root "order" with "version" 2.0, "record" (the record's name), "state" ("taken" or
// "submitting"), "id" (the order number the session names, 0 when none), "session", "time"
// (local time as the status file writes it), "at" (seconds since 1970, UTC) and, once the person
// has been told the order may have been placed, "told" 1; children: the eight endpoints of the
// status file, "bundles" (as the status file's) and "cart" (the items, as carthistory.xml holds
// them). The status file is not needed to read one, so a damaged status file loses none.
#pragma once

#include <string>
#include <vector>

namespace OrderProducts {

inline constexpr char kSubmittingRecordPrefix[] = "submitting-";
inline constexpr char16_t kTakenStateWord[] = u"taken";

// The record files in a history folder (UTF-8 paths), in name order: regular files named
// "submitting-*.xml".
std::vector<std::string> SubmittingRecordFiles(const std::string& historyFolder);

// Whether text names a record: 1 to 64 letters, digits and '-'.
bool IsSubmittingRecordName(const std::string& name);

}  // namespace OrderProducts
