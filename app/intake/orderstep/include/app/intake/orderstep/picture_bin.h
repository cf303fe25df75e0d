// The album strip of the order step: the photos to be stitched, shown twice in the same
// order, as small cells in "albumtable" and large cells in "album_L". The user reorders them
// by dragging in or between the strips, removes the current one, adds files from disk and
// asks for the engine's order. Every edit reaches the stitcher at once, so the engine holds
// the same photos in the strip order (reversed for a vertical panorama, whose strip runs top
// to bottom with the engine's last photo first).
//
// Pictures come lazily from the strip's own thumbnail cache (a CThumbFolder on no folder) on
// the loading timer of "cata_DDL1"; each element's photo record belongs to that cache, so the
// cache always goes before the elements. Leaving the step saves deep copies of the photos,
// from which the result view's Back rebuilds a fresh stitcher and the strip.
//
// Main thread only. Every stitcher call holds the cache thread (resuming forbidden, paused)
// and lets it go afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/intake/orderstep/arrangement_board.h"
#include "app/intake/orderstep/strip_rules.h"
#include "app/shell/workflow/main_frame.h"
#include "qim/album/album.h"

namespace intake {

class CPictureBin : public CArrangementBoard {
 public:
  CPictureBin();
  ~CPictureBin() override;

  void RegisterCallBacks() override;
  virtual int32_t AlbumCBK(qim::Element* element, int32_t code, void* data);
  virtual int32_t AlbumLargeCBK(qim::Element* element, int32_t code, void* data);
  virtual int32_t ButnAutoOrderProc(qim::Element* element, int32_t code, void* data);
  virtual int32_t ButnRemoveProc(qim::Element* element, int32_t code, void* data);
  virtual int32_t ButnAddProc(qim::Element* element, int32_t code, void* data);
  virtual int32_t ButnPreProc(qim::Element* element, int32_t code, void* data);
  virtual int32_t ButnNextProc(qim::Element* element, int32_t code, void* data);
  virtual int32_t CatLargeTimer(qim::Element* element, void* data);
  virtual int32_t CatSmallTimer(qim::Element* element, void* data);

  // Holds the root and both strips, finds the frames, arrows, markers and buttons and sets
  // the strips up. 1.
  int32_t Init(qim::Panel* root, qim::Album* smallStrip, qim::Album* largeStrip);
  // Replaces the photos by copies of the given elements (in strip order).
  void SetThumbVec(const std::vector<CThumbnail*>& thumbnails);
  void ReleaseThumbVec() override;
  int32_t UnInit();

  // --- edits ---
  // Removes the current photo: 1, or 0 when none is current or the stitcher refused.
  int32_t DeleteThumbnail() override;
  // Appends one photo: 0, or -4 (no thumbnail), or the stitcher's refusal code.
  int32_t AddFile(const char* path);
  // Takes the files dropped on the program; 1 when some were waiting.
  int32_t AddDragFile();
  // Adds the files chosen in the open dialog in order, skipping those already in the strip;
  // then tells of duplicates (6), failures (226) and refusals (14), once each.
  void AddChosenFiles(const std::vector<std::string>& paths);
  void AdjustSelectedThumbPos(int32_t to, int32_t from);
  void AdjustOrderStitcher();

  // --- queries ---
  uint32_t GetThumbCount() const override { return uint32_t(small_.size()); }
  int32_t GetCurrentPos() const override;
  CThumbnail* GetThumbByIndex(int32_t index) const override;
  CThumbnail* GetLargeThumbByIndex(int32_t index) const;
  int32_t PtInWhichThumb(POINT point) const;
  // The paths in strip order.
  std::vector<std::string> GetPaths() const;
  void SaveCurThumbName() override;
  const std::string& GetCurName() const { return curName_; }
  void UpdateWarning() {}
  // Element-level edits the strip leaves to the members above: they change nothing.
  int32_t AddThumbnail() { return 1; }
  int32_t SetCurrent(int32_t /*index*/) { return 1; }
  int32_t SetThumbSize(int32_t /*width*/, int32_t /*height*/) { return 1; }
  void GetThumbByFilePath() const {}
  void GetThumbByPoint(POINT /*point*/) const {}
  void GetThumbSize(int32_t& /*width*/, int32_t& /*height*/) const {}
  void NavigateThumbItem() {}
  void ExchangeThumbItem() {}

  // --- step changes ---
  void ActiveSelf() override;
  void VecImage_save() override;
  int32_t BackFromNextStep() override;

  // --- display ---
  void OnSize() override;
  void CalculateThumbSize();
  SIZE GetSmallCell() const { return smallSize_; }
  SIZE GetLargeCell() const { return largeSize_; }
  float GetAspect() const { return aspect_; }
  bool CanLScroll() const;
  bool CanRScroll() const;
  void DoLScroll(bool large);
  void DoRScroll(bool large);
  void RefrshScrollBar();
  void CalculateTwoRect(bool large);
  int32_t GetItemPos(const POINT& point, qim::Album* strip) const;
  int32_t GetItemPosFromSmallThumb(const POINT& point) const;
  int32_t GetItemPosFromLargeThumb(const POINT& point) const;
  void ShowDDFlag(int32_t show, int32_t gap);
  void ShowLargeDDFlag(int32_t show, int32_t gap);
  bool ShouldAutoScroll(const POINT& point) const;
  void AutoScroll(const POINT& point);
  int32_t OnTimer();
  int32_t LoadSmallPictures();
  int32_t LoadSmallPicture(int32_t index, SIZE size);
  int32_t LoadPictures(int32_t first, int32_t last, SIZE size);
  int32_t LoadOtherPageSmallPictures();
  int32_t GetDragSource() const { return dragSource_; }
  int32_t GetDropTarget() const { return dropTarget_; }

 private:
  bool Vertical() const { return panoType_ == PANO_VERTICAL; }
  // The named element of the layout (nested search) as a T; null when missing or no T.
  template <class T = qim::Element>
  T* Find(const char* name) const {
    return root_ ? root_->FindAs<T>(name) : nullptr;
  }
  CThumbnail* MakeElement(_tagImageInfo* record, qim::Picture* picture, SIZE cell, int32_t state) const;
  void AppendPhoto(_tagImageInfo* record, qim::Picture* picture, int32_t state);
  void ClearStrips();
  void Renumber();
  void MarkCurrent(int32_t index);
  void SelectInBoth(int32_t index);
  void ScrollIntoView(qim::Album* strip, int32_t index);
  void ScrollToItem(qim::Album* strip, int32_t index);
  void UpdateOrderPanel();
  // After an add: the stitcher's order, the status bar, the arrows and Stitch follow.
  void AfterListChange();
  bool HoldsPath(const char* path) const;
  int32_t StripDrag(bool large, qim::Element* element, int32_t code, void* data);
  int32_t ArrowProc(bool forward, qim::Element* element, int32_t code);
  std::pair<int32_t, int32_t> VisibleItems(const qim::Album* strip) const;
  // The items on screen as first..last - 1, within 0..count.
  std::pair<int32_t, int32_t> VisibleRange(const qim::Album* strip, int32_t count) const;
  // LoadSmallPicture for a photo whose picture is still waiting; 1 for the others.
  int32_t LoadWaitingSmallPicture(int32_t index);

  std::vector<CThumbnail*> small_;
  std::vector<CThumbnail*> large_;
  qim::Panel* root_ = nullptr;
  qim::Album* smallStrip_ = nullptr;
  qim::Album* largeStrip_ = nullptr;
  qim::Panel* smallFrame_ = nullptr;
  qim::Panel* largeFrame_ = nullptr;
  qim::Element* backArrow_ = nullptr;
  qim::Element* forwardArrow_ = nullptr;
  qim::Element* smallMarker_ = nullptr;
  qim::Element* smallMarkerBar_ = nullptr;
  qim::Element* largeMarker_ = nullptr;
  qim::Element* largeMarkerBar_ = nullptr;
  qim::Element* addButton_ = nullptr;
  qim::Element* orderButton_ = nullptr;
  SIZE smallSize_{};
  SIZE largeSize_{};
  float aspect_ = kDefaultAspect;
  int32_t dragSource_ = -1;
  int32_t panoType_ = 0;
  int32_t dropTarget_ = -1;
  int32_t autoScrollArmed_ = 0;
  std::string curName_;
};

}  // namespace intake
