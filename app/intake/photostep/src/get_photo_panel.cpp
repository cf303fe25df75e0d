/*
 * Runs the photo step: it builds either the media browser or a folder tree with a thumbnail grid,
 * then routes clicks, keys, wheel turns, commands and drops to whichever is in use. Folder changes
 * and drops do not act at once. They start a timer on the "cata_tree" panel, and TreeControlProc
 * does the work on its tick: first the folder, then any waiting photos or video. A drop thus
 * passes from SelectCmdLinePath through the tick to SelectCmdLinePhotos, which ends by calling the
 * same Next handler as a click. Thumbnail caching runs in the background and has to be paused
 * around work on the picture files, then resumed.
 */
#include "app/intake/photostep/get_photo_panel.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <utility>

#include "app/intake/exif/torva_exif.h"
#include "app/intake/filetypes/quv_function.h"
#include "app/shell/framework/message_box.h"
#include "app/shell/framework/platform_tools.h"
#include "app/shell/framework/string_res.h"
#include "app/shell/imagefiles/image_files.h"
#include "app/shell/layers/element_helpers.h"
#include "app/shell/settings/setting.h"
#include "app/shell/settings/window_shims.h"
#include "app/shell/workflow/arrangement_step.h"
#include "app/shell/workflow/main_frame.h"
#include "app/shell/workflow/panel_support.h"
#include "app/shell/workflow/plugin_bindings.h"
#include "app/shell/stitch/stitch.h"
#include "app/stitchui/view/result_view_entry.h"
#include "qim/as.h"
#include "qim/button.h"
#include "qim/combo_box.h"
#include "qim/events.h"
#include "qim/global_values.h"
#include "qim/pc/utf.h"
#include "qim/radio.h"
#include "qim/splitter.h"
#include "qim/text_controls.h"
#include "qim/tree/folder_tree_painter.h"
#include "qim/window/application.h"
#include "qim/window/cursor.h"
#include "qim/window/window_events.h"

namespace {

// String numbers, passed to ResString for texts and to QMessageBox for warnings.
constexpr int32_t kMsgReady = 17;
constexpr int32_t kMsgPhotoMissing = 183;
constexpr int32_t kMsgSizeWord = 192, kMsgFullWord = 193;
constexpr int32_t kMsgCannotOpen = 226;

using panel_support::Trampoline;

using panel_support::MainWindow;

// Dropped paths as the grid lists them: absolute, without "." or "..".
std::string GridPath(const char* path) {
  // The cleanup works on the text alone: /a/b/../c.jpg becomes /a/c.jpg, and links on disk are not
  // resolved. If the absolute path cannot be formed, the path comes back as given.
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  return ec ? std::string(path) : absolute.lexically_normal().string();
}

// A folder or other special file counts as missing. A link counts by its target, because stat
// follows links.
bool FileExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The dropped photos as the grid lists them, in the order they were given.
std::vector<std::string> DroppedGridPaths() {
  // Entries that cannot be fetched are skipped, so the result may be shorter than GetDrogNum and
  // its indexes need not match the drop's.
  std::vector<std::string> paths;
  for (long i = 0, dropped = g_setting.GetDrogNum(); i < dropped; ++i) {
    char path[kProfilePathCapacity] = {};
    if (g_setting.GetDrogFile(static_cast<unsigned>(i), path)) paths.push_back(GridPath(path));
  }
  return paths;
}

// The first dropped file when every dropped file is a video, else empty.
std::u16string DroppedVideo() {
  std::u16string first;
  for (long i = 0, dropped = g_setting.GetDrogNum(); i < dropped; ++i) {
    char path[kProfilePathCapacity] = {};
    // One entry that cannot be fetched, or one file that is not a video, ends the search with an
    // empty result. Two videos and a photo are therefore handled as a photo drop, in which the
    // videos take part like any other path.
    if (!g_setting.GetDrogFile(static_cast<unsigned>(i), path)) return {};
    const std::u16string wide = qim::pc::PathToUtf16(GridPath(path));
    if (QUVFUNCTION::JudgeFileType(wide.c_str()) != QUV_FILE_VIDEO) return {};
    if (first.empty()) first = wide;
  }
  return first;
}

// The focus while it lies in the main window: the focus of a window closed since counts for
// nothing here.
qim::Element* MainWindowFocus() {
  qim::Element* focus = qim::GetFocus();
  qim::Window* main = MainWindow();
  // Comparing roots rather than windows also accepts a focus deep inside the layout. Callers get
  // null both for no focus and for a focus in another window.
  return focus && main && focus->GetRoot() == main->GetRoot() ? focus : nullptr;
}

}  // namespace

int32_t ClampThumbSize(int32_t size) {
  return std::clamp(size, kThumbSmall, kThumbLarge);
}

bool NumCanBeTileStitch(int32_t count) {
  return count == 4 || count == 6 || count == 8 || count == 9 || count == 12 || count == 16;
}

const char* DroppedModeButton(long requestedMode, long makerDirection) {
  // The camera's direction is tested first, so a requested mode 2 with direction 3 gives
  // "rado_vert". Directions outside 1 to 4 fall through to the requested mode.
  if (makerDirection == 1 || makerDirection == 2) return "rado_hori";
  if (makerDirection == 3 || makerDirection == 4) return "rado_vert";
  switch (requestedMode) {
    case 1:
      return "rado_hori";
    case 2:
      return "rado_360";
    case 3:
      return "rado_vert";
    default:
      return nullptr;
  }
}

StitchModeRule CheckStitchMode(const std::string& mode, int32_t count, long droppedCount) {
  StitchModeRule rule;
  if (mode == "rado_auto") {
    rule = {count >= 2 ? 0 : 290, STITCH_HORIZONTAL, PANO_AUTO, 0, true};
  } else if (mode == "rado_hori") {
    rule = {count >= 2 ? 0 : 291, STITCH_HORIZONTAL, PANO_HORIZONTAL, OP_ADJUSTORDER, false};
  } else if (mode == "rado_vert") {
    rule = {count >= 2 ? 0 : 292, STITCH_VERTICAL, PANO_VERTICAL, OP_ADJUSTORDER_V, false};
  } else if (mode == "rado_tile") {
    // The range is checked before the exact count, so each failure has its own message: 3 or 17
    // photos give 216, 10 photos give 217, and 9 pass with 0.
    const int32_t message = count < 4 || count > 16 ? 216 : !NumCanBeTileStitch(count) ? 217 : 0;
    rule = {message, STITCH_TILE, PANO_TILE, OP_ADJUSTORDER_TILE, false};
  } else {
    // More than five dropped files pass even when `count` is smaller, so the drop count must be
    // cleared once a drop is done. Without a drop, 5 photos give message 19 and 6 pass.
    rule = {count >= 6 || droppedCount > 5 ? 0 : 19, STITCH_360, PANO_360, OP_ADJUSTORDER, false};
  }
  return rule;
}

CGetPhotoPanel::CGetPhotoPanel(qim::Panel* parent, const char* layout) : COptionPanel(parent, layout) {
  Initialize();
  InitCallBack(GetPanel());
}

CGetPhotoPanel::~CGetPhotoPanel() {
  // The browser mode has no tree: the folder of the last folder-mode run stays.
  if (!browserMode_) g_setting.SetLastOpenTreeDir(folderPath_);
  if (thumbView_) thumbView_->UnInit();
  thumbView_.reset();
  if (tree_) tree_->Detach();
}

void CGetPhotoPanel::SelectRadio(const char* group, const char* name) {
  if (auto* radios = Find<qim::RadioGroup>(group)) radios->Select(name);
}

void CGetPhotoPanel::Initialize() {
  if (!GetPanel()) return;
  // This path returns before the grid and the tree below are made, so thumbView_ and tree_ are
  // null in the browser mode. That is why the handlers shared by both modes test them before use.
  if (LoadGallivo()) {
    SetUpBrowserMode();
    return;
  }
  auto* splitter = Find<qim::Splitter>("splt_splt");
  if (splitter) splitter->Attach(Find("cata_tree"), Find("hcata_thumb"));
  if (auto* hide = Find<qim::CheckBox>("chck")) hide->SetCheck(false);
  EnableNextBtn(0);
  EnableRotateBtn(0);
  SetAlertNum(0);
  if (auto* group = Find<qim::CheckBox>("chck_CropMarquee")) group->SetCheck(true);
  SelectRadio("radg", "rado_middle");

  thumbView_ = std::make_unique<CThumbnailView>();
  thumbView_->Init(Find<qim::Panel>("cata_standard"));
  SetThumbSize(kThumbMiddle);
  SelectRadio("radg_stitch", "rado_auto");

  FillOutputSizes();

  g_setting.GetLastOpenTreeDir(folderPath_, sizeof folderPath_);
  if (qim::Element* text = Find("text_folderpath")) text->SetTextA(folderPath_);

  if (auto* area = Find<qim::Panel>("cata_tree")) {
    tree_ = qim::MakeRef<qim::FolderTree>();
    tree_->SetName("tree_folders");
    tree_->InsertInto(area);
    const qim::Rect client = area->GetClientRect();
    // The tree is inset by one unit on every side: in a client area 200 wide it starts at 1 and is
    // 198 wide, leaving the panel's edge uncovered.
    tree_->SetLocalPos({client.left + 1, client.top + 1});
    tree_->SetLocalSize({client.right - client.left - 2, client.bottom - client.top - 2});
    tree_->SetAnchor(qim::kAnchorGrow);
    tree_->SetAnchor2(qim::kAnchorGrow);
    // The remembered folder is selected before the change handler is attached, so this first
    // selection starts no timer. The grid gets the same folder directly a few lines below.
    tree_->SelectPath(folderPath_);
    // The folder changes on the next tick, once the tree has finished with the press.
    tree_->OnSelectionChanged([area] { area->SetTimer(1); });
  }

  thumbView_->SetFolderPath(folderPath_);
  EnableNextBtn(0);
  EnableRotateBtn(0);
  thumbView_->Active();

  // The layout's minimum widths are kept as the base values for SplitProc. They have to be read
  // before a splitter drag, because dragging changes the grid's minimum.
  if (qim::Element* step = Find("cata_step1")) splitBaseStep_ = step->GetSizeLimits().minWidth;
  if (qim::Element* thumbs = Find("hcata_thumb")) splitBaseThumb_ = thumbs->GetSizeLimits().minWidth;
  SelectCmdLinePath();
}

void CGetPhotoPanel::FillOutputSizes() {
  // The items follow the engine's output sizes: full, half and quarter width and height.
  if (auto* sizes = Find<qim::ComboBox>("comb_zoom")) {
    // An item's index is also the stored output size, so the order of the three items must not
    // change. The labels name the share of pixels: half the width and half the height is 1/4 of
    // the picture, a quarter of each is 1/16.
    sizes->Reset();
    const std::u16string size = ResString(kMsgSizeWord);
    sizes->InsertItem(0, ResString(kMsgFullWord) + u" " + size);
    sizes->InsertItem(1, u"1/4 " + size);
    sizes->InsertItem(2, u"1/16 " + size);
    sizes->SetSel(static_cast<int32_t>(g_setting.GetLastOutSize()));
  }
}

void CGetPhotoPanel::RegisterCallBacks() {
  AddCallBack("butn_next", &Trampoline<&CGetPhotoPanel::ButnNextProc>);
  AddCallBack("butn_rotateleft", &Trampoline<&CGetPhotoPanel::ButnRotateLProc>);
  AddCallBack("butn_rotateright", &Trampoline<&CGetPhotoPanel::ButnRotateRProc>);
  AddCallBack("chck", &Trampoline<&CGetPhotoPanel::ChckHideProc>);
  AddCallBack("chck_CropMarquee", &Trampoline<&CGetPhotoPanel::ChckSelectByGroup>);
  // The handler sits on the panel around the tree, not on the tree itself, since that panel owns
  // the timer through which folder changes and drops arrive.
  AddCallBack("cata_tree", &Trampoline<&CGetPhotoPanel::TreeControlProc>);
  AddCallBack("radg", &Trampoline<&CGetPhotoPanel::RadGroupSetting>);
  AddCallBack("splt_splt", &Trampoline<&CGetPhotoPanel::SplitProc>);
  AddCallBack("radg_photoVideo", &Trampoline<&CGetPhotoPanel::SwitchPhotoVideoRadg>);
  AddCallBack("radg_stitch", &Trampoline<&CGetPhotoPanel::RadgStitchProc>);
  AddCallBack("butn_ViewOrder", &Trampoline<&CGetPhotoPanel::ViewCartProc>);
}

// --- what the grid reports ---

void CGetPhotoPanel::EnableNextBtn(int32_t enable) {
  if (qim::Element* next = Find("butn_next")) {
    next->Enable(enable != 0);
    next->Redraw();
  }
}

void CGetPhotoPanel::EnableRotateBtn(int32_t enable) {
  for (const char* name : {"butn_rotateleft", "butn_rotateright"}) {
    if (qim::Element* button = Find(name)) button->Enable(enable != 0);
  }
}

// The number is written even for zero, and the alert area around it is then hidden.
void CGetPhotoPanel::SetAlertNum(int32_t count) {
  if (qim::Element* number = Find("alert_num")) number->SetTextA(std::to_string(count));
  if (qim::Element* alert = Find("cata_comb")) alert->Show(count > 0);
}

void CGetPhotoPanel::SetAlertTips(const char16_t* text) {
  for (const char* name : {"alert_sign", "view_alert"}) {
    if (qim::Element* element = Find(name)) element->SetTip(text ? text : u"");
  }
}

// A time group needs at least two photos to mean anything, so the box is disabled for an empty
// folder or a single photo.
bool CGetPhotoPanel::CanSelGroup() const {
  return thumbView_ && thumbView_->IsActive() && thumbView_->GetThumbnailCount() > 1;
}

void CGetPhotoPanel::UpdateBtnsState() {
  if (qim::Element* group = Find("chck_CropMarquee")) group->Enable(CanSelGroup());
}

void CGetPhotoPanel::SetThumbSize(int32_t size) {
  const int32_t side = ClampThumbSize(size);
  if (thumbView_) thumbView_->SetThumbSize(side, side);
}

void CGetPhotoPanel::AdjustThumbPos() {
  if (thumbView_ && thumbView_->IsActive()) thumbView_->AdjustThumbPos();
}

int32_t CGetPhotoPanel::SetFolderPath(const char* path) {
  if (qim::Element* text = Find("text_folderpath")) {
    text->SetEllipsis(true);
    text->SetTextA(path ? path : "");
  }
  // A path longer than the buffer is cut to 1023 bytes and still ends in a zero. Null becomes an
  // empty path, both here and in the text shown.
  std::snprintf(folderPath_, sizeof folderPath_, "%s", path ? path : "");
  if (g_pMainFrame) g_pMainFrame->UpdateMenuItemState();
  return 1;
}

// --- element handlers ---

int32_t CGetPhotoPanel::TreeControlProc(qim::Element* element, int32_t code, void*) {
  if (code == qim::kEventTimer) {
    // Stopping the timer first makes each start good for one tick. The tree's selection and every
    // kind of drop share this timer, so a single tick may have several things to do.
    element->KillTimer();
    if (thumbView_) {
      const std::string selected = tree_ ? tree_->GetSelectedPath() : std::string();
      SetFolderPath(selected.c_str());
      // A folder the grid already shows is not loaded again; the comparison ignores case. After a
      // drop, SelectCmdLinePath has normally loaded the folder already, so the tick goes straight
      // on to selecting the photos.
      if (!selected.empty() && strncasecmp(selected.c_str(), thumbView_->GetFolderPath(), 1024) != 0) {
        thumbView_->SetFolderPath(selected.c_str());
      }
      UpdateBtnsState();
    }
    if (dropWaiting_) {
      // The flag is cleared before the call, because Next may show a message or change the step,
      // and a further tick during that time must not take the drop twice. The video below is moved
      // out of its member for the same reason.
      dropWaiting_ = false;
      SelectCmdLinePhotos();
    }
    if (!droppedVideo_.empty()) OpenVideo(std::exchange(droppedVideo_, std::u16string()));
    // Filled for a drop in the browser mode, where the list stands in for the browser's selection.
    // The empty decode list afterwards lets go of pictures that Next did not use.
    if (!droppedPhotos_.empty()) {
      ButnNextProc(Find("butn_next"), qim::kEventClick, nullptr);
      if (CStitch* stitch = g_pMainFrame ? g_pMainFrame->GetStitch() : nullptr) stitch->DecodeAheadOf({});
    }
  }
  return 0;
}

int32_t CGetPhotoPanel::SplitProc(qim::Element*, int32_t code, void*) {
  qim::Element* thumbs = Find("hcata_thumb");
  qim::Element* step = Find("cata_step1");
  if (!thumbs || !step) return 0;
  qim::SizeLimits limits = thumbs->GetSizeLimits();
  if (code == qim::kEventMouseDown) {
    // While dragging, the grid may give up what the step gained beyond its base width.
    const int32_t gain = step->GetSize().width - splitBaseStep_;
    // With a base step width of 300 and a present width of 380 the gain is 80, so a grid base of
    // 500 becomes a minimum of 580 until the button is released. A step at or below its base width
    // changes nothing.
    if (gain > 0) {
      limits.minWidth = splitBaseThumb_ + gain;
      thumbs->SetSizeLimits(limits);
    }
  } else if (code == qim::kEventMouseUp) {
    limits.minWidth = splitBaseThumb_;
    thumbs->SetSizeLimits(limits);
  }
  return 0;
}

int32_t CGetPhotoPanel::ChckHideProc(qim::Element* element, int32_t code, void*) {
  if (code != qim::kEventClick) return 0;
  auto* check = qim::As<qim::CheckBox>(element);
  // An element that is not a check box counts as unticked, which leaves the tree and the splitter
  // visible.
  const bool shown = !(check && check->GetCheck());
  for (const char* name : {"splt_splt", "cata_tree"}) {
    if (qim::Element* e = Find(name)) e->Show(shown);
  }
  return 0;
}

int32_t CGetPhotoPanel::ChckSelectByGroup(qim::Element* element, int32_t code, void*) {
  if (code != qim::kEventClick) return 0;
  auto* check = qim::As<qim::CheckBox>(element);
  if (browserMode_) {
    SelectByGroupInBrowser(check && check->GetCheck());
    return 0;
  }
  if (!thumbView_) return 0;
  thumbView_->SetSelectbyGroup(check && check->GetCheck() ? 1 : 0);
  return 0;
}

int32_t CGetPhotoPanel::RadGroupSetting(qim::Element*, int32_t code, void* data) {
  if (code != qim::kEventRadioChanged || !data) return 0;
  constexpr int32_t kSizes[] = {kThumbSmall, kThumbMiddle};
  // RadioIndex is negative for a button that is not in the list, so any button other than the two
  // named ones selects the large size.
  const int32_t size = qim::RadioIndex(data, {"rado_smaller", "rado_middle"});
  SetThumbSize(size >= 0 ? kSizes[size] : kThumbLarge);
  AdjustThumbPos();
  UpdateBtnsState();
  return 0;
}

int32_t CGetPhotoPanel::RadgStitchProc(qim::Element*, int32_t code, void* data) {
  if (code != qim::kEventRadioChanged || !data) return 0;
  // Choosing the automatic mode unticks the other four buttons by hand. A choice of one of those
  // four needs nothing here.
  if (qim::RadioIndex(data, {"rado_auto"}) != 0) return 0;
  for (const char* name : {"rado_360", "rado_tile", "rado_vert", "rado_hori"}) {
    if (auto* radio = Find<qim::CheckBox>(name)) radio->SetCheck(false);
  }
  return 0;
}

int32_t CGetPhotoPanel::ButnRotateLProc(qim::Element*, int32_t code, void*) {
  if (code == qim::kEventClick) RotateItem(90);
  return 0;
}

int32_t CGetPhotoPanel::ButnRotateRProc(qim::Element*, int32_t code, void*) {
  // A right turn is passed as 270, which equals three left turns of 90.
  if (code == qim::kEventClick) RotateItem(270);
  return 0;
}

void CGetPhotoPanel::PauseCache() {
  if (!thumbView_) return;
  // Both settings stay in force after the call. A caller has to undo them with
  // EnableResumeCacheThread(1) and PauseCacheThread(0) on each way out, or the remaining
  // thumbnails are not made.
  thumbView_->EnableResumeCacheThread(0);
  thumbView_->PauseCacheThread(1);
}

void CGetPhotoPanel::RotateItem(int32_t angle) {
  if (!thumbView_) return;
  std::vector<CThumbnail*> selected;
  thumbView_->GetSelectes(selected, {kThumbMiddle, kThumbMiddle});
  Zov_SetOSCursor(qim::kCursorWatch, MainWindow());
  // The cache is held while the photo files are turned, so it does not read them halfway through.
  // A photo that fails does not stop the others, and one success is enough to refresh the
  // selection once caching is allowed again.
  PauseCache();
  bool rotated = false;
  for (CThumbnail* thumbnail : selected) {
    int32_t done = 0;
    if (thumbnail->GetImageInfo() && LossyRotate(thumbnail->GetImageInfo()->path.c_str(), angle, &done)) rotated = true;
  }
  thumbView_->PauseCacheThread(0);
  thumbView_->EnableResumeCacheThread(1);
  if (rotated) thumbView_->RefreshSelectes();
  Zov_SetOSCursor(qim::kCursorArrow, MainWindow());
}

int32_t CGetPhotoPanel::ViewCartProc(qim::Element*, int32_t code, void*) {
  if (code != qim::kEventClick) return 0;
  Zov_SetOSCursor(qim::kCursorWatch, MainWindow());
  // The watch cursor covers the readiness check, which may take a while. When ordering is not
  // ready, the photo step stays as it was.
  const bool ready = GetPluginBindings().OrderingReady();
  Zov_SetOSCursor(qim::kCursorArrow, MainWindow());
  if (!ready || !g_pMainFrame) return 0;
  g_pMainFrame->ActivateOptionPanel(OP_ONLINE);
  GetPluginBindings().EnterShoppingCart(2);
  g_pMainFrame->UpdateMenuOrderLine();
  g_pMainFrame->SetStatusText(ResString(kMsgReady).c_str(), 0);
  return 0;
}

// --- menus, keys, activation ---

void CGetPhotoPanel::OnOpenPanorama() {
  if (GetPanel()) HideTips(GetPanel());
  char path[1024] = {};
  // Cancelling the file choice returns before the cursor and the cache are touched, so there is
  // nothing to restore.
  if (!OpenPanorama(path)) return;
  Zov_SetOSCursor(qim::kCursorWatch, MainWindow());
  PauseCache();
  long error = 0;
  // Adopt takes over the reference that OpenImgFile returns without adding another, so the picture
  // is released when this function ends. Resolution values are set only for a picture that opened,
  // with 300 as the starting value for both directions.
  qim::Ref<qim::Picture> picture = qim::Ref<qim::Picture>::Adopt(OpenImgFile(path, &error));
  if (picture && g_pMainFrame) {
    int32_t dpiX = 300, dpiY = 300;
    GetImgFileDpiInfo(path, &dpiX, &dpiY);
    g_pMainFrame->SetDpi(dpiX, dpiY);
  }
  Zov_SetOSCursor(qim::kCursorArrow, MainWindow());
  // Caching resumes before the failure check, so the warning's early return cannot leave it
  // paused.
  if (thumbView_) {
    thumbView_->EnableResumeCacheThread(1);
    thumbView_->PauseCacheThread(0);
  }
  if (!picture) {
    QMessageBox(kMsgCannotOpen, kMbIconWarning);
    return;
  }
  EnterOpenedPanorama(picture.get());
}

void CGetPhotoPanel::ShowProperties() {
  CThumbnail* current = thumbView_ ? thumbView_->GetCurrentImageInfo() : nullptr;
  if (!current || !current->GetImageInfo()) return;
  // The grid can still list a photo whose file has since been deleted or moved, so the disk is
  // asked again.
  if (!FileExists(current->GetImageInfo()->path)) {
    QMessageBox(kMsgPhotoMissing, kMbIconWarning);
    return;
  }
  PauseCache();
  thumbView_->EnableResumeCacheThread(1);
  thumbView_->PauseCacheThread(0);
}

int32_t CGetPhotoPanel::ProcessMessage(uint32_t message, intptr_t word, intptr_t lparam, int32_t& handled) {
  // The branches are tried from top to bottom and the first match ends the search, so their order
  // is the order of precedence: Return, then the tree's keys, then the grid's keys, then
  // scrolling. The return value is 0 in every case; `handled` alone tells the caller whether the
  // message was used.
  if (message == kMsgDropWaiting) {
    SelectCmdLinePath();
    handled = 1;
  } else if (message == solvik::MediaFileClickedMessage || message == MediaToolbarUpdateMessage) {
    HandleServiceMessage(message, word);
    handled = 1;
  } else if (message == qim::kMsgKeyDown && static_cast<char>(word) == qim::kCharReturn && !qim::GetCapture()) {
    qim::Window* main = MainWindow();
    qim::Element* next = Find("butn_next");
    // With a popup open, Return belongs to the popup and is reported as unhandled. Otherwise a
    // current browser folder opens before Next is considered, and a disabled Next leaves `handled`
    // as it came.
    if (main && main->IsPopupOpen()) {
      handled = 0;
    } else if (OpenCurrentBrowserFolder()) {
      handled = 1;
    } else if (next && next->IsEnabled()) {
      ButnNextProc(next, qim::kEventClick, nullptr);
      handled = 1;
    }
  } else if (message == qim::kMsgMouseDown) {
    // Dropping the focus gives the keys back to the grid, because FocusInGrid treats no focus as
    // the grid's. `handled` is left alone, so the press still reaches the element under the
    // pointer, which may take the focus again.
    qim::SetFocus(nullptr);
  } else if ((message == qim::kMsgKeyDown || message == qim::kMsgKeyRepeat) && TreeKey(word, lparam)) {
    handled = 1;
  } else if ((message == qim::kMsgKeyDown || message == qim::kMsgKeyRepeat) && GridKey(message, word, lparam)) {
    handled = 1;
  } else if (message == qim::kMsgWheel || message == qim::kMsgKeyDown) {
    if (ScrollGrid(message, word)) handled = 1;
  }
  return 0;
}

qim::Album* CGetPhotoPanel::GridForInput() const {
  qim::Window* main = MainWindow();
  qim::Album* grid = browserMode_                           ? BrowserGrid()
                     : thumbView_ && thumbView_->IsActive() ? thumbView_->GetAlbum()
                                                            : nullptr;
  if (!grid || !main || !main->GetRoot() || main->IsPopupOpen() || qim::GetCapture()) return nullptr;
  return grid;
}

bool CGetPhotoPanel::FocusInGrid(const qim::Album& grid) const {
  qim::Element* focus = MainWindowFocus();
  // Without a focus the keys are the grid's. Otherwise the walk up the parents also accepts an
  // element nested inside the grid.
  if (!focus) return true;
  for (qim::Element* e = focus; e; e = e->GetParent()) {
    if (e == &grid) return true;
  }
  return false;
}

bool CGetPhotoPanel::GridKey(uint32_t message, intptr_t word, intptr_t modifiers) {
  qim::Album* grid = GridForInput();
  if (!grid) return false;
  const auto character = uint8_t(word);
  // Select All belongs to a field being typed in, the other keys to any control with the focus.
  if (qim::As<qim::EditBox>(MainWindowFocus())) return false;
  // Select All is tested before the modifier check, which would refuse it, and before the focus
  // check, so it also works while a button has the focus. A held key repeats the message but not
  // the action: repeats are consumed without selecting again.
  if ((modifiers & qim::kModifierCommand) && (character == 'a' || character == 'A')) {
    if (message == qim::kMsgKeyDown) browserMode_ ? SelectAllInBrowser() : grid->SelectAll();
    return true;
  }
  if (modifiers & (qim::kModifierCommand | qim::kModifierControl)) return false;
  if (!FocusInGrid(*grid)) return false;
  // Alt is not among the modifiers refused above, so Alt+Up arrives here. It must be tested before
  // MoveCurrentByKey, which would see a plain arrow.
  if (browserMode_ && BrowserUpKey(character, modifiers)) {
    if (message == qim::kMsgKeyDown) OpenBrowserParent();
    return true;
  }
  if (character == ' ') {
    if (message == qim::kMsgKeyDown) grid->ToggleCurrentSelection();
    return true;
  }
  // A key that does not move the current photo gives false, and a first press then goes on to
  // ScrollGrid.
  return grid->MoveCurrentByKey(character);
}

bool CGetPhotoPanel::TreeKey(intptr_t word, intptr_t modifiers) {
  qim::Window* main = MainWindow();
  // The tree itself must hold the focus. With the focus elsewhere, the same arrow keys go on to
  // the grid.
  if (!tree_ || qim::GetFocus() != tree_.get() || !main || main->IsPopupOpen() || qim::GetCapture()) return false;
  if (modifiers & (qim::kModifierCommand | qim::kModifierControl)) return false;
  return tree_->MoveSelectionByKey(uint8_t(word));
}

bool CGetPhotoPanel::ScrollGrid(uint32_t message, intptr_t word) {
  qim::Window* main = MainWindow();
  qim::Album* grid = GridForInput();
  if (!grid) return false;
  if (message == qim::kMsgKeyDown) {
    // Keys typed into a field stay there.
    if (qim::As<qim::EditBox>(qim::GetFocus())) return false;
    return grid->ScrollByKey(uint8_t(word));
  }
  // The wheel scrolls the grid or the folder tree when the pointer is over it.
  POINT pointer;
  Zov_GetCursorPos(&pointer);
  // The pointer is read in screen coordinates, while the hit tests below expect the main window's
  // own.
  Zov_ScreenToClient(main, &pointer);
  const qim::Point at{pointer.x, pointer.y};
  if (qim::AlbumAt(*main->GetRoot(), at) == grid) {
    // The turn is the signed low 16 bits of the word: 0xFF88 is -120, not 65416. Without the cast,
    // one of the two directions would be lost.
    grid->ScrollByWheel(int16_t(word));
    return true;
  }
  // The climb from the innermost element under the pointer finds the tree even when a part inside
  // it was hit. Without a tree the loop ends at once.
  for (qim::Element* e = main->GetRoot()->HitTest(at); tree_ && e; e = e->GetParent()) {
    if (e != tree_.get()) continue;
    tree_->ScrollByWheel(int16_t(word));
    return true;
  }
  return false;
}

int32_t CGetPhotoPanel::DoCommand(int32_t command, intptr_t word, intptr_t lparam, int32_t& handled) {
  // For this command both parameters are addresses of 32-bit masks, and each command number is a
  // bit position: command 3 would clear the value 8. Commands used this way must stay below 32.
  if (command == CMD_QUERYSTATE) {
    uint32_t cleared = 0;
    for (int32_t bit : {CMD_EXPORTFRAMES, CMD_OPENVIDEO, CMD_STARTOVER, CMD_SAVEAS, CMD_SAVEAS2, CMD_PAGESETUP,
                        CMD_PRINT, CMD_ZOOMIN, CMD_ZOOMOUT, CMD_FULLSCREEN})
      cleared |= 1u << bit;
    *reinterpret_cast<uint32_t*>(word) &= ~cleared;
    *reinterpret_cast<uint32_t*>(lparam) &= ~cleared;
    if (browserMode_) *reinterpret_cast<uint32_t*>(word) &= ~(1u << CMD_PROPERTIES);
    // Without a grid or a current photo there is nothing to show properties of. In the browser
    // mode both masks lose this bit, since there is no grid.
    if (!thumbView_ || !thumbView_->GetCurrentImageInfo())
      *reinterpret_cast<uint32_t*>(lparam) &= ~(1u << CMD_PROPERTIES);
    return 0;
  }
  if (command == CMD_OPENPANORAMA) {
    handled = 1;
    OnOpenPanorama();
  } else if (command == CMD_PROPERTIES) {
    handled = 1;
    ShowProperties();
  }
  return 0;
}

void CGetPhotoPanel::ActiveSelf() {
  if (browserMode_) {
    // The service is used without a null test, so the browser mode may be set only while a service
    // is held.
    mediaService_.m_pInterface->Show(true);
    if (g_pMainFrame) g_pMainFrame->SetStatusText(ResString(kMsgReady).c_str(), 0);
  }
  COptionPanel::ActiveSelf();
  if (thumbView_) thumbView_->Active();
  // Coming back to the photos always ends the stitch project.
  if (g_pMainFrame && g_pMainFrame->GetStitch()) g_pMainFrame->GetStitch()->UninitStitch();
}

void CGetPhotoPanel::DeactiveSelf() {
  COptionPanel::DeactiveSelf();
  if (thumbView_) thumbView_->Deactive();
  // The focus is cleared on leaving, so later keys do not go to an element of a step that is no
  // longer shown.
  qim::SetFocus(nullptr);
}

void CGetPhotoPanel::EnableTree(bool enable) {
  if (tree_) tree_->Enable(enable);
}

// --- dropped files ---

void CGetPhotoPanel::SelectCmdLinePath() {
  // Videos alone go to the video step, in either mode; its first video opens there.
  if (const std::u16string video = DroppedVideo(); !video.empty()) {
    droppedVideo_ = video;
    g_setting.ClearDrop();
    if (qim::Element* area = Find("cata_tree")) area->SetTimer(1);
    return;
  }
  if (browserMode_) {
    SelectCmdLinePathInBrowser();
    return;
  }
  const long dropped = g_setting.GetDrogNum();
  // No drop is the ordinary case at start-up, and the remembered folder then stays. With a drop,
  // the first entry decides the folder, and an unusable first entry discards the whole drop.
  if (dropped < 1) return;
  char first[kProfilePathCapacity] = {};
  if (!thumbView_ || !g_setting.GetDrogFile(0, first) || !first[0]) {
    g_setting.ClearDrop();
    return;
  }
  const std::string folder = std::filesystem::path(GridPath(first)).parent_path().string();
  std::snprintf(folderPath_, sizeof folderPath_, "%s", folder.c_str());

  // The first dropped photo with a panorama-assist record decides over the requested mode.
  long direction = 0;
  for (long i = 0; g_setting.IsSupportTorva() && i < dropped; ++i) {
    char path[kProfilePathCapacity] = {};
    // The direction is read straight after a successful call, since it is kept in a shared value
    // rather than returned. The loop stops at the first success, even if that photo's direction is
    // 0.
    if (!g_setting.GetDrogFile(static_cast<unsigned>(i), path) || !TORVAEXIF::GetExifInformation(path)) continue;
    direction = TORVAEXIF::lDirection;
    break;
  }
  if (const char* button = DroppedModeButton(g_setting.GetDrogStitchMode(), direction)) {
    SelectRadio("radg_stitch", button);
  }
  // This has to follow the mode choice above, because it looks at the button now chosen and
  // replaces only the automatic mode.
  ArrangeDropFromSeveralFolders();
  dropWaiting_ = true;
  // The stitch that follows asks for these photos first: they are decoded while the folder and
  // its thumbnails load (SelectCmdLinePhotos lets go of what it did not take).
  if (CStitch* stitch = g_pMainFrame ? g_pMainFrame->GetStitch() : nullptr) stitch->DecodeAheadOf(DroppedGridPaths());
  if (qim::Element* text = Find("text_folderpath")) text->SetTextA(folderPath_);
  if (tree_) tree_->SelectPath(folderPath_);
  // A drop starts at full output size, whatever size was used last. Group selection is switched
  // off too, so that selecting a dropped photo does not bring in others taken around the same
  // time.
  if (auto* sizes = Find<qim::ComboBox>("comb_zoom")) sizes->SetSel(0);
  if (auto* group = Find<qim::CheckBox>("chck_CropMarquee")) group->SetCheck(false);
  thumbView_->SetSelectbyGroup(0);
  // Releasing the folder first makes the grid list it afresh, so files added since the last
  // listing are found even when the folder is the same.
  thumbView_->ReleaseFolder();
  thumbView_->SetFolderPath(folderPath_);
  // The timer is started here as well, because a folder that was already selected in the tree need
  // not report a change.
  if (qim::Element* area = Find("cata_tree")) area->SetTimer(1);
}

void CGetPhotoPanel::ArrangeDropFromSeveralFolders() {
  const std::vector<std::string> given = DroppedGridPaths();
  if (given.empty()) return;
  // The grid (or the browser) shows the first photo's folder only: photos from others are seen
  // in the order step's strip with the rest, where an automatic stitch would show them nowhere
  // before the result.
  const std::filesystem::path folder = std::filesystem::path(given.front()).parent_path();
  // For a/1.jpg, a/2.jpg and b/3.jpg the third photo makes this true, and the automatic mode
  // becomes the horizontal one. A mode chosen on purpose is kept.
  const bool elsewhere = std::any_of(given.begin(), given.end(), [&folder](const std::string& path) {
    return std::filesystem::path(path).parent_path() != folder;
  });
  if (elsewhere && ChosenMode() == "rado_auto") SelectRadio("radg_stitch", "rado_hori");
}

void CGetPhotoPanel::SelectCmdLinePhotos() {
  if (g_setting.GetDrogNum() <= 0 || !thumbView_) return;
  std::vector<std::string> elsewhere;
  for (const std::string& inGrid : DroppedGridPaths()) {
    // TreeControlProc has just set folderPath_ from the tree's selection. If the tree could not
    // select the dropped folder, its photos do not match and are taken as photos from elsewhere.
    if (std::filesystem::path(inGrid).parent_path() == folderPath_)
      thumbView_->SelectByFilePath(inGrid.c_str());
    else
      elsewhere.push_back(inGrid);
  }
  // The selected photos need finished thumbnails before Next runs, since it passes over those
  // still waiting. Photos from other folders are added below, also ahead of Next.
  MakeSelectedThumbnails();
  // The folder was listed afresh for these photos: only a file changed since is read again.
  thumbView_->RefreshSelectes(CThumbnailView::Reread::kChanged);
  TakeDroppedElsewhere(elsewhere);
  // This runs as a real click would, so it may stop with a message or move to another step. The
  // code below therefore asks for the current step afterwards and hands over the dropped files
  // only if that is an arrangement step.
  ButnNextProc(Find("butn_next"), qim::kEventClick, nullptr);
  if (CStitch* stitch = g_pMainFrame ? g_pMainFrame->GetStitch() : nullptr) stitch->DecodeAheadOf({});
  // In the order step the strip takes the dropped files too.
  if (auto* arrangement =
          g_pMainFrame ? g_pMainFrame->StepAs<IArrangementStep>(g_pMainFrame->GetCurrentStep()) : nullptr)
    arrangement->TakeDroppedFiles();
  // A drop is taken once: a stale count must never fire again or pass the 360 check.
  g_setting.ClearDrop();
}

void CGetPhotoPanel::MakeSelectedThumbnails() {
  CThumbFolder* folder = thumbView_ ? thumbView_->GetFolder() : nullptr;
  for (int32_t i = 0; folder && i < thumbView_->GetThumbnailCount(); ++i) {
    CThumbnail* thumbnail = thumbView_->GetThumbnail(i);
    if (!thumbnail || !thumbnail->IsSelected() || !thumbnail->GetImageInfo()) continue;
    const int32_t state = thumbnail->GetStateField();
    // Photos in these two states already have their small picture, so only the waiting ones are
    // read.
    if (state == THUMB_STATE_SHOWN || state == THUMB_STATE_SMALL) continue;
    qim::Picture* picture = nullptr;
    const int32_t result = folder->GetThumbnailByFilePath(thumbnail->GetImageInfo()->path.c_str(), &picture, {0, 0}, 1);
    if (result == 1 && picture) {
      thumbnail->SetPict(picture);
      // The reference received from the folder is given up once the thumbnail has the picture;
      // without this, every photo made here would leak one.
      picture->Release();
    }
    // The result is stored on failure too, so the photo's state shows how the read ended even
    // though no picture was set.
    thumbnail->SetThumbState(result);
  }
}

// --- registration ---

void RegisterPhotoStep() {
  // The painter is registered along with the step, so it is in place before a panel creates its
  // folder tree.
  qim::render::RegisterFolderTreePainter();
  RegisterStep<CGetPhotoPanel>(OP_GETPHOTO);
}
