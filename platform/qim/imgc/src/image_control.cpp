/*
 * Shows a picture in a panel at a fractional zoom and a scroll origin counted in zoomed pixels,
 * and lets tool records change the picture or the view. A control's own view changes go through
 * SetView, which clamps the origin, repaints and then tells followers and the handler, but does
 * nothing if neither zoom nor origin moved. Followers get zoom and origin copied in as they are,
 * without a clamp of their own. Geometry builds up from ViewSize and GetZoomRatio through
 * DisplayOffset to the point conversions and RenderView, which samples the picture row by row. The
 * picture is held by one reference, while the links between base and follower are plain pointers
 * that both ends must undo.
 */
#include "qim/imgc/image_control.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <sstream>

#include "qim/aui.h"
#include "qim/global_values.h"
#include "qim/picture/picture.h"

namespace qim {

namespace {

// The low byte is blue, the next green, the third red, which is how RenderView takes a background
// apart.
constexpr uint32_t kThemeBackground = 0x595959;  // the default theme's picture background

// Zoom conversions in the program's rounding: add one half, truncate toward zero.
int32_t Scale(int64_t v, int32_t num, int32_t den) {
  // The product is taken in double, so a large coordinate times a numerator cannot overflow 32
  // bits. 400 at 100/300 is 133.33, plus 0.5 is 133.83, giving 133. Negative values lean upward:
  // -2 at 1/1 becomes -1.5 and then -1.
  return int32_t(std::trunc(double(v) * num / den + 0.5));
}

// Maps every channel of every layer (not the masks) through the table.
void MapPictureChannels(Picture* picture, const uint8_t table[256]) {
  // Layer numbers start at 1, not 0.
  for (int32_t i = 1; i <= picture->LayerCount(); ++i) {
    Layer* layer = picture->GetLayer(i);
    if (!layer) continue;
    uint8_t* p = layer->Pixels();
    // Counts whole strides, so any padding at the end of a row is mapped along with the pixels.
    // The 64-bit product keeps big layers from overflowing.
    const int64_t count = int64_t{layer->Height()} * layer->Stride();
    for (int64_t k = 0; k < count; ++k) p[k] = table[p[k]];
  }
}

// Row-vector affine map of the turn, with the turned canvas's top-left at (0, 0).
LayerRotateRecord TurnRecord(double radians, double cx, double cy, double ncx, double ncy) {
  // A point maps to x' = x*m[0] + y*m[3] + m[6] and y' = x*m[1] + y*m[4] + m[7]. The last two
  // terms are solved so that (cx, cy) lands on (ncx, ncy). For a 4 x 2 picture turned by 90
  // degrees they are 0 and 4, so the top-right corner (4, 0) goes to (0, 0).
  const double c = std::cos(radians), s = std::sin(radians);
  LayerRotateRecord r;
  // Counter-clockwise on screen (y grows downward): a point right of the centre moves up.
  r.matrix[0] = c;
  r.matrix[3] = s;
  r.matrix[6] = ncx - cx * c - cy * s;
  r.matrix[1] = -s;
  r.matrix[4] = c;
  r.matrix[7] = ncy + cx * s - cy * c;
  return r;
}

// Exact zeros for quarter turns, so their canvases have whole sizes.
double Snap(double v) {
  // In floating point the cosine of 90 degrees comes out near 6e-17 rather than 0, which would
  // defeat the comparison with 0.0 that recognises quarter turns.
  return std::fabs(v) < 1e-12 ? 0.0 : v;
}

// Turns the picture counter-clockwise about its centre; the canvas becomes the turned canvas's
// bounding box. False (picture unchanged) when a layer cannot be turned.
bool RotatePicture(Picture* picture, double degrees) {
  // Works in two phases: first every layer is turned into a new one, then the old layers are
  // swapped out. Nothing in the picture is touched until the last turn has succeeded, which is
  // what keeps it unchanged on failure.
  const double radians = degrees * std::numbers::pi / 180.0;
  const double c = Snap(std::cos(radians)), s = Snap(std::sin(radians));
  const int32_t w = picture->Width(), h = picture->Height();
  // Width and height of the box around the turned rectangle: 4 x 2 at 90 degrees gives 4*0 + 2*1 =
  // 2 by 4*1 + 2*0 = 4.
  const auto nw = int32_t(std::lround(std::fabs(w * c) + std::fabs(h * s)));
  const auto nh = int32_t(std::lround(std::fabs(w * s) + std::fabs(h * c)));
  LayerRotateRecord record = TurnRecord(radians, w / 2.0, h / 2.0, nw / 2.0, nh / 2.0);
  const double* m = record.matrix;
  // At multiples of 90 degrees a rectangle fills its turned box completely. Other angles leave
  // uncovered corners in the box, and those set withMask.
  const bool quarter = s == 0.0 || c == 0.0;
  record.withMask = quarter ? 0 : 1;

  std::vector<Layer*> turned;
  for (int32_t i = 1; i <= picture->LayerCount(); ++i) {
    const Layer* layer = picture->GetLayer(i);
    const QimRect& r = layer->GetRect();
    // The layer's own box comes from its four turned corners, because a layer need not cover the
    // whole canvas.
    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    for (const auto& [x, y] : {std::pair{r.left, r.top}, {r.right, r.top}, {r.left, r.bottom}, {r.right, r.bottom}}) {
      const double tx = x * m[0] + y * m[3] + m[6], ty = x * m[1] + y * m[4] + m[7];
      minX = std::min(minX, tx), maxX = std::max(maxX, tx);
      minY = std::min(minY, ty), maxY = std::max(maxY, ty);
    }
    // TurnRecord uses the unsnapped sine and cosine, so a corner meant to be 2 may arrive a hair
    // above it. Without the 1e-9 slack, ceil would make that 3 and the box a pixel too large.
    const QimRect box{int32_t(std::floor(minX + 1e-9)), int32_t(std::floor(minY + 1e-9)),
                      int32_t(std::ceil(maxX - 1e-9)), int32_t(std::ceil(maxY - 1e-9))};
    Layer* t = layer->Rotate(box, record);
    if (!t) {
      // The layers turned so far are not in the picture yet, so this function still owns them and
      // must release them.
      for (Layer* done : turned) done->Release();
      return false;
    }
    turned.push_back(t);
  }
  while (Layer* old = picture->RemoveLayer(1, nullptr)) old->Release();
  picture->ResizeCanvas(nw, nh);
  // An inserted layer passes to the picture; a refused one still belongs to this loop and is
  // released.
  for (Layer* t : turned) {
    if (!picture->InsertLayer(-1, t)) t->Release();
  }
  return true;
}

}  // namespace

ImageControl::ImageControl() : Panel(kKindImageControl) {
  MakePreviewArea();
}

// The inner area has to be the copy's own child, so it is looked up by name in the copy instead of
// taking the pointer from the original. The origin is not carried over and starts at its default.
ImageControl::ImageControl(const ImageControl& other)
    : Panel(other),
      fit_(other.fit_),
      zoom_(other.zoom_),
      options_{other.options_[0], other.options_[1], other.options_[2]},
      background_(other.background_),
      transparent_(other.transparent_),
      inputFree_(other.inputFree_) {
  // The picture, tools, handler and followers belong to the original; a copy of a layout
  // starts empty.
  previewArea_ = Find(kImgcPreviewName, false);
}

// Undoes the follow links in both directions, since either side would otherwise keep a pointer to
// a destroyed control. Capture is given up for the same reason, and the picture's reference is
// returned last.
ImageControl::~ImageControl() {
  Unfollow();
  for (ImageControl* follower : followers_) follower->followed_ = nullptr;
  if (GetCapture() == this) SetCapture(nullptr);
  if (picture_) picture_->Release();
}

ImageControl* ImageControl::Copy() const {
  return new ImageControl(*this);
}

// previewArea_ is a plain pointer: once the local Ref is gone, it is the insertion as a child that
// keeps the panel alive.
void ImageControl::MakePreviewArea() {
  auto area = MakeRef<Panel>();
  area->SetName(kImgcPreviewName);
  area->InsertInto(this, 0);
  area->SetAnchor(kAnchorStretch);
  area->SetAnchor2(kAnchorStretch);
  previewArea_ = area.get();
}

// --- picture ---

void ImageControl::SetPicture(Picture* picture) {
  // Setting the picture already shown does nothing, so its size is not read again either.
  if (picture == picture_) return;
  // The new picture is retained before the old one is released, so a new picture that depends on
  // the old one's lifetime is held in time. Null is accepted and leaves a size of 0 x 0.
  if (picture) picture->Retain();
  if (Picture* old = std::exchange(picture_, picture)) old->Release();
  pictureSize_ = picture_ ? Size{picture_->Width(), picture_->Height()} : Size{};
  // A preview belongs to the picture it was made for and ends with it.
  previewing_ = false;
  if (fit_)
    SetView(FitZoom(), {});
  else
    SetView(zoom_, origin_);
  // SetView stays silent when zoom and origin come out the same, but a different picture needs a
  // repaint anyway.
  Invalidate();
}

// --- zoom and scrolling ---

Rect ImageControl::GetPreviewRect() const {
  if (!previewArea_) return GetClientRect();
  return Rect::FromPosSize(previewArea_->GetLocalPos(), previewArea_->GetLocalSize());
}

// An area squeezed below zero by its margins counts as empty, so callers can size buffers and
// clamp ranges with the result.
Size ImageControl::ViewSize() const {
  const Rect r = GetPreviewRect();
  return {std::max(r.right - r.left, 0), std::max(r.bottom - r.top, 0)};
}

Size ImageControl::GetZoomRatio() const {
  return {Scale(pictureSize_.width, zoom_.numerator, zoom_.denominator),
          Scale(pictureSize_.height, zoom_.numerator, zoom_.denominator)};
}

// Top-left of the shown picture in control coordinates. A picture smaller than the view is
// centred: 133 pixels in a view 200 wide leave (200 - 133) / 2 = 33 on the left. On an axis where
// the picture is larger, the offset is just the area's corner.
Point ImageControl::DisplayOffset() const {
  const Rect area = GetPreviewRect();
  const Size view = ViewSize();
  const Size shown = GetZoomRatio();
  return {area.left + std::max(0, (view.width - shown.width) / 2),
          area.top + std::max(0, (view.height - shown.height) / 2)};
}

// The axes are compared by cross-multiplying in 64 bits, without dividing. For 400 x 300 in 200 x
// 100, 200*300 = 60000 exceeds 100*400 = 40000, so the height decides and the zoom is 100/300,
// left unreduced.
ZoomDiv ImageControl::FitZoom() const {
  const Size view = ViewSize();
  const int32_t pw = pictureSize_.width, ph = pictureSize_.height;
  // With an empty picture or view the ratio would hold a zero, and the conversions divide by both
  // numerator and denominator.
  if (pw <= 0 || ph <= 0 || view.width <= 0 || view.height <= 0) return {1, 1};
  if (pw <= view.width && ph <= view.height) return {1, 1};  // fitting never enlarges
  // The tighter axis decides: view.width / pw against view.height / ph.
  if (int64_t{view.width} * ph <= int64_t{view.height} * pw) return {view.width, pw};
  return {view.height, ph};
}

ZoomRange ImageControl::GetZoomRange() const {
  return {fit_ ? 1 : 0, FitZoom()};
}

// Switching fit off keeps the current zoom and origin; it just stops following the view's size.
void ImageControl::Fit(bool on) {
  fit_ = on;
  if (on) SetView(FitZoom(), {});
}

// The last two values are a width and a height, not a right and bottom edge.
ViewRect ImageControl::GetViewRect() const {
  const Point offset = DisplayOffset();
  const Size view = ViewSize();
  const Size shown = GetZoomRatio();
  return {offset.x, offset.y, std::min(view.width, shown.width), std::min(view.height, shown.height)};
}

void ImageControl::SetViewOrigin(Point origin) {
  SetView(zoom_, origin);
}

void ImageControl::SetView(ZoomDiv zoom, Point origin) {
  const ZoomDiv oldZoom = zoom_;
  const Point oldOrigin = origin_;
  // Must be stored before the clamp, because GetZoomRatio reads zoom_.
  zoom_ = zoom;
  const Size view = ViewSize();
  const Size shown = GetZoomRatio();
  // The origin may run from 0 to the part that does not fit. 400 x 300 at 1/2 shows as 200 x 150,
  // so in a 200 x 100 view the limits are 0 across and 50 down.
  origin_ = {std::clamp(origin.x, 0, std::max(0, shown.width - view.width)),
             std::clamp(origin.y, 0, std::max(0, shown.height - view.height))};
  // The clamped values are compared, so dragging on past the edge sends no more messages.
  if (zoom_ == oldZoom && origin_ == oldOrigin) return;
  Invalidate();
  Notify3000();
}

// Goes depth first: a follower and its own followers are updated, and their handlers called,
// before this control's handler. The loop runs over a copy because a handler may call FollowView
// and change the list meanwhile.
void ImageControl::Notify3000() {
  for (ImageControl* follower : std::vector<ImageControl*>(followers_)) {
    follower->zoom_ = zoom_;
    follower->origin_ = origin_;
    follower->Invalidate();
    follower->Notify3000();
  }
  CallHandler(kImgcMsgViewChanged, nullptr);
}

// Moves the point from the control to the zoomed picture and then applies the inverse zoom. At 2/1
// with origin (10, 0), view point (5, 5) becomes (15, 5) and then (8, 3).
void ImageControl::ViewToPict(Point& p) const {
  const Point offset = DisplayOffset();
  p.x = Scale(int64_t{p.x} - offset.x + origin_.x, zoom_.denominator, zoom_.numerator);
  p.y = Scale(int64_t{p.y} - offset.y + origin_.y, zoom_.denominator, zoom_.numerator);
}

// The zoom comes first here, since origin and offset are in zoomed pixels. Below 1/1 the round
// trip is lossy: at 1/3, picture x 2 shows at 1, which converts back to 3.
void ImageControl::PictToView(Point& p) const {
  const Point offset = DisplayOffset();
  p.x = Scale(p.x, zoom_.numerator, zoom_.denominator) - origin_.x + offset.x;
  p.y = Scale(p.y, zoom_.numerator, zoom_.denominator) - origin_.y + offset.y;
}

void ImageControl::ViewToPict(Rect& r) const {
  Point a{r.left, r.top}, b{r.right, r.bottom};
  ViewToPict(a);
  ViewToPict(b);
  r = {a.x, a.y, b.x, b.y};
}

void ImageControl::PictToView(Rect& r) const {
  Point a{r.left, r.top}, b{r.right, r.bottom};
  PictToView(a);
  PictToView(b);
  r = {a.x, a.y, b.x, b.y};
}

void ImageControl::Refresh(bool) {
  Redraw();
}

// The base class goes first, so ViewSize measures the area after the base has handled the change.
void ImageControl::OnGeometryChanged() {
  Panel::OnGeometryChanged();
  if (fit_)
    SetView(FitZoom(), {});
  else
    SetView(zoom_, origin_);  // re-clamp the origin to the new view
}

// --- tools ---

void ImageControl::SetTools(ToolList* tools) {
  // The new list may lack the active tool, so none is active until SetTool is called again.
  tools_ = Ref<ToolList>::Retained(tools);
  activeTool_ = 0;
}

// A kind that is not listed is refused, and the tool active before stays active.
bool ImageControl::SetTool(int32_t kind) {
  if (!tools_ || !tools_->FindTool(kind)) return false;
  activeTool_ = kind;
  return true;
}

// The record must be the struct that belongs to the kind; it is cast without a check. Zoom changes
// the view and returns by itself, while rotation and brightness change the picture and share the
// update at the end.
bool ImageControl::ApplyTool(int32_t kind, const void* record) {
  if (!record || !tools_ || !tools_->FindTool(kind)) return false;
  switch (kind) {
    case kToolZoom: {
      const auto& z = *static_cast<const ZoomToolRecord*>(record);
      if (z.numerator <= 0 || z.denominator <= 0) return false;
      // The picture point under the view's centre stays there.
      const Size view = ViewSize();
      // For origin (0, 50) in a 200 x 100 view at 1/2, the centre is picture point (200, 200). At
      // 1/1 the new origin is then (200 - 100, 200 - 50) = (100, 150), before SetView clamps it.
      const double cx = (origin_.x + view.width / 2.0) * zoom_.denominator / zoom_.numerator;
      const double cy = (origin_.y + view.height / 2.0) * zoom_.denominator / zoom_.numerator;
      // Fit mode would replace the chosen zoom at the next resize.
      fit_ = false;
      SetView({z.numerator, z.denominator},
              {int32_t(std::lround(cx * z.numerator / z.denominator - view.width / 2.0)),
               int32_t(std::lround(cy * z.numerator / z.denominator - view.height / 2.0))});
      return true;
    }
    case kToolRotate: {
      const auto& r = *static_cast<const RotateToolRecord*>(record);
      if (!picture_) return false;
      // Full turns, and an angle of 0, succeed without touching the layers.
      if (r.angle % 360 == 0) return true;
      if (!RotatePicture(picture_, r.angle)) return false;
      break;
    }
    case kToolBrightness: {
      const auto& b = *static_cast<const BrightnessToolRecord*>(record);
      if (!picture_) return false;
      uint8_t table[256];
      BuildBrightnessContrastTable(b, table);
      MapPictureChannels(picture_, table);
      break;
    }
    default:
      return true;  // tools with nothing to apply
  }
  // The picture changed: its size may have too.
  pictureSize_ = {picture_->Width(), picture_->Height()};
  if (fit_)
    SetView(FitZoom(), {});
  else
    SetView(zoom_, origin_);
  // Brightness leaves zoom and origin alone, so SetView reports nothing and the repaint has to be
  // requested here.
  Invalidate();
  return true;
}

// Brightness alone can be previewed. The record is copied, so the caller need not keep it, and
// RenderView maps its output through it while the picture stays as it is.
bool ImageControl::PreviewTool(int32_t kind, const void* record) {
  if (kind != kToolBrightness || !record || !tools_ || !tools_->FindTool(kind)) return false;
  preview_ = *static_cast<const BrightnessToolRecord*>(record);
  previewing_ = true;
  Invalidate();
  return true;
}

void ImageControl::ResetTool() {
  if (!previewing_) return;
  previewing_ = false;
  preview_ = {};
  Invalidate();
}

// --- handler, options, overlay ---

void ImageControl::SetHandler(ImageControlHandler handler, void* user) {
  handler_ = handler;
  handlerUser_ = handler ? user : nullptr;
}

// The local reference keeps the control alive through the call, even if the handler drops the last
// other one. Without a handler the result is 0.
int32_t ImageControl::CallHandler(int32_t message, void* data) {
  if (!handler_) return 0;
  Ref<Element> self = Ref<Element>::Retained(this);
  return handler_(this, message, 0, data, handlerUser_);
}

// Unknown options are ignored here and read back as 0 in GetOption.
void ImageControl::SetOption(int32_t option, int32_t value) {
  switch (option) {
    case kImgcOption4:
      options_[0] = value;
      break;
    case kImgcOption30:
      options_[1] = value;
      break;
    case kImgcOption40:
      options_[2] = value;
      break;
    default:
      break;
  }
}

int32_t ImageControl::GetOption(int32_t option) const {
  switch (option) {
    case kImgcOption4:
      return options_[0];
    case kImgcOption30:
      return options_[1];
    case kImgcOption40:
      return options_[2];
    default:
      return 0;
  }
}

void ImageControl::Attach(bool transparent, bool inputFree) {
  transparent_ = transparent;
  inputFree_ = inputFree;
  Invalidate();
}

void ImageControl::Unfollow() {
  if (!followed_) return;
  auto& list = followed_->followers_;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  followed_ = nullptr;
}

// Null just ends the following. Otherwise the base's view is taken over at once, and this
// control's followers and handler hear of it if it differs from the current one.
void ImageControl::FollowView(ImageControl* base) {
  if (base == followed_ || base == this) return;
  Unfollow();
  if (!base) return;
  followed_ = base;
  base->followers_.push_back(this);
  if (zoom_ == base->zoom_ && origin_ == base->origin_) return;
  zoom_ = base->zoom_;
  origin_ = base->origin_;
  Invalidate();
  Notify3000();
}

// A hit on a direct child counts as a hit on the control, so presses over the inner area reach
// OnInput. Deeper elements are returned as they are. An input-free control reports no hit, leaving
// the point to what lies beneath.
Element* ImageControl::HitTest(Point windowPoint) {
  if (inputFree_) return nullptr;
  Element* hit = Panel::HitTest(windowPoint);
  // The inner area and the tool list are parts of the control.
  return hit && hit != this && hit->GetParent() == this ? this : hit;
}

int32_t ImageControl::OnInput(int32_t kind, Point local) {
  if (!CanTakeInput() || inputFree_) return 0;
  NotifyMouse(kind, local);
  // Handlers receive a pointer to this copy.
  Point point = local;
  switch (kind) {
    case kInputPress:
      if (activeTool_ == kToolHand) {
        panning_ = true;
        panPress_ = local;
        panOrigin_ = origin_;
        SetCapture(this);
      }
      CallHandler(kImgcMsgMouseDown, &point);
      break;
    case kInputMove:
      if (panning_ && GetCapture() == this) {
        // Measured from the press rather than from the last move, so clamped overshoot does not
        // add up. A press at (100, 50) and a move to (60, 30) take origin (0, 0) to (40, 20).
        // Scrolling first means the view message precedes the move message.
        SetViewOrigin({panOrigin_.x - (local.x - panPress_.x), panOrigin_.y - (local.y - panPress_.y)});
      }
      CallHandler(kImgcMsgMouseMove, &point);
      break;
    case kInputRelease:
    case kInputCancel:
      // A cancelled drag ends like a release, and the handler gets the same mouse-up message.
      if (panning_) {
        panning_ = false;
        if (GetCapture() == this) SetCapture(nullptr);
      }
      CallHandler(kImgcMsgMouseUp, &point);
      break;
    default:
      return 0;
  }
  return 1;
}

// Fills bgr with tightly packed rows of three bytes per pixel, sized to the inner area. The
// background is painted first and the picture laid over it, so margins around a centred picture
// need no extra step.
void ImageControl::RenderView(std::vector<uint8_t>& bgr, Size& size) const {
  size = ViewSize();
  const uint32_t background = background_.value_or(kThemeBackground);
  bgr.resize(size_t(size.width) * size_t(size.height) * 3);
  for (size_t i = 0; i < bgr.size(); i += 3) {
    bgr[i] = uint8_t(background);
    bgr[i + 1] = uint8_t(background >> 8);
    bgr[i + 2] = uint8_t(background >> 16);
  }
  if (!picture_ || size.width == 0 || size.height == 0) return;
  const Rect area = GetPreviewRect();
  const ViewRect shown = GetViewRect();
  // Where the picture starts inside the output, whose (0, 0) is the inner area's corner and not
  // the control's.
  const int32_t x0 = shown.left - area.left, y0 = shown.top - area.top;
  uint8_t table[256];
  // A default record has slope 128/128 = 1 and no offset, so its table maps each value to itself
  // and the loop needs no second path.
  BuildBrightnessContrastTable(previewing_ ? preview_ : BrightnessToolRecord{}, table);
  // Source column of each view column, the same for every row.
  std::vector<int32_t> columns(size_t(shown.width));
  for (int32_t x = 0; x < shown.width; ++x) {
    // Takes the picture pixel under each view pixel by whole division: at 2/1 with origin 10, x =
    // 0, 1, 2 read columns 5, 5, 6. The clamp matters for a follower, whose copied origin may lie
    // beyond its own picture.
    columns[size_t(x)] =
        std::clamp(int32_t((int64_t{x} + origin_.x) * zoom_.denominator / zoom_.numerator), 0, pictureSize_.width - 1);
  }
  const int32_t left = columns.empty() ? 0 : columns.front();
  const int32_t right = columns.empty() ? 0 : columns.back() + 1;
  std::vector<uint8_t> row(size_t(std::max(right - left, 0)) * 3);
  QimPixelBuffer rowBuffer;
  rowBuffer.kind = kPixelBufferBlockSet;
  rowBuffer.firstRow = row.data();
  rowBuffer.rowStep = (right - left) * 3;
  int32_t loadedRow = -1;
  for (int32_t y = 0; y < shown.height; ++y) {
    const int32_t py =
        std::clamp(int32_t((int64_t{y} + origin_.y) * zoom_.denominator / zoom_.numerator), 0, pictureSize_.height - 1);
    // When enlarged, neighbouring view rows share a picture row, which is then read just once.
    if (py != loadedRow) {
      rowBuffer.rect = {left, py, right, py + 1};
      picture_->ReadPixels(rowBuffer);
      loadedRow = py;
    }
    uint8_t* out = bgr.data() + (size_t(y0 + y) * size_t(size.width) + size_t(x0)) * 3;
    for (int32_t x = 0; x < shown.width; ++x) {
      const uint8_t* in = row.data() + size_t(columns[size_t(x)] - left) * 3;
      out[0] = table[in[0]];
      out[1] = table[in[1]];
      out[2] = table[in[2]];
      out += 3;
    }
  }
}

// --- registration ---

namespace {

// Returns an error text, or an empty string on success. Attributes that are not given leave the
// control's values alone.
std::string ConfigureImageControl(Element& element, const std::map<std::string, std::string>& given) {
  auto& control = static_cast<ImageControl&>(element);
  if (auto it = given.find("margins"); it != given.end()) {
    std::istringstream in(it->second);
    Margins m;
    std::string extra;
    // The extra read after the fourth number catches trailing text, so "1 2 3 4 5" is refused just
    // like "1 2".
    if (!(in >> m.left >> m.top >> m.right >> m.bottom) || (in >> extra)) {
      return "attribute \"margins\" needs 4 integers, not \"" + it->second + "\"";
    }
    control.SetClientSize(m);
  }
  if (auto it = given.find("background"); it != given.end()) {
    const std::string& text = it->second;
    // Checked before std::stoul, which would accept a sign or leading blanks and throw on text
    // without digits.
    const bool hex = text.size() == 6 && text.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
    if (!hex) return "attribute \"background\" needs a colour RRGGBB, not \"" + text + "\"";
    control.SetBackground(uint32_t(std::stoul(text, nullptr, 16)));
  }
  return {};
}

// Carrying the kind as a template argument gives each tool a plain function without captures to
// register.
template <ToolKind K>
Ref<Object> MakeTool() {
  return MakeRef<Tool>(K);
}

}  // namespace

void RegisterImageControlKinds() {
  RegisterObjectKind(kKindImageControl, [] { return Ref<Object>(MakeRef<ImageControl>()); });
  RegisterObjectKind(kKindToolList, [] { return Ref<Object>(MakeRef<ToolList>()); });
  RegisterObjectKind(kToolHand, &MakeTool<kToolHand>);
  RegisterObjectKind(kToolZoom, &MakeTool<kToolZoom>);
  RegisterObjectKind(kToolBrightness, &MakeTool<kToolBrightness>);
  RegisterObjectKind(kToolLevels, &MakeTool<kToolLevels>);
  RegisterObjectKind(kToolRotate, &MakeTool<kToolRotate>);
  RegisterLayoutTag({"imagecontrol",
                     [] { return Ref<Element>(MakeRef<ImageControl>()); },
                     {"margins", "background"},
                     &ConfigureImageControl});
}

}  // namespace qim
