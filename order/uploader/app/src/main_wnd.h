// The uploader's hidden main window: it answers the system's close and quit
// requests with the application's exit rule (refused while the progress
// window shows or an order is uploading) and takes the forced-exit message.
#pragma once

#include <cstdint>

#include "qim/window/window.h"

namespace remsa {

class CRemsApp;

inline constexpr uint32_t kMsgCloseRequest = 0x10;
inline constexpr uint32_t kMsgQuitRequest = 0x12;
inline constexpr uint32_t kMsgForcedExit = 0x85d;

class CRemsMainWnd : public qim::Window {
 public:
  // Makes the window from "remsmgr.aui" (hidden); false without an application or layout.
  bool Create(qim::Window* parent, CRemsApp* app);
  // 0x10 and 0x12: 1 when the request may proceed; 0x85d: forced exit.
  int32_t ProcessMessage(uint32_t message, intptr_t word, intptr_t lparam, int32_t& handled);
  int AskForClose();

 private:
  static int32_t Dispatch(qim::Window& window, uint32_t message, intptr_t word, intptr_t lparam, int32_t& handled,
                          void* self);
  int32_t OnExitWindows();

  int32_t m_bShutDown = 0;
  CRemsApp* m_pApp = nullptr;
};

}  // namespace remsa
