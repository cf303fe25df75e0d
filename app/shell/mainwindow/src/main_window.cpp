#include "app/shell/mainwindow/main_window.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/shell/framework/drive_hooks.h"
#include "app/shell/framework/message_box.h"
#include "app/shell/framework/qim_dialog.h"
#include "app/shell/framework/string_res.h"
#include "app/shell/framework/write_failure.h"
#include "app/shell/saveflow/save_flow.h"
#include "app/shell/settings/profile_shims.h"
#include "app/shell/settings/splash.h"
#include "app/shell/workflow/about_dialog.h"
#include "app/shell/workflow/main_frame.h"
#include "platform/mac/bundle.h"
#include "qim/engine_config.h"
#include "qim/global_values.h"
#include "qim/pc/utf.h"
#include "qim/window/application.h"

CMyQimApp* g_pApp = nullptr;
CMyMainWnd* gMainWnd = nullptr;
qim::Window* g_hFrameWnd = nullptr;
double g_dRatio = 1.0;

namespace {

constexpr double kMaxDisplayScale = 1.3;
constexpr int32_t kDeletedMenu = 8;
constexpr int32_t kStringLayoutFailed = 1327;
constexpr long kSplashTimerPeriod = 180;

SRect32 AvailableScreen() {
  const qim::Rect screen = qim::Application::Get().GetBackEnd().AvailableScreenBounds();
  return {screen.left, screen.top, screen.right, screen.bottom};
}

// The version the splash shows: the bundle's, as MainFrame, which may learn another from the
// plug-ins it loads, is not built yet.
std::u16string BundleVersion() {
  const auto bundle = platform::mac::MainBundle();
  return qim::pc::ToUtf16(bundle ? bundle->infoString("CFBundleShortVersionString") : std::string());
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

// A start that cannot go on, told on standard error before any window: false.
bool CannotStart(const std::string& what, const std::string& why) {
  std::fprintf(stderr, "Quillora cannot start: %s%s%s\n", what.c_str(), why.empty() ? "" : ": ", why.c_str());
  return false;
}

// A window's layout that does not load once the program runs: a box naming it and why. A
// message box whose own layout fails tells nothing more.
void TellLayoutFailed(const std::string& name, const std::string& why) {
  static bool telling = false;
  if (telling) return;
  telling = true;
  std::u16string text = ResString(kStringLayoutFailed);
  if (const size_t at = text.find(u"%s"); at != std::u16string::npos) text.replace(at, 2, qim::pc::ToUtf16(name));
  text += u"\n\n" + qim::pc::ToUtf16(why);
  QMessageBox(text.c_str(), kMbIconError, true);
  telling = false;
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
  // The splash stands on the screen while MainFrame builds the first step, which the event loop
  // has not started to draw yet: it is put on the screen at once.
  const std::u16string version = BundleVersion();
  CSplash splash(version.c_str());
  if (splash.ShowSplash("about.aui", kSplashTimerPeriod, 0, GetWindow()))
    qim::Application::Get().GetBackEnd().Present();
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
  ShowWindow(qim::kShowNormal);
  splash.CloseSplash();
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
  if (!ResStringTable()) {
    const qim::FileManager* files = GetFileManager();
    return CannotStart("the texts stringRes.aui do not load", files ? files->LastError().ToString() : "");
  }
  SetPreferenceWriteFailedHandler(
      [](const std::string& file, int errorCode) { ShowWriteFailure(kStringSettingsNotSaved, file, errorCode); });
  g_dRatio = qim::GetEngineConfig(qim::kEngineConfigDisplayScale);
  if (g_dRatio > kMaxDisplayScale) {
    g_dRatio = kMaxDisplayScale;
    qim::SetEngineConfig(qim::kEngineConfigDisplayScale, g_dRatio);
  }
  char folder[1024] = {};
  if (!GetAppLanguageFolder(folder, "ResDll")) return CannotStart("no language folder ResDll in the bundle", "");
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
    return CannotStart("the layout MainFrame.aui does not load", LayoutError());
  }
  SetMainWnd(window);
  app.SetMainWindow(window->GetWindow());
  window->GetWindow()->SetMinSize({kMainMinWidth, kMainMinHeight});
  window->ShowWindow(qim::kShowNormal);
  SetLayoutFailedHandler(&TellLayoutFailed);
  return true;
}

void CMyQimApp::ExitInstance() {
  SetPreferenceWriteFailedHandler(nullptr);  // no box without the program's texts and windows
  SetLayoutFailedHandler(nullptr);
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
