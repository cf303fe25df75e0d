// The uploader's progress window: the order number, the title of the picture
// being sent and its percentage, 70 % opaque, a framed window of its own in the
// bottom right corner of the screen's free area.
// It shows itself while pieces are sent, hides while the worker waits and at
// the end of a pass, and is the application's main window: closing it ends
// the application.
//
// Toolkit windows belong to the UI thread, so the worker reaches this one only
// through posted messages: showing and hiding (codes 4000 and 5000) post 0x42d.
#pragma once

#include <atomic>
#include <cstdint>

#include "order/common/string_loader.h"
#include "order/uploader/upload_notify.h"
#include "qim/window/window.h"

namespace remsa {

class CRemsApp;

// Messages of the progress window besides the progress reports (upload_notify.h).
inline constexpr uint32_t kMsgShowProgressWindow = 0x42d;  // word: show command
inline constexpr uint32_t kMsgSetPercent = 0x42e;          // word, long: percent and order texts (each may be null)
// The title line of the progress window: string 35 of "opres.aui", one %s for the picture's title.
inline constexpr uint32_t kTitleFormatString = 35;

class CProgressWnd : public qim::Window, public UploadNotifyWindow {
 public:
  CProgressWnd() = default;
  ~CProgressWnd() override;

  // Makes the window from "opupload.aui", hidden; 1 when it exists.
  int Create(qim::Window* parent, CRemsApp* app);
  // Sends 0x42e with the two texts.
  void SetPercent(const char16_t* percentText, const char16_t* orderText);
  int32_t ProcessMessage(uint32_t message, intptr_t word, intptr_t lparam, int32_t& handled);
  int AskForClose() const { return 1; }

  // From any thread.
  void ShowWindow(int command) override;
  void PostMessage(uint32_t message, uintptr_t word, intptr_t value) override;

 protected:
  void OnClose() override;
  bool QuitAppAfterClosed() const override { return true; }

 private:
  static int32_t Dispatch(qim::Window& window, uint32_t message, intptr_t word, intptr_t lparam, int32_t& handled,
                          void* self);
  void OnNotifyUploadedPiece();
  void OnNotifyUploadEnd();

  qim::Element* m_pPercent = nullptr;
  qim::Element* m_pOrderID = nullptr;
  qim::Element* m_pTitle = nullptr;
  CQimAuiLoader m_AuiLoader;
  CRemsApp* m_pApp = nullptr;
  // Where posts go: this window's id, or 0 (the application) while it does not exist.
  std::atomic<uint32_t> m_postTarget{0};
};

}  // namespace remsa
