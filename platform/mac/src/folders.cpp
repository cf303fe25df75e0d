/*
 * Works out where preferences, support files, documents and temporary items belong, and creates
 * the folder on request. Places come from environment variables that hold absolute paths, and
 * otherwise from defaults that mostly lie under the home folder; an empty string means that no
 * place was found or made. The temporary folder is made on first use, remembered in globals behind
 * a mutex, and removed at exit. The process id stored with it keeps a forked child from using or
 * deleting its parent's folder.
 */
#include "platform/mac/folders.h"

#include "platform/mac/atomic_file.h"
#include "platform/mac/leftovers.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include <ftw.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::mac {

namespace {

constexpr const char* kTemporaryPrefix = "quillora-";

// Unset, empty and relative values all count as absent, so callers go on to their default.
// Trailing slashes are dropped, but a lone "/" stays: "/data//" gives "/data".
std::string AbsoluteEnv(const char* name) {
    const char* value = std::getenv(name);
    if (!value || value[0] != '/') return {};
    std::string path(value);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string UnderHome(const char* relative) {
    const std::string home = HomeFolder();
    return home.empty() ? std::string() : home + "/" + relative;
}

std::string UserPreferences() {
    std::string path = AbsoluteEnv("XDG_CONFIG_HOME");
    return path.empty() ? UnderHome(".config") : path;
}

std::string UserApplicationSupport() {
    std::string path = AbsoluteEnv("XDG_DATA_HOME");
    return path.empty() ? UnderHome(".local/share") : path;
}

std::string LocalApplicationSupport() {
    std::string path = AbsoluteEnv("QUILLORA_LOCAL_SUPPORT");
    return path.empty() ? std::string("/usr/local/share") : path;
}

// A value of user-dirs.dirs: XDG_PICTURES_DIR="$HOME/Pictures" (only "$HOME/..." or absolute).
std::string FromUserDirsFile(const std::string& variable) {
    const std::string config = UserPreferences();
    if (config.empty()) return {};
    std::string text;
    if (!ReadWholeFile(config + "/user-dirs.dirs", text)) return {};
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        const std::string prefix = variable + "=\"";
        // The extra character in the length test makes sure that the closing quote is not the
        // opening one: a line that stops right after =" is skipped.
        if (line.compare(0, prefix.size(), prefix) != 0 || line.size() < prefix.size() + 1 ||
            line.back() != '"')
            continue;
        std::string value = line.substr(prefix.size(), line.size() - prefix.size() - 1);
        if (value.compare(0, 5, "$HOME") == 0) {
            const std::string home = HomeFolder();
            if (home.empty()) return {};
            value = home + value.substr(5);
        }
        // The first well-formed line for the variable decides. If its value is unusable the search
        // ends here, and UserDir falls back to its default name under the home folder.
        if (value.empty() || value[0] != '/') return {};
        while (value.size() > 1 && value.back() == '/') value.pop_back();
        return value;
    }
    return {};
}

std::string UserDir(const char* variable, const char* fallbackName) {
    std::string path = AbsoluteEnv(variable);
    if (path.empty()) path = FromUserDirsFile(variable);
    return path.empty() ? UnderHome(fallbackName) : path;
}

bool IsWritableFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           ::access(path.c_str(), W_OK | X_OK) == 0;
}

// Prefers the folder shared by all users, but only if this process can write there; otherwise each
// user gets a private substitute. The answer thus depends on the permissions found at the time of
// the call.
std::string LocalPreferences(bool create) {
    const std::string shared = LocalApplicationSupport() + "/Preferences";
    if (IsWritableFolder(shared) || (create && MakeFolders(shared) && IsWritableFolder(shared)))
        return shared;
    const std::string user = UserApplicationSupport();
    return user.empty() ? std::string() : user + "/Local Preferences";
}

// ---- temporary items ----

std::mutex g_temporaryMutex;
std::string g_temporaryFolder;
pid_t g_temporaryOwner = 0;

// Returning 0 tells nftw to carry on, so one entry that cannot be removed does not stop the rest.
// FTW_DEPTH delivers contents before their folder, which must be empty to be removed, and FTW_PHYS
// keeps the walk from following links.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
    ::remove(path);
    return 0;
}

void RemoveTemporaryFolder() {
    std::lock_guard<std::mutex> lock(g_temporaryMutex);
    // A forked child that exits must not take its parent's folder away.
    if (g_temporaryFolder.empty() || g_temporaryOwner != ::getpid()) return;
    ::nftw(g_temporaryFolder.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    g_temporaryFolder.clear();
}

}  // namespace

// HOME wins over the user database, so a changed environment moves all folders derived from it.
// The database strings live in the local buffer, and the returned string copies them before it
// goes.
std::string HomeFolder() {
    std::string home = AbsoluteEnv("HOME");
    if (!home.empty()) return home;
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* result = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result &&
        result->pw_dir && result->pw_dir[0] == '/')
        return result->pw_dir;
    return {};
}

std::string TemporaryItemsFolder() {
    std::lock_guard<std::mutex> lock(g_temporaryMutex);
    // After a fork the child still has the parent's folder name but another process id, so it goes
    // on to make a folder of its own.
    if (!g_temporaryFolder.empty() && g_temporaryOwner == ::getpid()) return g_temporaryFolder;
    std::string base = AbsoluteEnv("TMPDIR");
    if (base.empty() || !IsWritableFolder(base)) base = "/tmp";
    // Folders of killed runs were never removed at exit: clear them once, the first time.
    RemoveOrphanedTemporaryFolders(base, kTemporaryPrefix);
    const std::string pattern = TemporaryFolderPattern(base, kTemporaryPrefix);
    // mkdtemp overwrites the X characters in place, so it needs a writable, null-terminated copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!::mkdtemp(name.data())) return {};  // mkdtemp makes it 0700
    // The static runs its initializer once, so the handler is registered a single time, after the
    // first folder was made. A forked child inherits the registration.
    static const bool registered = (std::atexit(RemoveTemporaryFolder), true);
    (void)registered;
    g_temporaryFolder = name.data();
    g_temporaryOwner = ::getpid();
    return g_temporaryFolder;
}

std::string FindFolder(FolderKind kind, bool create) {
    std::string path;
    switch (kind) {
        case FolderKind::UserPreferences:
            path = UserPreferences();
            break;
        case FolderKind::LocalPreferences:
            path = LocalPreferences(create);
            break;
        case FolderKind::UserApplicationSupport:
            path = UserApplicationSupport();
            break;
        case FolderKind::LocalApplicationSupport:
            path = LocalApplicationSupport();
            break;
        case FolderKind::Documents:
            path = UserDir("XDG_DOCUMENTS_DIR", "Documents");
            break;
        case FolderKind::Pictures:
            path = UserDir("XDG_PICTURES_DIR", "Pictures");
            break;
        case FolderKind::Movies:
            path = UserDir("XDG_VIDEOS_DIR", "Videos");
            break;
        case FolderKind::StartupItems: {
            const std::string config = UserPreferences();
            if (!config.empty()) path = config + "/autostart";
            break;
        }
        case FolderKind::TemporaryItems:
            // Returns at once because this folder already exists when its name is known; `create`
            // plays no part here.
            return TemporaryItemsFolder();
    }
    if (path.empty()) return {};
    if (create && !MakeFolders(path, 0700)) return {};
    return path;
}

}  // namespace platform::mac
