// Whole-file writes that never leave a half-written file behind.
#pragma once

#include <string>
#include <string_view>

#include <sys/types.h>

namespace platform::mac {

// Writes `bytes` to a temporary file in the target's folder, flushes it to disk and
// renames it over `path`. On any failure the old file is untouched, the temporary
// file is removed and false is returned (errno tells why).
bool WriteFileAtomically(const std::string& path, std::string_view bytes, mode_t mode = 0644);

// Reads a whole file; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& bytes);

// Creates `path` and any missing parents with `mode`; true when it exists as a folder.
bool MakeFolders(const std::string& path, mode_t mode = 0755);

}  // namespace platform::mac
