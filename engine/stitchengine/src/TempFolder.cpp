/*
 * Creates, recognises and deletes a private scratch folder whose path is kept in a fixed-size
 * slot, an empty slot meaning no folder.
 */
#include "TempFolder.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

bool MakePrivateTempFolder(PathSlot& path) {
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = (tmp && *tmp) ? tmp : "/tmp";
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    std::string pattern = folder + "/QUV_Tmp.XXXXXX";
    // Equality fails too, because the terminating null needs a byte.
    if (pattern.size() >= kPathSlotBytes) return false;
    // mkdtemp makes the folder with mode 0700 under a name nobody can predict.
    if (!mkdtemp(pattern.data())) return false;
    CopyPathSlot(path, pattern.c_str());
    return true;
}

bool IsFolder(const PathSlot& path) {
    struct stat st;
    // lstat does not follow links, so a symbolic link to a folder gives false.
    return path[0] != '\0' && lstat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

void RemoveTempFolder(const PathSlot& path) {
    if (path[0] == '\0') return;
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(path), ignored);
}
