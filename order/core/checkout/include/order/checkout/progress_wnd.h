// The small window over the check-out dialog while the pictures of an order are prepared:
// a text line and a progress bar, driven only by program messages (most of them posted from
// the pre-processing worker, under the cart's progress lock).
//
// Messages: 1069 shows or hides (word: toolkit show code); 2146 shows the latest progress
// record (word: the CProgressMailbox it waits in, which outlives the window; 0 or an empty
// mailbox changes nothing);
// 2145 preparation finished (bar 100, text 23); 2149 waiting for the payment service (bar
// 100, text 28); 16 closes the window. Texts come from the string table "opres".
#pragma once

#include <cstdint>

#include "order/opr/order_products.h"
#include "order/windows/corner_window.h"
#include "qim/progress_bar.h"

namespace OrderProducts {

enum EProgressMessage : uint32_t {
  kMsgCloseWindow = 16,
  kMsgShowProgressWindow = 1069,
  kMsgPreProcessDone = 2145,
  kMsgPreProgress = 2146,
  kMsgWaitingForPayment = 2149,
};

// String numbers of "opres".
enum EProgressText : uint32_t {
  kTextPreparing = 22,
  kTextPrepared = 23,
  kTextWaitingForPayment = 28,
};

class CProgressWnd : public CCornerQimWindow {
 public:
  // Made from the layout with the dialog's window as parent, a floating window sized by the
  // layout; false when the layout or its root cannot be had.
  bool Create(const char16_t* layoutPath, const qim::Rect* rect, qim::Window* parent);
  // The window may always be closed.
  bool AskForClose() const { return true; }
  qim::ProgressBar* Bar() const { return m_bar; }

 protected:
  void DidCreate() override;

 private:
  static int32_t HandleMessage(qim::Window& window, uint32_t message, intptr_t word, intptr_t lparam, int32_t& handled,
                               void* user);
  bool InitUI();
  void ShowText(uint32_t id);
  void Finish(uint32_t textId);

  qim::ProgressBar* m_bar = nullptr;
};

}  // namespace OrderProducts
