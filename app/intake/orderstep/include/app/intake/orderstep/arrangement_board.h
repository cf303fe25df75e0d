// What the album strip and the tile board share: their own thumbnail cache on no folder
// (holding only their photos), the cache thread's pause and resume with the loading timer,
// adding and removing a photo file through the cache and the stitcher, the photos saved on
// leaving and reloaded into a fresh stitcher on the way back, the frame of the automatic
// order, and what their panel asks of them.
// The cache owns the photo records the cells point to, so it always goes before the cells.
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/intake/thumbs/thumb_folder.h"
#include "app/intake/thumbs/thumbnail.h"
#include "app/shell/framework/callback_map.h"
#include "qim/album/album.h"
#include "qim/element.h"
#include "tessaro/tessaro.h"

class CStitch;

namespace intake {

class CArrangementBoard : public CQUVQimCallbackMap {
 public:
  ~CArrangementBoard() override;

  virtual void ActiveSelf() = 0;
  // Saves the photos (for the way back from the result view) and empties the board.
  void DeactiveSelf();
  // Deep copies of the photos into the saved list, which the main frame gets too.
  virtual void VecImage_save() = 0;
  // The cache goes, then the cells.
  virtual void ReleaseThumbVec() = 0;
  virtual void OnSize() = 0;
  virtual uint32_t GetThumbCount() const = 0;
  virtual int32_t GetCurrentPos() const = 0;
  virtual CThumbnail* GetThumbByIndex(int32_t index) const = 0;
  virtual void SaveCurThumbName() = 0;
  // Rebuilds a fresh stitcher and the board from the saved photos; 0 when that failed.
  virtual int32_t BackFromNextStep() = 0;
  // Backspace or Delete with no element holding the mouse capture removes the current photo.
  int32_t OnKeyDown(uint32_t message, intptr_t key, intptr_t modifiers, int32_t& handled);
  virtual int32_t DeleteThumbnail() = 0;

  // Pausing stops the loading timer, resuming starts it.
  void PauseCacheThread(int32_t pause);
  // Read by the picture loading before it resumes the thread.
  void EnableResumeCacheThread(int32_t allow) { resumeAllowed_ = allow; }
  // Forbids resuming and pauses (true), or allows resuming and resumes (false).
  void HoldCache(bool hold) {
    EnableResumeCacheThread(hold ? 0 : 1);
    PauseCacheThread(hold ? 1 : 0);
  }
  CThumbFolder* GetCache() const { return cache_; }

  // The photo count in the status bar.
  void UpdateStatusBar();
  // 1 when every saved photo's file is still there (see CheckSavedPhotos), else 0.
  int32_t VecImage_check();
  const std::vector<_tagImageInfo*>& SavedPhotos() const { return saved_; }

 protected:
  // Runs a stitcher call with the cache thread held, then puts the thread back as it was (a
  // hold around it stays).
  template <class Call>
  auto WithCacheHeld(Call call) {
    const int32_t allowed = resumeAllowed_;
    const bool paused = !cache_ || cache_->IsPaused();
    HoldCache(true);
    auto result = call();
    EnableResumeCacheThread(allowed);
    if (!paused) PauseCacheThread(0);
    return result;
  }
  // Pictures of `size` for the cells first..last - 1 (last first) that wait for one or hold
  // one too small: taken from the cache when it has them, else asked of the cache thread
  // (resumed when allowed). A picture is too small for the cell, or with `judgeBySize` for
  // `size` itself. 1 when every cell has what it needs. Cells without a photo are passed by.
  int32_t LoadCellPictures(const std::vector<CThumbnail*>& cells, int32_t first, int32_t last, SIZE size,
                           bool judgeBySize);
  // Adds the file at `path` to the stitcher: its picture and record come from the cache, and
  // the stitcher checks the photo's size (cache held). `place` then puts the photo on the
  // board, and its pictures start loading. 0; StitchErrFailed when there is no cache or
  // stitcher or the cache cannot read the file; else the stitcher's refusal.
  using PlacePhoto = std::function<void(_tagImageInfo* record, qim::Picture* picture)>;
  int32_t AddPhotoFile(const char* path, const PlacePhoto& place);
  // The stitcher lets go of the photo at `path` and the cache of its pictures. False, with
  // nothing changed, when there is no stitcher or the engine keeps the photo. The path is a
  // copy: the cache frees the record it may come from.
  bool RemovePhotoFile(std::string path);
  // The photo of `source` as the board keeps it: the cache's record of it, the source's
  // picture and state; a photo whose thumbnail is not made yet is taken all the same and
  // waits for the loading timer, so the board never loses a photo the stitcher holds.
  struct AdoptedPhoto {
    _tagImageInfo* record;
    qim::Picture* picture;
    int32_t state;
  };
  AdoptedPhoto AdoptPhoto(CThumbnail& source);
  // A fresh stitcher of `style` loaded with the saved photos (`reversed`: the last one first)
  // becomes the project's. The load's answer; 0 when a file is gone or the stitcher failed,
  // and the cache is gone then.
  int32_t ReloadStitcher(tagStitchStyle style, bool reversed);
  // The engine's automatic order with the cache held: `forget` takes the current photo's mark
  // off, `order` runs under the progress window, and the photo count comes back afterwards.
  void OrderWithProgress(const std::function<void()>& forget, const std::function<void()>& order);
  // The project's stitcher, or null.
  static CStitch* Stitcher();
  void EnsureCache();
  void DeleteCache();
  void StartLoadingTimer();
  // The element whose timer loads the pictures.
  void SetLoadingTimer(qim::Element* element) { loadingTimer_ = element; }

  CThumbFolder* cache_ = nullptr;
  int32_t resumeAllowed_ = 1;
  // Deep copies of the photos, kept for the way back from the result view.
  std::vector<_tagImageInfo*> saved_;

 private:
  qim::Element* loadingTimer_ = nullptr;
};

// Shows the cell on an item panel (null takes it off). The strips and the board select no
// photos, so the cell's selection box stays hidden.
void AttachCell(CThumbnail& cell, qim::Panel* panel);

// Sets an album up for cells of the `cell` layout with the options the strips and the board
// share, its items running down when `vertical`. The kind of album and option 53 are the
// caller's.
void SetUpCellAlbum(qim::Album& album, qim::Panel* cell, bool vertical);

// Takes the cells off the albums and deletes them. The caller's lists no longer hold them:
// removing items lays the albums out again, and the item-panel events must find no cell whose
// record the cache may already have freed.
void DeleteCells(const std::vector<CThumbnail*>& cells, std::initializer_list<qim::Album*> albums);

// Answers the album's hit test (kEventAlbumHitTest) on one of `cells`: 1 when it asked about
// one of them.
int32_t AnswerHitTest(const std::vector<CThumbnail*>& cells, void* data);

// Puts the copies holding a photo in the order of `paths` (any letter case), each moved to the
// place of its path; copies of no listed path end up after them.
void OrderLikePaths(std::vector<CThumbnail*>& copies, const std::vector<std::string>& paths);

// Gives the keyboard focus to the table beside `album`.
void FocusTable(const qim::Album* album);

// The mouse pointer in the frame of `album`.
POINT PointerOver(const qim::Album& album);

// The first of `cells` holding the photo at `path` (any letter case), or -1. Cells without a
// photo record are passed by.
int32_t FindPhoto(const std::vector<CThumbnail*>& cells, const std::string& path);

// A deep copy of a cell (its own record, or none), with its picture, size and state, not
// current; and the release of such copies.
CThumbnail* CopyThumbnail(const CThumbnail& cell);
void DeleteThumbnailCopies(std::vector<CThumbnail*>& copies);

}  // namespace intake
