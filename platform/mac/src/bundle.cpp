/*
 * Finds bundles on disk and answers questions about their Info.plist, executable, resources and
 * language folders. Bundle::Open reduces a folder to its canonical path, reads its property list
 * and records the bundle in a process-wide table, which the lookups by address and by identifier
 * consult before opening anything anew. The main bundle is worked out on first use and cached
 * beside that table. One mutex guards the table, the cached main bundle and its override; it is
 * not recursive, so it must not be held across Bundle::Open, which takes it as well.
 */
#include "platform/mac/bundle.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>
#include <strings.h>
#include <vector>

#include <dirent.h>
#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::mac {

namespace {

bool EndsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() &&
           s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string Canonical(const std::string& path) {
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

std::string ParentOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return "/";
    return path.substr(0, slash);
}

std::string LastComponent(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The character after the prefix must be a slash, so "/a/bc" does not count as inside "/a/b". Both
// paths are expected in canonical form.
bool IsInside(const std::string& path, const std::string& folder) {
    return path == folder ||
           (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
            (folder == "/" || path[folder.size()] == '/'));
}

// The folder of the bundle whose Contents/MacOS holds `file`, or "".
std::string BundleFolderOfExecutable(const std::string& file) {
    // Resolving links first lets a program started through a link elsewhere still find its bundle.
    // "/x/Foo.app/Contents/MacOS/Foo" yields "/x/Foo.app".
    const std::string canonical = Canonical(file);
    if (canonical.empty()) return {};
    const std::string folder = ParentOf(canonical);
    static constexpr std::string_view kMacOS = "/Contents/MacOS";
    if (!EndsWith(folder, kMacOS)) return {};
    return folder.substr(0, folder.size() - kMacOS.size());
}

std::string ExecutableFile() {
    char buffer[PATH_MAX];
    // readlink adds no terminating zero, so the string is built from the returned length.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    return std::string(buffer, static_cast<std::size_t>(n));
}

// Bundles opened so far, by canonical folder.
std::mutex g_mutex;
std::map<std::string, std::shared_ptr<const Bundle>> g_opened;
std::shared_ptr<const Bundle> g_main;
std::string g_mainOverride;

// Opening a folder again replaces its entry; holders of the earlier bundle keep it alive through
// their own shared pointers.
void Remember(const std::shared_ptr<const Bundle>& bundle) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_opened[bundle->folder()] = bundle;
}

std::shared_ptr<const Bundle> Known(const std::string& canonicalFolder) {
    std::lock_guard<std::mutex> lock(g_mutex);
    const auto it = g_opened.find(canonicalFolder);
    return it == g_opened.end() ? nullptr : it->second;
}

// Unlike Bundle::Open, which reads Info.plist on every call, this returns the bundle already
// recorded for the folder when there is one.
std::shared_ptr<const Bundle> OpenKnown(const std::string& folder) {
    const std::string canonical = Canonical(folder);
    if (canonical.empty()) return nullptr;
    if (auto bundle = Known(canonical)) return bundle;
    return Bundle::Open(canonical);
}

bool IsBundleName(const std::string& name) {
    return EndsWith(name, ".bundle") || EndsWith(name, ".app") || EndsWith(name, ".framework");
}

std::vector<std::string> BundlesIn(const std::string& folder) {
    std::vector<std::string> found;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return found;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != ".." && IsBundleName(name)) found.push_back(folder + "/" + name);
    }
    ::closedir(dir);
    return found;
}

// Called by dl_iterate_phdr for each loaded object; answering 0 keeps the iteration going. Objects
// without an absolute path are passed over. Only folder names are gathered here, and the bundles
// are opened after the iteration has ended.
int CollectLoadedBundle(struct dl_phdr_info* info, size_t, void* data) {
    if (info->dlpi_name && info->dlpi_name[0] == '/') {
        const std::string folder = BundleFolderOfExecutable(info->dlpi_name);
        if (!folder.empty()) static_cast<std::vector<std::string>*>(data)->push_back(folder);
    }
    return 0;
}

// An entry of `folder` spelled like `name` but for case; "" when there is none.
std::string CaseInsensitiveEntry(const std::string& folder, const std::string& name) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return {};
    std::string match;
    // When several entries differ only in case, the first one the folder lists is taken.
    while (const dirent* entry = ::readdir(dir)) {
        if (::strcasecmp(entry->d_name, name.c_str()) == 0) {
            match = entry->d_name;
            break;
        }
    }
    ::closedir(dir);
    return match;
}

// The code becomes one component of a path, so only letters, '_' and '-' are let through; a slash
// or dot would allow it to name some other folder.
bool IsLanguageCode(std::string_view lang) {
    if (lang.empty() || lang.size() > 16) return false;
    for (char c : lang)
        if (!std::isalpha(static_cast<unsigned char>(c)) && c != '_' && c != '-') return false;
    return true;
}

}  // namespace

std::shared_ptr<const Bundle> Bundle::Open(const std::string& folder) {
    const std::string canonical = Canonical(folder);
    if (canonical.empty() || !IsFolder(canonical)) return nullptr;
    // A missing or malformed Info.plist, or one whose root is not a dictionary, does not stop the
    // bundle from opening: it gets an empty dictionary, and the typed reads then answer their
    // fallbacks.
    PlistValue info;
    if (ReadPropertyListFile(canonical + "/Contents/Info.plist", info) != PlistError::None ||
        !info.asDictionary())
        info = PlistValue::MakeDictionary();
    std::shared_ptr<const Bundle> bundle(new Bundle(canonical, std::move(info)));
    Remember(bundle);
    return bundle;
}

std::string Bundle::executableName() const {
    std::string name = infoString("CFBundleExecutable");
    // The executable is a plain name inside Contents/MacOS, never a path elsewhere.
    if (!name.empty() && name.find('/') == std::string::npos && name != "." && name != "..")
        return name;
    // Without a usable name in Info.plist the folder's own name serves, less its extension:
    // "Foo.app" gives "Foo". A dot in first place does not start an extension.
    name = LastComponent(folder_);
    const auto dot = name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string Bundle::executablePath() const {
    std::string path = executableFolder() + "/" + executableName();
    // The code of a ".bundle" is a shared object: "Foo" becomes "Foo.so", while a name that
    // already ends in ".so" is kept.
    if (EndsWith(folder_, ".bundle") && !EndsWith(path, ".so")) path += ".so";
    return path;
}

std::string Bundle::infoString(std::string_view key, std::string_view fallback) const {
    const PlistValue* value = infoValue(key);
    const std::string* text = value ? value->asString() : nullptr;
    return text ? *text : std::string(fallback);
}

// A real number is cut towards zero, so 2.9 reads as 2; text is not parsed as a number and gives
// the fallback.
std::int64_t Bundle::infoInteger(std::string_view key, std::int64_t fallback) const {
    const PlistValue* value = infoValue(key);
    if (!value) return fallback;
    if (const auto* v = value->asInteger()) return *v;
    if (const auto* v = value->asReal()) return static_cast<std::int64_t>(*v);
    return fallback;
}

// Accepts a boolean, an integer (anything but 0 is true) or the words yes, true, 1, no, false and
// 0 in any case. Other text, such as "maybe", gives the fallback rather than false.
bool Bundle::infoBoolean(std::string_view key, bool fallback) const {
    const PlistValue* value = infoValue(key);
    if (!value) return fallback;
    if (const auto* v = value->asBoolean()) return *v;
    if (const auto* v = value->asInteger()) return *v != 0;
    if (const auto* v = value->asString()) {
        if (::strcasecmp(v->c_str(), "yes") == 0 || ::strcasecmp(v->c_str(), "true") == 0 ||
            *v == "1")
            return true;
        if (::strcasecmp(v->c_str(), "no") == 0 || ::strcasecmp(v->c_str(), "false") == 0 ||
            *v == "0")
            return false;
    }
    return fallback;
}

// Walks the path one component at a time from the bundle folder, trying the exact spelling first
// and then one that differs in case. "contents//./resources" thus finds "Contents/Resources". A
// missing component or any ".." gives "".
std::string Bundle::resolve(std::string_view relativePath) const {
    std::string path = folder_;
    std::size_t start = 0;
    // start may equal the size, where substr still gives an empty component; the step past it ends
    // the loop. An empty path therefore resolves to the bundle folder itself.
    while (start <= relativePath.size()) {
        std::size_t end = relativePath.find('/', start);
        if (end == std::string_view::npos) end = relativePath.size();
        const std::string component(relativePath.substr(start, end - start));
        start = end + 1;
        if (component.empty() || component == ".") continue;
        if (component == "..") return {};
        std::string next = path + "/" + component;
        if (!Exists(next)) {
            const std::string match = CaseInsensitiveEntry(path, component);
            if (match.empty()) return {};
            next = path + "/" + match;
        }
        path = std::move(next);
    }
    // A link inside the bundle may not lead out of it.
    const std::string canonical = Canonical(path);
    // folder_ was made canonical by Bundle::Open, so the two can be compared as text. The path
    // returned is the one walked, with its links unresolved.
    if (canonical.empty() || !IsInside(canonical, folder_)) return {};
    return path;
}

// The type may come with or without its dot: name "icon" in subfolder "small" with type "png" or
// ".png" both look for "Contents/Resources/small/icon.png".
std::string Bundle::findResource(std::string_view name, std::string_view type,
                                 std::string_view subFolder) const {
    if (name.empty()) return {};
    std::string relative = "Contents/Resources/";
    if (!subFolder.empty()) relative.append(subFolder).append("/");
    relative.append(name);
    if (!type.empty()) {
        if (type.front() != '.') relative += '.';
        relative.append(type);
    }
    return resolve(relative);
}

// The result ends in a slash. The requested language, or the user's when none is given, is used
// only if its folder exists; the fallback "en/" is returned without checking for it, so a caller
// has to cope with files that are absent there.
std::string Bundle::languageFolder(std::string_view subFolder, std::string_view lang) const {
    const std::string root = resolve("Contents/Language");
    if (root.empty() || subFolder.empty()) return {};
    const std::string code = lang.empty() ? UserLanguageCode() : std::string(lang);
    const std::string base = root + "/" + std::string(subFolder) + "/";
    if (IsLanguageCode(code) && IsFolder(base + code)) return base + code + "/";
    return base + "en/";
}

// The folder comes from the override if one is set, else from the bundle around the executable,
// else from the executable's own folder, so a plain program outside a bundle gets one too. A
// failed opening is not cached, and the next call tries again.
std::shared_ptr<const Bundle> MainBundle() {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_main) return g_main;
    }
    std::string folder;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        folder = g_mainOverride;
    }
    if (folder.empty()) {
        const std::string exe = ExecutableFile();
        if (exe.empty()) return nullptr;
        folder = BundleFolderOfExecutable(exe);
        if (folder.empty()) folder = ParentOf(Canonical(exe));
    }
    // The lock is released here because Bundle::Open takes it through Remember. Two threads may
    // thus both open the folder; the first to store its bundle wins and both return that one.
    auto bundle = Bundle::Open(folder);
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_main) g_main = bundle;
    return g_main;
}

// Dropping the cached bundle makes the next MainBundle call open the new folder; an empty folder
// brings back detection from the executable. Bundles already handed out stay valid.
void SetMainBundleFolder(const std::string& folder) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_mainOverride = folder;
    g_main.reset();
}

// An application nested in another one's plug-ins folder reports the outer one:
// "/x/Host.app/Contents/PlugIns/Tool.app" gives "/x/Host.app". In other cases, or when the host
// cannot be opened, it is the main bundle itself.
std::shared_ptr<const Bundle> ApplicationBundle() {
    auto main = MainBundle();
    if (!main) return nullptr;
    const std::string parent = ParentOf(main->folder());
    static constexpr std::string_view kPlugIns = "/Contents/PlugIns";
    if (EndsWith(parent, kPlugIns) && EndsWith(main->folder(), ".app")) {
        const std::string host = parent.substr(0, parent.size() - kPlugIns.size());
        if (EndsWith(host, ".app")) {
            if (auto bundle = OpenKnown(host)) return bundle;
        }
    }
    return main;
}

std::string ApplicationPlugInsFolder() {
    auto app = ApplicationBundle();
    return app ? app->plugInsFolder() : std::string();
}

// dladdr names the loaded file that holds the address. For the program itself that name may be
// relative or bare, so the link under /proc is read instead. An address in a file outside a
// Contents/MacOS folder gives null.
std::shared_ptr<const Bundle> BundleForAddress(const void* address) {
    Dl_info info{};
    if (!address || ::dladdr(address, &info) == 0) return nullptr;
    std::string file = info.dli_fname ? info.dli_fname : "";
    if (file.empty() || file[0] != '/') file = ExecutableFile();  // the program itself
    const std::string folder = BundleFolderOfExecutable(file);
    return folder.empty() ? nullptr : OpenKnown(folder);
}

// Searches from cheap to costly: the main bundle, those already opened, then the folders of loaded
// objects and the application's plug-ins and frameworks. If several bundles share an identifier,
// the first in this order is returned.
std::shared_ptr<const Bundle> BundleWithIdentifier(std::string_view identifier) {
    if (identifier.empty()) return nullptr;
    if (auto main = MainBundle(); main && main->identifier() == identifier) return main;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // A bundle whose folder has been removed since it was opened is passed over.
        for (const auto& [folder, bundle] : g_opened)
            if (bundle->identifier() == identifier && IsFolder(folder)) return bundle;
    }
    std::vector<std::string> candidates;
    ::dl_iterate_phdr(CollectLoadedBundle, &candidates);
    if (auto app = ApplicationBundle()) {
        candidates.push_back(app->folder());
        for (auto& path : BundlesIn(app->plugInsFolder())) candidates.push_back(std::move(path));
        for (auto& path : BundlesIn(app->frameworksFolder())) candidates.push_back(std::move(path));
    }
    // OpenKnown records each candidate it opens, so a later search meets it in the table above.
    for (const auto& folder : candidates) {
        auto bundle = OpenKnown(folder);
        if (bundle && bundle->identifier() == identifier) return bundle;
    }
    return nullptr;
}

// The first variable that is set and not empty decides, even when it holds no usable code:
// LC_ALL=C with LANG=fr_FR gives "en". "de_DE.UTF-8" gives "de".
std::string UserLanguageCode() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (!value || !*value) continue;
        std::string code;
        for (const char* p = value; *p && std::isalpha(static_cast<unsigned char>(*p)); ++p)
            code += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
        // This is the first character that is not a letter, at the latest the terminating zero. It
        // must end the code properly, so "de-x" falls back to "en".
        const char next = value[code.size()];
        if (code.size() == 2 && (next == '\0' || next == '_' || next == '.' || next == '@'))
            return code;
        return "en";
    }
    return "en";
}

}  // namespace platform::mac
