// Whole-file writes that never leave a half-written file behind.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace platform::mac {

// Writes `bytes` to a temporary file in the target's folder, flushes it to disk and
// renames it over `path`. On any failure the old file is untouched, the temporary
// file is removed and false is returned (errno tells why).
bool WriteFileAtomically(const std::string& path, std::string_view bytes, mode_t mode = 0644);

// The same, with the bytes made piece by piece, so that a large file is never held whole:
// `produce` hands each piece in order to `write` (false when the write failed) and returns
// false to give up, which leaves the old file as it was.
using WritePiece = std::function<bool(std::string_view piece)>;
bool WriteFileAtomicallyInPieces(const std::string& path,
                                 const std::function<bool(const WritePiece& write)>& produce,
                                 mode_t mode = 0644);

// Reads a whole regular file of at most `maxBytes`; false when it cannot be opened or read,
// when it is no regular file (a FIFO would block, a device never end: EINVAL) or when it is
// larger (EFBIG). Symbolic links are followed, to a regular file only.
inline constexpr std::size_t kMaxWholeFileBytes = std::size_t{1} << 30;
bool ReadWholeFile(const std::string& path, std::string& bytes,
                   std::size_t maxBytes = kMaxWholeFileBytes);

// Creates `path` and any missing parents with `mode`; true when it exists as a folder.
bool MakeFolders(const std::string& path, mode_t mode = 0755);

}  // namespace platform::mac
