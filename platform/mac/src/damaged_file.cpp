/*
 * Moves an unreadable file aside by renaming it beside itself under a time-stamped name, so that
 * its path is free for a new file while the old content is kept.
 */
#include "platform/mac/damaged_file.h"

#include <cerrno>
#include <cstdio>
#include <ctime>

#include <sys/stat.h>

#include "qlog/log.h"

namespace platform::mac {

namespace {

constexpr int kMaxAttempts = 100;

bool PathExists(const std::string& path) {
    // lstat does not follow links, so even a dangling link counts as a taken name; rename would
    // silently replace it.
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

std::string KeepDamagedFile(const std::string& path) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string base = path + ".damaged-" + stamp;
    for (int n = 1; n <= kMaxAttempts; ++n) {
        // Only later tries carry a number: the second one within the same second ends in "-2".
        const std::string aside = n == 1 ? base : base + "-" + std::to_string(n);
        if (PathExists(aside)) continue;
        if (std::rename(path.c_str(), aside.c_str()) != 0) return {};
        qlog::Warning("%s could not be read; it is kept as %s and a new one is started",
                      path.c_str(), aside.c_str());
        return aside;
    }
    errno = EEXIST;
    return {};
}

}  // namespace platform::mac
