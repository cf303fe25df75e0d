#include "platform/mac/write_errors.h"

#include <cerrno>

namespace platform::mac {

int WriteErrorFromErrno(int errnoValue) {
    switch (errnoValue) {
        case ENOSPC:
        case EDQUOT:
        case EFBIG:  // the file is past what the disk (or this process) may hold
            return kWriteDiskFull;
        case ENAMETOOLONG:
            return kWriteNameTooLong;
        case EACCES:
        case EPERM:
            return kWriteNoPermission;
        case EROFS:
            return kWriteReadOnlyDisk;
        case ENOENT:
        case ENOTDIR:
            return kWriteFolderMissing;
        default:
            return kWriteIoError;
    }
}

}  // namespace platform::mac
