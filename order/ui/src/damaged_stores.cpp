/*
 * Searches folders for set-aside copies of damaged store files made at or after a given time.
 * NewDamagedStoreCopies walks the folders, KeptAt reads the time out of each file name, and the
 * caller's `told` set keeps a copy from being reported twice.
 */
#include "ordrel/damaged_stores.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "platform/mac/folders.h"

namespace ordrel {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kKeptMark = ".damaged-";

// The local time in "<store name>.damaged-YYYYmmdd-HHMMSS[-N]"; -1 for any other name.
std::time_t KeptAt(std::string_view name) {
  const auto mark = name.rfind(kKeptMark);
  if (mark == std::string_view::npos) return -1;
  const std::string_view store = name.substr(0, mark);
  if (store != "carthistory.xml" && !(store.size() > 4 && store.ends_with(".dat"))) return -1;
  std::tm local{};
  char after = 0;
  const std::string stamp(name.substr(mark + kKeptMark.size()));
  // sscanf answers 6 when the stamp ends after the seconds and 7 when one more character follows,
  // which must be the '-' of a numbered copy.
  if (std::sscanf(stamp.c_str(), "%4d%2d%2d-%2d%2d%2d%c", &local.tm_year, &local.tm_mon, &local.tm_mday, &local.tm_hour,
                  &local.tm_min, &local.tm_sec, &after) < 6 ||
      (after != 0 && after != '-'))
    return -1;
  // mktime counts years from 1900 and months from 0; -1 lets it work out daylight saving itself.
  local.tm_year -= 1900;
  local.tm_mon -= 1;
  local.tm_isdst = -1;
  return std::mktime(&local);
}

}  // namespace

std::vector<std::string> NewDamagedStoreCopies(const std::vector<std::string>& folders, std::time_t since,
                                               std::set<std::string>& told) {
  std::vector<std::string> found;
  for (const std::string& folder : folders) {
    std::error_code error;
    fs::recursive_directory_iterator entry(folder, error), end;
    for (; !error && entry != end; entry.increment(error)) {
      const std::string path = entry->path().string();
      // Names that do not match give -1, so `since` must not be negative. The insert stands last
      // so that only copies passing the other tests are remembered.
      if (KeptAt(entry->path().filename().string()) >= since && entry->is_regular_file(error) &&
          !entry->is_symlink(error) && told.insert(path).second)
        found.push_back(path);
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

std::string AutoFillStoreFolder() {
  const std::string preferences = platform::mac::FindFolder(platform::mac::FolderKind::UserPreferences, false);
  // An unknown preferences folder stays empty instead of turning into a path at the root.
  return preferences.empty() ? preferences : preferences + "/com.zovanta.webautofill";
}

}  // namespace ordrel
