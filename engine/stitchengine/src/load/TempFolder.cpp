#include "TempFolder.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/mac/leftovers.h"

namespace {
constexpr const char* kPrefix = "QUV_Tmp.";
}  // namespace

bool MakePrivateTempFolder(PathSlot& path) {
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = (tmp && *tmp) ? tmp : "/tmp";
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // Folders of killed runs are never removed by their owner: clear them once per process.
    static const bool cleared =
        (platform::mac::RemoveOrphanedTemporaryFolders(folder, kPrefix), true);
    (void)cleared;
    std::string pattern = platform::mac::TemporaryFolderPattern(folder, kPrefix);
    if (pattern.size() >= kPathSlotBytes) return false;
    // mkdtemp makes the folder with mode 0700 under a name nobody can predict.
    if (!mkdtemp(pattern.data())) return false;
    CopyPathSlot(path, pattern.c_str());
    return true;
}

bool IsFolder(const PathSlot& path) {
    struct stat st;
    return path[0] != '\0' && lstat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

void RemoveTempFolder(const PathSlot& path) {
    if (path[0] == '\0') return;
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(path), ignored);
}
