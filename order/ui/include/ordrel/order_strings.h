// Ordrel's string table ("OveltRes.aui" in the order UI folder) and its message boxes: the
// shell's message box titled with Ordrel's string 2 and laid out from Ordrel's folder.
// Its texts are read with ResString(StringTable(), id). Main thread.
#pragma once

#include <cstdint>

#include "qim/aui.h"

namespace qim {
class Window;
}

namespace ordrel {

inline constexpr int32_t kTitleStringId = 2;
// Styles Ordrel uses: questions (Yes, No with the question icon) and failures (OK, error icon).
inline constexpr uint32_t kQuestionStyle = 0x24;
// A question whose Yes throws the buyer's work away: Return gives No.
inline constexpr uint32_t kDiscardQuestionStyle = kQuestionStyle | 0x100;
inline constexpr uint32_t kFailureStyle = 0x10;

// Loads the string table from the layout file at path (its file name names it); 1, or 0 for a
// null path or a file that does not load. A table already loaded is replaced.
int InitRes(const char16_t* path);
void ReleaseRes();
// The loaded table, null when none.
const qim::AuiResource* StringTable();
// Copies string id into buffer (at most maxChars - 1 characters and a zero) and returns the
// count; 0 with the buffer as it was when there is no such string or table.
int32_t ResLoadString(int32_t id, char16_t* buffer, int32_t maxChars);

// A modal box over parent titled with string 2 (read once). flag 1 takes the second box
// layout. Answers 1 OK, 2 Cancel, 6 Yes, 7 No, -1 otherwise.
int32_t QMessageBox(qim::Window* parent, const char16_t* text, uint32_t style, int flag);
// The layout name the box is made from: Ordrel's copy when its UI folder has one, else the
// application's (exposed for tests).
void MessageBoxLayout(int flag, char16_t* out);
// True for the answers that accept (Yes, OK).
inline bool Accepted(int32_t answer) {
  return answer == 6 || answer == 1;
}

}  // namespace ordrel
