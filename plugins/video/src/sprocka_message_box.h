// The plug-in's message boxes: the shell's CQimMessageBox laid out from the plug-in's own
// "GeneralDialog.aui" (or "GeneralDialog2.aui") and titled with the plug-in's string 1.
// Results: 1 OK, 2 Cancel, 6 Yes, 7 No, -1 Escape without Cancel or No (or no layout).
// Main thread only; each box runs a nested modal loop.
#pragma once

#include <cstdint>

namespace qim {
class Window;
}

namespace sprocka {

// Style words the plug-in shows: failures (OK, error icon) and warnings (OK, warning icon).
inline constexpr uint32_t kFailureStyle = 0x10;
inline constexpr uint32_t kWarningStyle = 0x30;

// `secondLayout` non-zero takes "GeneralDialog2.aui".
int32_t QimMessageBox(qim::Window* parent, const char16_t* message, const char16_t* title, uint32_t style,
                      int secondLayout);
// Titled with string 1, read at the first box and kept for the rest of the run.
int32_t QMessageBox(qim::Window* parent, const char16_t* message, uint32_t style, int secondLayout);
// The text of string `id` (empty when the table has none).
int32_t QMessageBox(qim::Window* parent, long id, uint32_t style);

}  // namespace sprocka
