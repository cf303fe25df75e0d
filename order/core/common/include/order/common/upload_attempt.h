// What the uploader notes about an order's last upload attempt in the order status file, for
// the screens that show it: when the order server could not be reached, the order element
// carries lastattempt="unreachable" and lastattempttime (UTC, "YYYY-MM-DDThh:mm:ssZ"); an
// attempt that reaches the server removes both. The order's "state" is never changed for it,
// so the order is retried as before, and readers that do not know the attributes pass them
// over. Only an order whose state still waits for its upload ("submited", "uploading",
// "Wait trans id") counts as not reached.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "order/common/xml_node.h"

namespace order_attempt {

// Marks the order element: its last attempt could not reach the server at `when`.
void NoteServerNotReached(CPubXmlNode order, std::time_t when);
// Removes the mark; true when there was one.
bool ClearServerNotReached(CPubXmlNode order);
// Whether the order element carries the mark and still waits for its upload.
bool ServerNotReached(const CPubXmlNode& order);
// The ids of the orders of a status file that count as not reached, in file order; none when
// the file is missing or does not parse.
std::vector<uint32_t> OrdersServerNotReached(const std::u16string& statusFile);
// <user Preferences>/com.zovanta.Ovelt/<app>[/<sub>]/history/orderstats.xml; "" when the
// Preferences folder cannot be determined.
std::u16string UserStatusFile(const std::u16string& appFolder, const std::u16string& subFolder);

}  // namespace order_attempt
