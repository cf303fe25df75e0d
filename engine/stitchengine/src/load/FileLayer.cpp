/*
 * Wraps POSIX descriptors as short file numbers and paths as fixed-size slots. Opening or creating
 * checks that the slot is terminated, turns the mode into open flags, admits regular files only
 * and narrows the descriptor to a short, with 0 for failure. Reads and writes loop until the full
 * count has moved, so callers compare the result with the count they asked for.
 */
#include "FileLayer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {

std::size_t BoundedLength(const char* s) {
    return strnlen(s, kPathSlotBytes);
}

// A path slot that lacks its terminator names nothing.
bool IsTerminated(const PathSlot& path) {
    return BoundedLength(path) < kPathSlotBytes;
}

// A mode with neither bit set opens for reading; kFileModeWriteCreate, 0x22, gives O_WRONLY, so a
// file opened that way cannot be read back.
int AccessFlags(long mode) {
    const bool read = mode & kFileRead;
    const bool write = mode & kFileWrite;
    if (read && write) return O_RDWR;
    return write ? O_WRONLY : O_RDONLY;
}

// File numbers must fit a short and never be 0, which means failure.
short AsFileNumber(int fd) {
    if (fd < 0) return 0;
    // Descriptor 0 can be handed out when standard input is closed; it is duplicated to 1 or above
    // before it is closed, so the file stays open under a usable number.
    if (fd == 0) {
        const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 1);
        close(fd);
        fd = moved;
        if (fd < 0) return 0;
    }
    if (fd > SHRT_MAX) {
        close(fd);
        return 0;
    }
    return static_cast<short>(fd);
}

short OpenRegularFile(const PathSlot& path, int flags) {
    const int fd = open(path, flags | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return 0;
    // The test is made on the open descriptor, so it concerns the very file that will be used.
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return 0;
    }
    return AsFileNumber(fd);
}

}  // namespace

void CopyPathSlot(PathSlot& dst, const void* src) {
    if (!src) {
        dst[0] = '\0';
        return;
    }
    const char* s = static_cast<const char*>(src);
    const std::size_t n = strnlen(s, kPathSlotBytes - 1);
    std::memcpy(dst, s, n);
    dst[n] = '\0';
}

short PSFileOpen(const PathSlot& path, long mode) {
    if (!IsTerminated(path)) return 0;
    return OpenRegularFile(path, AccessFlags(mode));
}

short PSFileCreate(const PathSlot& path, long mode) {
    if (!IsTerminated(path)) return 0;
    int flags = AccessFlags(mode);
    if (mode & (kFileCreateA | kFileCreateB)) flags |= O_CREAT;
    return OpenRegularFile(path, flags);
}

long PSFileRead(short file, void* buffer, unsigned long count) {
    if (file <= 0 || (!buffer && count)) return -1;
    auto* p = static_cast<unsigned char*>(buffer);
    unsigned long done = 0;
    while (done < count) {
        const ssize_t got = read(file, p + done, count - done);
        // An interrupted call moved nothing and is retried; end of file gives 0 and counts as an
        // error, with the bytes read so far left in buffer.
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return -1;
        done += static_cast<unsigned long>(got);
    }
    return static_cast<long>(done);
}

long PSFileWrite(short file, const void* buffer, unsigned long count) {
    if (file <= 0 || (!buffer && count)) return -1;
    const auto* p = static_cast<const unsigned char*>(buffer);
    unsigned long done = 0;
    while (done < count) {
        const ssize_t put = write(file, p + done, count - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return -1;
        done += static_cast<unsigned long>(put);
    }
    return static_cast<long>(done);
}

long PSFileSeek(short file, long offset, long origin) {
    if (file <= 0) return -1;
    int whence;
    switch (origin) {
        case 0:
            whence = SEEK_SET;
            break;
        case 1:
            whence = SEEK_CUR;
            break;
        case 2:
            whence = SEEK_END;
            break;
        default:
            return -1;
    }
    const off_t pos = lseek(file, offset, whence);
    return pos < 0 ? -1 : static_cast<long>(pos);
}

bool PSFileTruncateHere(short file) {
    // An offset of 0 from the current position asks where the file stands without moving it.
    const long here = PSFileSeek(file, 0, 1);
    return here >= 0 && ftruncate(file, here) == 0;
}

short PSFileClose(short file) {
    if (file <= 0) return -1;
    return close(file) == 0 ? 0 : -1;
}

long DeleteFSObject(const PathSlot& path) {
    if (!IsTerminated(path) || path[0] == '\0') return 0;
    return std::remove(path) == 0 ? 1 : 0;
}

long PSPathCompare(const PathSlot& a, const PathSlot& b) {
    const std::size_t la = BoundedLength(a);
    // Lengths are compared first, so memcmp stays within both slots.
    return la == BoundedLength(b) && std::memcmp(a, b, la) == 0 ? 1 : 0;
}
