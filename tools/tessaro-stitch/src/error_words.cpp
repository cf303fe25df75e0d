/*
 * Puts failures into short phrases for the command's messages. The three code tables return string
 * literals, which stay valid for the whole run and need no freeing, and their default branches
 * give words even for an unknown code. The writer's table hands what it does not word itself to
 * the reader's table. UnreadableReason takes a path instead of a code and asks the file system
 * directly.
 */
#include "error_words.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "qim/codecs/error_codes.h"
#include "tessaro/tessaro.h"

const char* ReaderErrorWords(int code) {
    switch (code) {
        case qim::codecs::kErrFileNotFound:
            return "no such file";
        case qim::codecs::kErrIo:
            return "cannot read";
        case qim::codecs::kErrUnreadableImage:
            return "not a picture, or a damaged one";
        case qim::codecs::kErrImageTooLarge:
            return "picture too large";
        case qim::codecs::kErrOutOfMemory:
            return "out of memory";
        case qim::codecs::kErrFormatNotWritable:
            return "format cannot be written";
        default:
            return "image file error";
    }
}

const char* WriterErrorWords(int code) {
    switch (code) {
        case qim::codecs::kErrDiskFull:
            return "disk full";
        case qim::codecs::kErrNameTooLong:
            return "name too long";
        case qim::codecs::kErrNoPermission:
            return "permission denied";
        case qim::codecs::kErrReadOnlyDisk:
            return "read-only disk";
        case qim::codecs::kErrFolderMissing:
            return "no such folder";
        // Worded here ahead of the fallback, since the reader's table would answer "cannot read"
        // for a failed write.
        case qim::codecs::kErrIo:
            return "the disk reported an error";
        default:
            return ReaderErrorWords(code);
    }
}

const char* EngineErrorWords(long code) {
    switch (code) {
        case StitchCancelled:
            return "cancelled";
        case StitchErrArgument:
            return "engine out of memory or bad argument";
        case StitchErrInput:
            return "a photo could not be used";
        case StitchErrFailed:
            return "the photos could not be put together";
        case StitchErrNoLayout:
            return "no arrangement of the photos was found";
        case StitchErrRange:
            return "value out of range";
        default:
            return "engine failure";
    }
}

std::string UnreadableReason(const std::string& path) {
    struct stat st {};
    // stat follows symbolic links, so a link is judged by its target and a dangling one counts as
    // "no such file".
    if (::stat(path.c_str(), &st) != 0)
        return errno == EACCES ? "permission denied" : "no such file";
    if (S_ISDIR(st.st_mode)) return "is a folder";
    if (S_ISFIFO(st.st_mode)) return "is a named pipe (FIFO), not a file";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "is a device, not a file";
    if (S_ISSOCK(st.st_mode)) return "is a socket, not a file";
    if (!S_ISREG(st.st_mode)) return "is not a regular file";
    // Asked last, so that a folder or device is named as such even when its permissions would also
    // refuse reading.
    if (::access(path.c_str(), R_OK) != 0) return "permission denied";
    return {};
}
