// The tile board: 16 cells of one album ("albumtable") in 4 rows of 4, holding the photos of a
// tile panorama as the grid will be stitched. The user swaps two cells by dragging one onto
// the other (a photo dropped on an empty cell moves there), removes the current photo, adds
// files to the first free cell and asks for the engine's layout.
//
// A cell holds a photo when its element has a photo record, and is occupied when the element
// has its picture: the count, the rectangle test and dragging go by the picture, while the
// stitcher's order, saving, adding and the next current cell go by the record (a photo whose
// picture is still loading holds its cell). The stitcher gets the cells holding a photo from
// the bottom row up, each row left to right.
//
// Main thread only; the board's own thumbnail cache is held (resuming forbidden, paused)
// around every stitcher call.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/intake/orderstep/arrangement_board.h"
#include "app/intake/tilestep/board_rules.h"
#include "qim/album/album.h"

namespace intake {

class CPictureBinTile : public CArrangementBoard {
 public:
  CPictureBinTile();
  ~CPictureBinTile() override;

  void RegisterCallBacks() override;
  virtual int32_t AlbumCBK(qim::Element* element, int32_t code, void* data);
  virtual int32_t ButnAutoOrderProc(qim::Element* element, int32_t code, void* data);
  virtual int32_t ButnRemoveProc(qim::Element* element, int32_t code, void* data);
  virtual int32_t ButnAddProc(qim::Element* element, int32_t code, void* data);

  // Holds the root and the board, finds the frame and the buttons, sets the board up; the
  // second album is not used.
  void Init(qim::Panel* root, qim::Album* board, qim::Album* second);
  // Fills the board from photos in board order; a grid of 2-4 rows by 2-4 columns places
  // photo k in row k / columns, column k % columns.
  void SetThumbVec(const std::vector<CThumbnail*>& thumbnails, long rows, long columns);
  void ReleaseThumbVec() override;
  int32_t UnInit();

  // --- queries ---
  uint32_t GetThumbCount() const override;
  int32_t GetCurrentPos() const override { return board_ ? board_->GetCur() : -1; }
  CThumbnail* GetThumbByIndex(int32_t cell) const override;
  bool CanTileStitch() const;
  bool IsOrderOK(long* rows, long* columns) const;
  BoardMask Occupied() const;
  BoardMask Holding() const;
  // The paths of the cells holding a photo, in board order ("" for the others).
  std::vector<std::string> CellPaths() const;

  // --- edits ---
  // Empties the current cell: 1 when a cell was current (also an empty one), 0 when none was
  // or the stitcher refused.
  int32_t DeleteThumbnail() override;
  int32_t AddFile(const char* path);
  // Adds chosen files to the first free cells; a full board shows message 218.
  void AddChosenFiles(const std::vector<std::string>& paths);
  void AdjustSelectedThumbPos(int32_t to, int32_t from);
  void AdjustOrderStitcher();
  void SaveCurThumbName() override;
  void RestoreCurThumb();
  void UpdateDelBtnState();

  // --- step changes ---
  void ActiveSelf() override;
  void VecImage_save() override;
  int32_t BackFromNextStep() override;

  // --- display ---
  void OnSize() override;
  void CalculateAlbumRect();
  void CalculateThumbSize();
  SIZE GetCellSize() const { return cellSize_; }
  int32_t GetItemPos(const POINT& point, qim::Album* album) const;
  int32_t GetItemPosFromSmallThumb(const POINT& point) const;
  int32_t OnTimer();
  int32_t LoadSmallPictures();
  int32_t LoadPictures(int32_t first, int32_t last, SIZE size);

 private:
  // The named element of the layout (nested search) as a T; null when missing or no T.
  template <class T = qim::Element>
  T* Find(const char* name) const {
    return root_ ? root_->FindAs<T>(name) : nullptr;
  }
  CThumbnail* MakeCell(_tagImageInfo* record, qim::Picture* picture, int32_t state) const;
  void ClearBoard();
  void AttachAll();
  void MarkCurrent(int32_t cell);
  void SelectCell(int32_t cell);
  void UpdateStitchBtnState();
  bool HoldsPath(const char* path) const;

  std::vector<CThumbnail*> cells_;
  qim::Panel* root_ = nullptr;
  qim::Album* board_ = nullptr;
  qim::Panel* frame_ = nullptr;
  qim::Element* addButton_ = nullptr;
  qim::Element* orderButton_ = nullptr;
  SIZE cellSize_{};
  int32_t dragSource_ = -1;
  int32_t dropTarget_ = -1;
  std::string curName_;
  int32_t curCell_ = -1;
};

}  // namespace intake
