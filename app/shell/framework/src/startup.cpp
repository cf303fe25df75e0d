/*
 * Starts and stops the application without running the event loop. QuilloraStartUp returns an app
 * whose main window is already shown, or null, and QuilloraShutDown takes the app down and
 * destroys it. The app loads the string table before it creates the main window, and the window
 * binds the element names of its own layout to the standard roles in DidCreate.
 */
#include "app/shell/startup.h"

#include <cstring>

#include "app/shell/navdialogs/nav_dialog.h"
#include "app/shell/qim_dialog.h"
#include "app/shell/qim_window.h"
#include "app/shell/string_res.h"
#include "qim/window/application.h"

namespace {

class CQuilloraMainWnd : public CQUVQimMainWind {
 public:
  void DidCreate() override {
    CQUVQimMainWind::DidCreate();
    SetDefaultCallBackName("butn_close1", kQimCallBackClose);
    SetDefaultCallBackName("butn_minwindows1", kQimCallBackMinimize);
    SetDefaultCallBackName("chck_maxwindows1", kQimCallBackMaximize);
    // The title text lies on the title bar: dragging it moves the window too.
    SetDefaultCallBackName("view_apptitle", kQimCallBackDrag);
    SetDefaultCallBackName("cata_titlebar", kQimCallBackDrag);
    SetDefaultCallBackName("hcata_resize", kQimCallBackResize);
    // Must follow the maximise binding above, since the element is looked up by the name stored
    // there.
    UpdateMaximizeElement();
    if (!DialogTitle().empty()) GetWindow()->SetTitle(DialogTitle());
  }
};

class CQuilloraApp : public CQUVQimApp {
 public:
  using CQUVQimApp::CQUVQimApp;

  bool InitInstance() override {
    if (!CQUVQimApp::InitInstance()) return false;
    // The strings come first because building the main layout and setting its tips both read them.
    InitRes("stringRes.aui");
    ConnectNavDialogDriveHooks();
    auto* window = new CQuilloraMainWnd();
    if (!window->Create("MainFrame.aui", nullptr, nullptr)) {
      delete window;
      return false;
    }
    SetMainWnd(window);
    qim::Application::Get().SetMainWindow(window->GetWindow());
    window->RepositionWindow(kQimCentreOnScreen);
    window->ShowWindow(qim::kShowNormal);
    return true;
  }

  void ExitInstance() override {
    ReleaseRes();
    // Close deletes this window, which was made with new, and its destructor clears the app's main
    // window pointer.
    if (CQUVQimWindow* main = GetMainWnd()) main->Close();
    CQUVQimApp::ExitInstance();
  }
};

}  // namespace

std::unique_ptr<CQUVQimApp> QuilloraStartUp() {
  QimAppEnvironment environment;
  std::strcpy(environment.uiFolder, "Contents/Resources/UI");
  std::strcpy(environment.controlsFolder, "contents/QimraUIControl");
  auto app = std::make_unique<CQuilloraApp>(&environment);
  if (!app->InitInstance()) {
    // Takes down whatever part of the start had succeeded before the app object itself goes.
    app->ExitInstance();
    return nullptr;
  }
  return app;
}

void QuilloraShutDown(std::unique_ptr<CQUVQimApp> app) {
  if (app) app->ExitInstance();
}
