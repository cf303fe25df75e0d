// The application object: brings the toolkit up and down, owns the layout file manager with
// its stack of pushed layout files, and lists the live windows. One per process.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qim/file_manager.h"
#include "qim/panel.h"

class CQUVQimWindow;

// Handed to the application's constructor and copied whole. Both folders are relative to the
// application bundle.
struct QimAppEnvironment {
  uint32_t size = sizeof(QimAppEnvironment);  // not read
  char uiFolder[1024] = {};                   // the .aui layouts, e.g. "Contents/Resources/UI"
  char controlsFolder[1024] = {};             // the toolkit's control modules
};

// Starts and stops the toolkit layers. The toolkit has no loadable control modules: the
// module list stays empty and nothing from the controls folder is ever run as code.
class CQUVQimInitialize {
 public:
  int32_t Initialize();    // 0
  int32_t UnInitialize();  // 0
  void LoadControls() {}
  void FreeControls() {}
};

// The "plcb" element kind, whose elements let a hook see their calls first (the toolkit's
// element hooks). 1 when the kind can be made.
int32_t QimCallBackCtrlInit();
void QimCallBackCtrlUninit();

class CQUVQimApp {
 public:
  explicit CQUVQimApp(const QimAppEnvironment* environment);
  virtual ~CQUVQimApp();
  CQUVQimApp(const CQUVQimApp&) = delete;
  CQUVQimApp& operator=(const CQUVQimApp&) = delete;

  static CQUVQimApp* s_QimApp;

  // InitInstance, the event loop when it succeeded, ExitInstance; 0, or 1 when it did not start.
  virtual int32_t Run();
  // Pushes <bundle>/<UI folder>/<name> onto the file manager's stack; when `outName` is given,
  // the file's own name (at most 63 bytes, no terminator) is copied into it. 1 pushed, 0 not
  // (no file manager, or no such file).
  virtual int32_t PushAUIToFileManager(const char* name, char* outName);
  // Pops the layout file pushed last.
  virtual void PopupAUIPathFromFileManager();
  // The toolkit up and the file manager made; false when the toolkit failed.
  virtual bool InitInstance();
  virtual void ExitInstance();
  virtual int32_t InitQimraUI();
  virtual int32_t ExitQimraUI();

  // The layout's root panel with one reference for the caller, or null (LayoutError() then
  // says why); the file stack is left as it was.
  qim::Ref<qim::Panel> CreateLayout(const char* name);
  const std::string& LayoutError() const { return layoutError_; }
  // Told of every layout that does not load: its name and why. Null: nobody is told.
  using LayoutFailedHandler = std::function<void(const std::string& name, const std::string& why)>;
  void SetLayoutFailedHandler(LayoutFailedHandler handler) { layoutFailed_ = std::move(handler); }

  void AddQimWindowToList(CQUVQimWindow* window);
  void RemoveQimWindowFromList(CQUVQimWindow* window);
  const std::vector<CQUVQimWindow*>& Windows() const { return windows_; }

  const QimAppEnvironment& Environment() const { return environment_; }
  qim::FileManager* GetFileManager() const { return fileManager_.get(); }
  CQUVQimWindow* GetMainWnd() const { return mainWnd_; }
  void SetMainWnd(CQUVQimWindow* window) { mainWnd_ = window; }

 private:
  QimAppEnvironment environment_;
  CQUVQimWindow* mainWnd_ = nullptr;
  std::unique_ptr<CQUVQimInitialize> initializer_;
  qim::Ref<qim::FileManager> fileManager_;
  std::vector<CQUVQimWindow*> windows_;
  std::string layoutError_;  // why the last layout that failed did not load
  LayoutFailedHandler layoutFailed_;
};
