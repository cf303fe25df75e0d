#include "app/shell/mainwindow/main_window.h"

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "app/shell/framework/drive_hooks.h"
#include "app/shell/framework/message_box.h"
#include "app/shell/framework/qim_dialog.h"
#include "app/shell/framework/string_res.h"
#include "app/shell/saveflow/save_flow.h"
#include "app/shell/workflow/about_dialog.h"
#include "app/shell/workflow/main_frame.h"
#include "platform/mac/bundle.h"
#include "qim/engine_config.h"
#include "qim/global_values.h"
#include "qim/window/application.h"

CMyQimApp* g_pApp = nullptr;
CMyMainWnd* gMainWnd = nullptr;
qim::Window* g_hFrameWnd = nullptr;
double g_dRatio = 1.0;

namespace {

constexpr double kMaxDisplayScale = 1.3;
constexpr int32_t kDeletedMenu = 8;

SRect32 AvailableScreen() {
  const qim::Rect screen = qim::Application::Get().GetBackEnd().AvailableScreenBounds();
  return {screen.left, screen.top, screen.right, screen.bottom};
}

bool FileExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The menu bar of the interface file "main": the language's own, else the bundle's. Menu 8,
// item 5 of menu 2 and items 6 and 7 of menu 1 are for other editions and go.
void LoadMenuBar() {
  std::string path;
  char folder[1024] = {};
  if (GetAppLanguageFolder(folder, "ResDll") && FileExists(std::string(folder) + "main.menus")) {
    path = std::string(folder) + "main.menus";
  } else if (const auto bundle = platform::mac::MainBundle()) {
    path = bundle->resourcesFolder() + "/main.menus";
  }
  std::string error;
  auto bar = qim::MenuBar::Load(path, "MenuBar", &error);
  if (!bar) return;
  bar->DeleteMenu(kDeletedMenu);
  if (qim::Menu* view = bar->FindMenu(2)) view->RemoveItem(5);
  if (qim::Menu* file = bar->FindMenu(1)) {
    file->RemoveItem(6);
    file->RemoveItem(6);
  }
  qim::Application::Get().GetMenuBar() = std::move(*bar);
}

// Ends the program as its close box does, after the same question about unsaved work; nothing
// while a dialog or message box is in front.
void Quit() {
  if (gMainWnd && g_pMainFrame && g_pMainFrame->OnQuitRequest()) gMainWnd->Close();
}

int32_t OnMenuCommand(int32_t command, intptr_t word, intptr_t lparam, int32_t& handled, void*) {
  if (command == CMD_QUIT) {
    handled = 1;
    Quit();
    return 0;
  }
  return g_pMainFrame ? g_pMainFrame->DoCommand(command, word, lparam, handled) : 0;
}

bool IsQuitKey(uint32_t message, intptr_t word, intptr_t modifiers) {
  const char character = static_cast<char>(word);
  return message == qim::kMsgKeyDown && (modifiers & qim::kModifierCommand) && (character == 'q' || character == 'Q');
}

int32_t OnMenuStatus(int32_t command, int32_t& enable, void*) {
  enable = 1;
  return g_pMainFrame ? g_pMainFrame->UpdateCommand(command, enable) : 0;
}

bool IsMouseMessage(uint32_t message) {
  return message == qim::kMsgMouseDown || message == qim::kMsgMouseUp || message == qim::kMsgMouseMoved ||
         message == qim::kMsgMouseDragged;
}

}  // namespace

SRect32 MainRestoreRect(const SRect32& available) {
  const int32_t left = available.left + (available.right - available.left - kMainMinWidth) / 2;
  const int32_t top = available.top + (available.bottom - available.top - kMainMinHeight) / 2;
  return {left, top, left + kMainMinWidth, top + kMainMinHeight};
}

// --- main window ---

void CMyMainWnd::DidCreate() {
  CQUVQimMainWind::DidCreate();
  SetMaximized(1);
  SetRestoreBounds(MainRestoreRect(AvailableScreen()));
  g_hFrameWnd = GetWindow();
  g_hFrameWnd->SetKeyFilter(qim::KeyFilter::kMainWindow);
  new MainFrame(GetCatalog());
  GetDriveHooks().currentStep = [] { return g_pMainFrame ? g_pMainFrame->GetCurrentStep() : int32_t(-1); };
  SetDefaultCallBackName("butn_close1", kQimCallBackClose);
  SetDefaultCallBackName("butn_minwindows1", kQimCallBackMinimize);
  SetDefaultCallBackName("chck_maxwindows1", kQimCallBackMaximize);
  SetDefaultCallBackName("hcata_resize", kQimCallBackResize);
  SetDefaultCallBackName("cata_titlebar", kQimCallBackDrag);
  // The title text lies on the title bar: dragging it moves the window too.
  SetDefaultCallBackName("view_apptitle", kQimCallBackDrag);
  UpdateMaximizeElement();
  if (!DialogTitle().empty()) GetWindow()->SetTitle(DialogTitle());
}

void CMyMainWnd::WillClose() {
  CQUVQimMainWind::WillClose();
  g_hFrameWnd = nullptr;
  GetDriveHooks().currentStep = nullptr;
  delete g_pMainFrame;
  g_pMainFrame = nullptr;
}

int32_t CMyMainWnd::AskClose() {
  return g_pMainFrame ? g_pMainFrame->AskClose() : 1;
}

void CMyMainWnd::OnWindowMessage(uint32_t message, intptr_t word, intptr_t lparam, int32_t& handled) {
  if (!g_pMainFrame) return;
  if (IsMouseMessage(message)) {
    // Clicks wait while a message box or the About box is up.
    if (g_isAboutPopup || qim::Application::Get().ModalWindow()) {
      handled = 1;
      return;
    }
  }
  if (IsQuitKey(message, word, lparam)) {
    handled = 1;
    Quit();
    return;
  }
  int32_t panelHandled = 0;
  g_pMainFrame->ProcessMessage(message, word, lparam, panelHandled);
  // The toolkit's own handling of a bounds change always runs.
  if (message != qim::kMsgBoundsChanged) handled = panelHandled;
}

// --- application ---

CMyQimApp::CMyQimApp(const QimAppEnvironment* environment) : CQUVQimApp(environment) {
  g_pApp = this;
}

CMyQimApp::~CMyQimApp() {
  if (g_pApp == this) g_pApp = nullptr;
}

bool CMyQimApp::InitInstance() {
  if (!CQUVQimApp::InitInstance()) return false;
  qim::SetEngineConfig(4, 0x595959);
  qim::SetEngineConfig(3, 0xFFFFFF);
  qim::SetEngineConfig(5, 200);
  QimCallBackCtrlInit();
  InitRes("stringRes.aui");
  g_dRatio = qim::GetEngineConfig(qim::kEngineConfigDisplayScale);
  if (g_dRatio > kMaxDisplayScale) {
    g_dRatio = kMaxDisplayScale;
    qim::SetEngineConfig(qim::kEngineConfigDisplayScale, g_dRatio);
  }
  char folder[1024] = {};
  if (!GetAppLanguageFolder(folder, "ResDll")) return false;
  LoadMenuBar();
  CSaveFlow::RemoveKilledExports();

  qim::Application& app = qim::Application::Get();
  app.SetCommandHandlers(&OnMenuCommand, &OnMenuStatus, nullptr);
  app.SetOpenDocumentsHandler([](const std::vector<std::string>& paths) {
    if (g_pMainFrame) g_pMainFrame->OnOpenDocuments(paths);
  });
  app.SetQuitHandler([] { return g_pMainFrame ? g_pMainFrame->OnQuitRequest() : true; });

  auto* window = new CMyMainWnd();
  gMainWnd = window;
  window->SetMinSize(kMainMinWidth, kMainMinHeight);
  const SRect32 bounds = AvailableScreen();
  if (!window->Create("MainFrame.aui", &bounds, nullptr)) {
    delete window;
    gMainWnd = nullptr;
    return false;
  }
  SetMainWnd(window);
  app.SetMainWindow(window->GetWindow());
  window->GetWindow()->SetMinSize({kMainMinWidth, kMainMinHeight});
  window->ShowWindow(qim::kShowNormal);
  return true;
}

void CMyQimApp::ExitInstance() {
  ReleaseRes();
  if (CQUVQimWindow* main = GetMainWnd()) main->Close();
  SetMainWnd(nullptr);
  gMainWnd = nullptr;
  g_hFrameWnd = nullptr;
  qim::Application& app = qim::Application::Get();
  app.SetCommandHandlers(nullptr, nullptr, nullptr);
  app.SetOpenDocumentsHandler(nullptr);
  app.SetQuitHandler(nullptr);
  QimCallBackCtrlUninit();
  CQUVQimApp::ExitInstance();
}
