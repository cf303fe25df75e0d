// The photo step's thumbnail grid: every supported photo of one folder as a cell of the album
// "albm_standard", pictures loaded lazily from the folder's thumbnail cache around the visible
// rows on the album's timer, the selection and its count, whole shooting groups selected with
// one click, and marks on selected photos shot with other settings than a reference photo.
// It tells the photo step (step panel 0, when it exists and implements IThumbGridHost) when
// Next and Rotate may be used and what the warnings are. Main thread only; the cache thread
// is paused and resumed from here and never waited on for a task.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/intake/thumbs/thumb_folder.h"
#include "app/intake/thumbs/thumbnail.h"
#include "app/shell/framework/callback_map.h"
#include "app/shell/workflow/thumb_grid_host.h"
#include "qim/album/album.h"

inline constexpr int32_t kKeptCells = 120;      // fewest cells kept loaded around the view
inline constexpr double kFocalTolerance = 0.1;  // millimetres
inline constexpr int32_t kCellExtraWidth = 4, kCellExtraHeight = 20;

// The status bar's words for a selection: "Ready" for none, else "1 photo selected",
// "5 photos selected".
std::u16string SelectionCountText(int32_t count);

class CThumbnailView : public CQUVQimCallbackMap {
 public:
  CThumbnailView();
  ~CThumbnailView() override;

  void RegisterCallBacks() override;
  virtual int32_t AlbumCBK(qim::Element* element, int32_t code, void* data);
  static int32_t AlbumCBK(qim::Element* element, int32_t code, void* data, void* user);

  // Binds to the grid panel; non-zero when the cell layout became the album's template, 0
  // when the panel has no "albm_standard".
  virtual int32_t Init(qim::Panel* panel);
  virtual int32_t UnInit();
  virtual int32_t Active();
  virtual int32_t Deactive();
  virtual int32_t IsActive() const { return active_; }
  virtual int32_t SetFolderPath(const char* path);
  virtual const char* GetFolderPath() const { return folderPath_; }
  virtual int32_t SetThumbSize(int32_t width, int32_t height);
  // Appends the selected, shown thumbnails in grid order; a size over 160 gives each its
  // picture at that size first. The vector's new length.
  virtual int32_t GetSelectes(std::vector<CThumbnail*>& selected, SIZE size);
  virtual int32_t SelectByIndex(int32_t index, int32_t flag);
  virtual int32_t SelectByFilePath(const char* path);
  virtual void OnTimer();
  virtual int32_t GetThumbnailCount() const { return thumbnailCount_; }
  virtual void AdjustThumbPos();

  void OnSelChange();
  // A cell's check box was clicked: its album item follows the box, since the box takes the
  // click the album would otherwise have seen, and the count reads the album's selection.
  void OnCellChecked(CThumbnail* cell, bool checked);
  int32_t CheckSelectCount();
  void UpdateStatusBar();
  void UpdateWarning();
  // Decodes the selected photos' thumbnails again from their files; with kChanged only those
  // whose file changed since its thumbnail was made.
  enum class Reread { kAll, kChanged };
  int32_t RefreshSelectes(Reread which = Reread::kAll);
  void ReleaseFolder();
  void SetSelectbyGroup(int32_t on);
  int32_t GetSelectbyGroup() const { return groupSelection_; }
  void SelectGroupByOne(int32_t index, int32_t sameExtension);
  void PauseCacheThread(int32_t pause);
  void EnableResumeCacheThread(int32_t allow) { resumeAllowed_ = allow; }
  CThumbnail* GetCurrentImageInfo() const;

  int32_t GetSelectedCount() const { return selectedCount_; }
  CThumbFolder* GetFolder() const { return folder_; }
  qim::Album* GetAlbum() const { return album_; }
  CThumbnail* GetThumbnail(int32_t index) const;
  SIZE GetCellPictureSize() const { return {thumbWidth_, thumbHeight_}; }

 protected:
  // Load passes; 1 when nothing had to be queued. Cells in `wantedState` are loaded upward
  // over [from, to) when from <= to, else downward from from - 1 to to; the four-index form
  // runs [upFrom, upTo) upward and [downLow, downHigh) downward, one of each in turn.
  int32_t LoadPicture(int32_t index, SIZE size);
  int32_t LoadPictures(int32_t from, int32_t to, SIZE size, int32_t wantedState);
  int32_t LoadPictures(int32_t upFrom, int32_t upTo, int32_t downLow, int32_t downHigh, SIZE size, int32_t wantedState);
  void VisibleRange(int32_t& first, int32_t& last) const;
  void UpdateButtons();
  IThumbGridHost* Host() const;
  void StartTimer();
  void StopTimer();

 private:
  std::vector<CThumbnail*> thumbnails_;
  qim::Album* album_ = nullptr;
  qim::Panel* panel_ = nullptr;
  qim::Element* marquee_ = nullptr;
  int32_t active_ = 0;
  int32_t thumbWidth_ = 0, thumbHeight_ = 0;
  char folderPath_[1034] = {};
  CThumbFolder* folder_ = nullptr;
  int32_t groupSelection_ = 1;
  int32_t selectedCount_ = 0;
  // A photo just refused a tick because it cannot be read; the status bar names it once.
  std::string refusedPath_;
  int32_t resumeAllowed_ = 1;
  int32_t thumbnailCount_ = 0;
};
