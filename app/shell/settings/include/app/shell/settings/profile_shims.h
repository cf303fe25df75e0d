// Private-profile settings: values of a preference domain (one property list per domain in
// the user's Preferences folder, written through at once, see platform/mac/preferences.h)
// and numbers of the main bundle's Info.plist. Integers are kept as 32-bit numbers, strings
// and paths as text. Main thread.
//
// Paths are never cut to fit a buffer: a cut path names another file. A path that does not
// fit is not handed out at all.
#pragma once

#include "platform/mac/preferences.h"
#include "platform/mac/property_list.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// Bytes (narrow) or units (UTF-16) of the path buffers the callers pass, the zero included.
inline constexpr std::size_t kProfilePathCapacity = 1024;

// Sets the value for the current user and writes the domain at once; a null value removes
// the key. False when the domain could not be written (the value holds for this run anyway),
// which the failure handler is told.
bool Mac_SetPreferenceValue(std::string_view key, const platform::mac::PlistValue* value, std::string_view application);
// As Mac_SetPreferenceValue for several keys, written together.
bool Mac_SetPreferenceValues(std::span<const platform::mac::PreferenceChange> changes, std::string_view application);

// Told when a domain's file could not be written: its path and the write error code
// (platform/mac/write_errors.h). One lasting cause is told once: the handler is called again
// only after a write of that domain succeeded. Text a property list cannot carry is refused
// without a call. Null: nobody is told.
using PreferenceWriteFailedHandler = std::function<void(const std::string& file, int errorCode)>;
void SetPreferenceWriteFailedHandler(PreferenceWriteFailedHandler handler);
// A copy of the stored value; none when the key is absent.
std::optional<platform::mac::PlistValue> Mac_GetPreferenceValue(std::string_view key, std::string_view application);

// Stores the value as a 32-bit number; a value outside that range is not stored. Always 1.
long Zov_WritePrivateProfileInt(std::string_view key, long value, std::string_view application);
// The stored 32-bit number, or `defaultValue` when the key is absent or holds something else.
long Zov_GetPrivateProfileInt(std::string_view key, long defaultValue, std::string_view application);

// As Mac_SetPreferenceValue with a text (null removes the key); false for text with an
// unpaired surrogate, which is not stored.
bool Zov_WritePrivateProfileString(std::string_view key, const char16_t* value, std::string_view application);
// The stored text; none when the key is absent or holds no text.
std::optional<std::u16string> Zov_GetPrivateProfileString(std::string_view key, std::string_view application);

// Store a path given as UTF-8 or as UTF-16.
bool Zov_WritePrivateProfilePath(std::string_view key, const char* path, std::string_view application);
bool Zov_WritePrivateProfilePath(std::string_view key, const char16_t* path, std::string_view application);

// True when a path is stored and names an existing item. A stored path that fits `size`
// (bytes, or UTF-16 units, with the zero) is copied into `path` even when the item is gone;
// one that does not fit leaves the buffer as it was and gives false.
bool Zov_GetPrivateProfilePath(std::string_view key, char* path, std::string_view application,
                               std::size_t size = kProfilePathCapacity);
bool Zov_GetPrivateProfilePath(std::string_view key, char16_t* path, std::string_view application, unsigned long size);

// The 32-bit number under `key` in the main bundle's Info.plist (a boolean counts as 1 or 0),
// or `defaultValue` when the bundle, the key or a number is missing.
long GetProfileIntFromInfoList(std::string_view key, long defaultValue);
