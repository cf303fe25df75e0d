// Next: the selected photos become a stitch project.

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "app/intake/exif/exif_param_reader.h"
#include "app/intake/orderstep/arrangement_board.h"
#include "app/intake/photostep/get_photo_panel.h"
#include "app/shared/zov_string.h"
#include "app/shell/framework/message_box.h"
#include "app/shell/framework/platform_tools.h"
#include "app/shell/framework/progress_dialog.h"
#include "app/shell/framework/string_res.h"
#include "app/shell/imagefiles/image_files.h"
#include "app/shell/pictures/dib.h"
#include "app/shell/settings/setting.h"
#include "app/shell/workflow/arrangement_step.h"
#include "app/shell/workflow/main_frame.h"
#include "app/shell/workflow/panel_support.h"
#include "app/shell/workflow/result_view_step.h"
#include "app/shell/stitch/refused_photos.h"
#include "app/shell/stitch/stitch.h"
#include "app/shell/stitch/unmatched_photos.h"
#include "qim/combo_box.h"
#include "qim/radio.h"
#include "qim/window/application.h"

namespace {

// Takes the ticked photos, or the browser's list, through one click on Next, and builds the
// thumbnails for photos that come from outside the grid. ButnNextProc gathers a list of thumbnails
// it owns, checks it against the chosen mode and has ReadyStitcher open an engine project. The
// path then splits: StitchAtOnce goes straight to a result view, ArrangePhotos loads the photos
// and hands them to an arrangement step. Both close the project again when the engine fails. The
// engine counts columns and tile rows from the bottom, so orders are turned around on the way in
// and out.
constexpr int32_t kMsgLoadFailed = 15, kNextMsgReady = 17, kMsgStitchFailed = 20;
constexpr int32_t kMsgLoading = 36, kMsgStitching = 37;
constexpr int32_t kMsgUnreadableLeftOut = 313;

std::u16string FormatCount(int32_t id, int32_t count) {
  char16_t text[1024] = {};
  zov_tsprintf(text, 1024, ResString(id).c_str(), count);
  return text;
}

using panel_support::MainWindow;

// The panorama type of an automatic stitch's layout.
int32_t TypeOfLayout(tagStitchStyle layout) {
  switch (layout) {
    case STITCH_VERTICAL:
      return PANO_VERTICAL;
    case STITCH_360:
      return PANO_360;
    case STITCH_TILE:
      return PANO_TILE;
    default:
      return PANO_HORIZONTAL;
  }
}

}  // namespace

// The caller owns the thumbnail. A photo that can't be opened still gets one, with its path but a
// null GetPict, and that null is how the functions below tell unreadable photos.
CThumbnail* NewPhotoThumbnail(const std::string& path) {
  auto* info = new _tagImageInfo();
  info->path = path;
  ReadExifParam(info->path.c_str(), &info->exif);
  auto* thumbnail = new CThumbnail();
  thumbnail->SetImageInfo(info);
  if (qim::Picture* picture = OpenImgFileThumb(info->path.c_str(), {kThumbMiddle, kThumbMiddle})) {
    thumbnail->SetPict(picture);
    picture->Release();
  }
  thumbnail->SetThumbState(1);
  return thumbnail;
}

std::vector<CThumbnail*> NewPhotoThumbnails(const std::vector<std::string>& paths) {
  // Read one after another on the main thread, a handful of photos held the stitch of the photos
  // the program was started with back by some 50 ms.
  std::vector<CThumbnail*> made(paths.size());
  // Each thread claims the next index from this counter, so no two write the same slot, and the
  // results keep the order of paths whichever thread ends first. The vector has its full size
  // beforehand and is not resized while the threads run.
  std::atomic<size_t> next{0};
  const auto read = [&] {
    for (size_t i = next++; i < paths.size(); i = next++) made[i] = NewPhotoThumbnail(paths[i]);
  };
  // hardware_concurrency may return 0, hence the floor of 1. The calling thread counts as one:
  // three photos on eight cores give 3 threads, of which 2 are helpers.
  const size_t threads = std::min<size_t>(paths.size(), std::max(1u, std::thread::hardware_concurrency()));
  std::vector<std::jthread> helpers;
  for (size_t i = 1; i < threads; ++i) {
    try {
      helpers.emplace_back(read);
    } catch (const std::system_error&) {
      break;  // no thread to be had: the photos left are read here
    }
  }
  read();
  // Clearing joins the helpers; their last thumbnails may still be on the way when this thread
  // runs out of work.
  helpers.clear();
  return made;
}

// Replaces the photos held for the next click on Next. Ticked grid photos in the error state are
// gathered first, then the paths that give no picture, so one warning names both groups.
void CGetPhotoPanel::TakeDroppedElsewhere(const std::vector<std::string>& paths) {
  intake::DeleteThumbnailCopies(droppedElsewhere_);
  std::vector<std::string> unreadable;
  for (int32_t i = 0; thumbView_ && i < thumbView_->GetThumbnailCount(); ++i) {
    const CThumbnail* cell = thumbView_->GetThumbnail(i);
    if (cell && cell->IsSelected() && cell->GetStateField() == THUMB_STATE_ERROR && cell->GetImageInfo())
      unreadable.push_back(cell->GetImageInfo()->path);
  }
  for (const std::string& path : paths) {
    CThumbnail* photo = NewPhotoThumbnail(path);
    if (photo->GetPict()) {
      droppedElsewhere_.push_back(photo);
      continue;
    }
    unreadable.push_back(path);
    std::vector<CThumbnail*> refused{photo};
    intake::DeleteThumbnailCopies(refused);
  }
  WarnUnreadablePhotos(unreadable);
}

void WarnUnreadablePhotos(const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  std::u16string names;
  for (const std::string& path : paths) names += (names.empty() ? u"" : u", ") + PhotoName(path);
  std::u16string text = ResString(kMsgUnreadableLeftOut);
  // The names are put in by hand instead of through a format call, so a percent sign in a file
  // name stays as it is and a long list isn't cut at a fixed buffer. A text without %s is shown
  // unchanged.
  if (const size_t at = text.find(u"%s"); at != std::u16string::npos) text.replace(at, 2, names);
  QMessageBox(text.c_str(), kMbIconWarning);
}

std::vector<CThumbnail*> ReadablePhotoThumbnails(const std::vector<std::string>& paths) {
  std::vector<CThumbnail*> readable, unreadable;
  for (CThumbnail* photo : NewPhotoThumbnails(paths)) (photo->GetPict() ? readable : unreadable).push_back(photo);
  std::vector<std::string> names;
  // The paths are copied out before the thumbnails that hold them are deleted.
  for (const CThumbnail* photo : unreadable) names.push_back(photo->GetImageInfo()->path);
  intake::DeleteThumbnailCopies(unreadable);
  WarnUnreadablePhotos(names);
  return readable;
}

std::string CGetPhotoPanel::ChosenMode() const {
  auto* radios = Find<qim::RadioGroup>("radg_stitch");
  return radios ? radios->GetSelectedName() : std::string();
}

int32_t CGetPhotoPanel::ChosenOutputSize() const {
  auto* sizes = Find<qim::ComboBox>("comb_zoom");
  const int32_t chosen = sizes ? sizes->GetSel() : OUTPUT_FULL;
  return chosen == OUTPUT_HALF || chosen == OUTPUT_QUARTER ? chosen : OUTPUT_FULL;
}

void CGetPhotoPanel::ResumeCache(bool resume) {
  if (!thumbView_) return;
  thumbView_->EnableResumeCacheThread(1);
  if (resume) thumbView_->PauseCacheThread(0);
}

int32_t CGetPhotoPanel::ButnNextProc(qim::Element*, int32_t code, void*) {
  if (code != qim::kEventClick || !g_pMainFrame) return 0;
  ClosePreviewTips();
  std::vector<CThumbnail*> list;
  if (browserMode_ && !BrowserWorkingList(list)) return 0;
  g_pMainFrame->m_bVideoResult = 0;
  const std::string mode = ChosenMode();
  if (!browserMode_) {
    if (!thumbView_ || !thumbView_->IsActive()) return 0;
    std::vector<CThumbnail*> selected;
    thumbView_->GetSelectes(selected, {kThumbMiddle, kThumbMiddle});
    PauseCache();
    for (const CThumbnail* thumbnail : selected) {
      // The grid keeps its own thumbnails; the list takes copies because it is deleted before this
      // method ends.
      if (thumbnail->GetImageInfo()) list.push_back(intake::CopyThumbnail(*thumbnail));
    }
  }
  // Dropped photos from other folders than the grid's come along.
  list.insert(list.end(), droppedElsewhere_.begin(), droppedElsewhere_.end());
  // Ownership has moved to list; left here as well, the same thumbnails would be deleted twice.
  droppedElsewhere_.clear();

  bool hover = false;
  bool started = false;
  const long dropped = g_setting.GetDrogNum();
  // The browser's selection always meets the mode's count check.
  if (browserMode_ ? !list.empty() : list.size() > 1 || (list.size() == 1 && dropped > 1)) {
    const StitchModeRule rule = CheckStitchMode(mode, static_cast<int32_t>(list.size()), dropped);
    if (rule.message) {
      QMessageBox(rule.message, kMbIconWarning);
      hover = true;
    } else if (std::optional<EnginePhotos> photos = ReadyStitcher(list, rule)) {
      hover = rule.automatic;
      started = rule.automatic ? StitchAtOnce(*photos) : ArrangePhotos(list, rule, *photos);
    }
  }

  // Hover states follow the mouse again after a box or a long stitch, failed or not.
  if (hover) Mac_SendMouseEventToWindow(MainWindow());
  intake::DeleteThumbnailCopies(list);
  // After a start the cache stays paused while the later steps use the engine.
  ResumeCache(!started);
  return 0;
}

// The list must not be empty and its thumbnails must have image info, since both are read
// unchecked. The frame's mode, type and output size are set before the engine is tried and stay
// set when this returns nullopt.
std::optional<CGetPhotoPanel::EnginePhotos> CGetPhotoPanel::ReadyStitcher(const std::vector<CThumbnail*>& list,
                                                                          const StitchModeRule& rule) {
  MainFrame& frame = *g_pMainFrame;
  frame.m_bAutoStitch = rule.automatic ? 1 : 0;
  frame.SetPanoramaType(rule.type);
  const auto outputSize = tagStitchOutputSize(ChosenOutputSize());
  frame.m_nOutputSize = outputSize;
  g_setting.SetLastOutSize(outputSize);
  CStitch* stitch = frame.GetStitch();
  if (!stitch || !stitch->InitStitch(0, static_cast<tagStitchStyle>(rule.style), outputSize)) return std::nullopt;

  // The engine takes a vertical column bottom first: the last photo leads.
  const size_t n = list.size();
  EnginePhotos photos{*stitch, {}, {}};
  for (size_t i = 0; i < n; ++i) {
    // Three photos in a column go in as 2, 1, 0; the other styles keep 0, 1, 2. Paths and sizes
    // are filled in the same pass and must stay parallel.
    const _tagImageInfo* info = list[rule.style == STITCH_VERTICAL ? n - 1 - i : i]->GetImageInfo();
    photos.paths.push_back(info->path);
    photos.sizes.push_back({info->exif.width, info->exif.height});
  }
  int32_t dpiX = 300, dpiY = 300;
  GetImgFileDpiInfo(list[0]->GetImageInfo()->path.c_str(), &dpiX, &dpiY);
  frame.SetDpi(dpiX, dpiY);
  return photos;
}

bool CGetPhotoPanel::ArrangePhotos(std::vector<CThumbnail*>& list, const StitchModeRule& rule,
                                   const EnginePhotos& photos) {
  MainFrame& frame = *g_pMainFrame;
  CStitch& stitch = photos.stitch;
  const std::u16string text = ResString(kMsgLoading);
  frame.SetStatusText(text.c_str(), 0);
  EnableTree(false);
  ShowProgress(text.c_str(), MainWindow(), 1);
  long rows = 0, columns = 0;
  std::vector<int32_t> order;
  const int32_t ok = stitch.LoadImages(photos.paths, photos.sizes.data(), 1, &rows, &columns, 0, &order);
  SetProgress(text.c_str(), 100);
  HideProgress();
  EnableTree(true);
  // A cancelled load ends here like a failed one. The tree and the progress window have been put
  // back before this test, so both outcomes share that.
  if (!ok) {
    stitch.UninitStitch();
    const int32_t n = static_cast<int32_t>(list.size());
    frame.SetStatusText((browserMode_ ? ResString(kNextMsgReady) : FormatCount(kMsgLoadFailed, n)).c_str(), 0);
    return false;
  }
  // The list follows the engine's order (a column's taken as it was given, bottom first).
  if (rule.style == STITCH_VERTICAL) std::reverse(list.begin(), list.end());
  // The indexes in order refer to the photos as the engine got them. Photos A, B, C of a column
  // went in as C, B, A, so the list is turned to match, ordered, and turned back to run from the
  // top.
  list = InEngineOrder(list, order);
  if (rule.style == STITCH_VERTICAL) std::reverse(list.begin(), list.end());
  if (rule.style == STITCH_TILE) MirrorRows(list, rows, columns);
  frame.ActivateOptionPanel(rule.panel);
  if (auto* arrangement = frame.StepAs<IArrangementStep>(rule.panel)) arrangement->TakePhotos(list, rows, columns);
  return true;
}

bool CGetPhotoPanel::StitchAtOnce(const EnginePhotos& photos) {
  MainFrame& frame = *g_pMainFrame;
  CStitch& stitch = photos.stitch;
  const int32_t n = static_cast<int32_t>(photos.paths.size());
  const std::u16string text = ResString(kMsgStitching);
  frame.SetStatusText(text.c_str(), 0);
  EnableTree(false);
  ShowProgress(text.c_str(), MainWindow(), 1);
  // The engine overwrites these with the layout it finds; they start as a single row of n photos.
  long columns = n, rows = 1;
  tagStitchStyle layout = STITCH_HORIZONTAL;
  std::vector<int32_t> order;
  DIBHandle dib = stitch.DoAutoStyleStitch(photos.paths, photos.sizes.data(), layout, columns, rows, &order);
  EnableTree(true);
  if (dib) {
    HideProgress();
    // Asked before the frame's photos are replaced, so going back leaves those as they were.
    if (GoBackForUnmatchedPhotos(stitch)) {
      stitch.UninitStitch();
      frame.SetStatusText(ResString(kNextMsgReady).c_str(), 0);
      return false;
    }
  }
  if (!dib) {
    stitch.UninitStitch();
    frame.SetStatusText((browserMode_ ? ResString(kNextMsgReady) : FormatCount(kMsgStitchFailed, n)).c_str(), 0);
    HideProgress();
    return false;
  }
  std::vector<std::string> paths = InEngineOrder(photos.paths, order);
  // One turn is enough here, unlike in ArrangePhotos, because photos.paths is already in the order
  // the engine was given.
  if (layout == STITCH_VERTICAL) std::reverse(paths.begin(), paths.end());
  // With 2 rows of 3, photos 0 1 2 3 4 5 become 3 4 5 0 1 2.
  if (layout == STITCH_TILE) MirrorRows(paths, rows, columns);
  // Replaces the type ReadyStitcher set from the mode with that of the layout the engine chose.
  frame.SetPanoramaType(TypeOfLayout(layout));
  std::vector<_tagImageInfo*> images;
  for (const std::string& path : paths) images.push_back(new _tagImageInfo{path});
  // The frame has to keep copies, as these objects are freed on the next line.
  frame.VecImage_set(images);
  MainFrame::VecImage_free(images);

  int32_t view = layout == STITCH_VERTICAL ? OP_VIEW_V : OP_VIEW;
  if (layout == STITCH_TILE) {
    frame.m_nTileRows = static_cast<int32_t>(rows);
    frame.m_nTileCols = static_cast<int32_t>(columns);
    // A tile result follows the picture's shape: 900 by 1200 is portrait and opens the vertical
    // view.
    frame.m_bPortrait = IsPortrait(dib) ? 1 : 0;
    view = frame.m_bPortrait ? OP_VIEW_V : OP_VIEW;
  }
  // The engine's result is released once the view has written it.
  if (!EnterResultView(view, StitchedArrival(&stitch, dib))) {
    HideProgress();
    frame.ActivateOptionPanel(OP_GETPHOTO);
    return true;
  }
  HideProgress();
  return true;
}
