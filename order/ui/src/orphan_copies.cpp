#include "ordrel/orphan_copies.h"

#include <cerrno>
#include <filesystem>
#include <set>
#include <system_error>

#include "order/common/order_data_folder.h"
#include "platform/mac/atomic_file.h"
#include "platform/mac/folder_problem.h"
#include "platform/mac/folders.h"
#include "platform/mac/leftovers.h"

namespace ordrel {
namespace fs = std::filesystem;

namespace {

// Carts and histories are a few kilobytes an order; a larger file is no store of ours.
constexpr std::size_t kMostOrderFileBytes = std::size_t{64} << 20;
constexpr std::size_t kMostNumberDigits = 10;

// Takes out of `unmentioned` every name a file under `folder` mentions; false when a file there
// cannot be read, as the names it holds are then unknown.
bool DropMentioned(const std::string& folder, std::set<std::string>& unmentioned) {
  std::error_code error;
  fs::recursive_directory_iterator entry(folder, error), end;
  for (; !error && entry != end; entry.increment(error)) {
    if (entry->is_directory(error)) continue;
    std::string text;
    if (!platform::mac::ReadWholeFile(entry->path().string(), text, kMostOrderFileBytes)) {
      // A FIFO, a device or a link to one holds no order.
      if (errno == EINVAL) continue;
      return false;
    }
    std::erase_if(unmentioned, [&](const std::string& name) { return text.find(name) != std::string::npos; });
  }
  return !error;
}

}  // namespace

bool IsCopyName(std::string_view name) {
  if (!name.ends_with(".JPG")) return false;
  name.remove_suffix(4);
  int numbers = 0;
  for (;;) {
    std::size_t digits = 0;
    while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9') ++digits;
    if (digits == 0 || digits > kMostNumberDigits) return false;
    ++numbers;
    name.remove_prefix(digits);
    if (name.empty()) break;
    if (name.front() != '-') return false;
    name.remove_prefix(1);
  }
  return numbers == 6 || numbers == 7;
}

int RemoveOrphanedCopies(const std::vector<std::string>& folders, const std::string& orderData, std::time_t before) {
  std::error_code error;
  if (orderData.empty() || !fs::is_directory(orderData, error)) return 0;
  std::set<std::string> unmentioned;
  for (const std::string& folder : folders) {
    fs::directory_iterator entry(folder, error), end;
    for (; !error && entry != end; entry.increment(error))
      if (const std::string name = entry->path().filename().string(); IsCopyName(name)) unmentioned.insert(name);
  }
  if (unmentioned.empty() || !DropMentioned(orderData, unmentioned)) return 0;
  int removed = 0;
  for (const std::string& folder : folders)
    removed += platform::mac::RemoveOldFiles(
        folder, before, [&](std::string_view name) { return unmentioned.contains(std::string(name)); });
  return removed;
}

std::string OrderDataFolder() {
  const std::string preferences = platform::mac::FindFolder(platform::mac::FolderKind::UserPreferences, false);
  return preferences.empty() ? preferences : preferences + "/com.zovanta.Ovelt";
}

std::string OrderDataFolderProblem() {
  const std::string folder = OrderDataFolder();
  const std::string words = folder.empty() ? std::string() : platform::mac::FolderWriteProblem(folder);
  return words.empty() ? words : order_data::FolderProblemText(folder, words);
}

}  // namespace ordrel
