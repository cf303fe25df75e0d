/*
 * Reads and writes the shell's settings under one preference domain and answers questions that
 * depend on the bundle's info list or on the files in a folder. Numbers and paths go straight to
 * the preference functions on each call, so this code keeps no copy of them. The info-list
 * switches and the version are instead read once per object and kept. A drop of files is a
 * numbered run of path keys plus a count: SetDroppedFiles writes both, GetDrogFile fetches one
 * path by index, and ClearDrop sets the count back to zero.
 */
#include "app/shell/settings/setting.h"

#include "app/shared/zov_string.h"
#include "app/shell/settings/file_extensions.h"
#include "platform/mac/bundle.h"
#include "platform/mac/folders.h"
#include "platform/mac/property_list.h"
#include "qim/pc/utf.h"

#include <cstring>
#include <vector>

#include <sys/stat.h>

CSetting g_setting;

namespace {

constexpr std::string_view kDomain = kQuilloraPreferenceDomain;

std::string DropFileKey(unsigned int index) {
  return "MONITOR_DROG_FILE" + std::to_string(index);
}

bool ItemExists(const std::string& path) {
  // lstat does not follow links, so a symbolic link whose target is gone still counts as an item
  // and its name as taken.
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

bool EndsWithIgnoringCase(std::u16string_view name, std::u16string_view ending) {
  // Without this test the subtraction below would wrap for a name shorter than the ending, and
  // substr would throw.
  if (ending.size() > name.size()) return false;
  const std::u16string tail(name.substr(name.size() - ending.size()));
  return zov_wcscmpi(tail.c_str(), std::u16string(ending).c_str()) == 0;
}

}  // namespace

char* CSetting::FolderOrPictures(std::string_view key, char* buffer, unsigned long size) {
  if (!buffer) return nullptr;
  if (Zov_GetPrivateProfilePath(key, buffer, kDomain, size)) return buffer;
  // A false result also covers a stored folder that has since been deleted, and the buffer may
  // then already hold that old path. What follows therefore overwrites it or empties it.
  const std::string pictures = platform::mac::FindFolder(platform::mac::FolderKind::Pictures, true);
  // The terminating zero needs room too: a path of 15 bytes fits a size of 16, one of 16 bytes
  // does not.
  if (pictures.empty() || pictures.size() >= size) {
    if (size > 0) buffer[0] = '\0';
    return nullptr;
  }
  std::memcpy(buffer, pictures.c_str(), pictures.size() + 1);
  return buffer;
}

void CSetting::WriteFolder(std::string_view key, const char* path) {
  Zov_WritePrivateProfilePath(key, path, kDomain);
}

bool CSetting::GetLastPrintDir(char* buffer, unsigned long size) {
  // The path is read into a local array first, so the caller's buffer stays untouched whenever the
  // result is false.
  char stored[kProfilePathCapacity] = {};
  if (!buffer || !Zov_GetPrivateProfilePath(kPrint, stored, kDomain, sizeof stored)) return false;
  if (std::strlen(stored) >= size) return false;
  std::memcpy(buffer, stored, std::strlen(stored) + 1);
  return true;
}
long CSetting::ReadNumber(NumberKey key) {
  return Zov_GetPrivateProfileInt(key.name, key.absent, kDomain);
}

long CSetting::WriteNumber(NumberKey key, long value) {
  return Zov_WritePrivateProfileInt(key.name, value, kDomain);
}

// The lookup's result is dropped, so a returned buffer does not prove that a path was stored. No
// size is passed either: the buffer must have the room that the path getter assumes by default.
char* CSetting::GetDrogFile(unsigned int index, char* buffer) {
  if (!buffer) return nullptr;
  Zov_GetPrivateProfilePath(DropFileKey(index), buffer, kDomain);
  return buffer;
}

void CSetting::SetDrogFile(unsigned int index, const char* path) {
  Zov_WritePrivateProfilePath(DropFileKey(index), path, kDomain);
}

// Every write of the settings waits for the disk: a drop is stored and cleared in one each.
long CSetting::SetDroppedFiles(const std::vector<std::string>& paths) {
  std::vector<std::string> keys;
  std::vector<platform::mac::PlistValue> values;
  keys.reserve(paths.size() + 1);
  values.reserve(paths.size() + 1);
  std::string xml;
  for (const std::string& path : paths) {
    platform::mac::PlistValue value = platform::mac::PlistValue::String(path);
    // A name the file cannot carry would refuse the whole drop.
    if (!platform::mac::SerializePropertyList(value, xml)) continue;
    // The index is the number of values accepted so far, not the position in the input, so the
    // stored keys have no gaps. If the second of three paths is refused, the others get 0 and 1
    // and the count is 2.
    keys.push_back(DropFileKey(unsigned(values.size())));
    values.push_back(std::move(value));
  }
  // Taken before the count itself joins the list, which would otherwise be one too high.
  const auto stored = long(values.size());
  keys.emplace_back(kDrogNum.name);
  values.push_back(platform::mac::PlistValue::Integer(stored));
  std::vector<platform::mac::PreferenceChange> changes;
  changes.reserve(keys.size());
  // The changes point into the values, so this loop has to wait until that vector has stopped
  // growing.
  for (size_t i = 0; i < keys.size(); ++i) changes.push_back({keys[i], &values[i]});
  Mac_SetPreferenceValues(changes, kDomain);
  return stored;
}

// The path keys stay stored; with the count at zero they no longer belong to a drop.
void CSetting::ClearDrop() {
  const platform::mac::PlistValue zero = platform::mac::PlistValue::Integer(0);
  const platform::mac::PreferenceChange changes[] = {{kDrogStitchMode.name, &zero}, {kDrogNum.name, &zero}};
  Mac_SetPreferenceValues(changes, kDomain);
}

const CSetting::InfoSwitches& CSetting::Switches() {
  // The flag makes concurrent first callers wait for one read. When a key is missing, manual
  // framing is on and the other three are off.
  std::call_once(switchesRead_, [this] {
    switches_.manualFrame = GetProfileIntFromInfoList("SupportManualFrame", 1) != 0;
    switches_.warning = GetProfileIntFromInfoList("EnableWarning", 0) != 0;
    switches_.raw = GetProfileIntFromInfoList("IsSupportRAW", 0) != 0;
    switches_.torva = GetProfileIntFromInfoList("IsSupportTorva", 0) != 0;
  });
  return switches_;
}

int CSetting::GetGooupMaxImages() {
  return static_cast<int>(GetProfileIntFromInfoList("Groupmaximages", 40));
}

long CSetting::GetWendroURL(char16_t* buffer, std::size_t capacity) {
  if (!buffer || capacity == 0) return 0;
  buffer[0] = u'\0';  // no partner site is built in
  const auto bundle = platform::mac::MainBundle();
  const platform::mac::PlistValue* value = bundle ? bundle->infoValue("Wendro") : nullptr;
  if (value && value->asString()) {
    std::u16string address;
    if (qim::pc::Utf8ToUtf16(*value->asString(), address) && address.size() < capacity)
      std::memcpy(buffer, address.c_str(), (address.size() + 1) * sizeof(char16_t));
  }
  return 0;
}

// Tries the base name, then the base with 1, 2 and so on, until no listed ending is taken in the
// folder. With "pano" and ".jpg|.tif", an existing pano.tif alone rules out "pano", so the result
// is "pano1". Endings are appended as they stand and must bring their own dot; the result carries
// none.
std::u16string CSetting::BuildDefSaveFileName(const char* folder, const char16_t* base, const char16_t* extensions) {
  const std::u16string baseName = base ? base : u"";
  std::vector<std::u16string> endings;
  for (std::u16string_view rest = extensions ? extensions : u""; !rest.empty();) {
    const auto bar = rest.find(u'|');
    endings.emplace_back(rest.substr(0, bar));
    if (bar == std::u16string_view::npos) break;
    rest.remove_prefix(bar + 1);
    if (rest.empty()) endings.emplace_back();  // a trailing "|" names an empty extension
  }
  if (endings.empty() || !folder) return baseName;

  std::string folderPath = folder;
  if (folderPath.empty() || folderPath.back() != '/') folderPath += '/';
  for (unsigned long k = 0;; ++k) {
    const std::u16string candidate = k == 0 ? baseName : baseName + qim::pc::ToUtf16(std::to_string(k));
    bool taken = false;
    for (const auto& ending : endings) {
      std::string name;
      // A name that cannot be converted to UTF-8 counts as free, which also lets the loop end.
      if (qim::pc::Utf16ToUtf8(candidate + ending, name) && ItemExists(folderPath + name)) {
        taken = true;
        break;
      }
    }
    if (!taken) return candidate;
  }
}

bool CSetting::IsSupportOpenFile(const char* path) {
  if (!path) return false;
  const char* slash = std::strrchr(path, '/');
  std::u16string name;
  if (!qim::pc::Utf8ToUtf16(slash ? slash + 1 : path, name)) return false;
  // The extensions that need no RAW support must come first in the table, since without it just
  // that leading part is searched.
  const std::size_t count = IsSupportRAW() ? kFolderPhotoExtensions.size() : kFolderPhotoAlwaysCount;
  for (std::size_t i = 0; i < count; ++i)
    if (EndsWithIgnoringCase(name, kFolderPhotoExtensions[i])) return true;
  return false;
}

const char16_t* CSetting::GetExeVersion(char16_t* buffer, std::size_t capacity) {
  std::call_once(versionRead_, [this] {
    const auto bundle = platform::mac::MainBundle();
    if (bundle) version_ = qim::pc::ToUtf16(bundle->version());
  });
  // Without a buffer the caller gets a pointer into this object, valid as long as the object
  // lives.
  if (!buffer) return version_.c_str();
  zov_wcscpy(buffer, capacity, version_.c_str());
  return buffer;
}
