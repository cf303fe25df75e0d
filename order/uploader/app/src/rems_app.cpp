/*
 * Runs the uploader from start to end: it binds Cartane's factory, makes the two windows, starts
 * the upload work and keeps the event loop going while there is something to send. The factory
 * comes first because the clients build on Cartane's objects. NotifyToTryExit then decides between
 * another round and the end: a scan that finds work leaves the windows alone, otherwise both close
 * and the loop quits.
 */
#include "rems_app.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "order/uploader/app_config.h"
#include "platform/mac/bundle.h"
#include "qim/pc/wstring.h"
#include "qim/window/application.h"
#include "qlog/log.h"

namespace remsa {

namespace {

CRemsApp* g_theApp = nullptr;
// Kept for the life of the process: the clients hold Cartane's objects.
qim::pc::QimLibrary g_cartaneLibrary = nullptr;

// Cartane's factory from "Cartane.bundle" in the folder that holds the uploader's own bundle.
PFN_CreateOPRObject BindCartane() {
  const auto own = platform::mac::MainBundle();
  if (!own) return nullptr;
  // The two bundles are siblings: from ".../PlugIns/Remsa.app" this gives
  // ".../PlugIns/Cartane.bundle".
  const std::string bundle = std::filesystem::path(own->folder()).parent_path().string() + "/Cartane.bundle";
  // A loaded library is reused by later calls; a failed load leaves null, so a later call tries
  // again.
  if (!g_cartaneLibrary) g_cartaneLibrary = qim::pc::QimLoadLibrary(bundle);
  if (!g_cartaneLibrary) {
    qlog::Warning("Remsa cannot load Cartane.bundle beside it, so it sends no order: %s",
                  qim::pc::QimLastLibraryError().c_str());
    return nullptr;
  }
  return reinterpret_cast<PFN_CreateOPRObject>(qim::pc::QimGetProcAddress(g_cartaneLibrary, "CreateOPRObject"));
}

}  // namespace

CRemsApp::CRemsApp(const UploadTimings& timings) : m_ClientMgr(timings) {
  g_theApp = this;
}

CRemsApp::~CRemsApp() {
  qlog::Debug("CRemsApp::~CRemsApp\n");
  qim::Application& application = qim::Application::Get();
  // Both handlers hold this object's address, so they are taken away before its members are
  // destroyed.
  application.SetQuitHandler(nullptr);
  application.SetCustomMessageHandler(nullptr, nullptr);
  if (g_theApp == this) g_theApp = nullptr;
}

CRemsApp* CRemsApp::Instance() {
  return g_theApp;
}

int CRemsApp::Run() {
  // The loop is skipped both when binding failed (result 1) and when there is nothing to send
  // (result 0).
  if (!InitInstance()) {
    ExitInstance();
    return m_exitCode;
  }
  qim::Application::Get().Run();
  return ExitInstance();
}

bool CRemsApp::InitInstance() {
  gfpCartaneFactory = BindCartane();
  if (!gfpCartaneFactory) {
    m_exitCode = 1;
    return false;
  }
  qim::Application& application = qim::Application::Get();
  // Posts meant for a progress window that could not be made still reach it.
  application.SetCustomMessageHandler(&CRemsApp::OnApplicationMessage, this);
  // The main window's answer to a quit request decides: 0, as while the progress window shows,
  // refuses it.
  application.SetQuitHandler([this] {
    int32_t handled = 0;
    return m_MainWnd.ProcessMessage(kMsgQuitRequest, 0, 0, handled) != 0;
  });
  if (m_MainWnd.Create(nullptr, this)) m_MainWnd.Reposition(qim::kCentreOnScreen);
  m_ProgressWnd.Create(nullptr, this);
  application.SetMainWindow(m_ProgressWnd.Exists() ? &m_ProgressWnd : nullptr);
  return m_ClientMgr.Refresh(&m_ProgressWnd);
}

int32_t CRemsApp::OnApplicationMessage(uint32_t message, intptr_t word, intptr_t lparam, void* self) {
  int32_t handled = 0;
  return static_cast<CRemsApp*>(self)->m_ProgressWnd.ProcessMessage(message, word, lparam, handled);
}

int CRemsApp::ExitInstance() {
  qlog::Debug("CRemsApp::ExitInstance\n");
  m_ClientMgr.Stop();
  return m_exitCode;
}

int CRemsApp::CanExitNow() {
  qlog::Debug("CRemsApp::CanExitNow\n");
  // A visible progress window refuses at once, before the worker is touched; only a full yes stops
  // it.
  if (m_ProgressWnd.IsVisible()) return 0;
  std::this_thread::sleep_for(std::chrono::microseconds(1));
  if (!m_ClientMgr.CanExitNow()) return 0;
  m_ClientMgr.Stop();
  return 1;
}

void CRemsApp::NotifyToTryExit() {
  qlog::Debug("CRemsApp::OnNotifyUploadEnd \n");
  if (m_ClientMgr.Refresh(&m_ProgressWnd)) return;
  m_MainWnd.Close();
  m_ProgressWnd.Close();
  qim::Application::Get().QuitEventLoop();
}

void CRemsApp::ExitNow() {
  qlog::Debug("CRemsApp::ExitNow\n");
  m_ClientMgr.Stop();
  m_ProgressWnd.Show(qim::kShowHide);
  NotifyToTryExit();
}

void CRemsApp::ExitNowForCmd() {
  CanExitNow();
  ExitNow();
}

void ProcessCommandCallback(const char16_t* command) {
  CRemsApp* app = CRemsApp::Instance();
  if (!app) return;
  // Letter case is ignored; any other command, null included, goes straight to a new scan.
  if (command && qim_wcsicmp(command, u"-quit") == 0) {
    qlog::Debug("get a quit common");
    app->ExitNowForCmd();
  }
  app->ClientMgr().Refresh(&app->ProgressWnd());
}

}  // namespace remsa
