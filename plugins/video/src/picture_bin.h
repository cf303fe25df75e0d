// The strip of kept video frames: one album item per frame, numbered from 1, in the order
// of extraction less the deleted ones. The user selects a frame, deletes the selected one
// (Delete or Backspace, or the panel's delete button) and scrolls the strip; frames are
// never reordered, added or dragged elsewhere. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "app/intake/thumbs/thumbnail.h"
#include "app/shell/framework/callback_map.h"
#include "qim/album/album.h"

namespace sprocka {

// The video panel, told when the number of frames changed.
class CPictureBinOwner {
 public:
  virtual ~CPictureBinOwner() = default;
  virtual void UpdateStitchBtnState() = 0;
};

class CPictureBin : public CQUVQimCallbackMap {
 public:
  CPictureBin() = default;
  ~CPictureBin() override;

  // 0 for a null panel or album; else binds the strip's elements, sets up the album and
  // answers 1. There is no large view.
  int32_t Init(qim::Panel* panel, qim::Album* album, qim::Album* largeAlbum);
  void SetOwner(CPictureBinOwner* owner) { owner_ = owner; }

  // Rebuilds the strip from the frames' pictures, selecting the first.
  void SetThumbVec(const std::vector<CThumbnail*>& frames);
  void ActiveSelf();
  void DeactiveSelf();
  void ReleaseThumbVec();
  int32_t GetThumbCount() const { return int32_t(thumbs_.size()); }
  int32_t GetCurrentPos() const;
  // Deletes the current frame; 0 when there is none.
  int32_t DeleteThumbnail();
  // Backspace (8) or Delete (127) delete the current frame unless an element holds the
  // mouse capture. Answers 0 and leaves `handled` alone.
  int32_t OnKeyDown(uint32_t message, uint32_t key, uint32_t modifiers, int32_t& handled);
  void OnSize();
  // 0 starts the loading tick, anything else stops it.
  void PauseCacheThread(int32_t pause);

  // The strip cell and the height-to-width ratio of the frames (tests and the panel).
  SIZE GetCellSize() const { return cellSize_; }
  float GetRatio() const { return ratio_; }
  const std::vector<CThumbnail*>& GetThumbs() const { return thumbs_; }

  void RegisterCallBacks() override;

  virtual int32_t AlbumTableProc(qim::Element* element, int32_t code, void* data);
  virtual int32_t ButnRemoveProc(qim::Element* element, int32_t code, void* data);
  virtual int32_t ButnScrollProc(qim::Element* element, int32_t code, void* data);
  virtual int32_t LoadingTickProc(qim::Element* element, int32_t code, void* data);

 private:
  void CalculateThumbSize();
  void UpdateScrollButtons();
  bool CanScrollLeft() const;
  bool CanScrollRight() const;
  void ScrollStep(bool right);
  void HideDropMarkers();
  void Name(int32_t index);
  void FocusTable();
  void DeleteThumbs();

  std::vector<CThumbnail*> thumbs_;  // owned
  qim::Ref<qim::Panel> panel_;
  qim::Ref<qim::Album> album_;
  qim::Element* stripPanel_ = nullptr;  // "hcata2"
  qim::Element* prev_ = nullptr;
  qim::Element* next_ = nullptr;
  qim::Element* dropMarker_ = nullptr;
  qim::Element* dropMarkerLine_ = nullptr;
  qim::Element* largeDropMarker_ = nullptr;
  qim::Element* loadingTimer_ = nullptr;  // "cata_DDL1", also the large view's drop line
  SIZE cellSize_{};
  float ratio_ = 0.75f;
  CPictureBinOwner* owner_ = nullptr;
};

}  // namespace sprocka
