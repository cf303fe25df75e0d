// The order core's message box over the layout "opMessageBox".
#pragma once

#include <cstdint>

#include "order/windows/corner_window.h"
#include "qim/strings/qim_string.h"

namespace OrderProducts {

// Button word bits.
enum EMsgBoxButtons : uint32_t {
  kMsgBoxOk = 1,
  kMsgBoxCancel = 2,
  kMsgBoxYes = 4,
  kMsgBoxNo = 8,
};

// End codes of the Yes and No buttons (OK and Cancel end with kEndOk and kEndCancel).
inline constexpr int32_t kEndYes = 2;
inline constexpr int32_t kEndNo = 3;

class CMsgBoxDlg : public CCornerQimDialog {
 public:
  CMsgBoxDlg(const char16_t* message, uint32_t buttons) : m_message(message), m_buttons(buttons) {}

 protected:
  // "title" drags, "Button_Close" closes; each button shows exactly when its bit is set;
  // "view_msg" shows the message when there is one.
  void DidCreate() override;

 private:
  static int32_t YesProc(qim::Element* element, int32_t code, void* data, void* user);
  static int32_t NoProc(qim::Element* element, int32_t code, void* data, void* user);

  CQimStringW m_message;
  uint32_t m_buttons;
};

// Runs a message box over parent with the title in "view_Title"; its end code, or -1 when the
// layout cannot be had. The fourth and fifth arguments are not used.
int32_t DoMsgBox(qim::Window* parent, const char16_t* message, const char16_t* title, const char16_t*, const char16_t*,
                 uint32_t buttons);
// The same over the caller's layout; a non-null okText becomes the text of "butn_Ok".
int32_t DoSubmitFailMsgBox(qim::Window* parent, const char16_t* message, const char16_t* title,
                           const char16_t* layoutPath, const char16_t*, uint32_t buttons, const char16_t* okText);

}  // namespace OrderProducts
