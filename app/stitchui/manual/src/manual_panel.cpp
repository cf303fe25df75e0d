/*
 * Connects the panorama's image control, the overlay that draws overlaps and seams, and the
 * stitching engine, so that mouse input becomes a re-routed seam or a fine-tuned pair.
 * EnterFromView loads the picture, then the overlaps, then the seams, since each stage reads what
 * the one before it stored. A seam edit goes from ProcessMessage to a mouse handler, which changes
 * the overlay's points and calls AdjustPathAndShow; that asks the engine for a new result and
 * copies one overlap of it into the picture. Done and Cancel both end in FreeThisPanelMem. The
 * current overlap is held here and in the overlay, and the two must agree while the mouse handlers
 * run.
 */
#include "app/stitchui/manual/manual_panel.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "app/shell/saveflow/main_save_flow.h"
#include "app/shared/movable_memory.h"
#include "app/shared/rect32.h"
#include "app/shell/framework/layout_utils.h"
#include "app/shell/framework/message_box.h"
#include "app/shell/framework/platform_tools.h"
#include "app/shell/framework/string_res.h"
#include "app/shell/imagefiles/image_files.h"
#include "app/shell/pictures/dib.h"
#include "app/shell/pictures/dib_picture.h"
#include "app/shell/workflow/fine_tune_step.h"
#include "app/shell/workflow/main_frame.h"
#include "app/shell/workflow/panel_support.h"
#include "app/shell/workflow/result_view_step.h"
#include "app/shell/workflow/slider_zoom.h"
#include "app/shell/workflow/step_picture.h"
#include "app/shell/stitch/stitch.h"
#include "qim/as.h"
#include "qim/events.h"
#include "qim/global_values.h"
#include "qim/radio.h"
#include "qim/text_controls.h"
#include "qim/window/application.h"
#include "qim/window/cursor.h"

// Shared by the instances of both layouts; ReCalcZoomLevel overwrites this start value before
// DoScroll reads it for a new picture.
qim::ZoomDiv CManualPanel::s_mgZoom{1000, 1000};
// Picture coordinates of the press that began a drag, not window ones, so OnMouseUp can compare
// them with the release point at any zoom.
POINT CManualPanel::mouseDownPt{};

namespace {

using namespace panel_support;

enum StringId : int32_t {
  kStrReady = 17,
  kMsgPhotoMissing = 32,
  kStrPointRefused = 227,
  kStrMoveRefused = 228,
  kStrMoveOutsideOverlap = 230,
  kMsgDiscard = 231,
};
enum CursorId : int32_t {
  kCursorOverlap = 144,
  kCursorOnPoint = 147,
  kCursorNotOnSeam = 148,
  kCursorMayAdd = 1467,
  kCursorNotHere = 1468,
};
constexpr char kOverlapRadio[] = "rado_rado_text";
constexpr char kSeamRadio[] = "rado_rado_text1";
// Started on the back button by ActiveSelf, so it arrives in that button's callback,
// ButnCancelProc.
constexpr int32_t kLayoutTimer = 10;

// Null while there is no main frame or it has no engine; callers test the result on each use and
// do not keep it.
CStitch* Stitch() {
  return g_pMainFrame ? g_pMainFrame->GetStitch() : nullptr;
}

bool Contains(const SRect32& rect, _QIMPOINT p) {
  return Zov_PtInRect(&rect, POINT{p.x, p.y}) != 0;
}

}  // namespace

// The layout name is the sole source of horizontal_, which SetOverlapRects later passes on to work
// out the pair flags. A null name counts as the other layout.
CManualPanel::CManualPanel(qim::Panel* parent, const char* layout) : COptionPanel(parent, layout) {
  horizontal_ = layout && std::strcmp(layout, "finetune.aui") == 0;
  InitCallBack(GetPanel());
  Init();
}

// The memory is freed first because that still clears the picture in the navigator and the image
// control. The handler is taken off since it carries a pointer to this panel, which the control
// must not use afterwards.
CManualPanel::~CManualPanel() {
  FreeThisPanelMem();
  navigator_.reset();
  overlay_.reset();
  if (imgc_) imgc_->SetHandler(nullptr, nullptr);
}

// Ties the layout's element names to methods. The back button's entry also receives the layout
// timer, so removing it would lose the first fit after the step is shown.
void CManualPanel::RegisterCallBacks() {
  AddCallBack("butn_done", &Trampoline<&CManualPanel::ButnDoneProc>);
  AddCallBack("butn_back", &Trampoline<&CManualPanel::ButnCancelProc>);
  AddCallBack("butn_restore", &Trampoline<&CManualPanel::ButnRestoreProc>);
  CZoomBar::AddCallBacks(*this);
  AddCallBack("radg", &Trampoline<&CManualPanel::RadGroupSetting>);
  AddCallBack("chck_showline", &Trampoline<&CManualPanel::ChckShowLineProc>);
}

void CManualPanel::Init() {
  qim::Panel* root = GetPanel();
  if (!root) return;
  // Position changes reported by the zoom bar go through ScrollAndShow, so the picture, navigator
  // and buttons follow together.
  zoomBar_.Init(root, [this](int32_t position) { ScrollAndShow(position); });
  imgc_ = root->FindAs<qim::ImageControl>("imgc_imagcontrol");
  if (imgc_)
    step_picture::SetUp(*imgc_, {qim::kToolHand, qim::kToolZoom, qim::kToolBrightness}, &CManualPanel::ImgCtrlProc,
                        this);
  navigator_ = std::make_unique<CNavigatorPanel>(root->FindAs<qim::Panel>("cata_browser"));
  navigator_->Steer(imgc_);
  overlay_ = std::make_unique<COwnerDrawCtrl>();
  // The overlay draws in an image control of its own and takes origin and zoom from the photo's
  // control, set on the next line.
  overlay_->SetImgc(root->FindAs<qim::ImageControl>("imgc_overlaprect"));
  overlay_->SetImgcOrg(imgc_);
  restore_ = root->Find("butn_restore", true);
  seamRadio_ = root->Find(kSeamRadio, true);
  // Cancel stays shown: it is the only way out that drops the edits.
  back_ = root->Find("butn_back", true);
  ShowInstructionText(mode_);
  if (GetParent()) GetParent()->Redraw();
  UpdateBtnsState();
}

// Fetches the photo list anew on each activation, freeing the old one first. GotoFineTunePanel and
// CurrentPair depend on that list.
void CManualPanel::ActiveSelf() {
  COptionPanel::ActiveSelf();
  UpdateBtnsState();
  EnableElement(seamRadio_, !(g_pMainFrame && g_pMainFrame->GetPanoramaType() == PANO_TILE));
  MainFrame::VecImage_free(photos_);
  if (g_pMainFrame) g_pMainFrame->VecImage_get(photos_);
  // The layout has its final size once the step is shown.
  if (back_) back_->SetTimer(kLayoutTimer);
}

// Releases nothing: when FineTune is called from the fine-tune step, CurrentPair still needs
// photos_, pairFlags_ and current_. Done and Cancel do the releasing.
void CManualPanel::DeactiveSelf() {
  COptionPanel::DeactiveSelf();
}

// --- entry ---

void CManualPanel::EnterFromView(qim::Picture* picture, int32_t needSave) {
  // The picture must come first, because SetOverlapRects flips the engine's rectangles with its
  // height; SetPaths in turn needs the pair flags that SetOverlapRects makes.
  SetPict(picture);
  if (CStitch* stitch = Stitch()) {
    SetOverlapRects(stitch->GetOverlapRects(), stitch->GetOverlapCount());
    SetPaths(stitch->GetSeamPaths(), stitch->GetSeamCount());
  }
  // The copy has to be taken before the first edit, as AdjustPath works on the engine's own paths.
  KeepEntrySeams();
  RestoreBlendLineCtrlPt();
  // Cancel hands this value back to the main frame, so a dropped visit leaves the save state as it
  // was.
  savedNeedSave_ = needSave;
}

int32_t CManualPanel::SetPict(qim::Picture* picture) {
  // ProcessMessage ignores the mouse while the lines are hidden, so a new picture starts with them
  // shown and the check box in step.
  if (!showLines_) {
    showLines_ = 1;
    if (auto* check = GetPanel() ? GetPanel()->FindAs<qim::CheckBox>("chck_showline") : nullptr) check->SetCheck(true);
  }
  // Takes a reference of its own; the image control, navigator and engine are given the same
  // picture below, and FreeThisPanelMem clears it from them before dropping this one.
  picture_ = qim::Ref<qim::Picture>::Retained(picture);
  if (imgc_) imgc_->SetPicture(picture);
  if (navigator_) navigator_->SetPict(picture);
  if (CStitch* stitch = Stitch()) stitch->SetResultPicture(picture);
  if (imgc_) imgc_->Fit(true);
  Refresh();
  // DoScroll reads the zoom and fit flag computed here, so the order of these two calls matters.
  // Position 0 starts the picture at the slider's low end.
  ReCalcZoomLevel();
  DoScroll(0);
  return 1;
}

void CManualPanel::SetOverlapRects(const tagRECT* rectangles, int32_t count) {
  // A null list keeps the overlaps already held; a list that is given replaces them in the panel
  // and in the overlay.
  if (!rectangles) return;
  rects_.clear();
  pairFlags_.clear();
  const int32_t height = picture_ ? picture_->Height() : 0;
  const int32_t type = g_pMainFrame ? g_pMainFrame->GetPanoramaType() : PANO_HORIZONTAL;
  const int32_t rows = g_pMainFrame ? g_pMainFrame->m_nTileRows : 0;
  const int32_t columns = g_pMainFrame ? g_pMainFrame->m_nTileCols : 0;
  // The number of flags decides how many rectangles are taken. A tile grid of 2 rows and 3 columns
  // has 2 x 2 side-by-side pairs and 1 vertical one, so at most 5.
  pairFlags_ = OverlapPairFlags(type, horizontal_, count, rows, columns);
  // With a picture 1000 high, an engine rectangle with top 200 and bottom 900 becomes top 100 and
  // bottom 800. Index i must stay the same in rects_, pairFlags_ and the engine's seams.
  for (size_t i = 0; i < pairFlags_.size(); ++i) rects_.push_back(FlipOverlapRect(rectangles[i], height));
  if (overlay_) overlay_->SetRects(rects_.data(), int32_t(rects_.size()));
}

void CManualPanel::SetPaths(unsigned short** paths, long count) {
  if (!overlay_) return;
  // The overlay gets one flag per path, so the count may not exceed the flags: 5 paths with 3
  // flags give 3.
  count = std::min<long>(count, long(pairFlags_.size()));
  overlay_->SetPaths(paths, count, pairFlags_.data());
}

void CManualPanel::RestoreBlendLineCtrlPt() {
  // During a visit the overlay holds the control points; the engine keeps them from one visit to
  // the next.
  if (CStitch* stitch = Stitch(); stitch && overlay_) overlay_->SetBlendLineCtrlPt(stitch->GetBlendLineCtrlPt());
}

void CManualPanel::SaveBlendLineCtrlPt() {
  // Done calls this and Cancel does not, so the points added in a cancelled visit never replace
  // the engine's stored ones.
  if (CStitch* stitch = Stitch(); stitch && overlay_) stitch->SetBlendLineCtrlPt(overlay_->GetBlendLineCtrlPt());
}

int32_t CManualPanel::PtInOverlapRects(_QIMPOINT point) const {
  // Overlaps may share picture points and the lowest index wins here, which is why the mouse
  // handlers try the current overlap first.
  for (size_t i = 0; i < rects_.size(); ++i)
    if (Contains(rects_[i], point)) return int32_t(i);
  return -1;
}

// Keeps the overlay's index equal to this one. The overlay adds and deletes points on its own
// current seam, while CurrentPair and AdjustPathAndShow read current_.
void CManualPanel::SetCurrentOverlap(int32_t overlap) {
  current_ = overlap;
  if (overlay_) overlay_->SetCurrent(overlap);
}

OverlapPair CManualPanel::CurrentPair() const {
  const int32_t type = g_pMainFrame ? g_pMainFrame->GetPanoramaType() : PANO_HORIZONTAL;
  // An index without a flag counts as a side-by-side pair.
  const int32_t flag = current_ >= 0 && size_t(current_) < pairFlags_.size() ? pairFlags_[size_t(current_)] : 0;
  const int32_t rows = g_pMainFrame ? g_pMainFrame->m_nTileRows : 0;
  const int32_t columns = g_pMainFrame ? g_pMainFrame->m_nTileCols : 0;
  return MapOverlap(type, current_, flag, int32_t(photos_.size()), rows, columns);
}

// Gives the address of the engine's slot, not the path itself, so that reading *seam after
// AdjustPath finds the path the engine then holds. Null means no engine, no paths or an index out
// of range; the slot itself may also hold null.
unsigned short** CManualPanel::SeamPathOf(int32_t overlap) const {
  CStitch* stitch = Stitch();
  if (!stitch || !stitch->GetSeamPaths() || overlap < 0 || overlap >= stitch->GetSeamCount()) return nullptr;
  return &stitch->GetSeamPaths()[overlap];
}

void CManualPanel::KeepEntrySeams() {
  entrySeams_.clear();
  CStitch* stitch = Stitch();
  for (int32_t i = 0; stitch && i < stitch->GetSeamCount(); ++i) {
    const unsigned short* path = *SeamPathOf(i);
    // The first value counts itself too: 5 copies values 0 to 4. A null path leaves an empty
    // entry, so that indexes still match the engine's.
    entrySeams_.push_back(path ? std::vector<unsigned short>(path, path + path[0]) : std::vector<unsigned short>());
  }
}

// The copies are cleared at the end, so a second call changes nothing. Seams that had no path on
// entry are skipped.
void CManualPanel::PutBackEntrySeams() {
  for (size_t i = 0; i < entrySeams_.size(); ++i) {
    unsigned short** seam = SeamPathOf(int32_t(i));
    const std::vector<unsigned short>& kept = entrySeams_[i];
    // The engine rewrites a path in place at its own length; another length is another stitch.
    if (seam && *seam && !kept.empty() && (*seam)[0] == kept[0]) std::copy(kept.begin(), kept.end(), *seam);
  }
  entrySeams_.clear();
}

// --- seam editing ---

int32_t CManualPanel::IsPtInValidArea(_QIMPOINT point, int32_t index, int32_t add) {
  // A nonzero add asks whether a new point fits the seam named by index. Otherwise the overlay's
  // active point is tested and index plays no part. The triple the overlay fills in is not used
  // here.
  if (mode_ != 1 || !overlay_) return 0;
  POINT triple[3] = {{-1, -1}, {-1, -1}, {-1, -1}};
  // The overlay's own test decides: the engine cannot try a seam without a path.
  return add ? overlay_->CanAddCtrlPoint(point, index, triple) : overlay_->CanMoveActiveCtrlPoint(point, triple);
}

int32_t CManualPanel::AdjustPathAndShow(int32_t afterDelete) {
  // Call it after the overlay's points have changed. On 0 the picture and the drawn seam are as
  // before but the overlay still has the changed point, so the caller must undo that, as
  // OnMouseDown and OnMouseUp do.
  CStitch* stitch = Stitch();
  unsigned short** seam = SeamPathOf(current_);
  if (mode_ != 1 || !stitch || !overlay_ || !seam || current_ >= int32_t(rects_.size())) return 0;
  BusyCursor(true);
  const OverlapPair pair = CurrentPair();
  // Minus one in both coordinates marks an absent point. Get3Point leaves entries it has nothing
  // for untouched, so they must be preset.
  POINT points[3] = {{-1, -1}, {-1, -1}, {-1, -1}};
  overlay_->Get3Point(points, afterDelete);
  // For an overlap with left 100 and bottom 800, picture point (130, 300) becomes (30, 500).
  // Absent points skip the conversion, or they would turn into real coordinates.
  const SRect32& rect = rects_[size_t(current_)];
  // The engine takes points local to the overlap, rows counted from its bottom.
  for (POINT& p : points)
    if (p.x != -1 || p.y != -1) p = {p.x - rect.left, rect.bottom - p.y};
  int32_t ok = 1;
  // The result stays with the engine until FreeThisPanelMem calls ReleaseResultDIB, so it is not
  // freed here. Both a null result and a cleared ok count as refusal.
  DIBHandle result = stitch->AdjustPath(pair.cell, pair.right, points, 0, &ok, seam);
  BusyCursor(false);
  if (!result || !ok) return 0;
  CopyOverlapFromResult(result, current_);
  Refresh();
  // Read through the slot after the engine has run, so the overlay draws the same route that was
  // just blended into the picture.
  overlay_->SetPath(*seam, current_);
  return 1;
}

// Writes into the existing layer, so the picture object shared by the control, the navigator and
// the engine stays the same one.
void CManualPanel::CopyOverlapFromResult(DIBHandle result, int32_t overlap) {
  qim::Layer* base = picture_ ? picture_->GetLayer(1) : nullptr;
  if (!result || !base || overlap < 0 || size_t(overlap) >= rects_.size()) return;
  char* bytes = MemLock(result);
  if (!bytes) return;
  BITMAPINFOHEADER header;
  std::memcpy(&header, bytes, sizeof header);
  // DIB rows are padded to 4 bytes: 1001 pixels of 24 bits take 3003 bytes but step by 3004. The
  // 64-bit type keeps row times stride from overflowing on large panoramas.
  const int64_t stride = DibStride(header.biWidth, header.biBitCount);
  // Only what lies in both the panorama and the picture's base layer.
  SRect32 rect = rects_[size_t(overlap)];
  const SRect32 dib{0, 0, header.biWidth, header.biHeight};
  const qim::QimRect layerRect = base->GetRect();
  const SRect32 layer{layerRect.left, layerRect.top, layerRect.right, layerRect.bottom};
  Zov_IntersectRect(&rect, &rect, &dib);
  Zov_IntersectRect(&rect, &rect, &layer);
  // The offsets below assume 3 bytes a pixel and no colour table, so other depths copy nothing. An
  // empty intersection is skipped as well.
  if (header.biBitCount == 24 && !Zov_IsRectEmpty(&rect)) {
    uint8_t* pixels = reinterpret_cast<uint8_t*>(bytes) + sizeof header;
    qim::QimPixelBuffer buffer;
    buffer.kind = qim::kPixelBufferDib;
    // The DIB stores its bottom row first. With height 800 and top 100, the first row to copy is
    // stored row 800 - 100 - 1 = 699, and the negative row step below then walks down the picture.
    buffer.firstRow = pixels + (header.biHeight - rect.top - 1) * stride + int64_t{rect.left} * 3;
    // The target is relative to the layer's own corner, not to the picture.
    buffer.rect = {rect.left - layerRect.left, rect.top - layerRect.top, rect.right - layerRect.left,
                   rect.bottom - layerRect.top};
    buffer.bitsPerPixel = 24;
    buffer.rowStep = -int32_t(stride);
    base->WritePixels(buffer);
  }
  // Reached for skipped copies too, so the lock taken above is released in each case.
  MemUnlock(result);
}

void CManualPanel::ClearCtrPtAndShow() {
  CStitch* stitch = Stitch();
  if (mode_ != 1 || !overlay_) return;
  BusyCursor(true);
  // Taken before the points are wiped, since it tells the loop which seams had been edited and
  // need routing again.
  const std::vector<_tagBLENDLINECTRLPT> had = overlay_->GetBlendLineCtrlPt();
  // One empty entry per seam keeps the indexes in line with the overlay's seams.
  std::vector<_tagBLENDLINECTRLPT> none(had.size(), _tagBLENDLINECTRLPT{{}, -1});
  overlay_->SetBlendLineCtrlPt(none);
  const int32_t keep = current_;
  for (size_t i = 0; stitch && i < had.size(); ++i) {
    // A seam without control points is left alone, which spares a needless re-blend.
    if (had[i].points.empty()) continue;
    unsigned short** seam = SeamPathOf(int32_t(i));
    if (!seam) continue;
    // CurrentPair works from current_, so it is pointed at each seam in turn and restored after
    // the loop. The overlay's own index is not touched.
    current_ = int32_t(i);
    const OverlapPair pair = CurrentPair();
    // Three absent points leave the engine nothing to route through.
    POINT points[3] = {{-1, -1}, {-1, -1}, {-1, -1}};
    int32_t ok = 1;
    DIBHandle result = stitch->AdjustPath(pair.cell, pair.right, points, 0, &ok, seam);
    // A refusal leaves this seam's drawn path and pixels alone, and the loop goes on with the next
    // one.
    if (result && ok) {
      CopyOverlapFromResult(result, int32_t(i));
      overlay_->SetPath(*seam, int32_t(i));
    }
  }
  current_ = keep;
  BusyCursor(false);
  Refresh();
}

// --- fine-tuning ---

void CManualPanel::SetAlignPoint(const POINT pairs[6]) {
  // Six points make three pairs; they must be set before FineTune, which reads them from here.
  std::copy(pairs, pairs + 6, alignPoints_);
}

int32_t CManualPanel::FineTune() {
  // Works on the overlap that was current when the fine-tune step was opened. It returns 0 and
  // leaves the picture alone when the engine gives no result.
  CStitch* stitch = Stitch();
  if (!stitch) return 0;
  const int32_t type = g_pMainFrame ? g_pMainFrame->GetPanoramaType() : PANO_HORIZONTAL;
  const OverlapPair pair = CurrentPair();
  // Vertical panoramas join a photo to the one below, tile grids take the direction from the pair,
  // and other types join side by side.
  int32_t right = 1;
  if (type == PANO_VERTICAL)
    right = 0;
  else if (type == PANO_TILE)
    right = pair.right;
  POINT pairs[6];
  std::copy(alignPoints_, alignPoints_ + 6, pairs);
  DIBHandle result = stitch->FineTune(pairs, pair.cell, right);
  if (!result) return 0;
  // From now on Cancel asks first and no longer puts the entry seams back.
  changed_ = 1;
  // The old picture is withdrawn from the control, the navigator and the engine before the panel's
  // own reference goes, so none of them is left pointing at it.
  if (imgc_) imgc_->SetPicture(nullptr);
  if (navigator_) navigator_->SetPict(nullptr);
  stitch->SetResultPicture(nullptr);
  picture_ = {};
  qim::Ref<qim::Picture> made(Dib2Pict(result));
  // Here picture_ is already empty, so ProcessMessage ignores mouse messages until another picture
  // is set.
  if (!made) return 0;
  SetPict(made.get());
  // Read again after SetPict, because the flip must use the new picture's height and the engine
  // may have moved the overlaps.
  SetOverlapRects(stitch->GetOverlapRects(), stitch->GetOverlapCount());
  SetPaths(stitch->GetSeamPaths(), stitch->GetSeamCount());
  return 1;
}

int32_t CManualPanel::SavePanorama() {
  if (!g_pMainFrame || !picture_) return 0;
  CSaveFlow& flow = MainSaveFlow();
  const int32_t noWebFormats = CSaveFlow::OffersWebFormats(picture_->Width(), picture_->Height()) ? 0 : 1;
  // The second step runs only if the first returns nonzero, and the save mark is cleared only if
  // the second does too.
  const int32_t saved = flow.SavePanoStep1(noWebFormats, picture_.get()) ? flow.SavePanoStep2(picture_.get()) : 0;
  if (saved) g_pMainFrame->SetNeedSave(0);
  return saved;
}

void CManualPanel::GotoFineTunePanel() {
  if (!g_pMainFrame) return;
  BusyCursor(true);
  const OverlapPair pair = CurrentPair();
  // The list holds paths, and a file may have gone since the stitch was made. Both photos are
  // checked before either is opened or the step is changed.
  const auto exists = [this](int32_t index) {
    struct stat info {};
    return index >= 0 && size_t(index) < photos_.size() && photos_[size_t(index)] &&
           ::stat(photos_[size_t(index)]->path.c_str(), &info) == 0;
  };
  if (!exists(pair.first) || !exists(pair.second)) {
    BusyCursor(false);
    QMessageBox(kMsgPhotoMissing, kMbIconError);
    return;
  }
  long error = 0;
  qim::Ref<qim::Picture> first(OpenImgFile(photos_[size_t(pair.first)]->path.c_str(), &error, 0, nullptr, nullptr, 1));
  qim::Ref<qim::Picture> second(
      OpenImgFile(photos_[size_t(pair.second)]->path.c_str(), &error, 0, nullptr, nullptr, 1));
  // The step is activated before it is looked up and filled with the cell, pictures and points.
  g_pMainFrame->ActivateOptionPanel(pair.fineTuneStep);
  POINT pairs[6]{};
  // Without an engine the pairs stay zero.
  if (CStitch* stitch = Stitch()) stitch->Get3PairPoint(pair.cell, pair.right, pairs);
  auto* fineTune = g_pMainFrame->StepAs<IFineTuneStep>(pair.fineTuneStep);
  if (fineTune && first) {
    fineTune->SetCell(pair.cell);
    fineTune->SetPict(first.get(), second.get());
    fineTune->Set3Point(pairs);
  }
  BusyCursor(false);
}

// --- Done, Cancel, Restore ---

int32_t CManualPanel::ResultStep() const {
  const int32_t type = g_pMainFrame ? g_pMainFrame->GetPanoramaType() : PANO_HORIZONTAL;
  const bool portrait = g_pMainFrame && g_pMainFrame->m_bPortrait;
  // Portrait matters only for types other than horizontal, vertical and 360: a portrait tile grid
  // goes to OP_VIEW_V, a portrait 360 to OP_VIEW.
  return type == PANO_VERTICAL || (type != PANO_HORIZONTAL && type != PANO_360 && portrait) ? OP_VIEW_V : OP_VIEW;
}

void CManualPanel::BackToOverlapMode() {
  // Leaves the radio group, mode_ and the overlay agreeing on mode 0, ready for the next visit.
  // Control points are not touched, so Done can still save them afterwards.
  if (auto* group = GetPanel() ? GetPanel()->FindAs<qim::RadioGroup>("radg") : nullptr) group->Select(kOverlapRadio);
  mode_ = 0;
  ShowInstructionText(0);
  UpdateBtnsState();
  if (overlay_) overlay_->SetMode(0);
  DoScroll(0);
  Refresh();
}

int32_t CManualPanel::ButnDoneProc(qim::Element*, int32_t code, void*) {
  if (!IsClick(code) || !g_pMainFrame) return 0;
  BusyCursor(true);
  // Must be read before changed_ is reset on the next line.
  const bool edited = changed_ || (overlay_ && overlay_->HaveCtrlPoint());
  changed_ = 0;
  BackToOverlapMode();
  const int32_t step = ResultStep();
  if (picture_) {
    SaveBlendLineCtrlPt();
    CStitch* stitch = Stitch();
    ResultArrival arrival = StitchedArrival(stitch, nullptr, picture_.get());
    arrival.keepEdits = true;
    // The engine lets go of the panel's picture before the result view takes over.
    if (stitch) stitch->SetResultPicture(nullptr);
    EnterResultView(step, arrival);
    // Moved seams and a fine-tuned pair are edits of the result.
    if (edited) g_pMainFrame->SetEdited(1);
  }
  // Must stay after EnterResultView: the arrival was built from a plain pointer to picture_, which
  // has to live until the view has been given it.
  FreeThisPanelMem();
  BusyCursor(false);
  return 0;
}

int32_t CManualPanel::AskDiscard() {
  // No is the default button, so a hasty Return keeps the edits.
  return QMessageBox(kMsgDiscard, kMbYesNo | kMbIconQuestion | kMbDefaultNo);
}

int32_t CManualPanel::ButnCancelProc(qim::Element* element, int32_t code, void*) {
  // This is the timer from ActiveSelf, not a click: it fires once, then fits the picture and
  // overlay to the size the layout has by now.
  if (code == qim::kEventTimer) {
    if (element) element->KillTimer();
    if (picture_) {
      ReCalcZoomLevel();
      DoScroll(GetSliderPos());
      Refresh();
      UpdateBtnsState();
      if (overlay_) overlay_->Update(1);
      Mac_SendMouseEventToWindow(MainWindow());
    }
    return 0;
  }
  if (!IsClick(code)) return 0;
  if (changed_ || (overlay_ && overlay_->HaveCtrlPoint())) {
    const int32_t answer = AskDiscard();
    // No, or an answer of -1, stays in the step with the edits intact.
    if (answer == kIdNo || answer == -1) return 0;
  }
  BusyCursor(true);
  // After a fine-tune the engine holds another stitch: the entry seams no longer belong to it.
  if (!changed_) PutBackEntrySeams();
  changed_ = 0;
  BackToOverlapMode();
  FreeThisPanelMem();
  if (g_pMainFrame) {
    const int32_t step = ResultStep();
    // The result view is prepared before it is activated; it may be absent, in which case the step
    // still changes.
    if (auto* view = g_pMainFrame->StepAs<IResultViewStep>(step)) view->SetStitchPict(0);
    g_pMainFrame->ActivateOptionPanel(step);
    g_pMainFrame->SetNeedSave(savedNeedSave_);
  }
  BusyCursor(false);
  return 1;
}

int32_t CManualPanel::ButnRestoreProc(qim::Element*, int32_t code, void*) {
  // A Command-period or Escape typed before the click took effect takes the click back.
  if (!IsClick(code) || qim::Application::Get().CheckUserCancel()) return 0;
  // With the points gone, the button update that follows disables Restore.
  ClearCtrPtAndShow();
  UpdateBtnsState();
  return 0;
}

void CManualPanel::FreeThisPanelMem() {
  // The engine, the control and the navigator are all told to forget the picture. Each pointer is
  // tested and clearing twice is harmless, so the destructor can call this after Done or Cancel
  // already has.
  if (CStitch* stitch = Stitch()) stitch->SetResultPicture(nullptr);
  if (imgc_) imgc_->SetPicture(nullptr);
  picture_ = {};
  if (navigator_) navigator_->SetPict(nullptr);
  rects_.clear();
  pairFlags_.clear();
  MainFrame::VecImage_free(photos_);
  if (CStitch* stitch = Stitch()) stitch->ReleaseResultDIB();
}

// --- modes ---

void CManualPanel::ShowInstructionText(int32_t mode) {
  qim::Panel* root = GetPanel();
  if (!root) return;
  if (qim::Element* seam = root->Find("view1222", true)) seam->Show(mode == 1);
  if (qim::Element* overlap = root->Find("view122", true)) overlap->Show(mode == 0);
}

int32_t CManualPanel::RadGroupSetting(qim::Element* element, int32_t code, void* data) {
  if (code != qim::kEventRadioChanged || !data) return 0;
  // The radios' order is the mode's: 0 overlap, 1 seam.
  const int32_t mode = qim::RadioIndex(data, {kOverlapRadio, kSeamRadio});
  // Negative means the event came from neither of the two radios.
  if (mode < 0) return 0;
  if (mode == 1 && g_pMainFrame && g_pMainFrame->GetPanoramaType() == PANO_TILE) {
    // Even if the disabled radio is chosen, a tile grid falls back to the overlap radio and mode_
    // stays as it was.
    if (auto* group = qim::As<qim::RadioGroup>(element)) group->Select(kOverlapRadio);
    return 0;
  }
  mode_ = mode;
  ShowInstructionText(mode_);
  UpdateBtnsState();
  // Hidden lines would leave the new mode deaf to the mouse, so a mode change shows them again.
  if (!showLines_) {
    showLines_ = 1;
    if (auto* check = GetPanel()->FindAs<qim::CheckBox>("chck_showline")) check->SetCheck(true);
    if (overlay_) overlay_->Enable(1);
  }
  if (overlay_) {
    // The mode has to be set before the forced update, which redraws the overlay for it.
    overlay_->SetMode(mode_);
    overlay_->Update(1);
  }
  return 0;
}

int32_t CManualPanel::ChckShowLineProc(qim::Element* element, int32_t code, void*) {
  if (!IsClick(code)) return 0;
  auto* check = qim::As<qim::CheckBox>(element);
  // Clearing this also stops mouse handling in ProcessMessage, not just the drawing.
  showLines_ = check && check->GetCheck() ? 1 : 0;
  if (overlay_) overlay_->Enable(showLines_);
  return 0;
}

void CManualPanel::SetStatusText(int32_t id) {
  if (!g_pMainFrame) return;
  g_pMainFrame->SetStatusText(ResString(id).c_str(), 0);
}

// --- mouse ---

bool CManualPanel::InImageControl(POINT window) const {
  if (!imgc_) return false;
  SRect32 rect{};
  GetQimRect(imgc_, rect);
  return Zov_PtInRect(&rect, window) != 0;
}

bool CManualPanel::InVisibleNavigator(POINT window) const {
  // A hidden navigator covers nothing, so it must not block the picture beneath its rectangle.
  qim::Panel* outer = navigator_ ? navigator_->GetOuterPanel() : nullptr;
  if (!outer || !outer->IsShownInTree()) return false;
  SRect32 rect{};
  GetQimRect(outer, rect);
  return Zov_PtInRect(&rect, window) != 0;
}

_QIMPOINT CManualPanel::WindowToPict(POINT window) const {
  if (!imgc_) return {};
  SRect32 rect{};
  GetQimRect(imgc_, rect);
  // First relative to the control, then to the picture: window x 350 with the control at 200 is
  // 150 in the view, and ViewToPict accounts for scroll and zoom.
  qim::Point p{window.x - rect.left, window.y - rect.top};
  imgc_->ViewToPict(p);
  return {p.x, p.y};
}

void CManualPanel::SetAccCursor() {
  qim::Window* window = MainWindow();
  if (!imgc_ || !window) return;
  const qim::Rect bounds = window->GetBounds();
  const qim::Point mouse = qim::Application::Get().GetMousePosition();
  // The mouse position is in screen coordinates, while the tests below expect window ones.
  const POINT at{mouse.x - bounds.left, mouse.y - bounds.top};
  if (!InImageControl(at) || InVisibleNavigator(at) || PtInOverlapRects(WindowToPict(at)) >= 0) return;
  step_picture::HandMove(*imgc_, imgc_->GetTool() == qim::kToolHand && CanZoomOut());
}

// Expects the hit point to be active already, which the callers achieve by passing makeActive to
// HitTest. Nothing moves until the button is released.
void CManualPanel::StartDrag(_QIMPOINT point) {
  mouseDownPt = {point.x, point.y};
  dragging_ = 1;
  qim::SetCapture(imgc_);
  Mac_ChangeCursor(kCursorOnPoint, 1);
}

bool CManualPanel::OnMouseDown(POINT window) {
  const _QIMPOINT point = WindowToPict(window);
  SetStatusText(kStrReady);
  bool handled = false;
  // The current overlap has first claim where overlaps share the clicked point. Only if it does
  // not contain the point does the first other overlap that does become current.
  if (current_ >= 0 && size_t(current_) < rects_.size() && Contains(rects_[size_t(current_)], point)) {
    handled = true;
    if (mode_ == 0) {
      GotoFineTunePanel();
      return true;
    }
    if (overlay_->HitTest(point, current_, 0, 1)) {
      StartDrag(point);
      return true;
    }
  } else if (const int32_t hit = PtInOverlapRects(point); hit >= 0) {
    SetCurrentOverlap(hit);
  }
  for (size_t i = 0; i < rects_.size(); ++i) {
    if (!Contains(rects_[i], point)) continue;
    handled = true;
    if (mode_ == 0) {
      SetCurrentOverlap(int32_t(i));
      GotoFineTunePanel();
      return true;
    }
    if (overlay_->HitTest(point, int32_t(i), 0, 1)) {
      SetCurrentOverlap(int32_t(i));
      StartDrag(point);
      return true;
    }
    // While something has captured the mouse, a click adds no point.
    if (qim::GetCapture()) continue;
    const int32_t added = overlay_->AddCtrlPoint(point);
    // The seam is full and the overlay has already shown its message, so no status text is added.
    if (added == -1) return true;
    if (added == 0) {
      SetStatusText(kStrPointRefused);
      Mac_ChangeCursor(kCursorNotHere, 1);
    } else if (!AdjustPathAndShow(0)) {
      // The engine refused the route, so the point just added is taken out again; otherwise the
      // overlay would show a point the seam does not pass through.
      overlay_->DelCtrlPoint(point);
      SetStatusText(kStrPointRefused);
      Mac_ChangeCursor(kCursorNotHere, 1);
    } else {
      Mac_ChangeCursor(kCursorOnPoint, 1);
    }
    UpdateBtnsState();
    // One try on the current seam answers the click: trying it again for a further overlap
    // under the point would only find the point just placed and report a refusal.
    return true;
  }
  return handled;
}

bool CManualPanel::OnControlMouseDown(POINT window) {
  const _QIMPOINT point = WindowToPict(window);
  // The current seam is tried first; the loop below then tries the other overlaps holding the
  // point.
  if (current_ >= 0 && size_t(current_) < rects_.size() && Contains(rects_[size_t(current_)], point) &&
      overlay_->DelCtrlPoint(point)) {
    AdjustPathAndShow(1);
    UpdateBtnsState();
    Mac_ChangeCursor(kCursorMayAdd, 1);
    return true;
  }
  bool handled = current_ >= 0 && size_t(current_) < rects_.size() && Contains(rects_[size_t(current_)], point);
  for (size_t i = 0; i < rects_.size(); ++i) {
    if (!Contains(rects_[i], point)) continue;
    handled = true;
    // DelCtrlPoint works on the overlay's current seam, so the switch must come before it. If no
    // point is hit, the last overlap that holds the click stays current.
    SetCurrentOverlap(int32_t(i));
    if (overlay_->DelCtrlPoint(point)) {
      AdjustPathAndShow(1);
      UpdateBtnsState();
      Mac_ChangeCursor(kCursorMayAdd, 1);
      // One click removes at most one control point.
      break;
    }
  }
  return handled;
}

bool CManualPanel::OnMouseUp(POINT window) {
  bool handled = false;
  int32_t ok = 0;
  // A point let go of outside the overlap it belongs to was not moved for that reason alone.
  int32_t refusal = kStrMoveOutsideOverlap;
  SRect32 rootRect{};
  if (g_pMainFrame && g_pMainFrame->GetRootPanel()) GetQimRect(g_pMainFrame->GetRootPanel(), rootRect);
  // A release counts anywhere in the root panel outside the navigator, but a move also needs the
  // image control and the point's own overlap.
  const bool inRoot = Zov_PtInRect(&rootRect, window) && !InVisibleNavigator(window);
  if (inRoot && dragging_) {
    const _QIMPOINT point = WindowToPict(window);
    const bool inCurrent =
        current_ >= 0 && size_t(current_) < rects_.size() && Contains(rects_[size_t(current_)], point);
    if (InImageControl(window) && inCurrent) {
      handled = true;
      // Press and release on the same picture point is a plain click on a control point: it
      // succeeds without re-routing.
      if (point.x == mouseDownPt.x && point.y == mouseDownPt.y) {
        ok = 1;
      } else {
        // From here the point lies in its own overlap, so a failure is the seam's refusal and gets
        // the other text.
        refusal = kStrMoveRefused;
        if (overlay_->MoveActiveCtrlPoint(point, 0)) {
          ok = AdjustPathAndShow(0);
          // The overlay has already moved the point; if the engine finds no route, restore mode
          // puts it back where it was.
          if (!ok) overlay_->MoveActiveCtrlPoint(point, 1);
        }
      }
    } else if (PtInOverlapRects(point) >= 0) {
      handled = true;
    }
  }
  // Runs wherever the button was released, or the panel would go on treating later moves as a
  // drag.
  if (dragging_) {
    if (qim::GetCapture() == imgc_) qim::SetCapture(nullptr);
    dragging_ = 0;
    if (!ok) SetStatusText(refusal);
    if (overlay_) overlay_->ReBuildAll(0);
  }
  Mac_SendMouseEventToWindow(MainWindow());
  return handled;
}

bool CManualPanel::OnMouseMove(POINT window) {
  const _QIMPOINT point = WindowToPict(window);
  const bool inCurrent = current_ >= 0 && size_t(current_) < rects_.size() && Contains(rects_[size_t(current_)], point);
  if (dragging_) {
    // During a drag only the cursor changes, showing whether a release here would be accepted by
    // the overlay.
    Mac_ChangeCursor(inCurrent && IsPtInValidArea(point, current_, 0) ? kCursorOnPoint : kCursorNotOnSeam, 1);
    return true;
  }
  if (!InImageControl(window) || qim::GetCapture() || InVisibleNavigator(window)) return false;
  if (mode_ == 0) {
    if (PtInOverlapRects(point) < 0) return false;
    Mac_ChangeCursor(kCursorOverlap, 1);
    return true;
  }
  // Tests without making the point active, so mere hovering does not change which point a drag
  // would move.
  if (overlay_->HitTest(point, current_, 0, 0)) {
    Mac_ChangeCursor(kCursorOnPoint, 1);
    return true;
  }
  if (PtInOverlapRects(point) < 0) return false;
  // The current seam is asked first, then the others until one would take a point. That answer
  // outranks lying on a control point, and the refusal cursor is the last choice.
  bool mayAdd = inCurrent && IsPtInValidArea(point, current_, 1);
  bool onPoint = false;
  for (size_t i = 0; i < rects_.size() && !mayAdd; ++i) {
    if (!Contains(rects_[i], point)) continue;
    mayAdd = IsPtInValidArea(point, int32_t(i), 1) != 0;
    onPoint = onPoint || overlay_->HitTest(point, int32_t(i), 0, 0);
  }
  Mac_ChangeCursor(mayAdd ? kCursorMayAdd : onPoint ? kCursorOnPoint : kCursorNotHere, 1);
  return true;
}

int32_t CManualPanel::ProcessMessage(uint32_t message, intptr_t word, intptr_t lparam, int32_t& handled) {
  handled = 0;
  switch (message) {
    case qim::kMsgBoundsChanged:
      // The fit zoom depends on the control's size, so it is worked out again before the present
      // slider position is applied to it.
      ReCalcZoomLevel();
      DoScroll(GetSliderPos());
      Refresh();
      UpdateBtnsState();
      if (overlay_) overlay_->Update(1);
      return 0;
    case qim::kMsgKeyDown:
    case qim::kMsgKeyRepeat:
      // The key takes the same path as a click on the zoom-in button. It is ignored while the
      // mouse is captured, so the zoom does not change under a drag.
      if (!qim::GetCapture() && word == 0x3d && (lparam & qim::kModifierCommand)) {
        ButnZoominProc(zoomBar_.ZoomIn(), qim::kEventClick, nullptr);
        handled = 1;
      }
      return 0;
    case qim::kMsgWheel:
      if (zoomBar_.OnWheel(word, lparam, CanZoomIn(), CanZoomOut())) handled = 1;
      return 0;
    default:
      break;
  }
  if (message != qim::kMsgMouseDown && message != qim::kMsgMouseUp && message != qim::kMsgMouseMoved &&
      message != qim::kMsgMouseDragged)
    return 0;
  if (!showLines_ || !picture_ || !overlay_) return 0;
  const qim::Point at = qim::UnpackMousePoint(lparam);
  const POINT window{at.x, at.y};
  if (message == qim::kMsgMouseDown) {
    if (!InImageControl(window) || InVisibleNavigator(window)) return 0;
    const bool control = (qim::GetKeyModifiers() & qim::kModifierControl) != 0;
    handled = (control ? OnControlMouseDown(window) : OnMouseDown(window)) ? 1 : 0;
  } else if (message == qim::kMsgMouseUp) {
    // Unlike a press, a release is passed on from anywhere, because a drag may end outside the
    // control. Drags start only in seam mode.
    if (mode_ == 1) handled = OnMouseUp(window) ? 1 : 0;
  } else {
    handled = OnMouseMove(window) ? 1 : 0;
  }
  return 0;
}

int32_t CManualPanel::DoCommand(int32_t command, intptr_t word, intptr_t lparam, int32_t& handled) {
  // Saving is passed in as a call, so the zoom bar's command handling can trigger it without
  // knowing this panel.
  return zoomBar_.OnStepCommand(command, word, lparam, handled, imgc_ != nullptr, [this] { return SavePanorama(); });
}

// --- zoom ---

void CManualPanel::ReCalcZoomLevel() {
  // Sets both s_mgZoom and fits_. Call it after the picture or the control's size has changed and
  // before DoScroll, which reads them.
  if (imgc_ && picture_) s_mgZoom = FitZoom(*imgc_, *picture_, fits_);
}

void CManualPanel::DoScroll(int32_t position) {
  zoomBar_.Scroll(position, s_mgZoom, fits_, {imgc_});
  UpdateNavigator();
}

void CManualPanel::UpdateBtnsState() {
  zoomBar_.UpdateButtons(imgc_ != nullptr);
  // The navigator is useful only when the view can still be zoomed out, so it follows the same
  // test as that button.
  if (navigator_) navigator_->Show(CanZoomOut() ? 1 : 0, 1);
  if (g_pMainFrame) g_pMainFrame->UpdateMenuItemState();
  if (restore_) {
    restore_->Show(mode_ == 1);
    if (mode_ == 1) restore_->Enable(overlay_ && overlay_->HaveCtrlPoint());
  }
}

void CManualPanel::UpdateNavigator() {
  if (imgc_ && picture_ && navigator_) navigator_->FollowView(*imgc_, *picture_);
}

void CManualPanel::ScrollAndShow(int32_t position) {
  DoScroll(position);
  Refresh();
  // Comes after the scroll, since what the buttons may do depends on the new position.
  UpdateBtnsState();
}

void CManualPanel::Refresh() {
  if (imgc_) imgc_->Refresh();
  if (navigator_ && navigator_->GetImgc()) navigator_->GetImgc()->Refresh();
}

int32_t CManualPanel::ImgCtrlProc(qim::ImageControl* control, int32_t message, int32_t, void*, void* user) {
  auto* panel = static_cast<CManualPanel*>(user);
  if (!panel || !control) return 0;
  if (message == qim::kImgcMsgViewChanged) {
    // The overlay follows each scroll or zoom of the photo without being forced to redraw in full.
    if (panel->picture_ && panel->overlay_) panel->overlay_->Update(0);
    return 0;
  }
  // The hand has a use only while zooming out is possible; the same flag decides whether the
  // navigator follows.
  const bool hand = control->GetTool() == qim::kToolHand && panel->CanZoomOut();
  const step_picture::HandTool tool{[panel] { panel->UpdateNavigator(); },
                                    [&] {
                                      Mac_SendMouseEventToWindow(MainWindow());
                                      if (hand) panel->UpdateNavigator();
                                    }};
  tool.Answer(*control, message, hand);
  return 0;
}

void RegisterManualStep() {
  // One class serves both steps; the layout name passed to the constructor tells them apart.
  RegisterStep<CManualPanel>(OP_MANUAL, OP_MANUAL_V);
}
