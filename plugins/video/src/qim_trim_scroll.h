// Trim handles over the video step's play-progress bar: the left handle marks the share of
// the track cut at the start, the right one the share cut at the end (fractions 0 to 1).
// The shaded areas ("hcata1", "hcata81") and the bar's end pages ("page_l", "page_r") take
// the cut widths. The handles never come closer than 2001 ms of video, so a video of 2001 ms
// or less cannot be trimmed. Each shade lies over its page, and each handle's left edge on its
// cut: the left handle just after the left cut, the right one at the start of the right cut,
// where the hit order finds them before the pages they lie on. The handle panel is shown with
// them and takes no input itself: the owner hands the mouse over. Points are window coordinates.
// Main thread only.
#pragma once

#include <array>
#include <cstdint>

#include "qim/panel.h"
#include "qim/scroll_bar.h"

namespace sprocka {

class QimTrimScroll {
 public:
  // The bar's parts are found below the bar, the handles and shades below `handles`.
  QimTrimScroll(qim::ScrollBar* bar, qim::Panel* handles);
  virtual ~QimTrimScroll() = default;

  void Show(bool show);
  void SetTrim(double left, double right);
  void SetLeftTrim(double left);
  void SetRightTrim(double right);
  double GetLeftTrim() const { return leftTrim_; }
  double GetRightTrim() const { return rightTrim_; }
  void SetTotal(long milliseconds) { total_ = milliseconds; }

  // 1 when the left handle was pressed, 2 the right one, else 0.
  int32_t OnLButtonDown(qim::Point point);
  // 1 after a drag step of the left handle, 2 of the right one, else 0.
  int32_t OnMouseMove(qim::Point point);
  int32_t OnLButtonUp(qim::Point point);

  static qim::Rect GetElementRect(const qim::Element* element);
  static int32_t GetElementSize(const qim::Element* element);
  // The summed widths of the bar's ends, arrows and thumb, plus 6.
  int32_t GetBtnSize() const;

 private:
  enum Hit { kHitNone = -1, kHitLeftHandle = 1, kHitRightHandle = 5, kTestedHits = 7 };
  int32_t TrackWidth() const;
  // The page and its shade get the width and the page's height.
  void SizePage(qim::Element* page, qim::Element* shade, int32_t width);
  // Moves the shades and handles of the handle panel to the bar's pages.
  void FollowPages();
  // Two handles closer than 2001 ms: the dragged side gives way.
  bool TooShort() const;

  qim::ScrollBar* bar_;
  qim::Panel* handles_;
  qim::Element* leftHandle_ = nullptr;
  qim::Element* thumb_ = nullptr;
  qim::Element* rightHandle_ = nullptr;
  qim::Element* leftShade_ = nullptr;
  qim::Element* rightShade_ = nullptr;
  qim::Element* leftArrow_ = nullptr;
  qim::Element* rightArrow_ = nullptr;
  qim::Element* leftPage_ = nullptr;
  qim::Element* upperPage_ = nullptr;
  qim::Element* lowerPage_ = nullptr;
  qim::Element* rightPage_ = nullptr;
  qim::Element* leftEnd_ = nullptr;
  qim::Element* rightEnd_ = nullptr;
  // In hit order: "page_l", "hcata_LeftTrim", "pageul", "thumb", "pagedr", "hcata_RightTrim",
  // "page_r", "polarul", "polardr"; the last two are never tested.
  std::array<qim::Ref<qim::Element>, 9> hitTable_;
  int32_t hitState_ = kHitNone;
  double leftTrim_ = 0;
  double rightTrim_ = 0;
  int32_t dragging_ = 0;
  long total_ = 0;
};

}  // namespace sprocka
