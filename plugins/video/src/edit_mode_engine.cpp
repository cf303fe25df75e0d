// The engine side of the video step's player: frame selection, ordering and stitching.
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/intake/thumbs/thumbnail.h"
#include "app/shared/movable_memory.h"
#include "app/shell/imagefiles/image_files.h"
#include "edit_mode_player.h"
#include "platform/mac/movable_handle.h"
#include "progress_dlg.h"
#include "qim/pc/utf.h"
#include "selected_frames.h"
#include "sprocka_gf.h"
#include "sprocka_message_box.h"
#include "sprocka_res.h"

namespace sprocka {

namespace media = platform::media;

namespace {

constexpr int kTextStitching = 6;
constexpr int kTextSelecting = 9;
constexpr int kTextOneStep = 44;
constexpr int kErrorNoMotion = 29;
constexpr int kErrorNoOverlap = 30;
constexpr int kErrorStitch = 31;
constexpr int kErrorTooFewFrames = 32;
constexpr int kBlackThreshold = 100;
constexpr long kCancelled = -1;

void ShowError(qim::Window* parent, int id) {
  QMessageBox(parent, long(id), kFailureStyle);
}

}  // namespace

// A slot holds at most 1023 bytes of path, so the zero fill leaves a terminator behind even a path
// that had to be cut.
FramePathSlots ToPathSlots(const std::vector<CQimStringW>& paths) {
  FramePathSlots slots(paths.size());
  for (size_t i = 0; i < paths.size(); ++i) {
    slots[i].fill(0);
    const std::string utf8 = qim::pc::ToUtf8(std::u16string_view(paths[i], size_t(paths[i].GetLength())));
    std::memcpy(slots[i].data(), utf8.data(), std::min(utf8.size(), slots[i].size() - 1));
  }
  return slots;
}

// A rate of zero or less or a negative duration gives count 0, which both selection runs turn
// away. For 10000 ms at 30 fps the count is 300 and the step 33.3 ms; with everySecondAbove10 they
// become 150 and 66.7 ms, so the same stretch of video is covered.
VideoSampling SampleVideo(long durationMs, double rate, bool everySecondAbove10) {
  VideoSampling sampling;
  if (rate <= 0 || durationMs < 0) return sampling;
  // The extra millisecond makes up for a duration rounded down: 999 ms at 30 fps gives 30 frames,
  // where 999 alone would give 29.
  sampling.count = long((double(durationMs) + 1) * rate / 1000.0);
  sampling.stepMs = 1000.0 / rate;
  if (everySecondAbove10 && rate > 10.0) {
    sampling.stepMs = 2000.0 / rate;
    sampling.count /= 2;
  }
  return sampling;
}

// The engine counts each stage from 0 to 100 without naming it, so a new stage is recognized by a
// report of 0 while the bar stands inside the previous stage's range. Otherwise base and ratio
// stay as the last call left them. In the two-step run, 100 in the first stage shows 10; the next
// 0 sets base 10 and ratio 0.8, so 50 shows 50 and 100 shows 90.
long ProgressMapping::Map(long last, long engine, bool oneStep) {
  if (!oneStep) {
    if (last == 0)
      base = 0, ratio = 0.1;
    else if (engine == 0 && last >= 1 && last <= 10)
      base = 10, ratio = 0.8;
    else if (engine == 0 && last >= 11 && last <= 90)
      base = 90, ratio = 0.1;
  } else {
    // 50 is the value DoStitchWithoutGenerate stores just before it stitches, and it starts the
    // first stage here.
    if (last == 50)
      base = 50, ratio = 0.1;
    else if (engine == 0 && last >= 1 && last <= 60)
      base = 60, ratio = 0.3;
    else if (engine == 0 && last >= 61 && last <= 90)
      base = 90, ratio = 0.1;
  }
  return long(double(engine) * ratio + double(base));
}

// Top and bottom trade places as they are mirrored, so the height is kept: top 10 and bottom 70 in
// 100 rows become top 30 and bottom 90.
tagRECT CropTopDown(const tagRECT& crop, long height) {
  return tagRECT{crop.left, int32_t(height - crop.bottom), crop.right, int32_t(height - crop.top)};
}

// An engine that already exists keeps the callbacks it was made with and the argument is ignored,
// so a run that needs its own progress callback must call FreeSprockaEngine first. The player
// itself is the user data that the progress callbacks cast back.
int CEditModePlayer::InitSprockaEngine(ShowProgressCallback progress) {
  if (m_hEngine) return 1;
  VideoMosaicCallbacks callbacks{this, progress, g_fnGetImage, g_fnDeleteImage, MemAlloc, MemLock, MemUnlock, MemFree};
  m_hEngine = VMCreateStitch(0, &callbacks);
  return m_hEngine ? 1 : 0;
}

// The mosaic goes with the engine, so its handle is cleared here too; a copy taken from
// GetResultDIB must not be used afterwards.
void CEditModePlayer::FreeSprockaEngine() {
  if (m_hEngine) VMReleaseStitch(m_hEngine);
  m_hEngine = nullptr;
  m_hResultDIB = nullptr;
}

bool CEditModePlayer::GetSampling(long* durationMs, double* rate) {
  unsigned char description[media::kVideoDescriptionBytes] = {};
  if (!m_hPlayer || !GetVideoDescription(description)) return false;
  float fps = 0;
  // The rate is copied out bytewise because the description is a plain byte array with no
  // alignment promised for a float.
  std::memcpy(&fps, description + media::kVideoDescriptionRateAt, sizeof fps);
  *durationMs = GetTotalTime();
  *rate = fps;
  return true;
}

DIBHandle CEditModePlayer::DecodeFrame(long timeMs) {
  return m_hPlayer ? media::MM_GetVideoFrameDib(media::MPGetMovie(m_hPlayer), timeMs) : nullptr;
}

int CEditModePlayer::StepProgress(int percent) {
  return m_pProgressDlg ? m_pProgressDlg->SetProgress(nullptr, percent) : 0;
}

bool CEditModePlayer::ShowRunProgress(int textId) {
  char16_t layout[kPathChars] = {};
  GetAuiPath(PluginBundle().get(), u"Progress.aui", layout);
  char16_t title[256] = {}, text[1024] = {};
  ResLoadString(kTitleStringId, title, 256);
  ResLoadString(textId, text, 1024);
  m_pProgressDlg.emplace();
  return m_pProgressDlg->ShowProgress(layout, title, text, m_hParentWnd, 1) != 0;
}

void CEditModePlayer::HideRunProgress() {
  if (m_pProgressDlg) m_pProgressDlg->HideProgress();
  m_pProgressDlg.reset();
}

// Each sample is decoded, offered to the engine and disposed of; DoSelectedPictures takes the ones
// the engine keeps. The engine is left alive at the end because DoStitch works with it and with
// the direction found here.
int CEditModePlayer::GetRenderData(std::vector<CQimStringW>& paths, std::vector<CThumbnail*>* thumbnails,
                                   int superResolution) {
  FreeSprockaEngine();
  if (!InitSprockaEngine(g_fnShowProgress)) return 2;
  CQimStringW folder;
  GetVideoTempFolder(&folder);
  long duration = 0;
  double rate = 0;
  if (!GetSampling(&duration, &rate)) return 2;
  const VideoSampling sampling = SampleVideo(duration, rate, false);
  if (sampling.count <= 1) return 2;

  ShowRunProgress(kTextSelecting);
  StepProgress(0);
  // Direction and kept count are running state: every select call gets the values left by the one
  // before, so a new run has to start both at zero.
  m_lDirection = 0;
  m_lKeptCount = 0;
  bool cancelled = false;
  for (long i = 0; i < sampling.count; ++i) {
    // Selection fills the bar only to 95, leaving the rest for the ordering. With 300 samples,
    // sample 150 shows 47.
    if (StepProgress(int(double(i) * (95.0 / double(sampling.count))))) {
      cancelled = true;
      break;
    }
    DIBHandle frame = DecodeFrame(long(double(i) * sampling.stepMs));
    // One frame that cannot be decoded ends the run with 2, and the frames kept so far are left
    // unordered in the lists.
    if (!frame) {
      HideRunProgress();
      return 2;
    }
    unsigned long kept = 0;
    auto direction = tagVideoDirection(m_lDirection);
    // The final sample goes through a different engine call, which a cancelled run does not reach.
    const auto select = i + 1 == sampling.count ? VMSelectLastFrame : VMSelectFrames;
    if (select(m_hEngine, frame, 0, &m_lKeptCount, &kept, &direction) == 0 && kept)
      DoSelectedPictures(frame, superResolution, folder, thumbnails, paths, 0);
    m_lDirection = direction;
    platform::mac::DisposeHandle(frame);
  }
  // This also runs after a cancel, so the frames kept until then are still put in order.
  if (paths.size() > 1) DoAotoOrder(paths, thumbnails, int(paths.size()));
  HideRunProgress();
  return cancelled ? 1 : 0;
}

// The engine rearranges the path slots in place; the paths are read back from them and the
// thumbnails are then matched to them by file path.
int CEditModePlayer::DoAotoOrder(std::vector<CQimStringW>& paths, std::vector<CThumbnail*>* thumbnails, int count) {
  count = std::min<int>(count, int(paths.size()));
  FramePathSlots slots = ToPathSlots(paths);
  // The slots are adjacent 1024-byte arrays, so the vector's storage can be passed as the engine's
  // two-dimensional table.
  auto* table = reinterpret_cast<char(*)[1024]>(slots.data());
  if (VMAutoOrder(m_hEngine, count, table, &m_lDirection) != 0) return 0;
  for (int i = 0; i < count; ++i) paths[size_t(i)] = qim::pc::ToUtf16(slots[size_t(i)].data()).c_str();
  if (!thumbnails) return 1;
  // Position i gets the thumbnail whose file is in slot i, and rotating keeps the others in
  // sequence. Thumbnails A, B, C with slots C, A, B become C, A, B on the first pass. Writing i +
  // 1 < size rather than i < size - 1 avoids wrapping around on an empty list.
  for (size_t i = 0; i + 1 < thumbnails->size() && i < size_t(count); ++i) {
    for (size_t j = i; j < thumbnails->size(); ++j) {
      const _tagImageInfo* info = (*thumbnails)[j]->GetImageInfo();
      if (info && strcasecmp(info->path.c_str(), slots[i].data()) == 0) {
        std::rotate(thumbnails->begin() + long(i), thumbnails->begin() + long(j), thumbnails->begin() + long(j) + 1);
        break;
      }
    }
  }
  return 1;
}

// A direction of 0 means the selection found no pan, so there is nothing to stitch along. No
// engine is made here; a selection run must have come first.
DIBHandle CEditModePlayer::DoStitch(char paths[][1024], int count) {
  if (count <= 1 || m_lDirection == 0) {
    ShowError(m_hParentWnd, kErrorTooFewFrames);
    return nullptr;
  }
  ShowRunProgress(kTextStitching);
  StepProgress(0);
  // ProgressMapping takes a last value of 0 as the start of the first stage; a value left from an
  // earlier run would keep the old base and ratio.
  m_lLastProgress = 0;
  return RunStitch(paths, count);
}

// Every failure result except kCancelled brings up a message.
DIBHandle CEditModePlayer::RunStitch(char paths[][1024], int count) {
  tagRECT crop{};
  const long result = VMAutoStitch(m_hEngine, 0, &m_lDirection, count, paths, &m_hResultDIB, &crop);
  if (result == -2)
    ShowError(m_hParentWnd, kErrorNoMotion);
  else if (result == -3)
    ShowError(m_hParentWnd, kErrorNoOverlap);
  else if (result != 0 && result != kCancelled)
    ShowError(m_hParentWnd, kErrorStitch);
  int width = 0, height = 0;
  // Without a mosaic of known height the crop cannot be flipped, and m_rcCrop keeps its earlier
  // value.
  if (m_hResultDIB && CSprockaGF::GetDibSize(m_hResultDIB, &width, &height)) m_rcCrop = CropTopDown(crop, height);
  HideRunProgress();
  return m_hResultDIB;
}

// Select and stitch in one run, without thumbnails or VMAutoOrder: the frames are stitched in the
// order they were kept. A cancel, a missing frame or a video that gives no usable sampling returns
// null without a message.
DIBHandle CEditModePlayer::DoStitchWithoutGenerate(int superResolution) {
  FreeSprockaEngine();
  if (!InitSprockaEngine(g_fnShowProgress2Step)) {
    ShowError(m_hParentWnd, kErrorStitch);
    return nullptr;
  }
  std::vector<CQimStringW> paths;
  CQimStringW folder;
  GetVideoTempFolder(&folder);
  long duration = 0;
  double rate = 0;
  if (!GetSampling(&duration, &rate)) return nullptr;
  const VideoSampling sampling = SampleVideo(duration, rate, true);
  if (sampling.count <= 1) return nullptr;

  ShowRunProgress(kTextOneStep);
  StepProgress(0);
  m_lDirection = 0;
  m_lKeptCount = 0;
  for (long i = 0; i < sampling.count; ++i) {
    if (StepProgress(int(double(i) * (50.0 / double(sampling.count))))) {
      HideRunProgress();
      return nullptr;
    }
    DIBHandle frame = DecodeFrame(long(double(i) * sampling.stepMs));
    if (!frame) {
      HideRunProgress();
      return nullptr;
    }
    // Black frames are not offered to the engine, so they leave direction and kept count as they
    // were.
    if (!CSprockaGF::IsDibBlack(frame, kBlackThreshold)) {
      unsigned long kept = 0;
      auto direction = tagVideoDirection(m_lDirection);
      const auto select = i + 1 == sampling.count ? VMSelectLastFrame : VMSelectFrames;
      if (select(m_hEngine, frame, 0, &m_lKeptCount, &kept, &direction) == 0 && kept)
        DoSelectedPictures(frame, superResolution, folder, nullptr, paths, 0);
      m_lDirection = direction;
    }
    platform::mac::DisposeHandle(frame);
  }
  m_lLastProgress = 50;
  if (paths.size() <= 1 || m_lDirection == 0) {
    HideRunProgress();
    ShowError(m_hParentWnd, kErrorTooFewFrames);
    return nullptr;
  }
  // The engine reads the table while it stitches, so the slots must live until RunStitch returns.
  FramePathSlots slots = ToPathSlots(paths);
  return RunStitch(reinterpret_cast<char(*)[1024]>(slots.data()), int(slots.size()));
}

namespace {

// The mapping is static because its base and ratio must last from one callback to the next; two
// runs at once would disturb each other's stages.
void ShowEngineProgress(CEditModePlayer* player, long percent, int* cancel, bool oneStep) {
  static ProgressMapping mapping;
  if (!player || !player->GetProgressDlg()) return;
  // Once cancel is set, later reports no longer move the bar.
  if (cancel && *cancel) return;
  const long shown = mapping.Map(player->GetLastProgress(), percent, oneStep);
  player->SetLastProgress(shown);
  if (player->GetProgressDlg()->SetProgress(nullptr, int32_t(shown)) && cancel) *cancel = 1;
}

}  // namespace

void g_fnShowProgress(long percent, int* cancel, void* user) {
  ShowEngineProgress(static_cast<CEditModePlayer*>(user), percent, cancel, false);
}

void g_fnShowProgress2Step(long percent, int* cancel, void* user) {
  ShowEngineProgress(static_cast<CEditModePlayer*>(user), percent, cancel, true);
}

// Every failure answers -3. The picture is released before returning, so the engine is given only
// the DIB.
long g_fnGetImage(unsigned char (*path)[1024], DIBHandle* out, void*) {
  if (!out || !path) return -3;
  long error = 0;
  qim::Picture* picture = OpenImgFile(reinterpret_cast<const char*>(*path), &error);
  if (!picture) return -3;
  *out = CSprockaGF::Pict2DIB(picture);
  picture->Release();
  return *out ? 0 : -3;
}

// Clearing the handle makes a second call for it do nothing.
void g_fnDeleteImage(DIBHandle* handle, void*) {
  if (!handle || !*handle) return;
  MemFree(*handle);
  *handle = nullptr;
}

}  // namespace sprocka
