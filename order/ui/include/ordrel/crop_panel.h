// The crop frame of the product setting: a darkening mask with a one-pixel frame laid over the
// preview image control. The user moves the frame by dragging inside it and makes it wider or
// narrower by dragging its left or right edge; its top and bottom stay where the owner put
// them. The panel sees the mask's input first through the mask's element hook.
//
// Coordinates: "picture" pixels of the shown picture (W x H); "display" pixels of the picture
// as displayed (Wd x Hd, the zoomed size, origin at the picture's top-left); "window" pixels of
// the window surface, in which the mouse and the frame lines are hit-tested.
//
// Width limits apply in this order while an edge is dragged: at least minW, at most maxW, and
// never narrower than the picture is high (the last rule wins).
//
// UI thread only.
#pragma once

#include <cstdint>

#include "app/shared/geometry_types.h"
#include "qim/element.h"
#include "qim/imgc/image_control.h"
#include "qim/panel.h"

namespace ordrel {

// Told at the end of every drag, to price the new crop (1: the crop changed).
class CCropOwner {
 public:
  virtual void UpdateCropPrice(int changed) = 0;

 protected:
  ~CCropOwner() = default;
};

// Frame zones, in hit-test order.
enum CropZone : int32_t {
  kZoneNone = -1,
  kZoneTopLeft = 0,
  kZoneTop = 1,
  kZoneTopRight = 2,
  kZoneLeft = 3,
  kZoneInside = 4,
  kZoneRight = 5,
  kZoneBottomLeft = 6,
  kZoneBottom = 7,
  kZoneBottomRight = 8,
};

class CCropPanel {
 public:
  CCropPanel() = default;
  virtual ~CCropPanel();
  CCropPanel(const CCropPanel&) = delete;
  CCropPanel& operator=(const CCropPanel&) = delete;

  // Lays the mask over the image control with the crop rectangle `rect` (picture pixels). A
  // second call keeps the mask and replaces control and rectangle. Always 0; without a control
  // or the mask layouts the panel stays idle.
  int BeginCrop(qim::ImageControl* imageControl, SRect32 rect);
  // Stores the crop into out when given, removes the mask and clears everything; 0.
  int EndCrop(SRect32* out);
  // The crop in picture pixels, during a drag the frame as it is on screen; 1.
  int GetCropRect(SRect32& out);
  // The stored crop rectangle as it stands; 1.
  int GetCropEndRect(SRect32& out) const;
  // Replaces the crop and lays the mask out again; 1.
  int SetCropRect(SRect32& rect);
  // 1 for the zones that start a drag (left edge, inside, right edge).
  static int IsNeedOperation(long zone);
  // Picture pixels to display pixels and back (truncated); 1 when the control shows nothing.
  int CalCulZoomIn(int p);
  int CalCulZoomOut(int d);
  // Lays the mask out for the current crop, zoom and scroll position (the owner calls it when
  // the view changed).
  void LayoutMask();

  // The element hook on the mask.
  static int32_t s_fnCallBack(qim::Element& element, const qim::ElementCall& call, void* panel,
                              qim::ElementBaseCall next);

  void SetMinWidth(int32_t width) { minWidth_ = width; }
  void SetMaxWidth(int32_t width) { maxWidth_ = width; }
  void SetOwner(CCropOwner* owner) { owner_ = owner; }
  // The element input is passed on to; null: the image control.
  void SetInputTarget(qim::Element* target) { inputTarget_ = target; }

  qim::Panel* GetMask() const { return mask_.get(); }
  int32_t GetDragZone() const { return zone_; }
  bool IsDragging() const;
  // The zone under a window point.
  int32_t HitTest(POINT windowPoint) const { return _GetCursorIndex(&windowPoint); }

 private:
  enum Part { kTop, kLeft, kRight, kBottom };

  int _fnCallBack(qim::Element& element, const qim::ElementCall& call, qim::ElementBaseCall next);
  int _InitUI();
  void _UnInitUI();
  int32_t _GetCursorIndex(const POINT* windowPoint) const;
  void _UpdateCursor(int32_t zone) const;
  void _CropBegin(const POINT* windowPoint);
  void _CropDoing();
  void _CropEnd();
  int PassOn(qim::Element& element, const qim::ElementCall& call, qim::ElementBaseCall next);
  // W x H and Wd x Hd (each 0 taken as 1); false when the control shows no picture.
  bool Sizes(SIZE& picture, SIZE& shown);
  // Window x of the displayed picture's left edge at scroll position 0.
  POINT PictureOrigin() const;
  SRect32 PictureView(const SIZE& shown) const { return {0, 0, shown.cx, shown.cy}; }
  // Mouse x in display pixels.
  int32_t DisplayX() const;
  void FitMaskOverControl();

  qim::Ref<qim::Panel> mask_;
  qim::Element* parts_[4] = {};  // owned by the mask
  qim::Element* lines_[4] = {};  // owned by the mask
  qim::ImageControl* imageControl_ = nullptr;
  qim::Element* inputTarget_ = nullptr;
  int32_t zone_ = kZoneNone;
  POINT start_{};         // window coordinates
  SRect32 startFrame_{};  // display pixels
  SRect32 frame_{};       // display pixels
  SRect32 crop_{};        // picture pixels
  POINT mouse_{};         // window coordinates, from the last input
  int32_t minWidth_ = 20;
  int32_t maxWidth_ = 40;
  CCropOwner* owner_ = nullptr;
};

// Inserts the object into the container at the position (0 and -1 append) and keeps the mouse
// capture where it was; the insertion's result.
bool SetQimSuper(qim::Element* object, qim::Panel* container, int32_t position);

}  // namespace ordrel
