/*
 * Replaces files so that a reader sees either the old contents or the complete new ones, and reads
 * whole files up to a size limit. A write goes to a temporary sibling, which is synced, closed and
 * then renamed over the target; the folder is synced last. Failures return false, with the reason
 * carried in errno past the cleanup calls.
 */
#include "platform/mac/atomic_file.h"

#include "platform/mac/leftovers.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::mac {

namespace {

std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// One write may take only part of the bytes, so the loop drops what was accepted and goes on with
// the rest; a call interrupted by a signal is repeated.
bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The rename is an entry in the folder, so the folder needs its own sync to make it durable. This
// is best effort: by then the new file is already in place.
void SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

bool WriteFileAtomically(const std::string& path, std::string_view bytes, mode_t mode) {
    return WriteFileAtomicallyInPieces(
        path, [bytes](const WritePiece& write) { return write(bytes); }, mode);
}

bool WriteFileAtomicallyInPieces(const std::string& path,
                                 const std::function<bool(const WritePiece& write)>& produce,
                                 mode_t mode) {
    if (path.empty() || path.back() == '/') {
        errno = EINVAL;
        return false;
    }
    const auto slash = path.find_last_of('/');
    const std::string folder = FolderOf(path);
    const std::string fileName = slash == std::string::npos ? path : path.substr(slash + 1);
    // Told before anything is written: the rename would refuse the name only at the end.
    const long longestName = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    // pathconf gives -1 for a folder that does not exist, and NAME_MAX then serves as the limit;
    // the missing folder itself is reported by mkostemp.
    if (fileName.size() > static_cast<std::size_t>(longestName > 0 ? longestName : NAME_MAX)) {
        errno = ENAMETOOLONG;
        return false;
    }
    // A writer killed between creating its temporary file and renaming it left one behind.
    RemoveStaleWriteSiblings(path);
    // The temporary must share the target's folder, because rename cannot move a file from one
    // file system to another.
    std::string pattern = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) +
                          WriteTemporaryStem(fileName) + std::string(kWriteTemporaryMark) +
                          "XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return false;
    const WritePiece write = [fd](std::string_view piece) { return WriteAll(fd, piece); };
    // mkostemp creates the file for its owner alone, so the requested mode is set explicitly,
    // unaffected by the umask. The sync has to come before the rename, or a crash could leave the
    // final name on incomplete data.
    bool ok = ::fchmod(fd, mode) == 0 && produce(write) && ::fsync(fd) == 0;
    const int savedErrno = errno;
    if (::close(fd) != 0) ok = false;
    if (ok && ::rename(name.data(), path.c_str()) == 0) {
        SyncFolder(folder);
        return true;
    }
    // A failed rename has its reason in errno, an earlier failed step in savedErrno; it is picked
    // before unlink can overwrite it.
    const int failure = ok ? errno : savedErrno;
    ::unlink(name.data());
    errno = failure;
    return false;
}

bool ReadWholeFile(const std::string& path, std::string& bytes, std::size_t maxBytes) {
    // Non-blocking, so that opening a FIFO nobody writes to returns at once.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    auto fail = [fd](int failure) {
        ::close(fd);
        errno = failure;
        return false;
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail(errno);
    if (!S_ISREG(st.st_mode)) return fail(EINVAL);
    if (static_cast<unsigned long long>(st.st_size) > maxBytes) return fail(EFBIG);
    std::string data;
    // The size known up front: growing by doubling would hold up to twice the file.
    data.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[16384];
    // Reading goes on to the end of the file, whatever size fstat gave. The data held never
    // exceeds maxBytes, so the subtraction below cannot wrap: with a limit of 10 and 8 bytes held,
    // a read of 3 is refused.
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        if (n == 0) break;
        // A file that grows while it is read is held to the same bound.
        if (static_cast<std::size_t>(n) > maxBytes - data.size()) return fail(EFBIG);
        data.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    // The caller's string is touched only here, so a failed read leaves it as it was.
    bytes = std::move(data);
    return true;
}

bool MakeFolders(const std::string& path, mode_t mode) {
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        errno = ENOTDIR;
        return false;
    }
    // The search starts before a trailing slash, so that "a/b/" has the parent "a" and not "a/b".
    const auto slash = path.find_last_of('/', path.size() > 1 ? path.size() - 2 : 0);
    if (slash != std::string::npos && slash > 0 && !MakeFolders(path.substr(0, slash), mode))
        return false;
    // Another process may create the folder after the stat above; EEXIST is therefore accepted,
    // provided that what exists now is a folder.
    if (::mkdir(path.c_str(), mode) == 0 || errno == EEXIST) {
        return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    return false;
}

}  // namespace platform::mac
