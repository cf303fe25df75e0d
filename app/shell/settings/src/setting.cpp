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

char* StoredFolderOrPictures(std::string_view key, char* buffer, unsigned long size) {
  if (!buffer) return nullptr;
  if (Zov_GetPrivateProfilePath(key, buffer, kDomain, size)) return buffer;
  const std::string pictures = platform::mac::FindFolder(platform::mac::FolderKind::Pictures, true);
  if (pictures.empty() || pictures.size() >= size) {
    if (size > 0) buffer[0] = '\0';
    return nullptr;
  }
  std::memcpy(buffer, pictures.c_str(), pictures.size() + 1);
  return buffer;
}

std::string DropFileKey(unsigned int index) {
  return "MONITOR_DROG_FILE" + std::to_string(index);
}

bool ItemExists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

bool EndsWithIgnoringCase(std::u16string_view name, std::u16string_view ending) {
  if (ending.size() > name.size()) return false;
  const std::u16string tail(name.substr(name.size() - ending.size()));
  return zov_wcscmpi(tail.c_str(), std::u16string(ending).c_str()) == 0;
}

}  // namespace

char* CSetting::GetLastOpenDir(char* buffer, unsigned long size) {
  return StoredFolderOrPictures("lastopenfolder", buffer, size);
}
char* CSetting::GetLastOpenTreeDir(char* buffer, unsigned long size) {
  return StoredFolderOrPictures("lastopentreefolder", buffer, size);
}
char* CSetting::GetLastSaveDir(char* buffer, unsigned long size) {
  return StoredFolderOrPictures("lastsavefolder", buffer, size);
}
char* CSetting::GetDefautExportPath(char* buffer, unsigned long size) {
  return StoredFolderOrPictures("DefaultExportPath", buffer, size);
}

void CSetting::SetLastOpenDir(const char* path) {
  Zov_WritePrivateProfilePath("lastopenfolder", path, kDomain);
}
void CSetting::SetLastOpenTreeDir(const char* path) {
  Zov_WritePrivateProfilePath("lastopentreefolder", path, kDomain);
}
void CSetting::SetLastSaveDir(const char* path) {
  Zov_WritePrivateProfilePath("lastsavefolder", path, kDomain);
}
void CSetting::SetDefautExportPath(const char* path) {
  Zov_WritePrivateProfilePath("DefaultExportPath", path, kDomain);
}

bool CSetting::GetLastPrintDir(char* buffer, unsigned long size) {
  char stored[kProfilePathCapacity] = {};
  if (!buffer || !Zov_GetPrivateProfilePath("lastprintfolder", stored, kDomain, sizeof stored)) return false;
  if (std::strlen(stored) >= size) return false;
  std::memcpy(buffer, stored, std::strlen(stored) + 1);
  return true;
}
void CSetting::SetLastPrintDir(const char* path) {
  Zov_WritePrivateProfilePath("lastprintfolder", path, kDomain);
}

long CSetting::GetLastOutSize() {
  return Zov_GetPrivateProfileInt("lastoutputsize", 0, kDomain);
}
long CSetting::SetLastOutSize(long v) {
  return Zov_WritePrivateProfileInt("lastoutputsize", v, kDomain);
}
long CSetting::GetDayTipsIndex() {
  return Zov_GetPrivateProfileInt("DayTipsIndex", 0, kDomain);
}
long CSetting::SetDayTipsIndex(long v) {
  return Zov_WritePrivateProfileInt("DayTipsIndex", v, kDomain);
}
long CSetting::GetShowDayTips() {
  return Zov_GetPrivateProfileInt("needshowdaytips", 1, kDomain);
}
long CSetting::SetShowDayTips(long v) {
  return Zov_WritePrivateProfileInt("needshowdaytips", v, kDomain);
}
long CSetting::GetShowTips() {
  return Zov_GetPrivateProfileInt("bShowTips", 1, kDomain);
}
long CSetting::SetShowTips(long v) {
  return Zov_WritePrivateProfileInt("bShowTips", v, kDomain);
}
long CSetting::GetDrogNum() {
  return Zov_GetPrivateProfileInt("MONITOR_DROG_NUM", 0, kDomain);
}
long CSetting::SetDrogNum(long v) {
  return Zov_WritePrivateProfileInt("MONITOR_DROG_NUM", v, kDomain);
}
long CSetting::GetDrogStitchMode() {
  return Zov_GetPrivateProfileInt("MONITOR_DROG_MODEL", 0, kDomain);
}
long CSetting::SetDrogStitchMode(long v) {
  return Zov_WritePrivateProfileInt("MONITOR_DROG_MODEL", v, kDomain);
}
long CSetting::GetLastExportQuality() {
  return Zov_GetPrivateProfileInt("LastExportQuality", 100, kDomain);
}
long CSetting::SetLastExportQuality(long v) {
  return Zov_WritePrivateProfileInt("LastExportQuality", v, kDomain);
}
long CSetting::GetLastExportType() {
  return Zov_GetPrivateProfileInt("LastExportType", 0, kDomain);
}
long CSetting::SetLastExportType(long v) {
  return Zov_WritePrivateProfileInt("LastExportType", v, kDomain);
}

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
    keys.push_back(DropFileKey(unsigned(values.size())));
    values.push_back(std::move(value));
  }
  const auto stored = long(values.size());
  keys.emplace_back("MONITOR_DROG_NUM");
  values.push_back(platform::mac::PlistValue::Integer(stored));
  std::vector<platform::mac::PreferenceChange> changes;
  changes.reserve(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) changes.push_back({keys[i], &values[i]});
  Mac_SetPreferenceValues(changes, kDomain);
  return stored;
}

void CSetting::ClearDrop() {
  const platform::mac::PlistValue zero = platform::mac::PlistValue::Integer(0);
  const platform::mac::PreferenceChange changes[] = {{"MONITOR_DROG_MODEL", &zero}, {"MONITOR_DROG_NUM", &zero}};
  Mac_SetPreferenceValues(changes, kDomain);
}

void CSetting::ReadSwitches() {
  std::call_once(switchesRead_, [this] {
    supportManualFrame_ = GetProfileIntFromInfoList("SupportManualFrame", 1) != 0;
    enableWarning_ = GetProfileIntFromInfoList("EnableWarning", 0) != 0;
    supportRaw_ = GetProfileIntFromInfoList("IsSupportRAW", 0) != 0;
    supportTorva_ = GetProfileIntFromInfoList("IsSupportTorva", 0) != 0;
  });
}

bool CSetting::SupportManualFrame() {
  ReadSwitches();
  return supportManualFrame_;
}
bool CSetting::IsEnableWarning() {
  ReadSwitches();
  return enableWarning_;
}
bool CSetting::IsSupportRAW() {
  ReadSwitches();
  return supportRaw_;
}
bool CSetting::IsSupportTorva() {
  ReadSwitches();
  return supportTorva_;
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
  if (!buffer) return version_.c_str();
  zov_wcscpy(buffer, capacity, version_.c_str());
  return buffer;
}
