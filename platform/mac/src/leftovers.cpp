/*
 * Finds and deletes what earlier runs left behind: temporary folders whose owning process is gone,
 * and half-written files next to their targets. Both are recognized by name, through a fixed
 * marker followed by six random characters, and a folder name also carries its owner's process id.
 * Before deleting, the code checks that an entry has the expected type and belongs to the current
 * user. ProgramStartTime gives a moment in the same time scale as the `before` limit of the file
 * removers.
 */
#include "platform/mac/leftovers.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cerrno>
#include <charconv>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

namespace platform::mac {
namespace {

constexpr std::size_t kUniqueChars = 6;  // what mkdtemp and mkostemp fill in

bool IsUniqueSuffix(std::string_view text) {
    if (text.size() != kUniqueChars) return false;
    for (const char c : text)
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return true;
}

// The process id in "<pid>.XXXXXX"; 0 when the rest of the name is not of that form.
pid_t OwnerOf(std::string_view rest) {
    const auto dot = rest.find('.');
    if (dot == std::string_view::npos || dot == 0 || !IsUniqueSuffix(rest.substr(dot + 1)))
        return 0;
    long pid = 0;
    // The number must reach exactly to the dot: "412.aB3xY9" gives 412, while "41x.aB3xY9" gives
    // 0.
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + dot, pid);
    if (error != std::errc() || end != rest.data() + dot || pid <= 0) return 0;
    return static_cast<pid_t>(pid);
}

bool ProcessRuns(pid_t pid) {
    // Signal 0 delivers nothing and only tests for existence. EPERM means that the process exists
    // but belongs to someone else, so it counts as running.
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

template <typename Visit>
void ForEachEntry(const std::string& folder, Visit visit) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir)) visit(std::string_view(entry->d_name));
    ::closedir(dir);
}

}  // namespace

// The layout must stay in step with OwnerOf, which reads the process id back out of the name.
std::string TemporaryFolderPattern(const std::string& base, std::string_view prefix) {
    return base + "/" + std::string(prefix) + std::to_string(::getpid()) + "." +
           std::string(kUniqueChars, 'X');
}

int RemoveOrphanedTemporaryFolders(const std::string& base, std::string_view prefix) {
    int removed = 0;
    ForEachEntry(base, [&](std::string_view name) {
        if (!name.starts_with(prefix)) return;
        const pid_t owner = OwnerOf(name.substr(prefix.size()));
        // If the system has given a dead owner's id to a new process, the folder is kept until a
        // later call finds that id unused.
        if (owner == 0 || owner == ::getpid() || ProcessRuns(owner)) return;
        const std::string path = base + "/" + std::string(name);
        struct stat st {};
        // lstat looks at the entry itself, so a link to a folder is not taken for a folder.
        if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
            return;
        std::error_code ignored;
        if (std::filesystem::remove_all(path, ignored) > 0) ++removed;
    });
    return removed;
}

int RemoveOldFiles(const std::string& folder, std::time_t before,
                   const std::function<bool(std::string_view name)>& matches) {
    int removed = 0;
    ForEachEntry(folder, [&](std::string_view name) {
        if (!matches(name)) return;
        const std::string path = folder + "/" + std::string(name);
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
            return;
        // Only files strictly older than the limit go; one modified in that very second stays.
        if (st.st_mtime >= before) return;
        if (::unlink(path.c_str()) == 0) ++removed;
    });
    return removed;
}

std::string WriteTemporaryStem(std::string_view fileName) {
    constexpr std::size_t kLongestName = NAME_MAX;
    // The mark and the random characters are added to the stem, so their lengths are set aside
    // first to keep the whole name within NAME_MAX.
    const std::size_t room = kLongestName - kWriteTemporaryMark.size() - kUniqueChars;
    if (fileName.size() <= room) return std::string(fileName);
    std::size_t cut = room;
    // Not inside a character: continuation bytes are 10xxxxxx.
    while (cut > 0 && (static_cast<unsigned char>(fileName[cut]) & 0xC0) == 0x80) --cut;
    return std::string(fileName.substr(0, cut));
}

int RemoveStaleWriteSiblings(const std::string& path, int olderThanSeconds) {
    const auto slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : path.substr(0, slash);
    // The stem is shortened here too, so a very long file name still matches its temporary
    // siblings.
    const std::string own =
        WriteTemporaryStem(slash == std::string::npos ? path : path.substr(slash + 1)) +
        std::string(kWriteTemporaryMark);
    return RemoveOldFiles(
        folder, std::time(nullptr) - olderThanSeconds, [&](std::string_view name) {
            return name.starts_with(own) && IsUniqueSuffix(name.substr(own.size()));
        });
}

int RemoveWriteTemporaries(const std::string& folder, std::time_t before) {
    return RemoveOldFiles(folder, before, [](std::string_view name) {
        // The last mark counts, since the file name in front may contain the same text. It must
        // not be at 0: a name that begins with its only mark has no stem.
        const auto mark = name.rfind(kWriteTemporaryMark);
        return mark != std::string_view::npos && mark > 0 &&
               IsUniqueSuffix(name.substr(mark + kWriteTemporaryMark.size()));
    });
}

std::time_t ProgramStartTime() {
    // Field 22 of /proc/self/stat counts clock ticks from boot; the name before it may hold spaces.
    std::ifstream self("/proc/self/stat");
    std::string stat((std::istreambuf_iterator<char>(self)), std::istreambuf_iterator<char>());
    // The process name may itself contain ")", so the last one is taken as its end.
    const auto nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos) return 0;
    std::istringstream fields(stat.substr(nameEnd + 1));
    std::string skipped;
    // The text after the name starts at field 3, so 19 fields (3 to 21) are skipped before the
    // ticks are read.
    for (int field = 3; field < 22; ++field) fields >> skipped;
    unsigned long long ticks = 0;
    if (!(fields >> ticks)) return 0;
    std::ifstream system("/proc/stat");
    std::string key;
    long long bootTime = 0;
    while (system >> key)
        if (key == "btime" && system >> bootTime) break;
    const long perSecond = ::sysconf(_SC_CLK_TCK);
    // 0 stands for an unknown start time. Used as a `before` limit it spares files whose
    // modification time is 0 or later.
    if (bootTime <= 0 || perSecond <= 0) return 0;
    // Whole seconds only: at 100 ticks per second, 12345 ticks add 123 seconds to the boot time.
    return static_cast<std::time_t>(
        bootTime + static_cast<long long>(ticks / static_cast<unsigned long long>(perSecond)));
}

}  // namespace platform::mac
