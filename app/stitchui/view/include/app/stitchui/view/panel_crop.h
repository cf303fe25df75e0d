// The crop marquee over the picture of an image control: four shades darken the picture
// outside the rectangle, four one-pixel lines frame it, eight handles resize it and the cursor
// shows what a press would do. The rectangle is kept in picture pixels.
//
// The tool lays the panel "cata_mask" of "cropMask.aui" over the control, in the control's
// parent, and installs itself as that panel's hook: it sees the panel's layout and input before
// the toolkit does, and passes on what it does not use to the control (or to the input target
// when one is set). Coordinates on the mask are the control's own.
//
// Rules: a resized side stays at least 20 displayed pixels from its opposite side; the
// marquee is clipped to the displayed picture; a rectangle as wide (high) as the displayed
// picture is reported as the full width (height). With the size locked the rectangle can only
// be moved: a press outside it centres it under the press, and it is kept inside the picture.
// A press inside an unlocked marquee is not the tool's: it goes to the control (which pans).
// Main thread only.
#pragma once

#include <cstdint>

#include "app/shared/geometry_types.h"
#include "qim/imgc/image_control.h"
#include "qim/panel.h"

class CPanelCrop {
 public:
  // Handle indexes in reading order of a 3 x 3 grid; 4 is the inside.
  enum : int32_t { kHitNone = -1, kHitInside = 4 };
  static constexpr int32_t kMinSide = 20;

  CPanelCrop() = default;
  // Takes the user interface down.
  virtual ~CPanelCrop();
  CPanelCrop(const CPanelCrop&) = delete;
  CPanelCrop& operator=(const CPanelCrop&) = delete;

  // Builds the marquee over the control; when that works the crop rectangle becomes `crop`
  // and the size lock is cleared. A missing layout leaves the tool idle. 0.
  int32_t BeginCrop(qim::ImageControl* control, SRect32 crop);
  // Reads the rectangle into `out` (when given) as GetCropRect does, then takes the marquee down.
  void EndCrop(SRect32* out);
  // The crop rectangle; during a drag the one the drag would give now (not stored). 1.
  int32_t GetCropRect(SRect32& out) const;
  // Sets the rectangle and lays the marquee out again. 1.
  int32_t SetCropRect(const SRect32& rect);
  void LockCropSize() { locked_ = true; }
  bool IsSizeLocked() const { return locked_; }
  // Called while the rectangle moves.
  void SetNotfiy(void (*notify)(void*), void* argument) {
    notify_ = notify;
    notifyArgument_ = argument;
  }
  // Where input the tool does not use goes instead of the control (null: the control).
  void SetInputTarget(qim::Element* target) { inputTarget_ = target; }
  // 0 leaves the cursor alone.
  void SetCursorSwitch(int32_t on) { cursorSwitch_ = on; }

  // Lays the marquee out for the control's current zoom and scroll.
  void Relayout();

  bool IsCropping() const { return mask_ != nullptr; }
  qim::Panel* GetMaskPanel() const { return mask_.get(); }
  // The rectangle in displayed-picture pixels (origin at the picture's top-left).
  const SRect32& GetViewRect() const { return viewRect_; }
  int32_t GetHitIndex() const { return hit_; }
  // The handle under a point of the mask (control coordinates), -1 for none.
  int32_t GetCursorIndex(qim::Point point) const;

 private:
  static int32_t s_fnCallBack(qim::Element& element, const qim::ElementCall& call, void* user,
                              qim::ElementBaseCall base);
  int32_t OnInput(int32_t kind, qim::Point point);
  bool InitUI();
  void UnInitUI();
  void UpdateCursor(int32_t index) const;
  void CropBegin(qim::Point point);
  void CropDoing(qim::Point point);
  void CropEnd();
  bool Dragging() const;
  void Notify() const;
  // The crop rectangle the view rectangle stands for (drag-end rules).
  SRect32 CropFromView() const;
  // Where the picture's top-left lies on the mask, and the displayed picture's size.
  qim::Point PictureOffset() const;
  SIZE DisplayedSize() const;
  SIZE PictureSize() const;
  // The displayed picture's area in displayed-picture pixels: (0, 0, width, height).
  SRect32 DisplayedArea() const;

  qim::ImageControl* control_ = nullptr;  // borrowed
  qim::Element* inputTarget_ = nullptr;   // borrowed
  qim::Ref<qim::Panel> mask_;
  qim::Element* shades_[4] = {};   // top, left, right, bottom; borrowed from the mask
  qim::Element* borders_[4] = {};  // top, left, right, bottom; borrowed from the mask
  int32_t hit_ = kHitNone;
  qim::Point dragStart_{};
  SRect32 startRect_{};
  SRect32 viewRect_{};
  SRect32 cropRect_{};
  bool locked_ = false;
  void (*notify_)(void*) = nullptr;
  void* notifyArgument_ = nullptr;
  int32_t cursorSwitch_ = 1;
  // Drawn border rectangles in mask coordinates (the hit areas derive from them).
  SRect32 drawnLeft_{}, drawnRight_{};
};
