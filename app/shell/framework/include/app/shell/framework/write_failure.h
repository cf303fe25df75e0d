// The words of a write the person asked for that failed: what could not be written, naming the
// file, then why in words they can act on (a full disk, a folder they may not write to, a name
// too long, a folder gone), from the string resources.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// String resources of the messages' first lines, each with "%s" for the file's path.
inline constexpr int32_t kStringPictureNotSaved = 5;
inline constexpr int32_t kStringSettingsNotSaved = 1325;
inline constexpr int32_t kStringPdfNotWritten = 1326;

// The head `headId` with `path` (UTF-8) in its "%s", a blank line, and the reason of the write
// error code (platform/mac/write_errors.h; a format the writer does not write is named with the
// formats it writes; any other code gives the general reason).
std::u16string WriteFailureText(int32_t headId, std::string_view path, int errorCode);

// That text in a warning box (the larger layout) over the main window.
void ShowWriteFailure(int32_t headId, std::string_view path, int errorCode);
