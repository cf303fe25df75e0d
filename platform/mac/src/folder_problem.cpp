/*
 * Says in words why a folder cannot be written, judging a missing folder by its nearest existing
 * ancestor; an empty result means no obstacle was found.
 */
#include "platform/mac/folder_problem.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace platform::mac {

std::string FolderProblemWords(int errnoValue) {
    if (errnoValue == EROFS) return "is read-only";
    return std::string("cannot be written (") + std::strerror(errnoValue) + ")";
}

std::string FolderWriteProblem(const std::string& folder) {
    std::string existing = folder;
    // With only /a present, /a/b/c is cut to /a/b and then /a.
    while (::access(existing.c_str(), F_OK) != 0 && errno == ENOENT) {
        const auto slash = existing.find_last_of('/');
        if (slash == std::string::npos || slash == 0) break;
        existing.resize(slash);
    }
    if (::access(existing.c_str(), W_OK) == 0) return {};
    return FolderProblemWords(errno);
}

}  // namespace platform::mac
