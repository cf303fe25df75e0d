/*
 * Reads and writes typed values in a preference domain and reads numbers from the main bundle's
 * Info.plist. The setters wrap their value in a PlistValue and end in Mac_SetPreferenceValues, the
 * one place that writes and reports failures. The typed preference getters start from
 * Mac_GetPreferenceValue, check the stored type and fall back when it does not match. The record
 * of failed domains is shared state without a lock, so calls must stay on one thread.
 */
#include "app/shell/settings/profile_shims.h"

#include "platform/mac/bundle.h"
#include "platform/mac/preferences.h"
#include "platform/mac/write_errors.h"
#include "qim/pc/utf.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <set>

#include <sys/stat.h>

namespace mac = platform::mac;

namespace {

// A long can be wider than 32 bits, so 2147483648 can arrive here and is refused, while 2147483647
// passes.
bool FitsInt32(std::int64_t v) {
  return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max();
}

// Files and folders both count; stat follows links, so a link whose target is gone counts as
// missing.
bool ProfileItemExists(const std::string& utf8Path) {
  struct stat st {};
  return !utf8Path.empty() && ::stat(utf8Path.c_str(), &st) == 0;
}

// Who is told of a failed write, and the domains told of already.
struct PreferenceWriteFailure {
  PreferenceWriteFailedHandler handler;
  std::set<std::string, std::less<>> toldDomains;
};

PreferenceWriteFailure& WriteFailure() {
  // Made at the first call, so it is ready even for a caller running during static initialisation.
  static PreferenceWriteFailure failure;
  return failure;
}

bool StoreText(std::string_view key, std::string utf8, std::string_view application) {
  const mac::PlistValue value = mac::PlistValue::String(std::move(utf8));
  return Mac_SetPreferenceValue(key, &value, application);
}

std::optional<std::string> StoredUtf8(std::string_view key, std::string_view application) {
  const auto value = Mac_GetPreferenceValue(key, application);
  if (!value || !value->asString()) return std::nullopt;
  return *value->asString();
}

}  // namespace

void SetPreferenceWriteFailedHandler(PreferenceWriteFailedHandler handler) {
  WriteFailure().handler = std::move(handler);
}

bool Mac_SetPreferenceValue(std::string_view key, const mac::PlistValue* value, std::string_view application) {
  const mac::PreferenceChange change{key, value};
  return Mac_SetPreferenceValues(std::span(&change, 1), application);
}

bool Mac_SetPreferenceValues(std::span<const mac::PreferenceChange> changes, std::string_view application) {
  const bool written = mac::SetPreferenceValues(changes, application);
  // errno is taken straight after the write, before the set lookup or another call can change it.
  const int failure = written ? 0 : errno;
  auto& told = WriteFailure().toldDomains;
  const auto it = told.find(std::string(application));
  if (written) {
    if (it != told.end()) told.erase(it);
  } else if (failure != EILSEQ && it == told.end()) {
    // Recorded before the handler runs, so a handler whose own write to this domain fails is not
    // called again from inside itself.
    told.emplace(application);
    if (WriteFailure().handler)
      WriteFailure().handler(mac::PreferenceFilePath(application), mac::WriteErrorFromErrno(failure));
  }
  return written;
}

std::optional<mac::PlistValue> Mac_GetPreferenceValue(std::string_view key, std::string_view application) {
  return mac::CopyPreferenceValue(key, application);
}

long Zov_WritePrivateProfileInt(std::string_view key, long value, std::string_view application) {
  if (FitsInt32(value)) {
    const mac::PlistValue number = mac::PlistValue::Integer(value);
    Mac_SetPreferenceValue(key, &number, application);
  }
  return 1;
}

long Zov_GetPrivateProfileInt(std::string_view key, long defaultValue, std::string_view application) {
  const auto value = Mac_GetPreferenceValue(key, application);
  if (!value) return defaultValue;
  const std::int64_t* number = value->asInteger();
  return number && FitsInt32(*number) ? static_cast<long>(*number) : defaultValue;
}

bool Zov_WritePrivateProfileString(std::string_view key, const char16_t* value, std::string_view application) {
  if (!value) return Mac_SetPreferenceValue(key, nullptr, application);
  std::string utf8;
  return qim::pc::Utf16ToUtf8(value, utf8) && StoreText(key, std::move(utf8), application);
}

std::optional<std::u16string> Zov_GetPrivateProfileString(std::string_view key, std::string_view application) {
  const auto utf8 = StoredUtf8(key, application);
  if (!utf8) return std::nullopt;
  return qim::pc::ToUtf16(*utf8);
}

bool Zov_WritePrivateProfilePath(std::string_view key, const char* path, std::string_view application) {
  // Null is refused and the stored path stays, unlike in Zov_WritePrivateProfileString, where it
  // removes the key.
  return path && StoreText(key, path, application);
}

bool Zov_WritePrivateProfilePath(std::string_view key, const char16_t* path, std::string_view application) {
  if (!path) return false;
  std::string utf8;
  return qim::pc::Utf16ToUtf8(path, utf8) && StoreText(key, std::move(utf8), application);
}

bool Zov_GetPrivateProfilePath(std::string_view key, char* path, std::string_view application, std::size_t size) {
  if (!path) return false;
  const auto utf8 = StoredUtf8(key, application);
  // The zero needs room too: with size 1024 a path of 1023 bytes fits and one of 1024 does not.
  if (!utf8 || utf8->size() >= size) return false;
  std::memcpy(path, utf8->c_str(), utf8->size() + 1);
  return ProfileItemExists(*utf8);
}

bool Zov_GetPrivateProfilePath(std::string_view key, char16_t* path, std::string_view application, unsigned long size) {
  if (!path) return false;
  const auto utf8 = StoredUtf8(key, application);
  if (!utf8) return false;
  // The limit counts UTF-16 units, so the text is converted before it is measured; the existence
  // check below still uses the UTF-8 form.
  const std::u16string wide = qim::pc::ToUtf16(*utf8);
  if (wide.size() >= size) return false;
  std::memcpy(path, wide.c_str(), (wide.size() + 1) * sizeof(char16_t));
  return ProfileItemExists(*utf8);
}

long GetProfileIntFromInfoList(std::string_view key, long defaultValue) {
  const auto bundle = mac::MainBundle();
  if (!bundle) return defaultValue;
  const mac::PlistValue* value = bundle->infoValue(key);
  if (!value) return defaultValue;
  if (const bool* flag = value->asBoolean()) return *flag ? 1 : 0;
  if (const std::int64_t* number = value->asInteger(); number && FitsInt32(*number)) return static_cast<long>(*number);
  return defaultValue;
}
