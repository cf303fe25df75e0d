/*
 * Turns a panorama into rendered frames and the mouse position into a turning speed. SetPict
 * converts the picture to a DIB, has the projection tables built and creates a one-layer picture
 * of the control's size; FullScreen360Proc then renders from the DIB into frame_, copies that into
 * the layer and refreshes the control. Dragging sets dx_ and dy_, which timer events add to the
 * offsets, while arrow keys and zoom steps draw a frame at once. DeactiveSelf drops the DIB and
 * the view picture, so SetPict is needed again before anything can be drawn.
 */
#include "app/stitchui/fullscreen/c360_full_screen_view_panel.h"

#include <algorithm>
#include <cstring>

#include "app/shared/movable_memory.h"
#include "app/shell/framework/message_box.h"
#include "app/shell/pictures/dib_picture.h"
#include "qim/events.h"
#include "qim/global_values.h"
#include "qim/window/application.h"
#include "qim/window/window_events.h"

namespace {

constexpr int32_t kMsgUnreadable = 4;
constexpr int32_t kRenderTimer = 1;
// A 24-bit DIB has no colour table here, so its pixels start right after the 40-byte
// BITMAPINFOHEADER.
constexpr int32_t kDibHeaderSize = 40;
// The up and down arrows' characters, beside the toolkit's left and right.
constexpr char kCharUpArrow = 30, kCharDownArrow = 31;

// The press point and the current point, shared by every 360 viewer.
qim::Point s_anchor{}, s_current{};

// Cursor id -> the viewer's cursor resource.
constexpr int32_t kCursorResources[11] = {0, 135, 132, 137, 142, 139, 138, 140, 141, 133, 134};

// The values index kCursorResources, so both must change together: kCursorRightUp is 4 and selects
// resource 142. Entry 0 is a filler, because ids start at 1.
enum CursorId : int32_t {
  kCursorOpen = 1,
  kCursorHeld = 2,
  kCursorRight = 3,
  kCursorRightUp = 4,
  kCursorRightDown = 5,
  kCursorLeft = 6,
  kCursorLeftUp = 7,
  kCursorLeftDown = 8,
  kCursorDown = 9,
  kCursorUp = 10,
};

// Positive dy points down, as mouse coordinates do. With sideways movement at a vertical bound the
// diagonal is dropped: dx 20, dy -5 gives kCursorRightUp, but kCursorRight when atLimit is set.
// Without sideways movement atLimit is not consulted.
int32_t DirectionCursor(int32_t dx, int32_t dy, int32_t atLimit) {
  if (dx == 0 && dy == 0) return kCursorHeld;
  if (dx > 0) return (dy == 0 || atLimit) ? kCursorRight : (dy > 0 ? kCursorRightDown : kCursorRightUp);
  if (dx < 0) return (dy == 0 || atLimit) ? kCursorLeft : (dy > 0 ? kCursorLeftDown : kCursorLeftUp);
  return dy > 0 ? kCursorDown : kCursorUp;
}

}  // namespace

C360FullScreenViewPanel::C360FullScreenViewPanel(qim::Panel* root, qim::Panel* layout) : CFullScreenView(root, layout) {
  imgc_ = layout ? layout->FindAs<qim::ImageControl>("imgc_imagcontrol360") : nullptr;
  if (!imgc_) return;
  imgc_->SetOption(qim::kImgcOption4, 1);
  imgc_->SetOption(qim::kImgcOption30, 0);
  imgc_->SetHandler(&C360FullScreenViewPanel::ImgCtrlProc, this);
  imgc_->SetCallback(&C360FullScreenViewPanel::QimImageProc, this);
}

// The control outlives this panel's interest in it and holds this as callback data, so the timer,
// handler and callback are taken off before the members go.
C360FullScreenViewPanel::~C360FullScreenViewPanel() {
  if (imgc_) {
    imgc_->KillTimer();
    imgc_->SetHandler(nullptr, nullptr);
    imgc_->SetCallback(nullptr, nullptr);
    imgc_->SetPicture(nullptr);
  }
  tables_.Free();
  FreeSource();
}

void C360FullScreenViewPanel::FreeSource() {
  if (source_) MemFree(source_);
  source_ = nullptr;
}

void C360FullScreenViewPanel::ActiveSelf() {
  CFullScreenView::ActiveSelf();
  if (qim::Panel* parent = GetParent()) parent->Redraw();
  // SetPict starts at zoom 1.0, where the vertical limit is H / 2 - H / 2 = 0 and the view sits on
  // both bounds at once.
  atLimit_ = 1;
  if (imgc_) imgc_->SetTimer(kRenderTimer);
}

void C360FullScreenViewPanel::DeactiveSelf() {
  CFullScreenView::DeactiveSelf();
  if (imgc_) {
    imgc_->KillTimer();
    // The control lets go of the picture before view_ gives up its reference below.
    imgc_->SetPicture(nullptr);
  }
  FreeSource();
  view_ = {};
}

int32_t C360FullScreenViewPanel::ProcessMessage(uint32_t message, intptr_t word, intptr_t, int32_t& handled) {
  const char key = char(word);
  const bool arrow =
      key == qim::kCharLeftArrow || key == qim::kCharRightArrow || key == kCharUpArrow || key == kCharDownArrow;
  // Arrow keys are ignored while the mouse is captured, so that they do not mix with a drag.
  if ((message == qim::kMsgKeyDown || message == qim::kMsgKeyRepeat) && arrow && qim::GetCapture() == nullptr) {
    TurnByKey(key);
    handled = 1;
  } else if (message == qim::kMsgWindowDeactivated || message == qim::kMsgWindowHidden) {
    // The mouse-up may never reach a window that has lost focus or is hidden, so the drag is ended
    // here; otherwise the timer would keep turning the panorama. The message stays unhandled.
    if (imgc_ && qim::GetCapture() == imgc_) qim::SetCapture(nullptr);
    dx_ = dy_ = 0;
  }
  return 0;
}

void C360FullScreenViewPanel::SetPict(qim::Picture* picture) {
  if (!picture || !imgc_) return;
  panoWidth_ = picture->Width();
  panoHeight_ = picture->Height();
  yOffset_ = 0;
  zoom_ = kMinZoom;
  // Starts with the middle column of the panorama ahead.
  xOffset_ = panoWidth_ / 2;
  const qim::Size size = imgc_->GetSize();
  viewWidth_ = size.width;
  viewHeight_ = size.height;
  FreeSource();
  source_ = Pict2DIB(picture);
  // After a failed conversion the rest still runs, but FullScreen360Proc returns early without a
  // source, so no frame is rendered.
  if (!source_) QMessageBox(kMsgUnreadable, kMbIconError);
  Rebuild();
  // The view picture is created once per activation and reused for later pictures. Its layer goes
  // in at index 1, where FullScreen360Proc looks it up; if it cannot be inserted, it is released
  // here and view_ stays empty.
  if (!view_ && viewWidth_ > 0 && viewHeight_ > 0) {
    qim::Ref<qim::Picture> view(CreateQimPicture(viewWidth_, viewHeight_));
    qim::Layer* layer = qim::Layer::Create({0, 0, viewWidth_, viewHeight_});
    if (view && layer && view->InsertLayer(1, layer))
      view_ = std::move(view);
    else if (layer)
      layer->Release();
  }
  imgc_->SetPicture(view_.get());
  FullScreen360Proc(0);
}

// Must follow every change of panorama size, view size or zoom and come before the next frame,
// since PanoramaViewer refuses tables made for another size. The row step has to match the one
// FullScreen360Proc gives its frame.
void C360FullScreenViewPanel::Rebuild() {
  tables_.Build(panoWidth_, panoHeight_, viewWidth_, viewHeight_, zoom_, fullscreen::DibRowStep(viewWidth_));
}

// A smaller zoom also narrows the tilt range; the redraw pulls yOffset_ back into it. For a height
// of 1000, going from 2.0 to 1.875 lowers the limit from 250 to 233.
void C360FullScreenViewPanel::DoZoomOut() {
  zoom_ -= kZoomStep;
  if (zoom_ <= kMinZoom) zoom_ = kMinZoom;
  Rebuild();
  FullScreen360Proc(0);
}

// CanZoomIn asks for a result below 3.0, so callers that check it first stop at 2.875. The clamp
// covers a direct call.
void C360FullScreenViewPanel::DoZoomIn() {
  zoom_ += kZoomStep;
  if (zoom_ >= kMaxZoom) zoom_ = kMaxZoom;
  Rebuild();
  FullScreen360Proc(0);
}

void C360FullScreenViewPanel::FullScreen360Proc(int32_t fromTimer) {
  if (fromTimer && dx_ == 0 && dy_ == 0) return;
  // The speed is added for any caller, so a key or zoom redraw during a drag also advances by one
  // step. PanoramaViewer takes both offsets by reference and writes them back wrapped and clamped,
  // which keeps them from growing without bound.
  xOffset_ += dx_;
  yOffset_ += dy_;
  if (!source_ || !view_ || !imgc_) return;
  const char* dib = MemLock(source_);
  BITMAPINFOHEADER header;
  std::memcpy(&header, dib, sizeof header);
  const fullscreen::ViewerSource source{reinterpret_cast<const uint8_t*>(dib) + kDibHeaderSize, header.biWidth,
                                        header.biHeight, fullscreen::DibRowStep(header.biWidth)};
  const int64_t step = fullscreen::DibRowStep(viewWidth_);
  frame_.resize(size_t(step * viewHeight_));
  fullscreen::ViewerFrame frame{frame_.data(), viewWidth_, viewHeight_, step};
  const bool drawn = fullscreen::PanoramaViewer(source, tables_, xOffset_, yOffset_, atLimit_, frame);
  MemUnlock(source_);
  // The DIB is unlocked before this return, so a refused frame leaves no lock behind.
  if (!drawn) return;
  qim::QimPixelBuffer pixels;
  pixels.kind = qim::kPixelBufferDib;
  pixels.firstRow = frame_.data();
  pixels.rect = {0, 0, viewWidth_, viewHeight_};
  pixels.bitsPerPixel = 24;
  pixels.rowStep = int32_t(step);
  if (qim::Layer* layer = view_->GetLayer(1)) layer->WritePixels(pixels);
  imgc_->Refresh();
}

void C360FullScreenViewPanel::TurnByKey(char arrow) {
  // A panorama 7200 pixels wide turns by 100 pixels. The minimum of 1 keeps the keys working when
  // the division gives 0, as for a height below 20.
  const int32_t turn = std::max(panoWidth_ / 72, 1), tilt = std::max(panoHeight_ / 20, 1);
  if (arrow == qim::kCharLeftArrow)
    xOffset_ -= turn;
  else if (arrow == qim::kCharRightArrow)
    xOffset_ += turn;
  else if (arrow == kCharUpArrow)
    yOffset_ -= tilt;
  else if (arrow == kCharDownArrow)
    yOffset_ += tilt;
  FullScreen360Proc(0);
}

void C360FullScreenViewPanel::SetPanoViewCursor(int32_t id) {
  qim::Application& app = qim::Application::Get();
  if (id >= 1 && id <= 10)
    app.SetResourceCursor(kCursorResources[id]);
  else
    app.SetThemeCursor(qim::kCursorArrow);
}

int32_t C360FullScreenViewPanel::ImgCtrlProc(qim::ImageControl* control, int32_t message, int32_t, void* data,
                                             void* user) {
  auto* panel = static_cast<C360FullScreenViewPanel*>(user);
  if (!panel || !control || !data) return 0;
  const qim::Point point = qim::MousePoint(data);
  switch (message) {
    case qim::kImgcMsgMouseDown:
      // Anchor and current point start equal, so a press alone gives no speed.
      s_current = s_anchor = point;
      SetPanoViewCursor(kCursorHeld);
      qim::SetCapture(control);
      break;
    case qim::kImgcMsgMouseUp:
      // Zero speed makes the next timer tick return without drawing.
      panel->dx_ = panel->dy_ = 0;
      s_current = s_anchor = point;
      SetPanoViewCursor(kCursorOpen);
      if (qim::GetCapture() == control) qim::SetCapture(nullptr);
      break;
    case qim::kImgcMsgMouseMove:
      s_current = point;
      if (qim::GetCapture() != control) {
        SetPanoViewCursor(kCursorOpen);
        break;
      }
      // Half the distance from the press point, in source pixels per frame. From a press at (100,
      // 100), moving to (141, 99) gives dx 20 and dy 0, since -1 / 2 truncates to 0; one pixel of
      // jitter therefore causes no movement.
      panel->dx_ = (s_current.x - s_anchor.x) / 2;
      panel->dy_ = (s_current.y - s_anchor.y) / 2;
      SetPanoViewCursor(DirectionCursor(panel->dx_, panel->dy_, panel->atLimit_));
      break;
    default:
      break;
  }
  return 0;
}

int32_t C360FullScreenViewPanel::QimImageProc(qim::Element*, int32_t code, void*, void* user) {
  if (code == qim::kEventTimer && user) static_cast<C360FullScreenViewPanel*>(user)->FullScreen360Proc(1);
  return 0;
}
