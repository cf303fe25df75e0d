// Quillora's application object and main window. The main window covers the available
// screen (marked maximised, restoring to 1024 x 600 centred), builds the workflow controller
// when it is made and destroys it when it closes, and turns its window messages into calls
// of the controller. Main thread only.
#pragma once

#include <cstdint>

#include "app/shared/geometry_types.h"
#include "app/shell/framework/qim_app.h"
#include "app/shell/framework/qim_window.h"

inline constexpr int32_t kMainMinWidth = 1024;
inline constexpr int32_t kMainMinHeight = 600;

// The restore rectangle: 1024 x 600 centred in `available`, offsets truncated toward zero
// (negative on a smaller screen).
SRect32 MainRestoreRect(const SRect32& available);

class CMyMainWnd : public CQUVQimMainWind {
 public:
  void DidCreate() override;
  void WillClose() override;
  int32_t AskClose() override;

 protected:
  void OnWindowMessage(uint32_t message, intptr_t word, intptr_t lparam, int32_t& handled) override;
};

class CMyQimApp : public CQUVQimApp {
 public:
  explicit CMyQimApp(const QimAppEnvironment* environment);
  ~CMyQimApp() override;

  bool InitInstance() override;
  void ExitInstance() override;
};

// The one application object, null outside its life.
extern CMyQimApp* g_pApp;
extern CMyMainWnd* gMainWnd;
// The main window's toolkit window: the parent of every dialog; null before and after.
extern qim::Window* g_hFrameWnd;
// The display scale, capped at 1.3.
extern double g_dRatio;
