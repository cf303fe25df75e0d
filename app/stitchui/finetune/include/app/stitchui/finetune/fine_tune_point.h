// The three numbered point markers of one photo in the fine-tune step, drawn over the photo's
// image control and dragged by the user.
//
// Each marker is a small picture ("mark1" to "mark3" in the bundle's UI folder) whose top-left
// pixel marks the point; their white is see-through (the green channel, inverted, is the
// marker's mask). Points are photo pixels with rows counted from the top. A marker whose
// point is scrolled out of the photo's visible area is drawn faintly (opacity 80 of 255).
//
// The overlay picture has the overlay control's size; points go to the view through the photo's
// control, so a centred photo and its markers stay together. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/shared/geometry_types.h"
#include "app/stitchui/view/base_imgc.h"
#include "qim/picture/layer.h"

struct FTPOINT {
  std::string image;  // the marker picture's path; empty when the bundle lacks it
  POINT point{};
};

class CFineTunePoint : public CBaseImgc {
 public:
  static constexpr int32_t kMarkers = 3;
  static constexpr int32_t kOpacityShown = 255;
  static constexpr int32_t kOpacityFaint = 80;
  static constexpr int32_t kHoverCursor = 132;

  CFineTunePoint() = default;

  // Appends three markers at these points and draws them.
  void Init(POINT p1, POINT p2, POINT p3);
  // The point of marker n (1-based); (0, 0) for another n.
  POINT GetLayerPos(int32_t n) const;
  // Nothing for another n.
  void SetLayerPos(int32_t n, POINT point);
  // Rebuilds the overlay picture from the markers; hides the overlay when it has no size.
  void Update();

  // `point` carries the address of a _QIMPOINT in the overlay control's view coordinates.
  // A press on a marker (the highest number when they overlap) starts a drag with the photo's
  // control holding the mouse; the dragged point stays inside the photo.
  int32_t OnLButtonDown(unsigned int flags, long point) override;
  int32_t OnLButtonUp(unsigned int flags, long point) override;
  int32_t OnMouseMove(unsigned int flags, long point) override;
  // The base's, then every marker is placed anew on a change.
  int32_t SetOrg(_QIMPOINT origin) override;
  int32_t SetZoom(int32_t numerator, int32_t denominator) override;

  int32_t GetActivePoint() const { return active_; }
  void SetActivePoint(int32_t n) { active_ = n; }
  int32_t IsDragging() const { return dragging_; }
  // Picture and view through the photo's control (the base's conversion without one).
  _QIMPOINT ToView(POINT point) const;
  POINT ToPict(_QIMPOINT point) const;
  // Whether the view point lies in the control's visible content area.
  static bool ViewPtInThisImgCtrl(_QIMPOINT point, qim::ImageControl* control);

 private:
  qim::Layer* CreateLayer(int32_t index);
  void MoveLayer(int32_t n);
  void RefreshOverlay();
  void UpdateCursor();

  POINT dragStart_{-1, -1};
  POINT press_{-1, -1};
  int32_t dragging_ = 0;
  int32_t active_ = 1;
  std::vector<FTPOINT> markers_;
};
