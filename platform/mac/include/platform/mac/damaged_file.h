// A file that no longer reads as what it should be is kept for a person to look at, under a
// name beside it, instead of being written over by a new one.
#pragma once

#include <string>

namespace platform::mac {

// Renames `path` to "<path>.damaged-<local time YYYYmmdd-HHMMSS>" (with "-2", "-3" ... when
// that name is taken) and says so on standard error, naming both. The new name, or "" when
// the file stays where it is (errno tells why).
std::string KeepDamagedFile(const std::string& path);

}  // namespace platform::mac
