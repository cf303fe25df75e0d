// The uploader application: binds Cartane from the bundle beside its own,
// makes its two windows, scans the order folders and uploads until nothing is
// left, then ends by itself. One per process.
#pragma once

#include <cstdint>
#include <memory>

#include "main_wnd.h"
#include "order/uploader/rems_client_mgr.h"
#include "progress_wnd.h"
#include "qim/pc/library.h"
#include "qim/pc/named_lock.h"

namespace remsa {

class CRemsApp {
 public:
  explicit CRemsApp(const UploadTimings& timings = {});
  ~CRemsApp();
  CRemsApp(const CRemsApp&) = delete;
  CRemsApp& operator=(const CRemsApp&) = delete;
  // The application object of this process, or null.
  static CRemsApp* Instance();

  // Start-up, the event loop, shut-down; the process result.
  int Run();
  // True when there is work and the event loop is to run.
  bool InitInstance();
  int ExitInstance();

  // 1 (the worker stopped) when the application may end now, else 0.
  int CanExitNow();
  // Looks for work again: starts it, or closes both windows (which ends the application).
  void NotifyToTryExit();
  void ExitNow();
  void ExitNowForCmd();

  CProgressWnd& ProgressWnd() { return m_ProgressWnd; }
  CRemsMainWnd& MainWnd() { return m_MainWnd; }
  CRemsClientMgr& ClientMgr() { return m_ClientMgr; }
  const UploadTimings& Timings() const { return m_ClientMgr.Timings(); }

 private:
  static int32_t OnApplicationMessage(uint32_t message, intptr_t word, intptr_t lparam, void* self);

  CRemsMainWnd m_MainWnd;
  CProgressWnd m_ProgressWnd;
  CRemsClientMgr m_ClientMgr;
  int m_exitCode = 0;
};

// Commands another instance would hand over ("-quit", "-upload"); none reach
// it here, as a second instance ends at once.
void ProcessCommandCallback(const char16_t* command);

// A modal message box over "opMessageBox.aui" with the title in "view_Title";
// its end code. The parent is not used.
int32_t DoMsgBox(qim::Window* parent, const char16_t* text, const char16_t* title, uint32_t flags);

// One uploader per user: an exclusive lock on a per-user lock file, held by
// this object (keep it for the life of the process).
class CSingleInstMgr {
 public:
  using CommandCallback = void (*)(const char16_t* command);
  // Non-zero when this process may run. Neither argument is used: no command
  // channel between instances exists here.
  int CanIRun(const char16_t* name, CommandCallback callback);
  // After CanIRun answered 0: true when that was not another instance but a lock file that
  // cannot be opened (said on standard error, naming the path and why).
  bool LockCannotBeOpened() const { return m_lockUnusable; }

 private:
  std::unique_ptr<qim::pc::QimNamedLock> m_lock;
  bool m_lockUnusable = false;
};

}  // namespace remsa
