// A small disk of a test's own: a tmpfs mounted over a folder in a mount namespace of the
// calling process only, so that a full or read-only disk is real (ENOSPC, EROFS) and nothing
// outside the process sees it. Call it in a child process (a death test's); the mount goes
// with the process.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace platform::mac::testing {

namespace detail {

inline bool WriteText(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

// A mount namespace of this process's own; a user namespace first when not the superuser.
inline bool EnterPrivateMounts() {
    if (::geteuid() == 0) return ::unshare(CLONE_NEWNS) == 0;
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    return WriteText("/proc/self/setgroups", "deny") &&
           WriteText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
           WriteText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
}

}  // namespace detail

// Mounts a tmpfs of `bytes` over `folder` (which must exist), read-only when asked.
inline bool MountPrivateDisk(const std::string& folder, unsigned long bytes,
                             bool readOnly = false) {
    if (!detail::EnterPrivateMounts()) return false;
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
    return ::mount("tmpfs", folder.c_str(), "tmpfs", readOnly ? MS_RDONLY : 0, options.c_str()) ==
           0;
}

// Whether this system lets a process mount a private disk: tried in a child of its own over
// `scratch`, a folder of the test's.
inline bool PrivateDisksAvailable(const std::string& scratch) {
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) std::_Exit(MountPrivateDisk(scratch, 4096) ? 0 : 1);
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace platform::mac::testing
