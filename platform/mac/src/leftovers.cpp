#include "platform/mac/leftovers.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <ctime>
#include <filesystem>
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
  if (dot == std::string_view::npos || dot == 0 || !IsUniqueSuffix(rest.substr(dot + 1))) return 0;
  long pid = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + dot, pid);
  if (error != std::errc() || end != rest.data() + dot || pid <= 0) return 0;
  return static_cast<pid_t>(pid);
}

bool ProcessRuns(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

template <typename Visit>
void ForEachEntry(const std::string& folder, Visit visit) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir)) visit(std::string_view(entry->d_name));
  ::closedir(dir);
}

}  // namespace

std::string TemporaryFolderPattern(const std::string& base, std::string_view prefix) {
  return base + "/" + std::string(prefix) + std::to_string(::getpid()) + "." + std::string(kUniqueChars, 'X');
}

int RemoveOrphanedTemporaryFolders(const std::string& base, std::string_view prefix) {
  int removed = 0;
  ForEachEntry(base, [&](std::string_view name) {
    if (!name.starts_with(prefix)) return;
    const pid_t owner = OwnerOf(name.substr(prefix.size()));
    if (owner == 0 || owner == ::getpid() || ProcessRuns(owner)) return;
    const std::string path = base + "/" + std::string(name);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return;
    std::error_code ignored;
    if (std::filesystem::remove_all(path, ignored) > 0) ++removed;
  });
  return removed;
}

int RemoveStaleWriteSiblings(const std::string& path, int olderThanSeconds) {
  const auto slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const std::string stem = (slash == std::string::npos ? path : path.substr(slash + 1)) + ".";
  const std::time_t now = std::time(nullptr);
  int removed = 0;
  ForEachEntry(folder, [&](std::string_view name) {
    if (!name.starts_with(stem) || !IsUniqueSuffix(name.substr(stem.size()))) return;
    const std::string sibling = folder + "/" + std::string(name);
    struct stat st {};
    if (::lstat(sibling.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return;
    if (now - st.st_mtime <= olderThanSeconds) return;
    if (::unlink(sibling.c_str()) == 0) ++removed;
  });
  return removed;
}

}  // namespace platform::mac
