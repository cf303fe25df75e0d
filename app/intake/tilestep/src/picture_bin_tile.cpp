// The tile board's cells and their edits; geometry, dragging and picture loading are in
// picture_bin_tile_view.cpp.
#include "app/intake/tilestep/picture_bin_tile.h"

#include <algorithm>

#include "app/intake/filetypes/quv_function.h"
#include "app/intake/orderstep/arrangement_files.h"
#include "app/intake/tilestep/adjust_order_tile_panel.h"
#include "app/shell/framework/message_box.h"
#include "app/shell/layers/element_helpers.h"
#include "app/shell/workflow/main_frame.h"
#include "app/shell/workflow/panel_support.h"
#include "app/shell/stitch/stitch.h"
#include "qim/window/window_events.h"

namespace intake {

namespace {

constexpr int32_t kMsgPhotoGone = 32, kMsgTooFew = 216, kTileMsgNotTileable = 217;
constexpr uint32_t kFewestTiles = 4;

using panel_support::Trampoline;

// A photo counts as held once its record is set, even while its picture is still loading. Tests on
// GetPict alone leave such photos out.
bool HoldsPhoto(const CThumbnail* cell) {
  return cell && cell->GetImageInfo();
}

}  // namespace

CPictureBinTile::CPictureBinTile() = default;

CPictureBinTile::~CPictureBinTile() {
  UnInit();
}

// Two of these callbacks also receive timers: the order button's tick loads pictures, and the add
// button's tick selects the cell of the last drop.
void CPictureBinTile::RegisterCallBacks() {
  AddCallBack("albumtable", &Trampoline<&CPictureBinTile::AlbumCBK>);
  AddCallBack("butn_order", &Trampoline<&CPictureBinTile::ButnAutoOrderProc>);
  AddCallBack("butn_remove", &Trampoline<&CPictureBinTile::ButnRemoveProc>);
  AddCallBack("butn_add", &Trampoline<&CPictureBinTile::ButnAddProc>);
}

int32_t CPictureBinTile::UnInit() {
  // The cells are deleted together with their album, so this runs while board_ is still set; the
  // references are given up only afterwards.
  ReleaseThumbVec();
  InitCallBack(nullptr);
  if (board_) board_->Release();
  if (root_) root_->Release();
  board_ = nullptr;
  root_ = nullptr;
  return 1;
}

void CPictureBinTile::ClearBoard() {
  // Out of the vector first (see DeleteCells).
  std::vector<CThumbnail*> cells;
  cells.swap(cells_);
  DeleteCells(cells, {board_});
}

void CPictureBinTile::ReleaseThumbVec() {
  // The records belong to the cache: it goes first.
  DeleteCache();
  ClearBoard();
}

// Null record and picture make an empty cell. The size comes from cellSize_, so CalculateThumbSize
// has to run before cells are made.
CThumbnail* CPictureBinTile::MakeCell(_tagImageInfo* record, qim::Picture* picture, int32_t state) const {
  auto* cell = new CThumbnail;
  cell->SetImageInfo(record);
  cell->SetPict(picture);
  cell->SetCurrent(0);
  cell->SetFitPicture(0);
  cell->SetThumbSize(cellSize_);
  cell->SetThumbState(state);
  cell->SetThumbType(THUMB_TYPE_NONE);
  return cell;
}

// A cell and its album item share one index. Whenever cells_ changes order or an item is replaced,
// the panels have to be matched up again here.
void CPictureBinTile::AttachAll() {
  for (size_t i = 0; i < cells_.size(); ++i) AttachCell(*cells_[i], board_ ? board_->GetItem(int32_t(i)) : nullptr);
}

// An index that no cell has, such as -1, clears the mark everywhere.
void CPictureBinTile::MarkCurrent(int32_t cell) {
  for (size_t i = 0; i < cells_.size(); ++i) cells_[i]->SetCurrent(int32_t(i) == cell ? 1 : 0);
}

void CPictureBinTile::SelectCell(int32_t cell) {
  if (cell < 0 || size_t(cell) >= cells_.size()) return;
  if (board_) board_->SetItemState({cell, 1});
  MarkCurrent(cell);
}

// Builds new cells from the given thumbnails; the thumbnails themselves never enter cells_, so a
// caller that made copies still has to delete them.
void CPictureBinTile::SetThumbVec(const std::vector<CThumbnail*>& thumbnails, long rows, long columns) {
  ReleaseThumbVec();
  // ReleaseThumbVec has just deleted the cache, so a new one is needed before any photo is
  // adopted.
  EnsureCache();
  CalculateThumbSize();
  std::vector<CThumbnail*> board(kBoardCells, nullptr);
  // GridCells returns at most one place per board cell, so thumbnails beyond the sixteenth are
  // left out.
  const std::vector<int32_t> places = GridCells(int32_t(thumbnails.size()), rows, columns);
  for (size_t k = 0; k < places.size(); ++k) {
    CThumbnail* source = thumbnails[k];
    // A thumbnail without a record leaves its place empty instead of moving the later photos up.
    if (!source->GetImageInfo()) continue;
    const AdoptedPhoto photo = AdoptPhoto(*source);
    board[size_t(places[k])] = MakeCell(photo.record, photo.picture, photo.state);
  }
  // Empty places get real cells too, so cells_ holds no null and the other methods can use its
  // entries unchecked.
  for (CThumbnail*& cell : board) {
    if (!cell) cell = MakeCell(nullptr, nullptr, THUMB_STATE_SHOWN);
  }
  // In the vector first: the album may hand out the cell's panel while inserting it.
  for (CThumbnail* cell : board) {
    cells_.push_back(cell);
    if (board_) board_->Insert(-1, cell);
  }
  AttachAll();
  SelectCell(0);
  UpdateStatusBar();
  PauseCacheThread(0);
  StartLoadingTimer();
  FocusTable(board_);
}

uint32_t CPictureBinTile::GetThumbCount() const {
  // Counts pictures, not records: six photos of which two are still loading give 4, and the stitch
  // checks work with that number.
  return uint32_t(std::count_if(cells_.begin(), cells_.end(), [](const CThumbnail* c) { return c->GetPict(); }));
}

CThumbnail* CPictureBinTile::GetThumbByIndex(int32_t cell) const {
  return cell >= 0 && size_t(cell) < cells_.size() ? cells_[size_t(cell)] : nullptr;
}

// Marks cells with a picture, which is what the rectangle test needs; Holding also marks photos
// still waiting for theirs.
BoardMask CPictureBinTile::Occupied() const {
  BoardMask mask{};
  for (size_t i = 0; i < cells_.size() && i < mask.size(); ++i) mask[i] = cells_[i]->GetPict() != nullptr;
  return mask;
}

BoardMask CPictureBinTile::Holding() const {
  BoardMask mask{};
  for (size_t i = 0; i < cells_.size() && i < mask.size(); ++i) mask[i] = HoldsPhoto(cells_[i]);
  return mask;
}

// One entry per cell, with an empty string for a cell without a photo, so an entry's index is its
// cell number.
std::vector<std::string> CPictureBinTile::CellPaths() const {
  std::vector<std::string> paths;
  for (const CThumbnail* cell : cells_) paths.push_back(HoldsPhoto(cell) ? cell->GetImageInfo()->path : std::string());
  return paths;
}

bool CPictureBinTile::CanTileStitch() const {
  return NumCanBeTileStitch(long(GetThumbCount())) != 0;
}

bool CPictureBinTile::IsOrderOK(long* rows, long* columns) const {
  return BoardIsOrderOK(Occupied(), rows, columns);
}

bool CPictureBinTile::HoldsPath(const char* path) const {
  return FindPhoto(cells_, path) >= 0;
}

// Keeps both cell and path: the path finds the photo again after an automatic order has moved it,
// the cell is enough when the saved layout is rebuilt.
void CPictureBinTile::SaveCurThumbName() {
  curCell_ = GetCurrentPos();
  const CThumbnail* cell = GetThumbByIndex(curCell_);
  curName_ = HoldsPhoto(cell) ? cell->GetImageInfo()->path : std::string();
}

void CPictureBinTile::RestoreCurThumb() {
  // A photo that is no longer on the board, or no remembered name, falls back to cell 0.
  const int32_t found = curName_.empty() ? -1 : FindPhoto(cells_, curName_);
  SelectCell(found < 0 ? 0 : found);
}

void CPictureBinTile::UpdateDelBtnState() {
  const int32_t current = GetCurrentPos();
  qim::Element* remove = Find("butn_remove");
  if (remove && current >= 0) remove->Enable(GetThumbByIndex(current) && GetThumbByIndex(current)->GetPict());
}

void CPictureBinTile::UpdateStitchBtnState() {
  if (!g_pMainFrame) return;
  if (auto* panel = g_pMainFrame->StepAs<CAdjustOrderTilePanel>(OP_ADJUSTORDER_TILE)) panel->UpdateStitchBtnState();
}

void CPictureBinTile::AdjustOrderStitcher() {
  CStitch* stitch = Stitcher();
  if (!stitch) return;
  std::vector<std::string> paths;
  // Holding marks only cells with a record, so each path can be read. Photos still loading are
  // included, and the bottom row goes first.
  for (int32_t cell : EngineOrderCells(Holding())) paths.push_back(cells_[size_t(cell)]->GetImageInfo()->path);
  WithCacheHeld([&] { return stitch->AdjustOrder(paths); });
}

// --- edits ---

void CPictureBinTile::AdjustSelectedThumbPos(int32_t to, int32_t from) {
  // A target past the end is clamped to the last cell, while a source outside the board cancels
  // the move.
  const int32_t target = std::min(to, kBoardCells - 1);
  if (from < 0 || from >= kBoardCells || target < 0 || target == from || size_t(kBoardCells) > cells_.size()) return;
  // An empty target takes part like any other cell, so the photo moves there and its old place
  // becomes empty.
  std::swap(cells_[size_t(from)], cells_[size_t(target)]);
  AttachAll();
  AdjustOrderStitcher();
}

int32_t CPictureBinTile::DeleteThumbnail() {
  const int32_t c = GetCurrentPos();
  if (c < 0 || size_t(c) >= cells_.size()) return 0;
  CThumbnail* cell = cells_[size_t(c)];
  // An empty current cell counts as done, not as a failure.
  if (!HoldsPhoto(cell) && !cell->GetPict()) return 1;
  // The cache stays held until the cells are consistent again; each return below this line has to
  // release it.
  HoldCache(true);
  if (board_) board_->SetItemState({c, 0});
  // A photo the engine keeps stays on the board, or the two would disagree from now on.
  if (HoldsPhoto(cell) && !RemovePhotoFile(cell->GetImageInfo()->path)) {
    if (board_) board_->SetItemState({c, 1});
    HoldCache(false);
    return 0;
  }
  // The cell object is emptied and kept, so the board keeps its sixteen cells and no other photo
  // moves. Its panel is detached first because the album item is removed and inserted anew at the
  // same index.
  cell->AttachPanel(nullptr);
  cell->SetPict(nullptr);
  cell->SetImageInfo(nullptr);
  cell->SetThumbState(THUMB_STATE_SHOWN);
  if (board_) {
    board_->Remove(c);
    board_->Insert(c, cell);
  }
  AttachAll();
  MarkCurrent(-1);
  // The emptied cell no longer holds a photo, so the search starting at c finds the next one after
  // it, or else the nearest before it.
  const int32_t next = NextCurrentCell(Holding(), c);
  if (next >= 0) SelectCell(next);
  UpdateStatusBar();
  UpdateStitchBtnState();
  // With the last photo gone there is nothing to arrange, so the program goes back to the photo
  // step.
  if (next < 0 && g_pMainFrame) g_pMainFrame->ActivateOptionPanel(OP_GETPHOTO);
  HoldCache(false);
  return 1;
}

int32_t CPictureBinTile::ButnRemoveProc(qim::Element*, int32_t code, void*) {
  if (code == qim::kEventClick) DeleteThumbnail();
  return 0;
}

int32_t CPictureBinTile::AddFile(const char* path) {
  // A cell is free only without both record and picture; a photo still loading keeps its place.
  const auto free = std::find_if(cells_.begin(), cells_.end(),
                                 [](const CThumbnail* cell) { return !HoldsPhoto(cell) && !cell->GetPict(); });
  if (free == cells_.end()) return StitchErrFailed;
  return AddPhotoFile(path, [this, cell = *free](_tagImageInfo* record, qim::Picture* picture) {
    cell->SetImageInfo(record);
    cell->SetPict(picture);
    cell->SetThumbState(THUMB_STATE_SHOWN);
    AttachAll();
  });
}

void CPictureBinTile::AddChosenFiles(const std::vector<std::string>& paths) {
  PhotoAdder adder;
  adder.holds = [this](const char* path) { return HoldsPath(path); };
  // Full means no cell without a photo, as AddFile looks for one: photos still loading count.
  adder.full = [this] {
    return std::all_of(cells_.begin(), cells_.end(), [](const CThumbnail* c) { return HoldsPhoto(c) || c->GetPict(); });
  };
  adder.add = [this](const char* path) { return AddFile(path); };
  AddPhotoFiles(paths, adder);
}

int32_t CPictureBinTile::ButnAddProc(qim::Element* element, int32_t code, void*) {
  if (code == qim::kEventTimer) {
    // The tick after a drop: the target cell becomes current.
    if (element) element->KillTimer();
    if (dropTarget_ >= 0) SelectCell(dropTarget_);
    return 0;
  }
  if (code != qim::kEventClick) return 0;
  HideTips(root_);
  AddChosenFiles(ChoosePhotoFiles());
  // The order is sent once, after all files are added. A new photo in cell 4 below photos in cells
  // 0 to 3 comes first in it, since lower rows lead.
  AdjustOrderStitcher();
  UpdateStatusBar();
  UpdateStitchBtnState();
  return 0;
}

int32_t CPictureBinTile::ButnAutoOrderProc(qim::Element*, int32_t code, void*) {
  // This button also carries the loading timer, so its ticks have nothing to do with ordering.
  if (code == qim::kEventTimer) return OnTimer();
  if (code != qim::kEventClick) return 0;
  const uint32_t count = GetThumbCount();
  if (count < kFewestTiles) {
    QMessageBox(kMsgTooFew, kMbIconWarning);
    return 0;
  }
  if (!CanTileStitch()) {
    QMessageBox(kTileMsgNotTileable, kMbIconWarning);
    return 0;
  }
  for (const CThumbnail* cell : cells_) {
    if (cell->GetPict() && HoldsPhoto(cell) && !PhotoFileExists(cell->GetImageInfo()->path)) {
      QMessageBox(kMsgPhotoGone, kMbIconError);
      return 0;
    }
  }
  CStitch* stitch = Stitcher();
  if (!stitch) return 0;
  // Ordering moves photos between cells, so the current one is remembered by path and deselected;
  // RestoreCurThumb below selects it again wherever it lies.
  const auto forget = [this] {
    SaveCurThumbName();
    if (board_ && curCell_ >= 0) board_->SetItemState({curCell_, 0});
  };
  OrderWithProgress(forget, [&] {
    std::vector<int32_t> order;
    long rows = 0, columns = 0;
    const int32_t ordered = stitch->AutoOrderImages(&order, &rows, &columns);
    const std::vector<std::string> paths = order.empty() ? std::vector<std::string>() : stitch->GetImagePaths();
    // The result is used only if it covers every photo on the board, loading ones included.
    // Otherwise the cells stay as they are and no photo is lost.
    if (ordered && !paths.empty() && paths.size() == size_t(std::count_if(cells_.begin(), cells_.end(), HoldsPhoto))) {
      std::vector<CThumbnail*> copies;
      // SetThumbVec deletes the present cells before it reads its input, so it has to be given
      // copies.
      for (const CThumbnail* cell : cells_) copies.push_back(CopyThumbnail(*cell));
      OrderLikePaths(copies, paths);
      // All sixteen cells were copied; with six photos, the ten copies after the first six are
      // surplus and freed here.
      std::vector<CThumbnail*> extra(copies.begin() + std::ptrdiff_t(paths.size()), copies.end());
      copies.resize(paths.size());
      DeleteThumbnailCopies(extra);
      // The engine's first row belongs at the bottom. A to F in 2 rows of 3 become D E F A B C,
      // shown as D E F above A B C, and AdjustOrderStitcher reads them back as A to F.
      MirrorGridRows(copies, rows, columns);
      SetThumbVec(copies, rows, columns);
      DeleteThumbnailCopies(copies);
      AdjustOrderStitcher();
    }
    // Runs even when the order was not applied, because the current cell may have been deselected
    // already.
    RestoreCurThumb();
  });
  return 0;
}

// --- leaving and coming back ---

void CPictureBinTile::VecImage_save() {
  // The previous snapshot is freed first, or its copies would stay in the list beside the new
  // ones.
  MainFrame::VecImage_free(saved_);
  for (size_t i = 0; i < cells_.size(); ++i) {
    if (!HoldsPhoto(cells_[i])) continue;
    // The cells' records belong to the cache, so the snapshot takes copies that do not depend on
    // it. The word field carries the cell number for BackFromNextStep.
    auto* copy = new _tagImageInfo(*cells_[i]->GetImageInfo());
    copy->word = int32_t(i);
    saved_.push_back(copy);
  }
  if (g_pMainFrame) g_pMainFrame->VecImage_set(saved_);
}

int32_t CPictureBinTile::BackFromNextStep() {
  // The engine is reloaded before the board is touched, so a failure leaves the cells as they
  // were.
  const int32_t loaded = ReloadStitcher(STITCH_TILE, false);
  if (!loaded) return 0;
  CalculateThumbSize();
  // Only the cells go, not the cache as in ReleaseThumbVec, since the records are looked up in it
  // below.
  ClearBoard();
  for (int32_t i = 0; i < kBoardCells; ++i) {
    cells_.push_back(MakeCell(nullptr, nullptr, THUMB_STATE_SHOWN));
    if (board_) board_->Insert(-1, cells_.back());
  }
  for (const _tagImageInfo* photo : saved_) {
    if (photo->word < 0 || photo->word >= kBoardCells) continue;
    // Added only when not found, so a photo already cached gets no second entry. The cell then
    // uses the cache's record, not the snapshot's copy.
    if (cache_->FindCacheThumb(photo->path.c_str()) < 0) cache_->AddCacheThumb(photo->path.c_str(), nullptr);
    CThumbnail* cell = cells_[size_t(photo->word)];
    cell->SetImageInfo(cache_->GetImageInfoByFilePath(photo->path.c_str()));
    // The cell has a record but no picture yet, so GetThumbCount leaves it out until loading has
    // caught up.
    cell->SetThumbState(THUMB_STATE_WAITING);
  }
  AttachAll();
  SelectCell(curCell_ < 0 ? 0 : curCell_);
  // Works before any picture is back, because the order is built from the records.
  AdjustOrderStitcher();
  FocusTable(board_);
  EnableResumeCacheThread(1);
  return loaded;
}

}  // namespace intake
