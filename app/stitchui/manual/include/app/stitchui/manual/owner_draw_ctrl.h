// The overlay of the manual seam step: over the panorama's image control it draws every overlap
// of two neighbouring photos (outlined, the rest dimmed, in overlap mode) or its seam with the
// control points the user placed (seam mode). It also keeps the seams and their control points
// and decides where a control point may go.
//
// Rules:
// - Points are picture pixels with rows counted from the top; seams are one point per row
//   (a seam between a photo and its right neighbour, vertical flag 0) or per column (a photo
//   and the one below it, flag 1).
// - A seam runs monotonically through its control points: each step between neighbours is
//   steeper than 45 degrees for flag 0 (sorted by y) and flatter for flag 1 (sorted by x), and
//   every control point stays 5 pixels inside its overlap. At most 31 points a seam.
// - A control point is hit within 4 screen pixels, whatever the zoom.
// - The three points the engine needs for a seam are (the point, neighbour A, neighbour B): for
//   flag 0, A is the point below (next) and B the one above (previous); for flag 1, A is the one
//   to the left and B the one to the right; a missing one is (-1, -1).
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "app/shared/geometry_types.h"
#include "app/shell/stitch/stitch.h"
#include "app/stitchui/view/base_imgc.h"
#include "qim/picture/layer.h"

// One seam.
struct _tagBLENDPOLYLINE {
  std::vector<POINT> points;
  int32_t vertical = 0;
  std::vector<POINT> ctrlPoints;
  int32_t active = -1;
};

// Direction from one point to another (y grows downward): 1 up, 2 up right, 3 right,
// 4 down right, 5 down, 6 down left, 7 left, 8 up left, 0 no move or `from` is (-1, -1).
int32_t GetMoveOrient(_QIMPOINT from, _QIMPOINT to);

class COwnerDrawCtrl : public CBaseImgc {
 public:
  static constexpr int32_t kMaxCtrlPoints = 31;
  static constexpr int32_t kEdgeBand = 5;
  static constexpr unsigned long kColour = 0x2067FE;
  static constexpr int32_t kMaskOpacity = 80;
  static constexpr int32_t kMsgTooManyPoints = 229;

  COwnerDrawCtrl() = default;
  ~COwnerDrawCtrl() override;

  // The overlay takes no mouse input itself: the panel routes it.
  int32_t OnLButtonDown(unsigned int, long) override { return 0; }
  int32_t OnLButtonUp(unsigned int, long) override { return 0; }
  int32_t OnMouseMove(unsigned int, long) override { return 0; }
  using CBaseImgc::HitTest;
  using CBaseImgc::SetOrg;
  using CBaseImgc::SetZoom;
  // Whether a control point of that overlap (other than the active one with `skipActive`) lies
  // within 4 screen pixels; `makeActive` makes it the seam's active point.
  virtual int32_t HitTest(_QIMPOINT point, int32_t overlap, int32_t skipActive, int32_t makeActive);
  // The base's, then all layers again on a change or when forced; 1 when redrawn.
  virtual int32_t SetOrg(_QIMPOINT origin, int32_t force);
  virtual int32_t SetZoom(int32_t numerator, int32_t denominator, int32_t force);

  // --- data ---
  void SetRects(const SRect32* rectangles, int32_t count);
  void SetPaths(unsigned short** paths, long count, const int32_t* verticalFlags);
  void AddBlendLine(const unsigned short* path, int32_t vertical, const SRect32& rectangle, int32_t index);
  void ClearBlendLine();
  // A re-routed seam; its control points stay.
  void SetPath(const unsigned short* path, int32_t index);
  std::vector<_tagBLENDLINECTRLPT> GetBlendLineCtrlPt() const;
  void SetBlendLineCtrlPt(const std::vector<_tagBLENDLINECTRLPT>& points);

  // --- control points (current overlap unless one is named) ---
  // 0 on a control point or where the seam's order forbids it; else the triple for the engine.
  int32_t CanAddCtrlPoint(_QIMPOINT point, int32_t overlap, POINT triple[3]);
  // -1 (the seam is full; message 229 shown), 0 refused, 1 added and made active.
  int32_t AddCtrlPoint(_QIMPOINT point);
  // 1 when a control point there was removed.
  int32_t DelCtrlPoint(_QIMPOINT point);
  int32_t CanMoveActiveCtrlPoint(_QIMPOINT point, POINT triple[3]);
  // restore 0: moves the active point when allowed (1), else 0. restore 1: puts it back.
  int32_t MoveActiveCtrlPoint(_QIMPOINT point, int32_t restore);
  int32_t HaveCtrlPoint() const;
  // The engine's triple after an add or a move (afterRemoval 0) or after DelCtrlPoint (1);
  // entries the seam gives nothing for are left as the caller set them.
  void Get3Point(POINT triple[3], int32_t afterRemoval) const;
  int32_t Valid3Point(_QIMPOINT a, _QIMPOINT point, _QIMPOINT b, int32_t vertical, int32_t overlap) const;

  // --- drawing ---
  // Follows the photo's control: its origin and zoom; redrawn in full when forced.
  void Update(int32_t force);
  // On: redraw in full; off: empty the overlay.
  void Enable(int32_t on);
  void ReBuildAll(int32_t full);
  // Puts layer n's top-left on the view position of overlap n - 1's top-left.
  void MoveText(int32_t n);

  // --- state ---
  void SetCurrent(int32_t overlap) { current_ = overlap; }
  int32_t GetCurrent() const { return current_; }
  void SetMode(int32_t mode) { mode_ = mode; }
  int32_t GetMode() const { return mode_; }
  const std::vector<SRect32>& GetRects() const { return rects_; }
  const std::vector<_tagBLENDPOLYLINE>& GetSeams() const { return seams_; }

 protected:
  virtual void ShowMessage(int32_t id, uint32_t style);

 private:
  _tagBLENDPOLYLINE* Seam(int32_t overlap);
  const _tagBLENDPOLYLINE* Seam(int32_t overlap) const;
  // The index of the first control point beyond the point along the seam.
  static size_t InsertionPlace(const _tagBLENDPOLYLINE& seam, _QIMPOINT point);
  // Neighbours A and B of a gap between control points before - 1 and before.
  static void Neighbours(const _tagBLENDPOLYLINE& seam, int32_t before, int32_t after, _QIMPOINT& a, _QIMPOINT& b);
  _QIMPOINT ToView(_QIMPOINT point) const;
  void ReBuildLayer(int32_t n);
  void NewLayer(int32_t n);
  qim::Layer* CreateLayer(int32_t n);
  int32_t ResetPictSize();
  void BuildMaskLayer(int32_t build);
  qim::Layer* CreateMaskLayer();
  void RefreshOverlay();

  std::vector<SRect32> rects_;
  int32_t current_ = 0;
  std::vector<_tagBLENDPOLYLINE> seams_;
  int32_t mode_ = 0;
  _QIMPOINT saved_{-1, -1};
  int32_t lastRemoved_ = -1;
};
