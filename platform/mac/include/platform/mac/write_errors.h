// Why a write failed, as the file-system result codes the image, export and print layers pass
// up to the person's message: the reasons a person can act on (a full disk, a folder they may
// not write to, a disk that takes no writes, a name too long, a folder gone) apart from every
// other input/output error.
#pragma once

namespace platform::mac {

inline constexpr int kWriteIoError = -36;       // any other failure of the device or file system
inline constexpr int kWriteDiskFull = -34;      // no room left: ENOSPC, EDQUOT, EFBIG
inline constexpr int kWriteNameTooLong = -37;   // a name or the whole path is too long
inline constexpr int kWriteNoPermission = -54;  // EACCES, EPERM
inline constexpr int kWriteReadOnlyDisk = -46;  // EROFS: the disk is mounted read-only
inline constexpr int kWriteFolderMissing =
    -120;  // the folder is gone, or a part of it is no folder

// The code for an errno value left by a failed write or create.
int WriteErrorFromErrno(int errnoValue);

}  // namespace platform::mac
