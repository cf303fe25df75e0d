#include "app/shared/zov_path.h"

#include "platform/mac/bundle.h"
#include "qim/pc/utf.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace {

constexpr std::size_t kMaxPath = 1024;

bool isSeparator(char c) {
    return c == '/' || c == '\\';
}

// Start of the last component: after the last '/' or '\'.
std::size_t lastComponentStart(std::string_view path) {
    const std::size_t at = path.find_last_of("/\\");
    return at == std::string_view::npos ? 0 : at + 1;
}

std::size_t extensionOffset(std::string_view path) {
    const std::size_t start = lastComponentStart(path);
    const std::size_t dot = path.rfind('.');
    return (dot == std::string_view::npos || dot < start) ? path.size() : dot;
}

bool copyWhole(char* dst, std::size_t capacity, std::string_view text) {
    if (!dst || text.size() >= capacity) return false;
    std::memcpy(dst, text.data(), text.size());
    dst[text.size()] = 0;
    return true;
}

}  // namespace

int MyPathRemoveFileSpec(char* path) {
    if (!path || !*path) return 0;
    const std::size_t length = std::strlen(path);
    if (!isSeparator(path[length - 1]))
        path[lastComponentStart(std::string_view(path, length))] = 0;
    return 1;
}

int MyPathRemoveLastSpace(char* path) {
    if (!path || !*path) return 0;
    std::size_t length = std::strlen(path);
    while (length > 0 && path[length - 1] == ' ') path[--length] = 0;
    return 1;
}

const char* MyPathFindExtension(const char* path) {
    if (!path) return nullptr;
    return path + extensionOffset(path);
}

char* MyPathFindExtension(char* path) {
    return const_cast<char*>(MyPathFindExtension(static_cast<const char*>(path)));
}

const char* Mac_PathFindExtension(const char* path) {
    return MyPathFindExtension(path);
}
char* Mac_PathFindExtension(char* path) {
    return MyPathFindExtension(path);
}

const char* Mac_PathFindFileName(const char* path) {
    if (!path) return nullptr;
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

char* Mac_PathFindFileName(char* path) {
    return const_cast<char*>(Mac_PathFindFileName(static_cast<const char*>(path)));
}

char* MyPathCombine(char* dst, std::size_t capacity, const char* folder, const char* name) {
    if (!dst || !folder || !name) return nullptr;
    std::string combined(folder);
    if (!combined.empty() && combined.back() != '/') combined.push_back('/');
    combined += name;
    return copyWhole(dst, capacity, combined) ? dst : nullptr;
}

char* MyPathAddBackslash(char* path, std::size_t capacity) {
    if (!path) return path;
    const std::size_t length = strnlen(path, capacity);
    if (length >= 1 && length <= kMaxPath && length + 1 < capacity && path[length - 1] != '/') {
        path[length] = '/';
        path[length + 1] = 0;
    }
    return path;
}

int splitpath(const char* path, char* drive, std::size_t driveSize, char* dir, std::size_t dirSize,
              char* name, std::size_t nameSize, char* ext, std::size_t extSize) {
    if (!path) return 0;
    struct stat info {};
    if (::stat(path, &info) != 0 || S_ISDIR(info.st_mode)) return 0;
    char* resolved = ::realpath(path, nullptr);
    if (!resolved) return 0;
    const std::string full(resolved);
    std::free(resolved);

    const std::size_t slash = full.rfind('/');
    const std::string folder = slash == 0 ? "/" : full.substr(0, slash);
    const std::string_view fileName = std::string_view(full).substr(slash + 1);
    const std::size_t dot = fileName.rfind('.');
    const std::string_view stem = fileName.substr(0, dot);
    const std::string_view extension =
        dot == std::string_view::npos ? "" : fileName.substr(dot + 1);
    if (folder.size() >= std::min(dirSize, kMaxPath) || stem.size() >= nameSize ||
        extension.size() >= extSize || driveSize == 0)
        return 0;
    copyWhole(drive, driveSize, "");
    copyWhole(dir, dirSize, folder);
    copyWhole(name, nameSize, stem);
    copyWhole(ext, extSize, extension);
    return 1;
}

int IsPathWritable(const char* /*path*/) {
    return 0;
}

int GetUIPath(const void* /*bundle*/, char16_t* out, std::size_t capacity) {
    if (!out) return 0;
    const auto bundle = platform::mac::MainBundle();
    if (!bundle) return 0;
    const std::string folder = bundle->resolve("Contents/Resources/UI");
    if (folder.empty()) return 0;
    const std::u16string units = qim::pc::ToUtf16(folder);
    if (units.size() > capacity) return 0;
    std::copy(units.begin(), units.end(), out);
    return 1;
}
