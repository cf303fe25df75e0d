/*
 * Runs the video step of the panel: opens a movie, previews it, picks still frames from it, and
 * then stitches or exports them. An open passes through CheckPrepareEditMode, which fills the
 * times and the play bar, while its callers store the result in opened_ and refresh the buttons
 * from it. Frame selection fills framePaths_ and frameThumbs_ in step and hands the thumbnails to
 * the bin; stitching and export then work from framePaths_, except that an empty bin with an open
 * video stitches the movie itself. A loop timer copies the player's position to the bar and the
 * time text while it plays. Clicks, keys and menu commands end in the same methods, so a change to
 * Stitch, LoadVideo or ExportImages reaches each of these routes.
 */
#include "video_panel.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "app/shell/framework/platform_tools.h"
#include "app/shell/framework/pop_state.h"
#include "app/shell/workflow/panel_support.h"
#include "app/shell/imagefiles/image_files.h"
#include "app/shell/navdialogs/nav_dialog.h"
#include "app/shell/settings/profile_shims.h"
#include "app/shell/settings/window_shims.h"
#include "app/shell/framework/string_res.h"
#include "file_help.h"
#include "platform/mac/folders.h"
#include "qim/album/album.h"
#include "qim/as.h"
#include "qim/events.h"
#include "qim/global_values.h"
#include "qim/pc/utf.h"
#include "qim/timer.h"
#include "qim/window/application.h"
#include "qim/window/window_events.h"
#include "selected_frames.h"
#include "sprocka_message_box.h"
#include "sprocka_res.h"

namespace sprocka {

qim::Panel* g_MFramePanel = nullptr;
// Holds a dialog only from the start of the loop in SaveImages until its end. It is static because
// ShowProgressFunc is a plain function with no object to reach it through.
std::optional<CProgressDlg> CVideoPanel::m_pProgDlg;
// Cancel flag of the running export: cleared by SaveImages, set by ShowProgressFunc, read by
// AbortProc and by the frame loop. Being static, it is shared by all panels.
int32_t CVideoPanel::s_bCancel = 0;

namespace {

constexpr int32_t kTipPlay = 2, kTipSoundOn = 3, kTipStop = 4, kTipMuted = 5, kTipPause = 8;
constexpr int32_t kErrorNoFrames = 7, kStatusSelecting = 9, kErrorCannotOpen = 11;
// kFilterAll is the first of four consecutive string ids, 40 to 43, that ChooseVideoFiles reaches
// by adding its loop index; 44 is already the stitching status.
constexpr int32_t kFilterAll = 40, kStatusStitching = 44, kStatusDone = 50, kStatusExporting = 51;
constexpr int32_t kErrorFramesNotSaved = 52, kWarningDamagedFrames = 53;
// These numbers serve twice: as the command passed to DoCommand and as the bit position of that
// command in the menu state mask.
constexpr int32_t kCommandExport = 9, kCommandOpen = 10;
constexpr int32_t kEventPreviewPlaced = 17;
constexpr int32_t kWatchCursor = 7, kArrowCursor = 0;
constexpr int32_t kJpegType = 1, kTiffType = 3;
constexpr int32_t kVerticalKind = 1, kHorizontalKind = 0;
constexpr int32_t kDefaultVolume = 50;

// The text of a string id with its "%d" replaced by a count.
std::u16string LoadCountString(int32_t id, long count) {
  // The count is put in by search and replace, not by a printf call, so other percent signs in the
  // text stay as they are. "%d frames" with 3 gives "3 frames"; only the first "%d" is replaced,
  // and a text without one comes back unchanged.
  std::u16string text = ResString(StringTable(), id);
  const size_t at = text.find(u"%d");
  if (at != std::u16string::npos) text.replace(at, 2, qim::pc::ToUtf16(std::to_string(count)));
  return text;
}

bool IsVertical(long direction) {
  // Three directions count as vertical; any other value, including one not known here, is treated
  // as horizontal by Stitch.
  return direction == VIDEO_TOP_TO_BOTTOM || direction == VIDEO_BOTTOM_TO_TOP || direction == VIDEO_VERTICAL_REVERSED;
}

bool FolderExists(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0;
}

}  // namespace

// Each field is cut down, not rounded. For 3725480 ms, seconds is 3725, so the hours are 1, the
// minutes (3725 % 3600) / 60 = 2, the seconds 5 and the hundredths 480 / 10 = 48: "01:02:05:48".
// Hours do not wrap at 24 and grow past two digits from 100 hours on.
void GetLongTimeString(unsigned long ms, char16_t* out) {
  char text[32];
  const unsigned long seconds = ms / 1000;
  std::snprintf(text, sizeof text, "%02lu:%02lu:%02lu:%02lu", ms / 3600000, (seconds % 3600) / 60, seconds % 60,
                (ms % 1000) / 10);
  const std::u16string wide = qim::pc::ToUtf16(text);
  std::copy(wide.begin(), wide.end(), out);
  // std::copy writes no terminator, so the end of the text is set here.
  out[wide.size()] = 0;
}

CVideoPanel::CVideoPanel(qim::Panel* displayLayer, const char16_t* layout, VideoPanelCallback panelProc,
                         VideoMenuCallback menuProc, VideoResultCallback resultProc,
                         std::unique_ptr<CEditModePlayer> player)
    : COptionPanel(displayLayer, layout), player_(std::move(player)) {
  InitCallBack(GetPanel());
  panelProc_ = panelProc;
  menuProc_ = menuProc;
  resultProc_ = resultProc;
  Initialize();
}

// The timer goes first because its callback holds this object's raw pointer. The settings are read
// from the controls, so they are written before the parts are taken down, and a control that was
// not found writes nothing.
CVideoPanel::~CVideoPanel() {
  StopPlayTimer();
  if (chckMute_) Zov_WritePrivateProfileInt("Mute", IsChecked(chckMute_) ? 1 : 0, kPreferenceDomain);
  if (volume_) Zov_WritePrivateProfileInt("Volum", volume_->GetScrollPos(), kPreferenceDomain);
  if (chckSuper_) Zov_WritePrivateProfileInt("SuperResolution", IsChecked(chckSuper_) ? 1 : 0, kPreferenceDomain);
  FreeThumbnail();
  bin_.reset();
  trim_.reset();
  // The player was given the play window to draw in, so it is destroyed before that window.
  player_.reset();
  playWnd_.reset();
}

qim::Element* CVideoPanel::FindElement(const char* name) const {
  // Returns null when the panel has no layout or the name is not in it. The element pointers kept
  // from here are therefore tested before use throughout.
  return GetPanel() ? GetPanel()->Find(name, true) : nullptr;
}

bool CVideoPanel::IsChecked(qim::Element* check) const {
  // A null element or one that is not a check box reads as unchecked.
  auto* box = qim::As<qim::CheckBox>(check);
  return box && box->GetCheck();
}

void CVideoPanel::SetChecked(qim::Element* check, bool checked) {
  if (auto* box = qim::As<qim::CheckBox>(check)) box->SetCheck(checked);
}

void CVideoPanel::SetTip(qim::Element* element, int32_t id) {
  if (element) element->SetTip(ResString(StringTable(), id));
}

// Returns 0 without a panel or when the album, the play bar, the preview or the volume bar is
// missing. The trim handles, the play window and the bin are then not made, and the constructor
// goes on regardless, which is why the other methods test these members for null.
int32_t CVideoPanel::Initialize() {
  if (!GetPanel()) return 0;
  window_ = qim::Application::Get().FindWindowOf(*GetPanel());
  auto* album = GetPanel()->FindAs<qim::Album>("albumtable");
  auto* handles = GetPanel()->FindAs<qim::Panel>("test1000");
  if (handles) handles->Show(false);

  butnLoad_ = FindElement("butn_print1");
  butnGenerate_ = FindElement("butn_Generate");
  butnStitch_ = FindElement("butn_stitch");
  butnExport_ = FindElement("butn_export");
  butnDelete_ = FindElement("butn_delete");
  chckPlay_ = FindElement("chck_play");
  butnStop_ = FindElement("butn_stop");
  chckMute_ = FindElement("chck_mute");
  chckSuper_ = FindElement("chck_Super");
  viewCurrentTime_ = FindElement("view_CurrentTime");
  viewTotalTime_ = FindElement("view_TotalTime");
  SetChecked(chckSuper_, Zov_GetPrivateProfileInt("SuperResolution", 0, kPreferenceDomain) != 0);

  auto* progress = GetPanel()->FindAs<qim::ScrollBar>("hscrl_PlayProgress");
  qim::Element* preview = FindElement("cata_preview");
  auto* volume = GetPanel()->FindAs<qim::ScrollBar>("hscrl_Volume");
  if (!album || !progress || !preview || !volume) return 0;
  progress_ = qim::Ref<qim::ScrollBar>::Retained(progress);
  preview_ = qim::Ref<qim::Element>::Retained(preview);
  progress_->Refresh();
  trim_ = std::make_unique<QimTrimScroll>(progress, handles);

  // The box keeps the loaded state; the slider and the player follow it.
  SetChecked(chckMute_, Zov_GetPrivateProfileInt("Mute", 0, kPreferenceDomain) != 0);
  // The bar is set up with the default of 50 first, because SetInfo needs a position; the stored
  // level replaces it once the range is in place.
  volumeLevel_ = kDefaultVolume;
  volume_ = qim::Ref<qim::ScrollBar>::Retained(volume);
  qim::ScrollInfo info;
  info.mask = qim::kScrollAll;
  info.min = 0;
  info.max = 101;
  info.pos = volumeLevel_;
  info.page = 1;
  info.step1 = 1;
  info.step2 = 5;
  volume_->SetInfo(info);
  volume_->Refresh();
  volumeLevel_ = int32_t(Zov_GetPrivateProfileInt("Volum", kDefaultVolume, kPreferenceDomain));
  volume_->SetScrollPos(volumeLevel_);
  // The mute box must already hold its stored state here, since the slider, the tip and the
  // player's mute below are all taken from it.
  volume_->Enable(!IsChecked(chckMute_));
  SetTip(chckPlay_, kTipPlay);
  SetTip(chckMute_, IsChecked(chckMute_) ? kTipMuted : kTipSoundOn);
  SetTip(butnStop_, kTipStop);

  playWnd_ = std::make_unique<CVideoEditPlayWnd>();
  // The play window has to exist before the player is given its handle below. It starts hidden and
  // is shown by ActiveSelf.
  playWnd_->Create(window_, nullptr);
  playWnd_->ShowWnd(0);
  // A player passed to the constructor is kept; the real one is made only when there was none.
  if (!player_) player_ = std::make_unique<CEditModePlayer>();
  player_->SetParentWindow(window_);
  player_->SetWindow(playWnd_->GetSafeHwnd(), nullptr);
  player_->SetVolume(volumeLevel_);
  player_->Mute(IsChecked(chckMute_) ? 1 : 0);

  if (!bin_) bin_ = std::make_unique<CPictureBin>();
  bin_->Init(GetPanel(), album, nullptr);
  bin_->SetOwner(this);

  // Nothing is open yet, so these calls disable the playback and generate controls, and the time
  // text comes out blank because timeDisplay_ is still 0.
  UpdateVideoBtn();
  UpdateGeneNtn();
  UpdateStitchBtnState();
  SetTimeText(viewCurrentTime_, 0);
  return 1;
}

void CVideoPanel::RegisterCallBacks() {
  using panel_support::Trampoline;
  CQUVQimCallbackMap::RegisterCallBacks();
  AddCallBack("butn_stitch", &Trampoline<&CVideoPanel::ButnStitchProc>);
  AddCallBack("butn_print1", &Trampoline<&CVideoPanel::ButnLoadProc>);
  AddCallBack("cata_preview", &Trampoline<&CVideoPanel::PlayWndProc>);
  AddCallBack("chck_play", &Trampoline<&CVideoPanel::PlayProc>);
  AddCallBack("butn_stop", &Trampoline<&CVideoPanel::StopProc>);
  // This button's handler serves two events: a click picks frames, and the timer that SetVideoFile
  // starts on the same button opens the kept video.
  AddCallBack("butn_Generate", &Trampoline<&CVideoPanel::SeletcFramesProc>);
  AddCallBack("chck_mute", &Trampoline<&CVideoPanel::MutexProc>);
  AddCallBack("butn_text21", &Trampoline<&CVideoPanel::BackPlayProc>);
  AddCallBack("hscrl_PlayProgress", &Trampoline<&CVideoPanel::PlayProgressProc>);
  AddCallBack("hscrl_Volume", &Trampoline<&CVideoPanel::VolumebarChanged>);
  AddCallBack("butn_back", &Trampoline<&CVideoPanel::BackBrowsProc>);
  AddCallBack("butn_export", &Trampoline<&CVideoPanel::ExportsProc>);
  AddCallBack("butn_delete", &Trampoline<&CVideoPanel::BinDeleteProc>);
  AddCallBack("butn_fast", &Trampoline<&CVideoPanel::NextFrameProc>);
}

// The play window is shown and hidden separately from the panel, so it has to follow the panel in
// both directions. PlacePreview then lays it over the preview area, which may have moved while the
// panel was inactive.
void CVideoPanel::ActiveSelf() {
  COptionPanel::ActiveSelf();
  if (bin_) bin_->ActiveSelf();
  if (playWnd_) playWnd_->ShowWnd(1);
  PlacePreview();
  if (GetParent()) GetParent()->Redraw();
  UpdateStitchBtnState();
}

void CVideoPanel::DeactiveSelf() {
  COptionPanel::DeactiveSelf();
  StopPlayTimer();
  if (bin_) bin_->DeactiveSelf();
  if (playWnd_) playWnd_->ShowWnd(0);
}

int32_t CVideoPanel::ProcessMessage(uint32_t message, intptr_t word, intptr_t lparam, int32_t& handled) {
  handled = 0;
  if (message == qim::kMsgKeyDown) {
    const auto key = uint32_t(word);
    if (key == qim::kCharReturn) {
      // Stitch does not look at the button itself, so the key checks that it is enabled. While the
      // mouse is captured nothing is stitched, yet the key still counts as handled.
      if (butnStitch_ && butnStitch_->IsEnabled() && !qim::GetCapture()) Stitch();
      handled = 1;
      return 0;
    }
    if (key == ' ' && chckPlay_ && chckPlay_->IsEnabled()) {
      handled = 1;
      // The box is flipped before the call because PlayProc reads it to choose between play and
      // pause, just as after a real click.
      SetChecked(chckPlay_, !IsChecked(chckPlay_));
      PlayProc(chckPlay_, qim::kEventClick, nullptr);
    }
    if (key == qim::kCharDelete || key == qim::kCharBackspace) {
      // One press removes one frame from the panel's lists and the bin; the bin is not
      // offered the key, which would remove a second one.
      if (!qim::GetCapture()) RemoveCurrentFrame();
      return 0;
    }
    if (!handled && bin_) bin_->OnKeyDown(message, key, uint32_t(lparam), handled);
    return 0;
  }
  if (message == qim::kMsgBoundsChanged) {
    if (bin_) bin_->OnSize();
    // Placing the preview is put off to the timer event, handled in PlayWndProc, instead of being
    // done in the middle of the size change.
    if (preview_) preview_->SetTimer(1);
  }
  // The handles take mouse messages only while a video is open; with none open the message is left
  // unhandled.
  if (trim_ && opened_) handled = TrimMouse(message, lparam) ? 1 : 0;
  return 0;
}

// A press on a handle, the drag and the release belong to the trim handles; a press elsewhere
// on the bar goes on to the bar. The kept range is re-applied when the layout changes.
bool CVideoPanel::TrimMouse(uint32_t message, intptr_t lparam) {
  const qim::Point point = qim::UnpackMousePoint(lparam);
  switch (message) {
    case qim::kMsgMouseDown:
      return trim_->OnLButtonDown(point) != 0;
    case qim::kMsgMouseMoved:
    case qim::kMsgMouseDragged:
      return trim_->OnMouseMove(point) != 0;
    case qim::kMsgMouseUp:
      if (!trim_->OnLButtonUp(point)) return false;
      // The kept range is read once, when a drag ends, and not during it. PlayWndProc gives these
      // two values back to the handles after a layout change.
      trimStart_ = trim_->GetLeftTrim();
      trimEnd_ = trim_->GetRightTrim();
      return true;
    default:
      return false;
  }
}

int32_t CVideoPanel::DoCommand(int32_t command, intptr_t word, intptr_t lparam, int32_t& handled) {
  if (command == kCommandOpen && word == CMD_SOURCE_MENU) {
    LoadVideo();
    handled = 1;
  } else if (command == kCommandExport && word == CMD_SOURCE_MENU) {
    ExportImages();
    handled = 1;
  } else if (command == CMD_QUERYSTATE) {
    // The two commands this step runs from the menu stay reachable: Open Video always, Export
    // Video Frames while the export button is enabled.
    uint32_t mask = kMenuStateMask | 1u << kCommandOpen;
    if (butnExport_ && butnExport_->IsEnabled()) mask |= 1u << kCommandExport;
    // For this query both arguments are addresses that receive the mask, and either may be 0.
    if (word) *reinterpret_cast<uint32_t*>(word) = mask;
    if (lparam) *reinterpret_cast<uint32_t*>(lparam) = mask;
  }
  return 0;
}

void CVideoPanel::SetThumbInitVec(std::vector<CThumbnail*>& thumbnails) {
  // An empty list leaves the bin as it is; clearing it is done with ReleaseThumbVec. The panel
  // still owns the thumbnails after this call and frees them in FreeThumbnail.
  if (thumbnails.empty() || !bin_) return;
  bin_->SetThumbVec(thumbnails);
  bin_->ActiveSelf();
}

// --- button states ---

void CVideoPanel::UpdateVideoBtn() {
  // The play box follows the player and not the other way round, so a box ticked for a play that
  // did not start is cleared again here.
  if (player_) {
    const bool playing = player_->GetPlayState() == platform::media::kPlayPlaying;
    SetChecked(chckPlay_, playing);
    SetTip(chckPlay_, playing ? kTipPause : kTipPlay);
  }
  if (trim_) trim_->Show(opened_ != 0);
  for (qim::Element* element : {chckPlay_, butnStop_, static_cast<qim::Element*>(progress_.get())})
    if (element) element->Enable(opened_ != 0);
}

void CVideoPanel::UpdateGeneNtn() {
  const bool enable = player_ && opened_;
  if (butnGenerate_) butnGenerate_->Enable(enable);
  if (chckSuper_) chckSuper_->Enable(enable);
}

void CVideoPanel::UpdateStitchBtnState() {
  const int32_t count = bin_ ? bin_->GetThumbCount() : 0;
  // Two or more frames can be stitched, and so can an open video with no frames picked. Exactly
  // one frame disables the button, even with a video open.
  if (butnStitch_) butnStitch_->Enable(count > 1 || (count == 0 && opened_));
  UpdateExportAndDeleteBtn();
}

void CVideoPanel::UpdateExportAndDeleteBtn() {
  const bool any = bin_ && bin_->GetThumbCount() >= 1;
  if (butnExport_) butnExport_->Enable(any);
  if (butnDelete_) butnDelete_->Enable(any);
  // The menu callback comes after the buttons because the answer to CMD_QUERYSTATE is taken from
  // the export button's enabled state.
  if (menuProc_) menuProc_(0, 1);
}

// --- playback ---

void CVideoPanel::SetTimeText(qim::Element* text, long ms) {
  if (!text) return;
  // With no video open the text is blanked instead of showing zeros. CheckPrepareEditMode must
  // therefore set timeDisplay_ before it writes the times.
  if (!timeDisplay_) {
    text->SetText(u"");
    return;
  }
  char16_t time[32];
  GetLongTimeString((unsigned long)(ms < 0 ? 0 : ms), time);
  text->SetText(time);
}

void CVideoPanel::SetProgressPos(int32_t pos) {
  if (progress_) progress_->SetScrollPos(pos);
}

void CVideoPanel::InitPlayScrl() {
  if (!progress_) return;
  qim::ScrollInfo info;
  info.mask = qim::kScrollAll;
  info.min = 0;
  // The bar counts tenths of a second. The added 1 covers the part lost in the division: 10050 ms
  // gives 100 + 1 = 101.
  info.max = int32_t(totalTime_ / 100 + 1);
  info.pos = 0;
  info.page = 1;
  info.step1 = 1;
  info.step2 = 1;
  progress_->SetInfo(info);
  progress_->Enable(opened_ != 0);
  progress_->Refresh();
}

// Hides the handles whatever the state of the video, so an open must be followed by
// UpdateVideoBtn, which shows them again when opened_ is set.
void CVideoPanel::InitPlayBtnState() {
  SetProgressPos(0);
  if (trim_) {
    trim_->Show(false);
    trim_->SetTrim(0, 0);
  }
  SetChecked(chckPlay_, false);
}

void CVideoPanel::StartPlayTimer() {
  // A second start would lose the id of the first timer, which could then no longer be removed.
  if (playTimer_) return;
  // The first tick comes one period after the start: the texts already show where playing
  // starts, and the ticks then fall on whole periods of play.
  constexpr double kPeriod = 200 * 0.001;
  playTimer_ = qim::Timers().InstallLoopTimer(kPeriod, kPeriod, [this] { OnPlayTimer(); });
}

void CVideoPanel::StopPlayTimer() {
  if (!playTimer_) return;
  qim::Timers().RemoveLoopTimer(playTimer_);
  playTimer_ = 0;
}

void CVideoPanel::DoPlay() {
  if (!player_) return;
  if (IsChecked(chckPlay_)) {
    // The state is asked before Play, which would change the answer. The timer starts only for a
    // player that was not already playing.
    if (player_->GetPlayState() != platform::media::kPlayPlaying) StartPlayTimer();
    player_->Play();
  } else {
    StopPlayTimer();
    player_->Pause();
  }
}

// Runs on each timer tick. While the user drags the slider, the bar and the time text are left
// alone, so the tick does not pull the slider away.
void CVideoPanel::OnPlayTimer() {
  if (!player_) return;
  const int state = player_->GetPlayState();
  if (state == platform::media::kPlayStopped) {
    if (!dragging_) {
      SetProgressPos(0);
      SetTimeText(viewCurrentTime_, 0);
    }
    // A player that stopped by itself is started and paused at once, then sent back to 0, so that
    // it waits at the beginning ready for the next play.
    player_->Play();
    player_->Pause();
    player_->SetPlayPosition(0);
    SetChecked(chckPlay_, false);
    UpdateVideoBtn();
  } else if (state == platform::media::kPlayPlaying && !dragging_) {
    SetChecked(chckPlay_, true);
    const long position = player_->GetCurrentPlayPosition();
    SetTimeText(viewCurrentTime_, position);
    SetProgressPos(int32_t(position / 100));
    // Reaching the end is handled like a press on stop. This removes the loop timer from inside
    // its own callback.
    if (position >= player_->GetTotalTime()) StopButtonPushed();
  }
}

void CVideoPanel::StopButtonPushed() {
  StopPlayTimer();
  // The player is paused at position 0, not closed, so the video stays open for another play, a
  // frame selection or a stitch.
  if (player_) {
    player_->Pause();
    player_->SetPlayPosition(0);
  }
  SetProgressPos(0);
  SetChecked(chckPlay_, false);
  UpdateVideoBtn();
  SetTimeText(viewCurrentTime_, 0);
}

int32_t CVideoPanel::PlayProc(qim::Element*, int32_t code, void*) {
  if (code != qim::kEventClick) return 0;
  DoPlay();
  SetTip(chckPlay_, IsChecked(chckPlay_) ? kTipPause : kTipPlay);
  UpdateVideoBtn();
  return 0;
}

int32_t CVideoPanel::StopProc(qim::Element*, int32_t code, void*) {
  if (code == qim::kEventClick) StopButtonPushed();
  return 0;
}

int32_t CVideoPanel::PlayProgressProc(qim::Element*, int32_t code, void*) {
  if (!progress_ || !player_) return 0;
  if (code == qim::kEventScrollStep || code == qim::kEventScrollSet) {
    dragging_ = 0;
    long position = long(progress_->GetScrollPos()) * 100;
    // The bar's range reaches past the end of the video, so the position is held inside it. With
    // 10050 ms in total, bar position 101 means 10100 ms and becomes 10049.
    if (position >= totalTime_ && totalTime_ > 0) position = totalTime_ - 1;
    player_->SetPlayPosition(position);
    if (player_->GetPlayState() == platform::media::kPlayPaused) player_->Pause();
    SetTimeText(viewCurrentTime_, position);
  } else if (code == qim::kEventScrollTrack) {
    // Dragging changes only the time text; the player seeks when the step or set event arrives,
    // which also clears dragging_ and lets the timer move the bar again.
    dragging_ = 1;
    SetTimeText(viewCurrentTime_, long(progress_->GetScrollPos()) * 100);
  }
  return 0;
}

// --- volume and mute ---

void CVideoPanel::ApplyMute() {
  const bool muted = IsChecked(chckMute_);
  if (player_) player_->Mute(muted ? 1 : 0);
  if (volume_) volume_->Enable(!muted);
  SetTip(chckMute_, muted ? kTipMuted : kTipSoundOn);
}

int32_t CVideoPanel::MutexProc(qim::Element*, int32_t code, void*) {
  if (code != qim::kEventClick) return 0;
  ApplyMute();
  UpdateVideoBtn();
  return 0;
}

// Called after each open so that the player carries the mute and volume shown by the controls.
void CVideoPanel::SetVolumMute() {
  ApplyMute();
  UpdateVideoBtn();
  if (volume_ && player_) {
    volumeLevel_ = volume_->GetScrollPos();
    player_->SetVolume(volumeLevel_);
  }
}

int32_t CVideoPanel::VolumebarChanged(qim::Element*, int32_t code, void*) {
  if (code != qim::kEventScrollStep && code != qim::kEventScrollSet && code != qim::kEventScrollTrack) return 0;
  if (!volume_ || !player_) return 0;
  volumeLevel_ = volume_->GetScrollPos();
  player_->SetVolume(volumeLevel_);
  return 0;
}

int32_t CVideoPanel::PlayWndProc(qim::Element* element, int32_t code, void*) {
  if (!element) return 0;
  if (code == kEventPreviewPlaced) {
    PlacePreview();
  } else if (code == qim::kEventTimer) {
    if (timeDisplay_) {
      PlacePreview();
      if (trim_) trim_->SetTrim(trimStart_, trimEnd_);
    }
    // The timer works as a one-shot: it is stopped on its first event, until the next size change
    // starts it again.
    element->KillTimer();
  }
  return 0;
}

void CVideoPanel::PlacePreview() {
  if (!preview_ || !playWnd_ || !playWnd_->GetSafeHwnd() || !player_) return;
  const qim::Rect area = preview_->GetWindowRect();
  // The frame is set only when it differs, while the player is given the window on each call.
  if (playWnd_->GetSafeHwnd()->GetFrame() != area) playWnd_->GetSafeHwnd()->SetFrame(area);
  player_->SetWindow(playWnd_->GetSafeHwnd(), nullptr);
}

int32_t CVideoPanel::BackPlayProc(qim::Element*, int32_t, void*) {
  return 0;
}
int32_t CVideoPanel::NextFrameProc(qim::Element*, int32_t, void*) {
  return 0;
}

// --- status ---

void CVideoPanel::SetStatusText(int32_t id, int32_t pump) {
  qim::Element* status = g_MFramePanel ? g_MFramePanel->Find("status_bar", true) : nullptr;
  if (status) status->SetText(ResString(StringTable(), id));
  // Frame selection and stitching block the main thread, so they ask for events to be processed
  // here, letting the new text appear before the work starts.
  if (pump) Mac_ProcessEvent(window_);
}

// --- opening ---

void CVideoPanel::SetVideoFile(const char16_t* path) {
  if (path) {
    const std::u16string text = path;
    // Lengths 4 to 1023 are accepted, which leaves room for the terminator. For a null path or any
    // other length the earlier path stays, and the timer below still opens that one.
    if (text.size() > 3 && text.size() < size_t(kVideoPathChars)) {
      std::copy(text.begin(), text.end(), videoPath_);
      videoPath_[text.size()] = 0;
    }
  }
  if (butnGenerate_) butnGenerate_->SetTimer(2);
  InitPlayBtnState();
}

void CVideoPanel::OnDeferredOpen() {
  // Stopped first so that one request opens the video once.
  if (butnGenerate_) butnGenerate_->KillTimer();
  StopPlayTimer();
  // The result must be in opened_ before the updates below, since they enable the controls from
  // it.
  opened_ = CheckPrepareEditMode(videoPath_);
  InitPlayBtnState();
  UpdateVideoBtn();
  SetVolumMute();
  UpdateGeneNtn();
  UpdateStitchBtnState();
}

// On failure this shows the message, blanks the times and returns 0 but leaves opened_ as it was;
// both callers store the return value there.
int32_t CVideoPanel::CheckPrepareEditMode(const char16_t* path) {
  long error = 0;
  if (!player_ || !path || !player_->OpenFile(path, nullptr, &error)) {
    timeDisplay_ = 0;
    SetTimeText(viewCurrentTime_, 0);
    SetTimeText(viewTotalTime_, 0);
    QMessageBox(window_, long(kErrorCannotOpen), kFailureStyle);
    return 0;
  }
  // The time texts show while a video is open.
  timeDisplay_ = 1;
  // Set before the return value reaches the caller, because InitPlayScrl below enables the play
  // bar from it.
  opened_ = 1;
  totalTime_ = player_->GetTotalTime();
  if (trim_) trim_->SetTotal(totalTime_);
  PlacePreview();
  InitPlayScrl();
  SetTimeText(viewTotalTime_, totalTime_);
  SetTimeText(viewCurrentTime_, 0);
  switch (player_->GetPlayState()) {
    case platform::media::kPlayStopped:
      player_->Pause();
      player_->SetPlayPosition(0);
      break;
    case platform::media::kPlayPaused:
      player_->Pause();
      break;
    case platform::media::kPlayPlaying:
      player_->Play();
      break;
    default:
      break;
  }
  return 1;
}

bool CVideoPanel::ChooseVideoFiles(const char* startFolder, std::vector<std::u16string>* files) {
  std::vector<tagNavFormat> formats(4);
  // MPEG-4 files (.mp4, .m4v) are QuickTime's kind of movie, camcorder .mts files MPEG's.
  const char16_t* patterns[] = {u".AVI|.MPG|.MPEG|.MOV|.MP4|.M4V|.MTS|.M2TS", u".AVI", u".MPG|.MPEG|.MTS|.M2TS",
                                u".MOV|.MP4|.M4V"};
  // The first entry lists what the three others let through: they carry file types of their
  // own ('VfW ', 'MPEG', 'MooV'), or the dialog would list no file at all.
  const uint32_t types[] = {kNavAnyType, 0x56665720, 0x4D504547, 0x4D6F6F56};
  for (int32_t i = 0; i < 4; ++i) {
    formats[size_t(i)].name = ResString(StringTable(), kFilterAll + i);
    formats[size_t(i)].type = types[i];
    formats[size_t(i)].extensions = patterns[i];
  }
  CNavDialog dialog;
  dialog.InitNavDialog(window_, nullptr, kNavAllowMultipleFiles);
  dialog.ResetNavFormat(formats.data(), formats.size(), 0);
  dialog.RunNavDialog(kNavTypeOpen, startFolder);
  Mac_SendMouseEventToWindow(window_);
  NavReplyRecord reply;
  if (dialog.GetNavReply(&reply)) {
    // The paths are added in the order of the reply, and the reply is read before the dialog is
    // released. A cancelled dialog adds nothing.
    for (const std::string& path : CNavDialog::GetFSRefsFromNavReply(&reply)) files->push_back(qim::pc::ToUtf16(path));
  }
  dialog.ReleaseNavDialog();
  return !files->empty();
}

int32_t CVideoPanel::LoadVideo() {
  // The last import folder is used only while its path still exists; otherwise the dialog starts
  // in the Movies folder.
  char start[kProfilePathCapacity] = {};
  std::string startFolder;
  if (Zov_GetPrivateProfilePath("QUVSprockaLastImportFolder", start, kPreferenceDomain) && FolderExists(start))
    startFolder = start;
  else
    startFolder = platform::mac::FindFolder(platform::mac::FolderKind::Movies, false);

  std::vector<std::u16string> files;
  if (ChooseVideoFiles(startFolder.c_str(), &files)) {
    Zov_SetOSCursor(kWatchCursor, window_);
    // The chosen files are opened one after another in the same player, so after several the last
    // one stays open. The first that fails ends the loop and returns 0; a cancelled dialog returns
    // 1 like a success.
    for (size_t i = 0; i < files.size(); ++i) {
      StopPlayTimer();
      const int32_t ok = CheckPrepareEditMode(files[i].c_str());
      InitPlayBtnState();
      SetVolumMute();
      opened_ = ok;
      if (!ok) {
        Zov_SetOSCursor(kArrowCursor, window_);
        UpdateVideoBtn();
        UpdateGeneNtn();
        UpdateStitchBtnState();
        return 0;
      }
      if (files[i].size() < size_t(kVideoPathChars)) {
        std::copy(files[i].begin(), files[i].end(), videoPath_);
        videoPath_[files[i].size()] = 0;
      }
      if (bin_) bin_->ReleaseThumbVec();
      if (i == 0) {
        // Only the first file sets the remembered folder: "/a/b/clip.mov" gives "/a/b".
        const std::u16string folder = files[i].substr(0, files[i].find_last_of(u'/'));
        Zov_WritePrivateProfilePath("QUVSprockaLastImportFolder", folder.c_str(), kPreferenceDomain);
      }
    }
    Zov_SetOSCursor(kArrowCursor, window_);
  }
  UpdateVideoBtn();
  UpdateGeneNtn();
  UpdateStitchBtnState();
  return 1;
}

int32_t CVideoPanel::ButnLoadProc(qim::Element*, int32_t code, void*) {
  if (code == qim::kEventClick) LoadVideo();
  return 0;
}

// --- frame selection ---

int32_t CVideoPanel::SeletcFramesProc(qim::Element*, int32_t code, void*) {
  if (code == qim::kEventTimer)
    OnDeferredOpen();
  else if (code == qim::kEventClick)
    SeletcFrames();
  return 0;
}

void CVideoPanel::SeletcFrames() {
  StopButtonPushed();
  if (!bin_ || !player_) return;
  FreeThumbnail();
  framePaths_.clear();
  SetStatusText(kStatusSelecting, 1);
  // Noted at the time of picking, since the box may change later; Stitch compares the two to see
  // whether the picked files still need enlarging.
  framesEnlarged_ = IsChecked(chckSuper_);
  const int result = player_->GetRenderData(framePaths_, &frameThumbs_, framesEnlarged_ ? 1 : 0);
  bin_->ReleaseThumbVec();
  if (result == 0) {
    SetThumbInitVec(frameThumbs_);
    WarnOfDamagedFrames();
  } else {
    FreeThumbnail();
    framePaths_.clear();
    // A result of 1 drops the partial lists without a message; any other non-zero result also
    // shows the error box.
    if (result != 1) QMessageBox(window_, long(kErrorNoFrames), kFailureStyle);
  }
  UpdateStitchBtnState();
  SetStatusText(kStatusDone, 1);
}

// --- stitching ---

DIBHandle CVideoPanel::DoStitchWithoutGenerate() {
  return player_ ? player_->DoStitchWithoutGenerate(IsChecked(chckSuper_) ? 1 : 0) : nullptr;
}

int32_t CVideoPanel::ButnStitchProc(qim::Element*, int32_t code, void*) {
  if (code == qim::kEventClick) Stitch();
  return 0;
}

void CVideoPanel::Stitch() {
  StopButtonPushed();
  SetStatusText(kStatusStitching, 1);
  DIBHandle mosaic = nullptr;
  // Decided once, before stitching, because the same answer later selects whether a damage warning
  // is due.
  const bool wholeVideo = bin_ && bin_->GetThumbCount() == 0 && opened_;
  if (wholeVideo) {
    mosaic = DoStitchWithoutGenerate();
  } else if (player_) {
    // The box ticked after the frames were picked still counts for this mosaic.
    if (IsChecked(chckSuper_) && !framesEnlarged_ && !EnlargePickedFrames()) {
      SetStatusText(kStatusDone, 1);
      return;
    }
    // The player takes the paths as an array of 1024-byte slots. The slots must outlive the call,
    // so they are kept in a local.
    FramePathSlots slots = ToPathSlots(framePaths_);
    mosaic = player_->DoStitch(reinterpret_cast<char(*)[1024]>(slots.data()), int(slots.size()));
  }
  if (mosaic) {
    // Frames in the bin were warned of when they were picked; the whole video was read just now.
    if (wholeVideo) WarnOfDamagedFrames();
    // A mosaic comes only from player_, so it can be used below without a test. The crop is a
    // reference into the player and FreeStitch comes last, so the result callback receives both
    // the crop and the mosaic before the player lets go of the stitch.
    DeactiveSelf();
    const tagRECT& crop = player_->GetCropRect();
    const intptr_t kind = IsVertical(player_->GetDirection()) ? kVerticalKind : kHorizontalKind;
    if (resultProc_) resultProc_(0, mosaic, SRect32{crop.left, crop.top, crop.right, crop.bottom}, kind);
    player_->FreeStitch();
  }
  SetStatusText(kStatusDone, 1);
}

bool CVideoPanel::EnlargePickedFrames() {
  Zov_SetOSCursor(kWatchCursor, window_);
  long failed = 0;
  // A failure does not end the loop, so the message can give the full number of files that failed.
  for (const CQimStringW& path : framePaths_) failed += EnlargeFrameFile(path) ? 0 : 1;
  Zov_SetOSCursor(kArrowCursor, window_);
  if (failed > 0) {
    QMessageBox(window_, LoadCountString(kErrorFramesNotSaved, failed).c_str(), kFailureStyle, 0);
    return false;
  }
  framesEnlarged_ = true;
  return true;
}

void CVideoPanel::WarnOfDamagedFrames() {
  const long damaged = player_ ? player_->GetDamagedFrameCount() : 0;
  if (damaged > 0) QMessageBox(window_, LoadCountString(kWarningDamagedFrames, damaged).c_str(), kWarningStyle, 0);
}

// --- export ---

int32_t CVideoPanel::ExportsProc(qim::Element*, int32_t code, void*) {
  if (code == qim::kEventClick) ExportImages();
  return 0;
}

void CVideoPanel::ExportImages() {
  CSaveImgDlg dialog(nullptr);
  char16_t layout[kPathChars] = {};
  GetAuiPath(PluginBundle().get(), u"SaveProcessedPic.aui", layout);
  Mac_ChangePopState(1);
  const int32_t result = dialog.ShowDialog(layout, ResString(StringTable(), kTitleStringId).c_str(), window_);
  Mac_ChangePopState(0);
  // 0 means the dialog was accepted; any other result leaves without touching the status line.
  if (result == 0) {
    SetStatusText(kStatusExporting, 0);
    std::u16string path;
    int32_t type = kJpegType, quality = 100;
    dialog.GetSaveParam(&path, &type, &quality);
    const int32_t written = SaveImages(path.c_str(), type, quality);
    // Only an export that wrote a file counts as one.
    if (written > 0) {
      Zov_WritePrivateProfileInt("EverExportedFlag", 1, kPreferenceDomain);
      Zov_WritePrivateProfilePath("LastExportFolder", path.c_str(), kPreferenceDomain);
    }
    SetStatusText(kStatusDone, 0);
  }
}

void CVideoPanel::ShowProgressFunc(long percent, void*) {
  if (!m_pProgDlg) return;
  // A non-zero return from the dialog is a request to cancel. It is only noted here; the save in
  // progress learns of it through AbortProc and the loop through s_bCancel.
  if (m_pProgDlg->SetProgress(nullptr, int32_t(percent))) s_bCancel = 1;
}

bool CVideoPanel::AbortProc(void*) {
  return s_bCancel != 0;
}

int32_t CVideoPanel::SaveFrame(qim::Picture* picture, const std::string& target, int32_t type, int32_t quality,
                               int32_t progressStart, int32_t progressEnd) {
  qim::JpegParam jpeg;
  jpeg.quality = quality;
  // Any type other than TIFF is saved as JPEG, and only JPEG is given the quality.
  const int32_t format = type == kTiffType ? kTiffType : kJpegType;
  return SaveImgFile(picture, target.c_str(), format, format == kJpegType ? &jpeg : nullptr, progressStart, progressEnd,
                     &ShowProgressFunc, &AbortProc, this);
}

int32_t CVideoPanel::SaveImages(const char16_t* path, int32_t type, int32_t quality) {
  if (!path) return 0;
  const std::u16string full = path;
  const size_t slash = full.find_last_of(u'/');
  const std::u16string folder = slash == std::u16string::npos ? std::u16string() : full.substr(0, slash);
  const std::u16string file = slash == std::u16string::npos ? full : full.substr(slash + 1);
  // The last dot splits the name: "trip.day1.jpg" gives base "trip.day1" and extension ".jpg".
  // Without a dot the whole name is the base.
  const size_t dot = file.find_last_of(u'.');
  const std::u16string extension = dot == std::u16string::npos ? std::u16string() : file.substr(dot);
  const std::u16string base = dot == std::u16string::npos ? file : file.substr(0, dot);

  char16_t layout[kPathChars] = {};
  GetAuiPath(PluginBundle().get(), u"Progress.aui", layout);
  const std::u16string title = ResString(StringTable(), kTitleStringId).substr(0, 256);
  const std::u16string text = ResString(StringTable(), kStatusExporting);
  m_pProgDlg.emplace();
  m_pProgDlg->ShowProgress(layout, title.c_str(), text.c_str(), window_, 1);
  m_pProgDlg->SetProgress(text.c_str(), 0);

  s_bCancel = 0;
  const size_t n = framePaths_.size();
  // Each frame gets an equal share of the bar: with 4 frames the step is 25, so the frame at index
  // 1 runs from 25 to 50. The test for 0 avoids a division by zero.
  const float step = 100.0f / float(n ? n : 1);
  int32_t written = 0, failed = 0;
  for (size_t i = 0; i < n && !s_bCancel; ++i) {
    char16_t name[1024] = {};
    // A fresh name is asked for just before each frame is written, since the frames share one base
    // name and the ones already saved must be taken into account.
    if (!CFileHelp::GetUniqueSaveFileName(folder.c_str(), base.c_str(), extension.c_str(), name)) {
      ++failed;
      continue;
    }
    const std::string target = qim::pc::ToUtf8(folder + u"/" + name);
    long error = 0;
    const std::string source = qim::pc::ToUtf8(std::u16string_view(framePaths_[i], size_t(framePaths_[i].GetLength())));
    qim::Picture* picture = OpenImgFile(source.c_str(), &error);
    if (!picture) {
      ++failed;
      continue;
    }
    const int32_t start = int32_t(step * float(i));
    const int32_t end = std::min(int32_t(step * float(i + 1)), 100);
    // A frame cut short by a cancel is counted neither as written nor as failed, so cancelling
    // alone brings no error box.
    if (SaveFrame(picture, target, type, quality, start, end) == 0)
      ++written;
    else if (!s_bCancel)
      ++failed;
    picture->Release();
  }
  m_pProgDlg->HideProgress();
  m_pProgDlg.reset();
  if (failed > 0) {
    // Tell how many frames could not be written instead of reporting a full export.
    QMessageBox(window_, LoadCountString(kErrorFramesNotSaved, failed).c_str(), kFailureStyle, 0);
  }
  return written;
}

// --- removing frames, back ---

void CVideoPanel::RemoveCurrentFrame() {
  if (!bin_) return;
  // The lists go first because their index is the bin's current position, which removing the item
  // from the bin may change.
  DeleteImagesforStitch();
  bin_->DeleteThumbnail();
}

int32_t CVideoPanel::BinDeleteProc(qim::Element*, int32_t code, void*) {
  if (code == qim::kEventClick) RemoveCurrentFrame();
  return 0;
}

void CVideoPanel::DeleteImagesforStitch() {
  if (bin_) DeleteThumbnailforstitch(bin_->GetCurrentPos());
}

void CVideoPanel::DeleteThumbnailforstitch(int32_t index) {
  // Covers a bin with no current item, reported as a negative position, and a position past the
  // list; neither removes anything.
  if (index < 0 || size_t(index) >= framePaths_.size()) return;
  framePaths_.erase(framePaths_.begin() + index);
  if (size_t(index) < frameThumbs_.size()) {
    DeleteFrameThumbnail(frameThumbs_[size_t(index)]);
    frameThumbs_.erase(frameThumbs_.begin() + index);
  }
}

// Empties the thumbnail list only; a caller that starts over must clear framePaths_ itself, or the
// two no longer match.
void CVideoPanel::FreeThumbnail() {
  for (CThumbnail* thumbnail : frameThumbs_) DeleteFrameThumbnail(thumbnail);
  frameThumbs_.clear();
}

int32_t CVideoPanel::BackBrowsProc(qim::Element*, int32_t code, void*) {
  if (code != qim::kEventClick) return 0;
  if (player_) player_->UninitPlayer();
  opened_ = 0;
  DeactiveSelf();
  // The host is told last, once the player is closed, the timer stopped and the play window
  // hidden.
  if (panelProc_) panelProc_(0, 1);
  return 0;
}

}  // namespace sprocka
