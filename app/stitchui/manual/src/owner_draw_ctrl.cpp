/*
 * Keeps one seam line with its control points for each overlap, lets the user edit those points,
 * and draws the result as layers of an overlay picture above the photo. Rectangles, seams and
 * control points are stored in picture coordinates and converted to view coordinates only for hit
 * tests and drawing. SetRects has to come before SetPaths, because each path is placed relative to
 * its rectangle. Editing works on the seam chosen by current_, and the add, delete and move
 * methods change data without redrawing. Layer n belongs to overlap n - 1, and the mask, when
 * there is one, takes the place after the last overlap.
 */
#include "app/stitchui/manual/owner_draw_ctrl.h"

#include <algorithm>
#include <cstdlib>

#include "app/shared/rect32.h"
#include "app/shell/framework/message_box.h"
#include "app/shell/layers/layer_builders.h"
#include "qim/picture/picture.h"

namespace {

// Stands for "no such neighbour", so a real point at (-1, -1) would be taken as absent.
constexpr _QIMPOINT kNone{-1, -1};
// Screen pixels within which a control point is hit (strictly less than this).
constexpr int32_t kHitTolerance = 5;

bool IsNone(_QIMPOINT p) {
  return p.x == -1 && p.y == -1;
}
_QIMPOINT Q(POINT p) {
  return {p.x, p.y};
}
POINT P(_QIMPOINT p) {
  return {p.x, p.y};
}

}  // namespace

// Numbers the eight directions clockwise from 1 for up, with y growing downwards; 0 means no
// movement or a start with both coordinates negative. Diagonals need exactly equal distances, so
// (10,10) to (14,12) counts as 3, right. The differences are taken in 64 bits because two 32-bit
// coordinates can lie further apart than 32 bits hold.
int32_t GetMoveOrient(_QIMPOINT from, _QIMPOINT to) {
  if (from.x < 0 && from.y < 0) return 0;
  const int64_t dx = int64_t{to.x} - from.x, dy = int64_t{to.y} - from.y;
  const int64_t ax = std::llabs(dx), ay = std::llabs(dy);
  if (dx > 0 && ax > ay) return 3;
  if (dx < 0 && ax > ay) return 7;
  if (dy > 0 && ay > ax) return 5;
  if (dy < 0 && ay > ax) return 1;
  if (dx > 0 && dx == dy) return 4;
  if (dx < 0 && dx == dy) return 8;
  if (dx > 0 && dx == -dy) return 2;
  if (dx < 0 && dx == -dy) return 6;
  return 0;
}

COwnerDrawCtrl::~COwnerDrawCtrl() {
  rects_.clear();
  ClearBlendLine();
  Clear();
}

void COwnerDrawCtrl::ShowMessage(int32_t id, uint32_t style) {
  QMessageBox(id, style);
}

// Returns null for an index out of range, which callers use as their only range check on the
// overlap.
_tagBLENDPOLYLINE* COwnerDrawCtrl::Seam(int32_t overlap) {
  return overlap >= 0 && size_t(overlap) < seams_.size() ? &seams_[size_t(overlap)] : nullptr;
}

const _tagBLENDPOLYLINE* COwnerDrawCtrl::Seam(int32_t overlap) const {
  return overlap >= 0 && size_t(overlap) < seams_.size() ? &seams_[size_t(overlap)] : nullptr;
}

// --- data ---

void COwnerDrawCtrl::SetRects(const SRect32* rectangles, int32_t count) {
  rects_.clear();
  if (rectangles && count > 0) rects_.assign(rectangles, rectangles + count);
  // The number of layers follows the number of rectangles, so replacing single layers would not be
  // enough.
  ReBuildAll(1);
}

// Replaces all seams, which also drops their control points, and leaves the redraw to the caller.
void COwnerDrawCtrl::SetPaths(unsigned short** paths, long count, const int32_t* verticalFlags) {
  ClearBlendLine();
  if (!paths || !verticalFlags) return;
  for (long i = 0; i < count; ++i) {
    // The empty seam must exist before AddBlendLine looks it up. It also stays when the path is
    // null, so later seams keep their index.
    seams_.insert(seams_.begin() + i, _tagBLENDPOLYLINE{});
    const SRect32 rect = size_t(i) < rects_.size() ? rects_[size_t(i)] : SRect32{};
    AddBlendLine(paths[i], verticalFlags[i], rect, int32_t(i));
  }
}

// Turns a path into one point per row, or one per column when vertical is set. With left 100, top
// 20, bottom 80 and path {5, 50, 10, 11, 12}, count is 3: the row form gives (110,30), (111,31),
// (112,32), and the column form gives (150,70), (149,69), (148,68).
void COwnerDrawCtrl::AddBlendLine(const unsigned short* path, int32_t vertical, const SRect32& rect, int32_t index) {
  _tagBLENDPOLYLINE* seam = Seam(index);
  if (!path || !seam) return;
  // Value 0 counts the whole array, value 1 is the start; coordinates follow, counted from
  // the rectangle's bottom.
  const int32_t count = path[0] > 2 ? path[0] - 2 : 0;
  const int32_t height = std::abs(rect.bottom - rect.top);
  const int32_t start = path[1];
  seam->points.resize(size_t(count));
  for (int32_t i = 0; i < count; ++i) {
    const int32_t value = path[2 + i];
    seam->points[size_t(i)] = vertical ? POINT{rect.left + start - i, rect.top + height - value}
                                       : POINT{rect.left + value, rect.top + height - (start - i)};
  }
  // Later decides whether control points are ordered by x or by y.
  seam->vertical = vertical;
}

void COwnerDrawCtrl::ClearBlendLine() {
  seams_.clear();
}

void COwnerDrawCtrl::SetPath(const unsigned short* path, int32_t index) {
  _tagBLENDPOLYLINE* seam = Seam(index);
  if (!seam) return;
  // Emptied first, so that a null path leaves no line instead of the old one. The control points
  // are kept.
  seam->points.clear();
  const SRect32 rect = size_t(index) < rects_.size() ? rects_[size_t(index)] : SRect32{};
  AddBlendLine(path, seam->vertical, rect, index);
  ReBuildLayer(index + 1);
  RefreshOverlay();
}

std::vector<_tagBLENDLINECTRLPT> COwnerDrawCtrl::GetBlendLineCtrlPt() const {
  std::vector<_tagBLENDLINECTRLPT> out;
  out.reserve(seams_.size());
  for (const _tagBLENDPOLYLINE& seam : seams_) out.push_back({seam.ctrlPoints, seam.active});
  return out;
}

void COwnerDrawCtrl::SetBlendLineCtrlPt(const std::vector<_tagBLENDLINECTRLPT>& points) {
  // The lists may differ in length; surplus entries are ignored and surplus seams keep their
  // points.
  const size_t n = std::min(points.size(), seams_.size());
  for (size_t i = 0; i < n; ++i) {
    seams_[i].ctrlPoints = points[i].points;
    seams_[i].active = points[i].word;
  }
}

// --- control points ---

_QIMPOINT COwnerDrawCtrl::ToView(_QIMPOINT point) const {
  if (qim::ImageControl* photo = const_cast<COwnerDrawCtrl*>(this)->GetImgcOrg()) {
    qim::Point p{point.x, point.y};
    photo->PictToView(p);
    return {p.x, p.y};
  }
  // Without a photo control, the overlay's own conversion has to do.
  PtPict2View(&point, 1);
  return point;
}

// Reports the first control point near the given picture point. With skipActive the active point
// is passed over, so a point being dragged does not collide with itself; makeActive selects the
// point that was hit.
int32_t COwnerDrawCtrl::HitTest(_QIMPOINT point, int32_t overlap, int32_t skipActive, int32_t makeActive) {
  _tagBLENDPOLYLINE* seam = Seam(overlap);
  if (!seam) return 0;
  // Both points are compared in view coordinates, which keeps the tolerance the same on screen at
  // any zoom.
  const _QIMPOINT at = ToView(point);
  for (size_t i = 0; i < seam->ctrlPoints.size(); ++i) {
    if (skipActive && int32_t(i) == seam->active) continue;
    const _QIMPOINT c = ToView(Q(seam->ctrlPoints[i]));
    if (std::abs(c.x - at.x) < kHitTolerance && std::abs(c.y - at.y) < kHitTolerance) {
      if (makeActive) seam->active = int32_t(i);
      return 1;
    }
  }
  return 0;
}

// Accepts a point only inside the inset overlap rectangle and only if the seam keeps running in
// its main direction through it. For a top-to-bottom seam with A (50,100) and B (50,20), (60,70)
// passes: 30 up against 10 across from A, 50 down against 10 from B. (60,95) fails, since from A
// it lies more to the side than up.
int32_t COwnerDrawCtrl::Valid3Point(_QIMPOINT a, _QIMPOINT point, _QIMPOINT b, int32_t vertical,
                                    int32_t overlap) const {
  // No point at all counts as valid, before any range check.
  if (IsNone(point)) return 1;
  if (overlap < 0 || size_t(overlap) >= rects_.size()) return 0;
  SRect32 band = rects_[size_t(overlap)];
  Zov_InsetRect(&band, kEdgeBand, kEdgeBand);
  if (!Zov_PtInRect(&band, P(point))) return 0;
  if (!vertical) {
    // A missing neighbour is replaced by one a pixel away in the right direction, so its half of
    // the test passes at the ends of the seam.
    if (IsNone(a)) a = {point.x, point.y + 1};
    if (IsNone(b)) b = {point.x, point.y - 1};
    return GetMoveOrient(a, point) == 1 && GetMoveOrient(b, point) == 5;
  }
  if (IsNone(a)) a = {point.x - 1, point.y};
  if (IsNone(b)) b = {point.x + 1, point.y};
  return GetMoveOrient(a, point) == 3 && GetMoveOrient(b, point) == 7;
}

// Relies on the control points being sorted along the seam, by x or by y, and keeps them so. With
// y values 10, 40 and 90, a point at 60 gets index 2; an equal value goes after the existing one,
// and one beyond all is appended.
size_t COwnerDrawCtrl::InsertionPlace(const _tagBLENDPOLYLINE& seam, _QIMPOINT point) {
  const auto beyond = std::find_if(seam.ctrlPoints.begin(), seam.ctrlPoints.end(),
                                   [&](const POINT& c) { return seam.vertical ? c.x > point.x : c.y > point.y; });
  return size_t(beyond - seam.ctrlPoints.begin());
}

// Indexes outside the list yield kNone. To insert at u callers pass u - 1 and u; for an existing
// point i they pass i - 1 and i + 1.
void COwnerDrawCtrl::Neighbours(const _tagBLENDPOLYLINE& seam, int32_t before, int32_t after, _QIMPOINT& a,
                                _QIMPOINT& b) {
  const int32_t count = int32_t(seam.ctrlPoints.size());
  const _QIMPOINT previous = before >= 0 && before < count ? Q(seam.ctrlPoints[size_t(before)]) : kNone;
  const _QIMPOINT next = after >= 0 && after < count ? Q(seam.ctrlPoints[size_t(after)]) : kNone;
  // Along a top-to-bottom seam A lies below; along a left-to-right one A lies to the left.
  a = seam.vertical ? previous : next;
  b = seam.vertical ? next : previous;
}

// Tests an insertion without making it. The triple receives the point, A and B even if the
// position then proves invalid, but stays untouched when the point hits an existing one.
int32_t COwnerDrawCtrl::CanAddCtrlPoint(_QIMPOINT point, int32_t overlap, POINT triple[3]) {
  const _tagBLENDPOLYLINE* seam = Seam(overlap);
  if (!seam || HitTest(point, overlap, 0, 0)) return 0;
  const int32_t u = int32_t(InsertionPlace(*seam, point));
  _QIMPOINT a, b;
  Neighbours(*seam, u - 1, u, a, b);
  if (triple) triple[0] = P(point), triple[1] = P(a), triple[2] = P(b);
  return Valid3Point(a, point, b, seam->vertical, overlap);
}

// Returns 1 when added, 0 when the place is refused and -1 when the seam is full, the one case
// that shows a message.
int32_t COwnerDrawCtrl::AddCtrlPoint(_QIMPOINT point) {
  _tagBLENDPOLYLINE* seam = Seam(current_);
  if (!seam) return 0;
  if (int32_t(seam->ctrlPoints.size()) >= kMaxCtrlPoints) {
    ShowMessage(kMsgTooManyPoints, kMbIconWarning);
    return -1;
  }
  if (HitTest(point, current_, 0, 0)) return 0;
  const int32_t u = int32_t(InsertionPlace(*seam, point));
  _QIMPOINT a, b;
  Neighbours(*seam, u - 1, u, a, b);
  if (!Valid3Point(a, point, b, seam->vertical, current_)) return 0;
  seam->ctrlPoints.insert(seam->ctrlPoints.begin() + u, P(point));
  seam->active = u;
  return 1;
}

int32_t COwnerDrawCtrl::DelCtrlPoint(_QIMPOINT point) {
  _tagBLENDPOLYLINE* seam = Seam(current_);
  // The hit test also makes the hit point active, and the next lines erase by that index.
  if (!seam || !HitTest(point, current_, 0, 1)) return 0;
  const int32_t removed = seam->active;
  seam->ctrlPoints.erase(seam->ctrlPoints.begin() + removed);
  lastRemoved_ = removed;
  const int32_t left = int32_t(seam->ctrlPoints.size());
  // The index now names the point that followed the removed one, or the new last point: removing
  // index 2 of 3 leaves 1 active. An emptied seam gets -1.
  seam->active = left > 0 ? std::min(seam->active, left - 1) : -1;
  return 1;
}

int32_t COwnerDrawCtrl::CanMoveActiveCtrlPoint(_QIMPOINT point, POINT triple[3]) {
  const _tagBLENDPOLYLINE* seam = Seam(current_);
  // The active point is skipped here, or a move of a few pixels would be refused as a hit on
  // itself.
  if (!seam || HitTest(point, current_, 1, 0)) return 0;
  _QIMPOINT a, b;
  Neighbours(*seam, seam->active - 1, seam->active + 1, a, b);
  if (triple) triple[0] = P(point), triple[1] = P(a), triple[2] = P(b);
  return Valid3Point(a, point, b, seam->vertical, current_);
}

// Moves the active point if the new place is valid. With restore set, it ignores point and puts
// back the position from before the last accepted move, without checking it again; only one step
// is remembered.
int32_t COwnerDrawCtrl::MoveActiveCtrlPoint(_QIMPOINT point, int32_t restore) {
  _tagBLENDPOLYLINE* seam = Seam(current_);
  const bool activeValid = seam && seam->active >= 0 && size_t(seam->active) < seam->ctrlPoints.size();
  if (restore) {
    if (activeValid) seam->ctrlPoints[size_t(seam->active)] = P(saved_);
    return 1;
  }
  if (!CanMoveActiveCtrlPoint(point, nullptr)) return 0;
  if (activeValid) {
    saved_ = Q(seam->ctrlPoints[size_t(seam->active)]);
    seam->ctrlPoints[size_t(seam->active)] = P(point);
  }
  return 1;
}

int32_t COwnerDrawCtrl::HaveCtrlPoint() const {
  return std::any_of(seams_.begin(), seams_.end(), [](const _tagBLENDPOLYLINE& s) { return !s.ctrlPoints.empty(); });
}

// Fills the triple with the active point, A and B or, after a removal, with the points around the
// gap. Without a valid active point the triple is left as it was.
void COwnerDrawCtrl::Get3Point(POINT triple[3], int32_t afterRemoval) const {
  const _tagBLENDPOLYLINE* seam = Seam(current_);
  if (!seam || !triple) return;
  const int32_t count = int32_t(seam->ctrlPoints.size());
  const int32_t a = seam->active;
  if (a < 0 || a >= count) return;
  const auto at = [&](int32_t i) { return i >= 0 && i < count ? seam->ctrlPoints[size_t(i)] : POINT{-1, -1}; };
  if (!afterRemoval) {
    _QIMPOINT na, nb;
    Neighbours(*seam, a - 1, a + 1, na, nb);
    triple[0] = at(a);
    // Missing neighbours leave their entries unchanged, so the caller should fill the triple
    // beforehand.
    if (!IsNone(na)) triple[1] = P(na);
    if (!IsNone(nb)) triple[2] = P(nb);
    return;
  }
  // The two control points that enclosed the removed one.
  const int32_t d = lastRemoved_;
  POINT t[3] = {{-1, -1}, {-1, -1}, {-1, -1}};
  // When the active index equals the removed one, the following point has slid into the gap and a
  // - 1 is the point before it. When it is one less, the last point was removed, so at(d) is out
  // of range and gives (-1, -1). Any other index leaves all three absent.
  if (a == d) {
    t[0] = at(a);
    t[1] = seam->vertical ? at(a - 1) : at(a);
    t[2] = seam->vertical ? at(a) : at(a - 1);
  } else if (a == d - 1) {
    t[0] = at(a);
    t[1] = seam->vertical ? at(a) : at(d);
    t[2] = seam->vertical ? at(d) : at(a);
  }
  for (int32_t i = 0; i < 3; ++i) triple[i] = t[i];
}

// --- drawing ---

int32_t COwnerDrawCtrl::SetOrg(_QIMPOINT origin, int32_t force) {
  // The base class call comes first so that the origin is stored even when force would decide the
  // result.
  if (!CBaseImgc::SetOrg(origin) && !force) return 0;
  // A partial rebuild does not refresh the control, hence the separate call after it.
  ReBuildAll(0);
  RefreshOverlay();
  return 1;
}

int32_t COwnerDrawCtrl::SetZoom(int32_t numerator, int32_t denominator, int32_t force) {
  if (!CBaseImgc::SetZoom(numerator, denominator) && !force) return 0;
  ReBuildAll(0);
  RefreshOverlay();
  return 1;
}

// Copies origin and zoom from the photo control so that the overlay follows it; force rebuilds
// even if neither changed.
void COwnerDrawCtrl::Update(int32_t force) {
  qim::ImageControl* photo = GetImgcOrg();
  if (!photo) return;
  const qim::Point origin = photo->GetOrigin();
  SetOrg(_QIMPOINT{origin.x, origin.y}, force);
  qim::ZoomDiv zoom = photo->GetZoomDiv();
  // A zoom with a zero or negative part is replaced by 1:1.
  if (zoom.numerator <= 0 || zoom.denominator <= 0) zoom = {1, 1};
  SetZoom(zoom.numerator, zoom.denominator, force);
}

void COwnerDrawCtrl::Enable(int32_t on) {
  if (on)
    ReBuildAll(1);
  else
    Clear();
  RefreshOverlay();
}

void COwnerDrawCtrl::RefreshOverlay() {
  if (qim::ImageControl* overlay = GetImgc()) overlay->Refresh();
}

// A full rebuild discards the layers and creates them anew for the current rectangles. Otherwise
// the picture stays and each layer is replaced in place, as scrolling and zooming need. Mode 0
// gets a mask, other modes do not.
void COwnerDrawCtrl::ReBuildAll(int32_t full) {
  qim::ImageControl* overlay = GetImgc();
  if (!overlay) return;
  if (full) {
    Clear();
    for (int32_t n = 1; n <= int32_t(rects_.size()); ++n) NewLayer(n);
    BuildMaskLayer(mode_ == 0);
    RefreshOverlay();
    return;
  }
  qim::Picture* picture = overlay->GetPicture();
  if (!picture) return;
  // The count may include the mask layer; ReBuildLayer ignores numbers beyond the rectangles.
  for (int32_t n = 1; n <= picture->LayerCount(); ++n) ReBuildLayer(n);
  ResetPictSize();
  // Must follow ResetPictSize, since the mask takes its size from the overlay picture.
  BuildMaskLayer(mode_ == 0);
}

// Adds the layer for overlap n - 1, creating the overlay picture when there is none yet. Layers
// have to be added in ascending order from 1 to keep the numbering.
void COwnerDrawCtrl::NewLayer(int32_t n) {
  qim::ImageControl* overlay = GetImgc();
  if (!overlay) return;
  if (!overlay->GetPicture()) {
    qim::ImageControl* photo = GetImgcOrg();
    const qim::Size size = (photo ? photo : overlay)->GetSize();
    if (size.width <= 0 || size.height <= 0) return;
    qim::Picture* picture = qim::Picture::Create(size.width, size.height);
    if (!picture) return;
    // The control takes a reference of its own; ours goes with Clear().
    overlay->SetPicture(picture);
  }
  ResetPictSize();
  qim::Layer* layer = CreateLayer(n);
  // An overlap that draws nothing still takes its place, so layer n stays overlap n - 1.
  if (!layer) {
    layer = qim::Layer::Create({0, 0, 1, 1});
    if (layer) layer->Hide();
  }
  // Once inserted, the layer belongs to the picture; if the insertion fails it must be released
  // here.
  if (layer && !overlay->GetPicture()->InsertLayer(n, layer)) layer->Release();
  RefreshOverlay();
}

// Shifts the existing layer to the view position of its rectangle's top left corner, without
// drawing it again.
void COwnerDrawCtrl::MoveText(int32_t n) {
  qim::Picture* picture = GetImgc() ? GetImgc()->GetPicture() : nullptr;
  qim::Layer* layer = picture && n >= 1 && n <= int32_t(rects_.size()) ? picture->GetLayer(n) : nullptr;
  if (!layer) return;
  _QIMPOINT corner{rects_[size_t(n - 1)].left, rects_[size_t(n - 1)].top};
  PtPict2View(&corner, 1);
  const qim::QimRect r = layer->GetRect();
  layer->SetRect(r.Offset(corner.x - r.left, corner.y - r.top));
}

void COwnerDrawCtrl::ReBuildLayer(int32_t n) {
  qim::ImageControl* overlay = GetImgc();
  qim::Picture* picture = overlay ? overlay->GetPicture() : nullptr;
  if (!picture || n < 1 || n > int32_t(rects_.size()) || !picture->GetLayer(n)) return;
  // The replacement is made before the old layer is removed, so if nothing can be drawn the old
  // layer, perhaps a hidden placeholder, keeps its place and the numbering holds.
  qim::Layer* layer = CreateLayer(n);
  if (!layer) return;
  if (qim::Layer* old = picture->RemoveLayer(n, nullptr)) old->Release();
  if (!picture->InsertLayer(n, layer)) layer->Release();
}

// Returns 1 only if the overlay picture was resized.
int32_t COwnerDrawCtrl::ResetPictSize() {
  qim::ImageControl* overlay = GetImgc();
  qim::ImageControl* photo = GetImgcOrg();
  qim::Picture* picture = overlay ? overlay->GetPicture() : nullptr;
  qim::Picture* shown = photo ? photo->GetPicture() : nullptr;
  if (!picture || !shown) return 0;
  // The overlay covers the visible part of the zoomed photo, so the control centres both alike.
  _QIMPOINT corner{shown->Width(), shown->Height()};
  PtPict2View(&corner, 1);
  const qim::Size size = overlay->GetSize();
  // A far corner at (1000,750) in an 800 by 800 control gives 800 by 750.
  const int32_t width = std::min(corner.x, size.width), height = std::min(corner.y, size.height);
  if (width <= 0 || height <= 0 || (width == picture->Width() && height == picture->Height())) return 0;
  picture->ResizeCanvas(width, height);
  // The control keeps the size it saw: show the picture anew (our reference keeps it alive).
  overlay->SetPicture(nullptr);
  overlay->SetPicture(picture);
  return 1;
}

// Draws one overlap in view coordinates: the bare rectangle in mode 0, otherwise the rectangle
// with seam line and control point handles. The caller owns the returned layer; null means a bad
// number, an empty rectangle or a failed creation.
qim::Layer* COwnerDrawCtrl::CreateLayer(int32_t n) {
  if (n < 1 || n > int32_t(rects_.size())) return nullptr;
  const SRect32& rect = rects_[size_t(n - 1)];
  if (Zov_IsRectEmpty(&rect)) return nullptr;
  _QIMPOINT corners[2] = {{rect.left, rect.top}, {rect.right, rect.bottom}};
  PtPict2View(corners, 2);
  SRect32 view{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
  if (mode_) Zov_InflateRect(&view, kEdgeBand, kEdgeBand);
  qim::ImageControl* overlay = GetImgc();
  const qim::Size size = overlay ? overlay->GetSize() : qim::Size{};
  const SRect32 control{0, 0, size.width, size.height};
  SRect32 clip{};
  // Limits the layer to the part of the rectangle that falls inside the control.
  Zov_IntersectRect(&clip, &view, &control);
  qim::Layer* layer = nullptr;
  if (!mode_) {
    layer = CreateRectLineLayer(view, clip, kColour, nullptr, 0, nullptr, 0, nullptr, 0, false);
  } else {
    const _tagBLENDPOLYLINE* seam = Seam(n - 1);
    std::vector<POINT> line, handles;
    if (seam) {
      line.reserve(seam->points.size());
      for (const POINT& p : seam->points) {
        // The conversion changes its argument, so a copy is used and the stored seam stays in
        // picture coordinates.
        _QIMPOINT q = Q(p);
        PtPict2View(&q, 1);
        line.push_back(P(q));
      }
      for (const POINT& p : seam->ctrlPoints) {
        _QIMPOINT q = Q(p);
        PtPict2View(&q, 1);
        handles.push_back(P(q));
      }
    }
    layer = CreateRectLineLayer(view, clip, kColour, line.data(), int(line.size()), nullptr, 0, handles.data(),
                                int(handles.size()), true);
  }
  if (layer) {
    const qim::QimRect r = layer->GetRect();
    // Moves the layer so that its top left corner matches that of the clipped area.
    layer->SetRect(r.Offset(clip.left - r.left, clip.top - r.top));
  }
  return layer;
}

void COwnerDrawCtrl::BuildMaskLayer(int32_t build) {
  qim::ImageControl* overlay = GetImgc();
  qim::Picture* picture = overlay ? overlay->GetPicture() : nullptr;
  if (!picture) return;
  const int32_t position = int32_t(rects_.size()) + 1;
  // The old mask goes even when no new one is wanted, which is how a change to another mode gets
  // rid of it.
  if (picture->GetLayer(position)) {
    if (qim::Layer* old = picture->RemoveLayer(position, nullptr)) old->Release();
  }
  if (!build) return;
  if (qim::Layer* mask = CreateMaskLayer()) {
    mask->SetOpacity(kMaskOpacity);
    if (!picture->InsertLayer(position, mask)) mask->Release();
  }
}

// Passes every overlap rectangle, in view coordinates, and the full picture area to the mask
// builder. The caller owns the result.
qim::Layer* COwnerDrawCtrl::CreateMaskLayer() {
  qim::ImageControl* overlay = GetImgc();
  qim::Picture* picture = overlay ? overlay->GetPicture() : nullptr;
  if (!picture) return nullptr;
  // The overlay picture covers the shown part of the photo, so its own coordinates are the
  // view's with the photo's centring taken off.
  std::vector<SRect32> inside;
  inside.reserve(rects_.size());
  for (const SRect32& r : rects_) {
    _QIMPOINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
    PtPict2View(corners, 2);
    inside.push_back({corners[0].x, corners[0].y, corners[1].x, corners[1].y});
  }
  SRect32 area{0, 0, picture->Width(), picture->Height()};
  return CreateTheMaskLayer(inside, area);
}
