// How the tile board shows its cells: the square board in the preview area, dragging one cell
// onto another, and the picture-loading timer.
#include <algorithm>

#include "app/intake/tilestep/picture_bin_tile.h"
#include "app/shared/rect32.h"
#include "app/shell/framework/qim_app.h"
#include "app/shell/settings/window_shims.h"
#include "app/shell/workflow/main_frame.h"
#include "qim/window/application.h"

namespace intake {

namespace {

constexpr int32_t kCursorArrow = 0, kCursorPointingHand = 10, kCursorNotAllowed = 18;
constexpr int32_t kCursorTileDrag = 143;
constexpr int32_t kBoardInset = 10;

// One drag at a time: the board's item area and the last pointer, in the board's frame.
SRect32 albumtable_rect{};
POINT ptCurrCursor{};

bool PtIn(const SRect32& rect, const POINT& point) {
  return Zov_PtInRect(&rect, point) != 0;
}

void SetCursor(int32_t id) {
  qim::Application::Get().SetThemeCursor(id);
}

}  // namespace

void CPictureBinTile::Init(qim::Panel* root, qim::Album* board, qim::Album*) {
  // Both are retained before UnInit releases the old pair: when Init is called again with the same
  // objects, the release could otherwise drop the last reference.
  if (root) root->Retain();
  if (board) board->Retain();
  UnInit();
  root_ = root;
  board_ = board;
  InitCallBack(root);
  frame_ = Find<qim::Panel>("cata_small");
  addButton_ = Find("butn_add");
  orderButton_ = Find("butn_order");
  // Loading ticks therefore arrive in ButnAutoOrderProc, which passes them on to OnTimer.
  SetLoadingTimer(orderButton_);
  if (!board_) return;
  qim::Ref<qim::Panel> cell =
      CQUVQimApp::s_QimApp ? CQUVQimApp::s_QimApp->CreateLayout("Thumbnail_view.aui") : qim::Ref<qim::Panel>();
  SetUpCellAlbum(*board_, cell.get(), true);
  board_->SetOption(qim::kAlbumOptionKind, 2);
  board_->SetOption(53, 1);
}

void CPictureBinTile::ActiveSelf() {
  CalculateThumbSize();
  PauseCacheThread(0);
  OnSize();
  FocusTable(board_);
}

void CPictureBinTile::OnSize() {
  CalculateThumbSize();
  for (CThumbnail* cell : cells_) cell->SetThumbSize(cellSize_);
  // The larger pictures are asked for by cell size, so a new size means loading has to run again.
  StartLoadingTimer();
}

void CPictureBinTile::CalculateAlbumRect() {
  const qim::Element* area = Find("cata_browser_previewarea");
  if (!area) return;
  const int32_t w = area->GetSize().width, h = area->GetSize().height;
  // The board is the square of side min(w, h) - 20 in the middle of the area.
  const int32_t mx = h < w ? (w - h) / 2 + kBoardInset : kBoardInset;
  // For an area of 800 x 600, mx is 100 + 10 and my is 10, which leaves a board of 580 x 580.
  const int32_t my = h < w ? kBoardInset : (h - w) / 2 + kBoardInset;
  if (frame_) frame_->SetClientSize({mx, my, mx, my});
  // The rectangle starts at 0, 0 because pointers are compared in the board's own frame, not in
  // that of the preview area.
  albumtable_rect = {0, 0, w - 2 * mx, h - 2 * my};
}

void CPictureBinTile::CalculateThumbSize() {
  CalculateAlbumRect();
  // A board of 580 gives cells of 145. The smaller of the two quotients keeps cells square when
  // halving an odd margin leaves the sides one pixel apart.
  const int32_t side = std::min((albumtable_rect.right - albumtable_rect.left) / kBoardSide,
                                (albumtable_rect.bottom - albumtable_rect.top) / kBoardSide);
  cellSize_ = {side, side};
  // An area too small for the insets gives no positive side; the album then keeps its former item
  // size.
  if (board_ && side > 0) {
    board_->SetItemWidth(side);
    board_->SetItemHeight(side);
  }
}

int32_t CPictureBinTile::GetItemPos(const POINT& point, qim::Album* album) const {
  if (!album) return -1;
  for (int32_t i = 0; i < kBoardCells && i < album->GetCount(); ++i) {
    const qim::Panel* item = album->GetItem(i);
    if (!item) continue;
    // Subtracting the album's position puts the item in the same frame as the point. The index
    // found is also the index into cells_.
    const int32_t left = item->GetPos().x - album->GetPos().x, top = item->GetPos().y - album->GetPos().y;
    const SRect32 rect{left, top, left + album->GetItemWidth(), top + album->GetItemHeight()};
    if (PtIn(rect, point)) return i;
  }
  return -1;
}

int32_t CPictureBinTile::GetItemPosFromSmallThumb(const POINT& point) const {
  return PtIn(albumtable_rect, point) ? GetItemPos(point, board_) : -1;
}

int32_t CPictureBinTile::AlbumCBK(qim::Element*, int32_t code, void* data) {
  switch (code) {
    case qim::kEventAlbumDragBegin: {
      auto* record = qim::AlbumRecord<qim::kEventAlbumDragBegin>(data);
      if (!record) return 0;
      // Kept for the timer and the drop, which need the source cell but take only the pointer's
      // place from their events.
      dragSource_ = record->index;
      // Empty cells stay where they are.
      const CThumbnail* cell = GetThumbByIndex(record->index);
      // The test is for a picture, so a photo that is still loading cannot be dragged either.
      record->accept = cell && cell->GetPict() ? 1 : 0;
      return 1;
    }
    case qim::kEventAlbumDragMove: {
      const auto* point = qim::AlbumRecord<qim::kEventAlbumDragMove>(data);
      CalculateAlbumRect();
      // The move itself only tells inside from outside; the timer started here looks up the cell
      // under the pointer and refines the cursor.
      if (board_) board_->SetTimer(1);
      if (point) SetCursor(PtIn(albumtable_rect, {point->x, point->y}) ? kCursorPointingHand : kCursorNotAllowed);
      return 0;
    }
    case qim::kEventTimer: {
      if (!board_) return 0;
      const POINT pointer = PointerOver(*board_);
      ptCurrCursor = pointer;
      if (!PtIn(albumtable_rect, pointer)) {
        SetCursor(kCursorNotAllowed);
        return 0;
      }
      const int32_t target = GetItemPosFromSmallThumb(pointer);
      // Three cases inside the board: the source cell itself, another cell that can take the
      // photo, and a spot that belongs to no cell.
      if (target == dragSource_) {
        SetCursor(kCursorPointingHand);
      } else if (target >= 0 && g_pMainFrame) {
        g_pMainFrame->SetCursor(kCursorTileDrag);
      } else {
        SetCursor(kCursorNotAllowed);
      }
      return 0;
    }
    case qim::kEventAlbumDrop: {
      if (board_) board_->KillTimer();
      if (const auto* point = qim::AlbumRecord<qim::kEventAlbumDrop>(data)) {
        CalculateAlbumRect();
        const int32_t target = GetItemPosFromSmallThumb({point->x, point->y});
        if (target >= 0) {
          // Selecting the target is left to the add button's next tick in ButnAddProc, which reads
          // dropTarget_ after this drop has been handled.
          if (addButton_) addButton_->SetTimer(1);
          AdjustSelectedThumbPos(target, dragSource_);
          dropTarget_ = target;
        }
      }
      SetCursor(kCursorArrow);
      AttachAll();
      // The swap exchanged whole cells along with their current marks, so the marks are set again
      // from the album's position.
      MarkCurrent(GetCurrentPos());
      if (root_) root_->Redraw();
      return 0;
    }
    case qim::kEventAlbumCurrent: {
      const auto* flag = qim::AlbumRecord<qim::kEventAlbumCurrent>(data);
      // The album can report an index while cells_ is empty, as ClearBoard takes the cells out
      // before deleting them.
      if (flag && flag->index >= 0 && size_t(flag->index) < cells_.size())
        cells_[size_t(flag->index)]->SetCurrent(flag->value);
      if (g_pMainFrame) g_pMainFrame->UpdateMenuItemState();
      UpdateDelBtnState();
      return 0;
    }
    case qim::kEventAlbumItemPanel: {
      // Can arrive during Insert, which is why SetThumbVec puts a cell into cells_ before
      // inserting it.
      const auto* record = qim::AlbumRecord<qim::kEventAlbumItemPanel>(data);
      if (record && record->index >= 0 && size_t(record->index) < cells_.size())
        AttachCell(*cells_[size_t(record->index)], record->panel);
      return 0;
    }
    case qim::kEventAlbumHitTest:
      return AnswerHitTest(cells_, data);
    default:
      return 0;
  }
}

// --- picture loading ---

int32_t CPictureBinTile::OnTimer() {
  // Nonzero means both picture sizes are complete; until then the timer keeps running and each
  // tick continues the work.
  if (LoadSmallPictures()) {
    if (orderButton_) orderButton_->KillTimer();
    if (cache_) cache_->PauseCacheThread(1);
  }
  // Pictures may have arrived in this tick, and the remove button is enabled only for a cell that
  // has one.
  UpdateDelBtnState();
  UpdateStatusBar();
  if (g_pMainFrame) g_pMainFrame->UpdateMenuItemState();
  return 0;
}

int32_t CPictureBinTile::LoadSmallPictures() {
  // Every cell gets its small picture before any larger one is requested, so the whole board fills
  // early. The second pass asks for twice the cell size, 290 for cells of 145.
  if (!LoadPictures(0, kBoardCells, {kSmallThumbSize, kSmallThumbSize})) return 0;
  return LoadPictures(0, kBoardCells, {2 * cellSize_.cx, 2 * cellSize_.cy});
}

int32_t CPictureBinTile::LoadPictures(int32_t first, int32_t last, SIZE size) {
  return LoadCellPictures(cells_, first, last, size, true);
}

}  // namespace intake
