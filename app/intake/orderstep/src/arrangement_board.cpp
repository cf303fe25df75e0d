/*
 * Keeps a board's cells, its thumbnail cache and the main frame's stitcher in step. A new photo
 * goes through the cache first, then the stitcher, and only then into a cell; leaving the step
 * saves the photos and releases the cells, and ReloadStitcher later builds a new stitcher from the
 * saved records. The loading timer and the cache thread fill in missing pictures through
 * LoadCellPictures. The free functions at the end copy, order, find and delete cells for the
 * boards.
 */
#include "app/intake/orderstep/arrangement_board.h"

#include <algorithm>
#include <memory>

#include "app/intake/exif/res_format.h"
#include "app/intake/orderstep/arrangement_files.h"
#include "app/shell/framework/progress_dialog.h"
#include "app/shell/settings/window_shims.h"
#include "app/shell/workflow/main_frame.h"
#include "app/shell/stitch/stitch.h"
#include "qim/global_values.h"
#include "qim/window/application.h"
#include "qim/window/window_events.h"

namespace intake {

namespace {

constexpr int32_t kStrCount = 20, kStrOrdering = 198;
constexpr int32_t kFocusKey = 2;

}  // namespace

CArrangementBoard::~CArrangementBoard() {
  DeleteCache();
  // The saved records are copies apart from the cache's own, so deleting the cache does not free
  // them.
  MainFrame::VecImage_free(saved_);
}

void CArrangementBoard::EnsureCache() {
  if (cache_) return;
  cache_ = new CThumbFolder;
  // On no folder: the cache holds only the board's photos.
  cache_->SetFolderPath("");
}

void CArrangementBoard::DeleteCache() {
  delete cache_;
  cache_ = nullptr;
}

CStitch* CArrangementBoard::Stitcher() {
  return g_pMainFrame ? g_pMainFrame->GetStitch() : nullptr;
}

// Gets the thumbnail and record from the cache, then offers the path and size to the stitcher;
// `place` runs only when the stitcher answers 0, so a refused photo never gets a cell. The picture
// reference taken here is released on the way out, so `place` must take its own if it keeps the
// picture.
int32_t CArrangementBoard::AddPhotoFile(const char* path, const PlacePhoto& place) {
  if (!path || !path[0] || !cache_) return StitchErrFailed;
  qim::Picture* picture = nullptr;
  if (cache_->GetThumbnailByFilePath(path, &picture, {0, 0}, 1) != 1) {
    if (picture) picture->Release();
    return StitchErrFailed;
  }
  _tagImageInfo* record = cache_->GetImageInfoByFilePath(path);
  CStitch* stitch = Stitcher();
  if (!record || !stitch) {
    picture->Release();
    return StitchErrFailed;
  }
  const POINT size{record->exif.width, record->exif.height};
  const long code = WithCacheHeld([&] { return stitch->AddImages({path}, &size); });
  if (code == 0) place(record, picture);
  picture->Release();
  if (code != 0) return int32_t(code);
  PauseCacheThread(0);
  StartLoadingTimer();
  return 0;
}

// The cache must exist already, as it is used unchecked. A source without a picture gives a
// waiting cell, which LoadCellPictures fills later; otherwise the picture enters the cache before
// the record is added, and the source's state is kept.
CArrangementBoard::AdoptedPhoto CArrangementBoard::AdoptPhoto(CThumbnail& source) {
  const _tagImageInfo& photo = *source.GetImageInfo();
  qim::Picture* picture = source.GetPict();
  if (!picture) return {cache_->AddPhotoRecord(photo), nullptr, THUMB_STATE_WAITING};
  cache_->AddCacheThumb(photo.path.c_str(), &picture);
  return {cache_->AddPhotoRecord(photo), picture, source.GetThumbState()};
}

void CArrangementBoard::UpdateStatusBar() {
  if (g_pMainFrame) g_pMainFrame->SetStatusText(ResFormat(kStrCount, int32_t(GetThumbCount())).c_str(), 0);
}

int32_t CArrangementBoard::VecImage_check() {
  return cache_ && CheckSavedPhotos(saved_, *cache_) ? 1 : 0;
}

// Builds the new stitcher on the side and gives it to the main frame only after every step has
// succeeded, so a failure leaves the frame's stitcher as it was. The failures after EnsureCache
// also delete the cache. The result is what LoadImages returned, 0 meaning failure.
int32_t CArrangementBoard::ReloadStitcher(tagStitchStyle style, bool reversed) {
  if (!g_pMainFrame) return 0;
  EnsureCache();
  if (!VecImage_check()) {
    DeleteCache();
    return 0;
  }
  auto stitch = std::make_unique<CStitch>();
  stitch->UninitStitch();
  if (!stitch->InitStitch(0, style, tagStitchOutputSize(g_pMainFrame->m_nOutputSize))) {
    DeleteCache();
    return 0;
  }
  std::vector<std::string> paths;
  std::vector<POINT> sizes;
  for (const _tagImageInfo* photo : saved_) {
    paths.push_back(photo->path);
    sizes.push_back({photo->exif.width, photo->exif.height});
  }
  // Both lists are turned together, since sizes[i] must describe paths[i]. Saved photos A, B, C
  // are then loaded as C, B, A.
  if (reversed) {
    std::reverse(paths.begin(), paths.end());
    std::reverse(sizes.begin(), sizes.end());
  }
  const int32_t loaded = WithCacheHeld([&] { return stitch->LoadImages(paths, sizes.data(), 0, nullptr, nullptr, 0); });
  if (!loaded) {
    DeleteCache();
    return 0;
  }
  // Ownership passes to the main frame here; until this line the unique_ptr frees the stitcher on
  // each early return.
  g_pMainFrame->SetStitch(stitch.release());
  return loaded;
}

// `forget` runs before `order`, and the cache is held around both, so its thread stays paused
// while the cells and the stitcher's order change.
void CArrangementBoard::OrderWithProgress(const std::function<void()>& forget, const std::function<void()>& order) {
  HoldCache(true);
  forget();
  const std::u16string text = ResString(kStrOrdering);
  if (g_pMainFrame) g_pMainFrame->SetStatusText(text.c_str(), 0);
  ShowProgress(text.c_str(), qim::Application::Get().GetMainWindow(), 1);
  order();
  SetProgress(text.c_str(), 100);
  HideProgress();
  UpdateStatusBar();
  HoldCache(false);
}

// The path is taken by value because the caller's string may sit in the very record that goes away
// with the cache entry. A refusal by the stitcher leaves the cache untouched.
bool CArrangementBoard::RemovePhotoFile(std::string path) {
  CStitch* stitch = Stitcher();
  if (!stitch || !stitch->DeleteImage(path.c_str())) return false;
  if (cache_) cache_->RemoveCacheThumb(path.c_str());
  return true;
}

// Saving must come before releasing, because it copies the photos that ReleaseThumbVec drops.
void CArrangementBoard::DeactiveSelf() {
  PauseCacheThread(1);
  VecImage_save();
  ReleaseThumbVec();
}

void CArrangementBoard::StartLoadingTimer() {
  if (loadingTimer_) loadingTimer_->SetTimer(1);
}

// The timer follows the thread: pausing stops it and resuming starts it, so loading does not tick
// while the cache is held.
void CArrangementBoard::PauseCacheThread(int32_t pause) {
  if (!cache_) return;
  cache_->PauseCacheThread(pause);
  if (!pause) {
    StartLoadingTimer();
  } else if (loadingTimer_) {
    loadingTimer_->KillTimer();
  }
}

int32_t CArrangementBoard::OnKeyDown(uint32_t, intptr_t key, intptr_t, int32_t&) {
  // While an element holds the mouse capture the keys are ignored, so a photo cannot vanish in the
  // middle of a drag.
  if ((key == qim::kCharBackspace || key == qim::kCharDelete) && !qim::GetCapture()) DeleteThumbnail();
  return 0;
}

// Visits the cells from last - 1 down to first, clipped to the list: with 6 cells, -2 and 10 give
// 5 down to 0. Only waiting or too small pictures are handled. Returns 1 when nothing had to be
// queued and 0 when the cache thread was given work, so the caller knows to come back.
int32_t CArrangementBoard::LoadCellPictures(const std::vector<CThumbnail*>& cells, int32_t first, int32_t last,
                                            SIZE size, bool judgeBySize) {
  if (!cache_) return 1;
  int32_t done = 1;
  const auto state = [&](CThumbnail* cell) {
    // With judgeBySize the state is worked out against the wanted size, so a picture that was good
    // enough for smaller cells can count as too small; otherwise the stored state decides.
    return judgeBySize && cell->GetPict() ? cell->GetThumbState(&size) : cell->GetStateField();
  };
  for (int32_t i = std::min(last, int32_t(cells.size())) - 1; i >= std::max(first, 0); --i) {
    CThumbnail* cell = cells[size_t(i)];
    if (!cell->GetImageInfo()) continue;
    const int32_t before = state(cell);
    if (before != THUMB_STATE_WAITING && before != THUMB_STATE_SMALL) continue;
    const char* path = cell->GetImageInfo()->path.c_str();
    const int32_t cacheIndex = cache_->GetThumbnailIndex(path);
    // The cache knows the photo but has no picture of it yet. A small one is queued and the cell's
    // state stays as it is, so the next call tries this cell again.
    if (cache_->FindCacheThumb(path) < 0 && cacheIndex >= 0) {
      cache_->AddTask({uint32_t(cacheIndex), uint32_t(kSmallThumbSize)}, 1);
      done = 0;
      continue;
    }
    qim::Picture* picture = nullptr;
    const int32_t answer = cache_->GetThumbnailByFilePath(path, &picture, size, 0);
    if (answer == 1 && picture) {
      cell->SetPict(picture);
      picture->Release();
    }
    cell->SetThumbState(answer);
    const int32_t after = judgeBySize ? state(cell) : cell->GetThumbState();
    // Still too small: the cache thread makes one of the wanted size.
    if (after > THUMB_STATE_SHOWN && cacheIndex >= 0) {
      cache_->AddTask({uint32_t(cacheIndex), uint32_t(size.cx)}, 1);
      done = 0;
    }
  }
  // This calls the cache directly, not the board's PauseCacheThread, so the timer is not
  // restarted; while resuming is forbidden, the tasks just wait in the queue.
  if (!done && resumeAllowed_) cache_->PauseCacheThread(0);
  return done;
}

void AttachCell(CThumbnail& cell, qim::Panel* panel) {
  cell.AttachPanel(panel);
  if (qim::Element* check = panel ? panel->Find("Picture_Selected", true) : nullptr) check->Show(false);
}

void SetUpCellAlbum(qim::Album& album, qim::Panel* cell, bool vertical) {
  album.SetTemplate(cell);
  album.SetOption(10, 0);
  album.SetOption(qim::kAlbumOptionVertical, vertical ? 1 : 0);
  album.SetOption(77, 1);
  album.SetOption(qim::kAlbumOptionStrip, 1);
  album.SetOption(33, 1);
  album.SetOption(63, 1);
}

// The order matters: cells let go of their panels, then leave the albums, and only then are
// deleted, so no album refers to a dead cell. Albums are emptied from the end to keep the
// remaining indexes valid. The photo records are not freed here, and the caller must clear its
// list, whose pointers are now dangling.
void DeleteCells(const std::vector<CThumbnail*>& cells, std::initializer_list<qim::Album*> albums) {
  for (CThumbnail* cell : cells) cell->AttachPanel(nullptr);
  for (qim::Album* album : albums) {
    if (!album) continue;
    for (int32_t i = album->GetCount() - 1; i >= 0; --i) album->Remove(i);
  }
  for (CThumbnail* cell : cells) {
    cell->SetPict(nullptr);
    delete cell;
  }
}

// The return value says whether the index was valid; the hit itself is reported in `answer`.
int32_t AnswerHitTest(const std::vector<CThumbnail*>& cells, void* data) {
  auto* hit = qim::AlbumRecord<qim::kEventAlbumHitTest>(data);
  if (!hit || hit->index < 0 || size_t(hit->index) >= cells.size()) return 0;
  hit->answer = cells[size_t(hit->index)]->IsPtInThumb({hit->x, hit->y}) ? 1 : 0;
  return 1;
}

// Each path pulls its copy forward to position p, and the copies passed over keep their order. For
// A, B, C, D and the paths C, B, the first turn gives C, A, B, D and the second C, B, A, D.
// Searching from p on leaves copies already placed alone.
void OrderLikePaths(std::vector<CThumbnail*>& copies, const std::vector<std::string>& paths) {
  for (size_t p = 0; p < paths.size(); ++p) {
    for (size_t q = p; q < copies.size(); ++q) {
      const _tagImageInfo* record = copies[q]->GetImageInfo();
      if (record && ComparePaths(record->path.c_str(), paths[p].c_str()) == 0) {
        std::rotate(copies.begin() + std::ptrdiff_t(p), copies.begin() + std::ptrdiff_t(q),
                    copies.begin() + std::ptrdiff_t(q) + 1);
        break;
      }
    }
  }
}

void FocusTable(const qim::Album* album) {
  if (!album || !album->GetParent()) return;
  if (qim::Element* table = album->GetParent()->Find("table", true)) qim::SetGValue(kFocusKey, table);
}

POINT PointerOver(const qim::Album& album) {
  POINT pointer{};
  Zov_GetCursorPos(&pointer);
  Zov_ScreenToClient(qim::Application::Get().GetMainWindow(), &pointer);
  return {pointer.x - album.GetPos().x, pointer.y - album.GetPos().y};
}

int32_t FindPhoto(const std::vector<CThumbnail*>& cells, const std::string& path) {
  for (size_t i = 0; i < cells.size(); ++i) {
    const _tagImageInfo* record = cells[i]->GetImageInfo();
    if (record && ComparePaths(record->path.c_str(), path.c_str()) == 0) return int32_t(i);
  }
  return -1;
}

// The copy gets its own record, so it outlives the cache; it must be freed with
// DeleteThumbnailCopies, as DeleteCells would leak that record.
CThumbnail* CopyThumbnail(const CThumbnail& cell) {
  auto* copy = new CThumbnail;
  copy->SetImageInfo(cell.GetImageInfo() ? new _tagImageInfo(*cell.GetImageInfo()) : nullptr);
  copy->SetThumbSize(cell.GetThumbSize());
  copy->SetCurrent(0);
  copy->SetPict(cell.GetPict());
  copy->SetThumbState(cell.GetStateField());
  return copy;
}

void DeleteThumbnailCopies(std::vector<CThumbnail*>& copies) {
  for (CThumbnail* copy : copies) {
    copy->SetPict(nullptr);
    delete copy->GetImageInfo();
    copy->SetImageInfo(nullptr);
    delete copy;
  }
  copies.clear();
}

}  // namespace intake
