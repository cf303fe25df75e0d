/*
 * Runs the application from toolkit start-up to shutdown and turns layout names into panels. Run
 * calls InitInstance, which registers the toolkit's kinds and then makes the file manager, enters
 * the event loop, and finishes with ExitInstance. Layouts pass through that file manager:
 * CreateLayout adds the named file, opens it, builds its panel and clears the manager again. The
 * constructor publishes the object in s_QimApp, through which windows reach the app.
 */
#include "app/shell/framework/qim_app.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "app/shell/framework/string_res.h"
#include "platform/mac/bundle.h"
#include "qim/album/album.h"
#include "qim/imgc/image_control.h"
#include "qim/object.h"
#include "qim/list/list_control.h"
#include "qim/picture/picture.h"
#include "qim/tree/folder_tree.h"
#include "qim/window/application.h"
#include "qim/window/keyboard_focus.h"

CQUVQimApp* CQUVQimApp::s_QimApp = nullptr;

int32_t CQUVQimInitialize::Initialize() {
  qim::RegisterPictureKinds();
  LoadControls();
  qim::RegisterImageControlKinds();
  qim::RegisterAlbumKinds();
  // Photo grids, folder trees and lists take the keyboard focus like the plain controls.
  for (const qim::Kind kind : {qim::kKindAlbum, qim::kKindFolderTree, qim::kKindList}) qim::RegisterFocusableKind(kind);
  return 0;
}

int32_t CQUVQimInitialize::UnInitialize() {
  FreeControls();
  return 0;
}

int32_t QimCallBackCtrlInit() {
  return qim::CreateObject(qim::kKindHookPanel) ? 1 : 0;
}

void QimCallBackCtrlUninit() {}

CQUVQimApp::CQUVQimApp(const QimAppEnvironment* environment) {
  if (environment) std::memcpy(&environment_, environment, sizeof(environment_));
  // The last byte of both folder arrays is forced to zero after the raw copy, so reading them as
  // strings ends inside the array.
  environment_.uiFolder[sizeof(environment_.uiFolder) - 1] = 0;
  environment_.controlsFolder[sizeof(environment_.controlsFolder) - 1] = 0;
  s_QimApp = this;
}

CQUVQimApp::~CQUVQimApp() {
  if (s_QimApp == this) s_QimApp = nullptr;
}

// ExitInstance runs even when InitInstance failed, so it has to cope with a file manager or
// initializer that was not made.
int32_t CQUVQimApp::Run() {
  const bool started = InitInstance();
  if (started) qim::Application::Get().Run();
  ExitInstance();
  return started ? 0 : 1;
}

bool CQUVQimApp::InitInstance() {
  if (InitQimraUI() != 0) return false;
  fileManager_ = qim::MakeRef<qim::FileManager>();
  return true;
}

void CQUVQimApp::ExitInstance() {
  fileManager_ = nullptr;
  ExitQimraUI();
}

int32_t CQUVQimApp::InitQimraUI() {
  initializer_ = std::make_unique<CQUVQimInitialize>();
  return initializer_->Initialize();
}

int32_t CQUVQimApp::ExitQimraUI() {
  if (initializer_) {
    initializer_->UnInitialize();
    initializer_.reset();
  }
  return 0;
}

// With uiFolder "Contents/Resources/UI", the name "MainFrame.aui" becomes that path under the
// bundle folder, and outName receives "MainFrame.aui". At most 63 bytes are copied and no
// terminator is written, so outName must be a zeroed buffer of at least 64 bytes.
int32_t CQUVQimApp::PushAUIToFileManager(const char* name, char* outName) {
  if (!fileManager_ || !name || !*name) return 0;
  const auto bundle = platform::mac::MainBundle();
  if (!bundle) return 0;
  std::filesystem::path path(bundle->folder());
  if (environment_.uiFolder[0]) path /= environment_.uiFolder;
  path /= name;
  if (!fileManager_->AddAui(path.string())) return 0;
  if (outName) {
    const std::string fileName = path.filename().string();
    std::memcpy(outName, fileName.data(), std::min<size_t>(fileName.size(), 63));
  }
  return 1;
}

void CQUVQimApp::PopupAUIPathFromFileManager() {
  if (fileManager_) fileManager_->Clear();
}

// A missing name or file manager returns null with an empty layoutError_ and without calling
// layoutFailed_; later failures set the error text and report it.
qim::Ref<qim::Panel> CQUVQimApp::CreateLayout(const char* name) {
  layoutError_.clear();
  if (!fileManager_ || !name) return nullptr;
  char fileName[1024] = {};
  const bool pushed = s_QimApp && s_QimApp->PushAUIToFileManager(name, fileName) != 0;
  qim::Ref<qim::AuiResource> layout = fileManager_->Open(pushed ? fileName : name);
  qim::Ref<qim::Panel> root = layout ? layout->CreateLayout(ResStringTable()) : nullptr;
  if (!layout)
    layoutError_ = fileManager_->LastError().ToString();
  else if (!root)
    layoutError_ = layout->GetPath() + ": holds no layout";
  if (pushed) PopupAUIPathFromFileManager();
  if (!root && layoutFailed_) layoutFailed_(name, layoutError_);
  return root;
}

void CQUVQimApp::AddQimWindowToList(CQUVQimWindow* window) {
  if (window && std::find(windows_.begin(), windows_.end(), window) == windows_.end()) windows_.push_back(window);
}

void CQUVQimApp::RemoveQimWindowFromList(CQUVQimWindow* window) {
  windows_.erase(std::remove(windows_.begin(), windows_.end(), window), windows_.end());
}
