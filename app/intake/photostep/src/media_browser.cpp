// The photo step's browser mode: the media browser, hosted by the media service, in place of
// the folder tree and the grid.
#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/intake/exif/exif_param_reader.h"
#include "app/intake/filetypes/quv_function.h"
#include "app/intake/photostep/get_photo_panel.h"
#include "app/intake/thumbs/time_group.h"
#include "app/shell/framework/message_box.h"
#include "app/shell/framework/platform_tools.h"
#include "app/shell/framework/string_res.h"
#include "app/shell/imagefiles/image_files.h"
#include "app/shell/settings/profile_shims.h"
#include "app/shell/settings/setting.h"
#include "app/shell/settings/window_shims.h"
#include "app/shell/stitch/stitch.h"
#include "app/shell/workflow/main_frame.h"
#include "app/shell/workflow/panel_support.h"
#include "app/shell/workflow/plugin_bindings.h"
#include "platform/mac/bundle.h"
#include "qim/button.h"
#include "qim/events.h"
#include "qim/pc/utf.h"
#include "qim/radio.h"
#include "qim/window/application.h"
#include "qim/window/cursor.h"
#include "qim/window/keyboard_focus.h"
#include "qim/window/window_events.h"

namespace {

constexpr int32_t kBrowserMsgReady = 17;
constexpr int32_t kMsgNoVideo = 281;
constexpr int32_t kMsgNothingChosen = 300, kMsgMixedChoice = 301;
constexpr int32_t kMsgNoVideoPlugIn = 1202;
constexpr int32_t kServiceTitle = 1;
// Option (Alt) in the key messages' modifier bits, beside qim's Command, Shift and Control.
constexpr intptr_t kModifierAlt = 0x800;

using panel_support::MainWindow;

// A path from the browser; bytes of a name that is no UTF-8 come back as they are on disk.
std::string Utf8(const std::u16string& text) {
  std::string out;
  return qim::pc::Utf16ToPath(text, out) ? out : std::string();
}

// The extension from the last "." of the file name, as it is written.
std::string Extension(const std::string& path) {
  const std::string name = std::filesystem::path(path).filename().string();
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

}  // namespace

bool CreateMediaService(const char16_t* bundlePath, CDRModule<IDRMediaService>& module) {
  module.Free();
  module.m_hLibrary = bundlePath ? qim::pc::QimLoadLibrary(bundlePath) : nullptr;
  auto create = reinterpret_cast<solvik::CoCreateDRObjectProc>(
      module.m_hLibrary ? qim::pc::QimGetProcAddress(module.m_hLibrary, solvik::kCoCreateDRObjectName) : nullptr);
  if (!create) return false;
  void* service = nullptr;
  const int32_t result = create(solvik::CLSID_MediaService, solvik::IID_IDRMediaService, &service);
  if (result == solvik::DR_E_OUTOFMEMORY || !service) return false;
  module.m_pInterface = static_cast<IDRMediaService*>(service);
  return true;
}

void CGetPhotoPanel::s_Enum_Proc(const char16_t* path, void* user) {
  if (path && user) static_cast<std::vector<std::u16string>*>(user)->emplace_back(path);
}

int32_t CGetPhotoPanel::LoadGallivo() {
  // QUILLORA_FOLDER_MODE=1 keeps the own folder tree and grid where the browser would load.
  if (const char* folders = std::getenv("QUILLORA_FOLDER_MODE"); folders && std::strcmp(folders, "1") == 0) return 0;
  const auto bundle = platform::mac::MainBundle();
  char16_t path[QUVFUNCTION::kPlugInPathCapacity] = {};
  const char16_t* found = bundle ? QUVFUNCTION::GetPlugInFullPath(bundle.get(), u"Solvik.bundle", path) : nullptr;
  if (!CreateMediaService(found, mediaService_)) return 0;
  const std::u16string title = ResString(kServiceTitle);
  // The panel is built while its window is made, before that becomes the main window.
  qim::Window* window = GetPanel() ? qim::Application::Get().FindWindowOf(*GetPanel()) : nullptr;
  return mediaService_.m_pInterface->InitMediaService(window ? window : MainWindow(), title.c_str(), 0);
}

void CGetPhotoPanel::SetUpBrowserMode() {
  browserMode_ = 1;
  IDRMediaService* service = mediaService_.m_pInterface;
  if (qim::Element* sizes = Find("radg")) sizes->Show(false);
  if (auto* group = Find<qim::CheckBox>("chck_CropMarquee")) group->SetCheck(true);
  if (qim::Element* kinds = Find("radg_photoVideo")) kinds->Show(true);
  // The browser's view fills the host's client area: that is where the tree and the grid were.
  qim::Panel* host = GetPanel()->GetName() == "cata_step1" ? GetPanel() : Find<qim::Panel>("cata_step1");
  qim::Element* tree = Find("cata_tree");
  qim::Element* thumbs = Find("hcata_thumb");
  if (host && tree && thumbs) {
    const qim::Size size = host->GetSize();
    const qim::Point from = tree->GetLocalPos(), to = thumbs->GetLocalPos();
    const qim::Size grid = thumbs->GetSize();
    host->SetClientSize({from.x, to.y, size.width - (to.x + grid.width), size.height - (to.y + grid.height)});
  }
  for (const char* name : {"view_folders", "cata_tree", "chck", "splt_splt", "hcata7", "hcata_thumb"}) {
    if (qim::Element* element = Find(name)) element->Show(false);
  }
  service->LoadMediaService(host);
  service->Show(true);
  service->RegisterSetSelectedCallBack();
  service->SetDisplayDbClickRoute(&CGetPhotoPanel::OnDBClick, this);
  SelectRadio("radg_stitch", "rado_auto");
  FillOutputSizes();
  SelectCmdLinePath();
}

std::vector<std::u16string> CGetPhotoPanel::BrowserSelection() const {
  std::vector<std::u16string> paths;
  if (IDRMediaService* service = mediaService_.m_pInterface) service->GetSelectedPictures(&s_Enum_Proc, &paths);
  return paths;
}

int32_t CGetPhotoPanel::JudgeStitchModeByParseExt(const std::vector<std::u16string>& paths) const {
  if (!mediaService_.m_pInterface || paths.empty()) return 2;
  const enQUVFileType first = QUVFUNCTION::JudgeFileType(paths.front().c_str());
  for (const std::u16string& path : paths) {
    if (QUVFUNCTION::JudgeFileType(path.c_str()) != first) return 2;
  }
  return first == QUV_FILE_PHOTO ? 0 : first == QUV_FILE_VIDEO ? 1 : 2;
}

void CGetPhotoPanel::ClosePreviewTips() {
  if (browserMode_ && mediaService_.m_pInterface) mediaService_.m_pInterface->ClosePreviewTips();
}

int32_t CGetPhotoPanel::SwitchPhotoVideoRadg(qim::Element*, int32_t code, void* data) {
  if (code != qim::kEventRadioChanged || !data || !browserMode_ || !mediaService_.m_pInterface) return 0;
  // The media service's categories: 0 photos, 1 videos.
  if (const int32_t category = qim::RadioIndex(data, {"rado_photo", "rado_video"}); category >= 0)
    mediaService_.m_pInterface->SetGategory(category);
  return 0;
}

void CGetPhotoPanel::HandleServiceMessage(uint32_t message, intptr_t word) {
  if (!browserMode_) return;
  if (message == solvik::MediaFileClickedMessage) {
    auto* group = Find<qim::CheckBox>("chck_CropMarquee");
    if (group && group->GetCheck() && word) AutoSelectedByGallivo(reinterpret_cast<const char16_t*>(word));
    ShowBrowserSelectionCount();
  }
}

void CGetPhotoPanel::ShowBrowserSelectionCount() {
  if (!g_pMainFrame) return;
  // The words count photos: a chosen video leaves "Ready".
  const std::vector<std::u16string> selection = BrowserSelection();
  const auto photos = std::count_if(selection.begin(), selection.end(), [](const std::u16string& path) {
    return QUVFUNCTION::JudgeFileType(path.c_str()) == QUV_FILE_PHOTO;
  });
  g_pMainFrame->SetStatusText(SelectionCountText(int32_t(photos)).c_str(), 0);
}

qim::Album* CGetPhotoPanel::BrowserGrid() const {
  auto* grid = browserMode_ ? Find<qim::Album>("albm_files") : nullptr;
  return grid && grid->IsShownInTree() ? grid : nullptr;
}

bool CGetPhotoPanel::OpenCurrentBrowserFolder() {
  qim::Album* grid = browserMode_ ? GridForInput() : nullptr;
  // The browser answers its album's activation by opening a current folder cell.
  return grid && FocusInGrid(*grid) && grid->Notify(qim::kEventAlbumClick, nullptr) != 0;
}

bool CGetPhotoPanel::BrowserUpKey(uint8_t character, intptr_t modifiers) {
  return (character == qim::kCharBackspace && !(modifiers & kModifierAlt)) ||
         (character == qim::kCharUpArrow && (modifiers & kModifierAlt));
}

void CGetPhotoPanel::OpenBrowserParent() {
  qim::Element* up = Find("butn_up");
  if (up && up->IsEnabledInTree()) qim::PressButton(*up);
}

void CGetPhotoPanel::SelectAllInBrowser() {
  IDRMediaService* service = mediaService_.m_pInterface;
  if (!service) return;
  std::vector<std::u16string> shown;
  service->GetFolderPicturesInSort(&s_Enum_Proc, &shown);
  if (shown.empty()) return;
  std::u16string list;
  for (const std::u16string& path : shown) list.append(path).push_back(u'\0');
  list.push_back(u'\0');
  service->SelectFiles(list.c_str(), 1);
  ShowBrowserSelectionCount();
}

void CGetPhotoPanel::AutoSelectedByGallivo(const char16_t* clicked) {
  IDRMediaService* service = mediaService_.m_pInterface;
  if (!service || !clicked || QUVFUNCTION::JudgeFileType(clicked) == QUV_FILE_VIDEO) return;
  std::vector<std::u16string> list;
  service->GetFolderPicturesInSort(&s_Enum_Proc, &list);
  const std::string clickedPath = Utf8(clicked);
  size_t cur = SIZE_MAX;
  for (size_t i = 0; i < list.size(); ++i) {
    if (strcasecmp(Utf8(list[i]).c_str(), clickedPath.c_str()) == 0) cur = i;
  }
  if (cur == SIZE_MAX) return;

  // Candidates within 30 photos of the click, of its extension and size, with a taking time.
  const size_t from = cur >= 30 ? cur - 30 : 0, to = std::min(list.size(), cur + 30);
  _tagExifParam reference{};
  ReadExifParam(clickedPath.c_str(), &reference);
  const std::string extension = Extension(clickedPath);
  std::vector<size_t> kept;
  std::vector<int64_t> times;
  size_t clickedAt = SIZE_MAX;
  for (size_t i = from; i < to; ++i) {
    const std::string path = Utf8(list[i]);
    _tagExifParam values{};
    ReadExifParam(path.c_str(), &values);
    if (Extension(path) != extension || values.takenTime == 0 || values.width != reference.width ||
        values.height != reference.height)
      continue;
    if (i == cur) clickedAt = kept.size();
    kept.push_back(i);
    times.push_back(values.takenTime);
  }
  if (clickedAt == SIZE_MAX) return;

  std::u16string selection;
  for (size_t index : SelectTimeGroup(times, clickedAt, g_setting.GetGooupMaxImages())) {
    selection += list[kept[index]];
    selection.push_back(u'\0');
  }
  selection.push_back(u'\0');
  service->SelectFiles(selection.c_str(), 1);
}

int32_t CGetPhotoPanel::OnDBClick(void* user) {
  auto* panel = static_cast<CGetPhotoPanel*>(user);
  if (!panel || !panel->browserMode_ || !panel->mediaService_.m_pInterface) return 0;
  const std::vector<std::u16string> selection = panel->BrowserSelection();
  if (!selection.empty() && QUVFUNCTION::JudgeFileType(selection.front().c_str()) == QUV_FILE_VIDEO)
    panel->ViewVideoProc();
  return 0;
}

void CGetPhotoPanel::ViewVideoProc() {
  const std::vector<std::u16string> selection = BrowserSelection();
  if (selection.empty() || selection.front().size() < 3) {
    QMessageBox(kMsgNoVideo, kMbIconWarning);
    return;
  }
  OpenVideo(selection.front());
}

void CGetPhotoPanel::OpenVideo(const std::u16string& path) {
  Zov_SetOSCursor(qim::kCursorWatch, MainWindow());
  const int32_t entered = GetPluginBindings().EnterVideoStep(path.c_str());
  Zov_SetOSCursor(qim::kCursorArrow, MainWindow());
  // Without the video plug-in the user is told why nothing opens.
  if (!entered)
    QMessageBox(kMsgNoVideoPlugIn, kMbIconWarning);
  else if (g_pMainFrame)
    g_pMainFrame->SetStatusText(ResString(kBrowserMsgReady).c_str(), 0);
}

void CGetPhotoPanel::SelectByGroupInBrowser(bool checked) {
  if (!checked) return;
  const std::vector<std::u16string> selection = BrowserSelection();
  if (!selection.empty()) AutoSelectedByGallivo(selection.front().c_str());
}

void CGetPhotoPanel::SelectCmdLinePathInBrowser() {
  const long dropped = g_setting.GetDrogNum();
  char first[kProfilePathCapacity] = {};
  if (dropped >= 1 && mediaService_.m_pInterface && g_setting.GetDrogFile(0, first) && first[0]) {
    // As in the folder mode, the dropped photos go through Next by themselves, on the next tick.
    droppedPhotos_.clear();
    for (long i = 0; i < dropped; ++i) {
      char path[kProfilePathCapacity] = {};
      if (g_setting.GetDrogFile(static_cast<unsigned>(i), path) && path[0])
        droppedPhotos_.push_back(qim::pc::PathToUtf16(std::filesystem::absolute(path).lexically_normal().string()));
    }
    // The stitch that follows asks for these photos first, by the names Next gives them: they are
    // decoded while the windows open (the tick that takes them lets go of what it did not take).
    std::vector<std::string> paths;
    for (const std::u16string& photo : droppedPhotos_) paths.push_back(Utf8(photo));
    if (CStitch* stitch = g_pMainFrame ? g_pMainFrame->GetStitch() : nullptr) stitch->DecodeAheadOf(paths);
    // After the decodes have started: the browser makes the thumbnails of the folder's first
    // cells as it lists it.
    const std::string folder = std::filesystem::path(first).parent_path().string();
    std::u16string wide;
    if (qim::pc::Utf8ToUtf16(folder, wide)) mediaService_.m_pInterface->SetFolder(wide.c_str());
    if (auto* group = Find<qim::CheckBox>("chck_CropMarquee")) group->SetCheck(false);
    if (const char* button = DroppedModeButton(g_setting.GetDrogStitchMode(), 0)) SelectRadio("radg_stitch", button);
    ArrangeDropFromSeveralFolders();
    if (qim::Element* area = Find("cata_tree")) area->SetTimer(1);
  }
  // The drop has been taken: it must not be applied again at the next start.
  g_setting.ClearDrop();
}

bool CGetPhotoPanel::BrowserWorkingList(std::vector<CThumbnail*>& list) {
  const std::vector<std::u16string> selection =
      droppedPhotos_.empty() ? BrowserSelection() : std::exchange(droppedPhotos_, {});
  if (selection.empty()) {
    QMessageBox(kMsgNothingChosen, kMbIconWarning);
    return false;
  }
  const int32_t kind = JudgeStitchModeByParseExt(selection);
  if (kind == 2) {
    QMessageBox(kMsgMixedChoice, kMbIconWarning);
    return false;
  }
  if (kind == 1) {
    ViewVideoProc();
    return false;
  }
  std::vector<std::string> paths;
  for (const std::u16string& path : selection) paths.push_back(Utf8(path));
  const std::vector<CThumbnail*> readable = ReadablePhotoThumbnails(paths);
  list.insert(list.end(), readable.begin(), readable.end());
  return !readable.empty();
}
