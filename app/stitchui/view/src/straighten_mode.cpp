// The result view's straighten mode: a reduced preview turned by the chosen angle with the
// reference-line grid over it, and on Apply the full picture turned in place.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "app/shared/fit_geometry.h"
#include "app/shared/movable_memory.h"
#include "app/shared/pe_matrix.h"
#include "app/shared/rect32.h"
#include "app/shell/framework/layout_utils.h"
#include "app/shell/framework/message_box.h"
#include "app/shell/framework/platform_tools.h"
#include "app/shell/framework/qim_app.h"
#include "app/shell/imagefiles/image_files.h"
#include "app/shell/pictures/dib_picture.h"
#include "app/shell/pictures/picture_ops.h"
#include "platform/mac/bundle.h"
#include "qim/events.h"
#include "qim/global_values.h"
#include "view_panel_support.h"

using result_view::AsUserData;
using result_view::BusyCursor;
using result_view::IsClick;
using result_view::IsPopupClosed;
using result_view::IsScrollEvent;
using result_view::MainWindow;
using result_view::SetStatus;
using result_view::Trampoline;

namespace {

constexpr int32_t kStraightenMsgUnreadable = 4;
constexpr int32_t kStraightenStrReady = 17;
constexpr int32_t kStrStraightening = 177;
constexpr char kRefLineTile[] = "RefLine.aue";
constexpr int32_t kRefLineOpacity = 228;
constexpr int32_t kFirstHoldTimer = 40, kRepeatTimer = 1;
constexpr int32_t kHeldStep = 20;
constexpr int32_t kScratchSide = 128;

constexpr auto OnStraightenReduceClicked = &Trampoline<&CViewPanoramaPanel::BtnStraightenReduceProc>;
constexpr auto OnScrlStraightenClicked = &Trampoline<&CViewPanoramaPanel::HScrlStraightenProc>;
constexpr auto OnStraightenAddClicked = &Trampoline<&CViewPanoramaPanel::BtnStraightenAddProc>;
constexpr auto OnStraightenApplyClicked = &Trampoline<&CViewPanoramaPanel::BtnStraightenApplyProc>;
constexpr auto OnStraightenCancelClicked = &Trampoline<&CViewPanoramaPanel::BtnStraightenCancelProc>;

// A buffer from the program's allocator, given back when it goes.
struct MBuffer {
  // data is null when MAlloc fails, so users test it before writing.
  explicit MBuffer(size_t size) : data(static_cast<uint8_t*>(MAlloc(size, 0))) {}
  ~MBuffer() {
    if (data) MFree(data);
  }
  // A copy would free the same block twice.
  MBuffer(const MBuffer&) = delete;
  MBuffer& operator=(const MBuffer&) = delete;
  uint8_t* data;
};

// Only describes rows the caller owns: they must last as long as the buffer is used. rowStep is in
// bytes.
qim::QimPixelBuffer PixelBuffer(uint8_t* rows, const qim::QimRect& rect, int32_t bits, int32_t rowStep) {
  qim::QimPixelBuffer buffer;
  buffer.kind = qim::kPixelBufferDib;
  buffer.firstRow = rows;
  buffer.rect = rect;
  buffer.bitsPerPixel = bits;
  buffer.rowStep = rowStep;
  return buffer;
}

}  // namespace

// --- the check box and the pop-up ---

int32_t CViewPanoramaPanel::ChckStraightProc(qim::Element* element, int32_t code, void* data) {
  if (IsClick(code)) {
    if (straightenCheck_ && straightenCheck_->GetCheck()) {
      PrepareForMode();
      BeginStraighten();
    } else {
      EndStraighten(0);
    }
  }
  // Every code goes on from here: the click that has just started the mode finds straightenMode_
  // set and opens the pop-up, and the closing of the pop-up ends the mode.
  return PopupStraightenUIProc(element, code, data);
}

void CViewPanoramaPanel::PrepareForMode() {
  zoomBar_.SetPos(0);
  DoScroll(0);
  Refresh();
  UpdateBtnsState();
  // Noted before EndCrop, so that ModeEnded can start the crop again.
  cropBeforeMode_ = cropMode_;
  EndCrop();
}

qim::Panel* CViewPanoramaPanel::OpenModePopup(qim::Element* box, const char* layout) {
  if (!box || !CQUVQimApp::s_QimApp) return nullptr;
  const qim::Point at = box->GetPos();
  POINT position{at.x, at.y + box->GetSize().height};
  // Upright results keep the pop-up's right edge under the box's.
  const int32_t type = g_pMainFrame ? g_pMainFrame->GetPanoramaType() : PANO_AUTO;
  // With the box at x = 500 and 80 wide and the pop-up 300 wide, x becomes 500 - 220 = 280 and
  // both right edges lie at 580. The frame is there when type is PANO_TILE, since a missing frame
  // gives PANO_AUTO.
  if (type == PANO_VERTICAL || (type == PANO_TILE && g_pMainFrame->m_bPortrait))
    position.x -= popupSize_.cx - box->GetSize().width;
  return PopupAui(MainWindow(), CQUVQimApp::s_QimApp->GetFileManager(), layout, &position, box, &popupSurface_);
}

int32_t CViewPanoramaPanel::PopupStraightenUIProc(qim::Element* element, int32_t code, void*) {
  if (IsPopupClosed(code)) {
    EndStraighten(0);
    return 0;
  }
  // straightenPopup_ stays set until EndStraighten, so one run of the mode opens one pop-up.
  if (!IsClick(code) || !straightenMode_ || straightenPopup_) return 0;
  straightenPopup_ = OpenModePopup(element, "straighten.aui");
  if (!straightenPopup_) return 0;
  void* user = AsUserData(this);
  straightenPopup_->BindCallback("butn_left", OnStraightenReduceClicked, user);
  straightenPopup_->BindCallback("Srcl_straight", OnScrlStraightenClicked, user);
  straightenPopup_->BindCallback("butn_right", OnStraightenAddClicked, user);
  straightenPopup_->BindCallback("butn_text", OnStraightenApplyClicked, user);
  straightenPopup_->BindCallback("butn_text1", OnStraightenCancelClicked, user);
  if (auto* slider = straightenPopup_->FindAs<qim::Slider>("Srcl_straight")) {
    qim::ScrollInfo info;
    info.mask = qim::kScrollAll;
    info.min = -kStraightenLimit;
    info.max = 2 * kStraightenLimit + 1;
    info.page = 1;
    info.step1 = 1;
    info.step2 = kHeldStep;
    info.pos = straightenIndex_;
    slider->SetInfo(info);
    slider->SetScrollPos(straightenIndex_);
  }
  UpdateStraightenUI();
  return 0;
}

// --- the mode ---

void CViewPanoramaPanel::BeginStraighten() {
  if (straightenMode_ || !picture_) return;
  const auto bundle = platform::mac::MainBundle();
  const std::string tile = bundle ? bundle->resourcesFolder() + "/" + kRefLineTile : std::string();
  long error = 0;
  refLine_ = qim::Ref<qim::Picture>(tile.empty() ? nullptr : OpenImgFile(tile.c_str(), &error));
  // The control lets go of the picture before it changes hands.
  if (imgc_) imgc_->SetPicture(nullptr);
  // picture_ is empty for the whole mode and straightenSource_ keeps the full-size panorama.
  // EndStraighten has to put a picture back on each of its paths.
  straightenSource_ = std::move(picture_);
  const int32_t width = straightenSource_->Width(), height = straightenSource_->Height();
  const int32_t longer = std::max(width, height);
  if (longer <= kPreviewSide) {
    // A small source is shared, not copied; DoStraighten makes a new picture and leaves this one
    // as it is.
    straightenPreview_ = straightenSource_;
  } else {
    // The longer side becomes kPreviewSide and the other shrinks in proportion: 6000 by 1500 gives
    // kPreviewSide by a quarter of it. 64 bits keep the product from overflowing.
    qim::Layer* reduced = ResampleLayer(straightenSource_->GetLayer(1), int32_t(int64_t{width} * kPreviewSide / longer),
                                        int32_t(int64_t{height} * kPreviewSide / longer), 1);
    straightenPreview_ = qim::Ref<qim::Picture>(reduced ? Layer2Pic(reduced) : nullptr);
    // A picture made from a layer takes the layer over; only a failed Layer2Pic leaves it to be
    // released here.
    if (reduced && !straightenPreview_) reduced->Release();
  }
  straightenIndex_ = 0;
  straightenMode_ = 1;
  DoFitInStraighten();
  if (straightenCheck_) straightenCheck_->SetCheck(true);
  Refresh();
  UpdateBtnsState();
}

void CViewPanoramaPanel::DoFitInStraighten() {
  if (!imgc_) return;
  imgc_->SetPicture(nullptr);
  straightenShown_ = {};
  if (!straightenPreview_) return;
  const qim::Rect area = imgc_->GetPreviewRect();
  int32_t width = straightenPreview_->Width(), height = straightenPreview_->Height();
  const double scale = TLFitIn(&width, &height, area.right - area.left, area.bottom - area.top);
  // Made anew from the preview at each angle, never from the last shown picture, so repeated steps
  // don't add up their loss. The scale goes into the same turn, which resamples once.
  straightenShown_ = qim::Ref<qim::Picture>(DoStraighten(straightenPreview_.get(), scale, scale, 0));
  if (!straightenShown_) return;
  AddRefLineLayer(straightenShown_.get());
  imgc_->SetPicture(straightenShown_.get());
  imgc_->Fit(false);
  // The preview is already scaled to fit.
  imgc_->ApplyZoom({0, 1, 1});
}

// Turns the picture about its centre into one of the scaled size: the output doesn't grow with the
// angle, so a turned picture loses its corners. Null comes back for an index out of range, a
// missing layer or a failed turn, and then the source is kept whatever releaseSource says.
qim::Picture* CViewPanoramaPanel::DoStraighten(qim::Picture* picture, double scaleX, double scaleY,
                                               int32_t releaseSource) {
  if (!picture || straightenIndex_ < -kStraightenLimit || straightenIndex_ > kStraightenLimit) return nullptr;
  qim::Layer* layer = picture->GetLayer(1);
  if (!layer) return nullptr;
  const double w = picture->Width(), h = picture->Height();
  const double cx = float(w) * 0.5f, cy = float(h) * 0.5f;
  // About the centre: to the origin, scale and turn, back (row vectors: left to right).
  PEMatrix::Matrix toOrigin, turn, back, m;
  PEMatrix::CalcATransform(toOrigin, 1, 1, 0, -cx, -cy);
  // The index counts tenths: 25 passes -2.5 here, while the pop-up shows 2.5.
  PEMatrix::CalcATransform(turn, scaleX, scaleY, -straightenIndex_ * 0.1, 0, 0);
  PEMatrix::CalcATransform(back, 1, 1, 0, cx, cy);
  PEMatrix::MultMatrix(m, toOrigin, turn);
  PEMatrix::MultMatrix(m, back);

  tagDPOINT corners[4] = {{0, 0}, {0, h}, {w, 0}, {w, h}};
  PEMatrix::CalcPoints(corners, 4, m);
  double minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
  for (const tagDPOINT& p : corners) {
    minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
  }
  SRect32 bounds{int32_t(minX), int32_t(minY), int32_t(maxX), int32_t(maxY)};
  // Exactly the scaled size, centred on the turned picture.
  const int32_t outWidth = int32_t(w * scaleX + 0.5), outHeight = int32_t(h * scaleY + 0.5);
  Zov_InflateRect(&bounds, (outWidth - (bounds.right - bounds.left)) / 2,
                  (outHeight - (bounds.bottom - bounds.top)) / 2);
  // Halving drops an odd pixel: 507 down to 500 gives -7 / 2 = -3, so 501 would be left. Setting
  // right and bottom from left and top makes the size exact.
  bounds.right = bounds.left + outWidth;
  bounds.bottom = bounds.top + outHeight;
  // The matrix is moved too, so that the corner of the bounds lands at (0, 0) of the output: by
  // (-250, -100) in the example.
  PEMatrix::Offset(m, -bounds.left, -bounds.top);

  qim::LayerRotateRecord record;
  // Row by row: i = 5 takes m[1][2].
  for (int i = 0; i < 9; ++i) record.matrix[i] = m[i / 3][i % 3];
  record.smooth = 1;
  record.withMask = 1;
  qim::Layer* turned = layer->Rotate({0, 0, outWidth, outHeight}, record);
  qim::Picture* result = turned ? Layer2Pic(turned) : nullptr;
  if (!result) {
    if (turned) turned->Release();
    return nullptr;
  }
  if (releaseSource) picture->Release();
  return result;
}

// Turns the full picture by straightenIndex_ at its own size and flattens the result to one layer.
// A null picture or a failed turn gives an empty reference and leaves the source alone.
qim::Ref<qim::Picture> CViewPanoramaPanel::Turned(qim::Picture* picture) {
  qim::Ref<qim::Picture> turned(DoStraighten(picture, 1.0, 1.0, 0));
  qim::Layer* flat = nullptr;
  if (turned) {
    // 128 * 3 = 384 bytes a row is a multiple of 4, so the rows need no padding. If the scratch
    // can't be had, Flatten runs with no buffer.
    MBuffer scratch(size_t(kScratchSide) * kScratchSide * 3);
    if (scratch.data) {
      std::memset(scratch.data, 0, size_t(kScratchSide) * kScratchSide * 3);
      const qim::QimPixelBuffer buffer =
          PixelBuffer(scratch.data, {0, 0, kScratchSide, kScratchSide}, 24, kScratchSide * 3);
      flat = turned->Flatten(&buffer);
    } else {
      flat = turned->Flatten(nullptr);
    }
  }
  qim::Ref<qim::Picture> straightened(flat ? Layer2Pic(flat) : nullptr);
  if (flat && !straightened) flat->Release();
  return straightened;
}

bool CViewPanoramaPanel::TurnAgain(const std::vector<int32_t>& turns) {
  // DoStraighten reads the angle from straightenIndex_, so each turn is put there for its run and
  // the old value comes back on both ways out.
  const int32_t index = straightenIndex_;
  for (const int32_t turn : turns) {
    straightenIndex_ = turn;
    qim::Ref<qim::Picture> straightened = picture_ ? Turned(picture_.get()) : qim::Ref<qim::Picture>();
    if (!straightened) {
      straightenIndex_ = index;
      return false;
    }
    picture_ = std::move(straightened);
    // Recorded only once picture_ holds the turned picture, so the list matches what was done to
    // it.
    appliedTurns_.push_back(turn);
  }
  straightenIndex_ = index;
  if (imgc_) {
    imgc_->SetPicture(picture_.get());
    imgc_->Fit(true);
  }
  if (navigator_) navigator_->SetPict(picture_.get());
  ReCalcZoomLevel();
  DoScroll(0);
  return true;
}

void CViewPanoramaPanel::AddRefLineLayer(qim::Picture* picture) {
  if (!picture || !refLine_) return;
  const int32_t width = picture->Width(), height = picture->Height();
  const int32_t tileWidth = refLine_->Width(), tileHeight = refLine_->Height();
  if (tileWidth <= 0 || tileHeight <= 0) return;
  // Rows are rounded up to 4 bytes: a tile 50 wide has 150 colour bytes in 152 and 50 mask bytes
  // in 52.
  const int32_t colourStride = (tileWidth * 3 + 3) / 4 * 4, maskStride = (tileWidth + 3) / 4 * 4;
  MBuffer colour(size_t(colourStride) * tileHeight), mask(size_t(maskStride) * tileHeight);
  if (!colour.data || !mask.data) return;
  if (!refLine_->ReadPixels(PixelBuffer(colour.data, {0, 0, tileWidth, tileHeight}, 24, colourStride))) return;
  // The tile's white is transparent: only its lines are drawn.
  for (int32_t y = 0; y < tileHeight; ++y) {
    const uint8_t* p = colour.data + size_t(y) * colourStride;
    uint8_t* m = mask.data + size_t(y) * maskStride;
    for (int32_t x = 0; x < tileWidth; ++x, p += 3) m[x] = p[0] == 255 && p[1] == 255 && p[2] == 255 ? 0 : 255;
  }
  qim::Ref<qim::Layer> lines(qim::Layer::Create({0, 0, width, height}, 24));
  // A bare pointer: it is released by hand if either layer is missing and belongs to lines after
  // SetMask.
  qim::Layer* lineMask = qim::Layer::Create({0, 0, width, height}, 8);
  if (!lines || !lineMask) {
    if (lineMask) lineMask->Release();
    return;
  }
  lines->SetOpacity(kRefLineOpacity);
  for (int32_t top = 0; top < height; top += tileHeight) {
    for (int32_t left = 0; left < width; left += tileWidth) {
      // The last tiles may reach past the picture: width 130 with a tile 50 wide ends in one from
      // 100 to 150.
      const qim::QimRect at{left, top, left + tileWidth, top + tileHeight};
      lines->WritePixels(PixelBuffer(colour.data, at, 24, colourStride));
      lineMask->WritePixels(PixelBuffer(mask.data, at, 8, maskStride));
    }
  }
  lines->SetMask(lineMask);
  // Once inserted, the layer is the picture's and the reference gives it up; otherwise the
  // reference frees it.
  if (picture->InsertLayer(-1, lines.get())) lines.Detach();
}

void CViewPanoramaPanel::UpdateStraightenUI() {
  if (!straightenPopup_) return;
  if (qim::Element* angle = straightenPopup_->Find("view_angle", true)) {
    char text[16] = {};
    std::snprintf(text, sizeof text, "%.1f", double(float(straightenIndex_) * 0.1f));
    angle->SetTextA(text);
  }
  if (qim::Element* left = straightenPopup_->Find("butn_left", true))
    left->Enable(straightenIndex_ > -kStraightenLimit);
  if (qim::Element* right = straightenPopup_->Find("butn_right", true))
    right->Enable(straightenIndex_ < kStraightenLimit);
}

void CViewPanoramaPanel::SetStraightenIndex(int32_t index) {
  // No range test here: the callers do it. The index is stored before the slider moves, so a
  // scroll event with the same position is ignored by HScrlStraightenProc.
  straightenIndex_ = index;
  straightenShown_ = {};
  DoFitInStraighten();
  if (straightenPopup_) {
    if (auto* slider = straightenPopup_->FindAs<qim::Slider>("Srcl_straight")) slider->SetScrollPos(index);
  }
  UpdateStraightenUI();
  Refresh();
}

// One step a click (only inside the range), 20 a tick while held (clamped); the timer runs
// with 40 from the press and 1 after a click and each held step; the first tick after the
// button let go of the mouse makes the single step.
void CViewPanoramaPanel::StepStraighten(qim::Element* button, int32_t code, int32_t step) {
  if (!button || !straightenMode_) return;
  if (code == qim::kEventButtonPressed) {
    button->SetTimer(kFirstHoldTimer);
  } else if (IsClick(code)) {
    button->SetTimer(kRepeatTimer);
  } else if (code == qim::kEventTimer) {
    // The capture tells held from released: while held with step 1, index 15 goes to 35, limits
    // permitting.
    if (qim::GetCapture() == button) {
      button->SetTimer(kRepeatTimer);
      const int32_t index = std::clamp(straightenIndex_ + step * kHeldStep, -kStraightenLimit, kStraightenLimit);
      if (index != straightenIndex_) SetStraightenIndex(index);
    } else {
      button->KillTimer();
      const int32_t index = straightenIndex_ + step;
      if (index >= -kStraightenLimit && index <= kStraightenLimit) SetStraightenIndex(index);
    }
  }
}

int32_t CViewPanoramaPanel::BtnStraightenReduceProc(qim::Element* element, int32_t code, void*) {
  StepStraighten(element, code, -1);
  return 0;
}

int32_t CViewPanoramaPanel::BtnStraightenAddProc(qim::Element* element, int32_t code, void*) {
  StepStraighten(element, code, 1);
  return 0;
}

int32_t CViewPanoramaPanel::HScrlStraightenProc(qim::Element*, int32_t code, void* data) {
  if (!IsScrollEvent(code) || !data || !straightenMode_) return 0;
  const int32_t index = qim::SliderPosition(data);
  if (index >= -kStraightenLimit && index <= kStraightenLimit && index != straightenIndex_) SetStraightenIndex(index);
  return 0;
}

int32_t CViewPanoramaPanel::BtnStraightenApplyProc(qim::Element*, int32_t code, void*) {
  if (IsClick(code)) EndStraighten(1);
  return 0;
}

int32_t CViewPanoramaPanel::BtnStraightenCancelProc(qim::Element*, int32_t code, void*) {
  if (IsClick(code)) EndStraighten(0);
  return 0;
}

void CViewPanoramaPanel::EndStraighten(int32_t apply) {
  if (!straightenMode_) return;
  // Cleared first: the closing of the pop-up makes PopupStraightenUIProc call this method with 0,
  // and that call must find the mode already ended.
  straightenMode_ = 0;
  if (straightenPopup_) straightenPopup_->Show(false);
  straightenPopup_ = nullptr;
  if (imgc_) imgc_->SetPicture(nullptr);
  straightenShown_ = {};
  // The member is emptied before the release, so nothing called from it can release the surface
  // twice.
  qim::PopupSurface* surface = std::exchange(popupSurface_, nullptr);
  ReleasePopupSurface(surface);
  refLine_ = {};
  straightenPreview_ = {};
  BusyCursor(true);

  // An angle of 0 is treated like Cancel: no resampling, no recorded turn and no edited mark.
  if (!apply || straightenIndex_ == 0) {
    picture_ = std::move(straightenSource_);
  } else {
    SetStatus(kStrStraightening, 1);
    // Events run while picture_ is still empty, so a click on the check box can't start the mode
    // again: BeginStraighten returns without a picture.
    Mac_ProcessEvent(MainWindow());
    // The full-size source is turned, not the preview.
    qim::Ref<qim::Picture> straightened = Turned(straightenSource_.get());
    if (straightened) {
      picture_ = std::move(straightened);
      straightenSource_ = {};
      // Kept for ShowResult, which can lay the same turns over a new result.
      appliedTurns_.push_back(straightenIndex_);
      MarkEdited();
      restoreFlag_ = 1;
    } else {
      // The panorama is kept as it was rather than lost.
      picture_ = std::move(straightenSource_);
      BusyCursor(false);
      QMessageBox(kStraightenMsgUnreadable, kMbIconError);
    }
  }
  // Each path above has filled picture_ by now, turned or not.
  if (imgc_) imgc_->SetPicture(picture_.get());
  if (navigator_) navigator_->SetPict(picture_.get());
  BusyCursor(false);
  ReCalcZoomLevel();
  DoScroll(0);
  if (straightenCheck_) straightenCheck_->SetCheck(false);
  Refresh();
  UpdateBtnsState();
  ModeEnded();
}

void CViewPanoramaPanel::ModeEnded() {
  if (cropBeforeMode_) {
    BeginCrop(0);
    cropBeforeMode_ = 0;
  }
  SetStatus(kStraightenStrReady);
}
