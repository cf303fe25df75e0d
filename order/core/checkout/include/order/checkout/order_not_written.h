// The words for an order that could not be written down before it leaves: the file, then the
// reason a person can act on (a full disk, a read-only disk, a folder they may not write to),
// from the string table "opres".
#pragma once

#include <cstdint>
#include <string>

namespace OrderProducts {

// String numbers of "opres": the head with "%s" for the file, then one reason each.
enum EOrderNotWrittenText : uint32_t {
  kTextOrderNotWritten = 30,
  kTextReasonDiskFull = 31,
  kTextReasonNoPermission = 32,
  kTextReasonReadOnlyDisk = 33,
  kTextReasonNameTooLong = 34,
  kTextReasonFolderMissing = 35,
  kTextReasonDiskError = 36,
};

// The head naming path, a blank line and the reason of errnoValue (the failed write's).
std::u16string OrderNotWrittenText(const std::u16string& path, int errnoValue);

}  // namespace OrderProducts
