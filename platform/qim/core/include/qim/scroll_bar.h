// Sliders and scroll bars.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "qim/element.h"

namespace qim {

// Eight 32-bit words read and written field by field under `mask`.
// Positions run from min to min + max - page (never below min): callers give
// max = highest - lowest + page.
struct ScrollInfo {
  int32_t size = 32;
  int32_t mask = 0;
  int32_t min = 0;
  int32_t max = 0;
  int32_t pos = 0;
  int32_t page = 0;
  int32_t step2 = 0;  // second step value (page step)
  int32_t step1 = 0;  // first step value (line step)
};

enum ScrollMask : int32_t {
  kScrollMin = 1,
  kScrollMax = 2,
  kScrollPos = 4,
  kScrollPage = 8,
  kScrollSteps = 0x30,
  kScrollAll = 0x3F,
};

// Setting the position from code sends no event; the user's steps send 1005, dragging the
// thumb 1021 and releasing it 1006, each with the new position as data.
class ScrollBar : public Element {
 public:
  explicit ScrollBar(Kind kind = kKindScrollBar) : Element(kind) {}
  ScrollBar* Copy() const override;

  void GetInfo(ScrollInfo& info) const;          // QIM_SCROLL_GET_INFO: fills the fields in info.mask
  void SetInfo(const ScrollInfo& info);          // QIM_SCROLL_SET_INFO: sets the fields in info.mask
  int32_t GetScrollPos() const { return pos_; }  // QIM_SCROLL_GET_POS
  void SetScrollPos(int32_t pos);                // QIM_SCROLL_SET_POS, clamped to the range
  void Refresh() { Redraw(); }                   // QIM_SCROLL_UPDATE
  int32_t Lowest() const { return min_; }
  int32_t Highest() const;

  // Vertical bars map the y coordinate to positions, horizontal ones x.
  void SetVertical(bool vertical) { vertical_ = vertical; }
  bool IsVertical() const { return vertical_; }
  // A bar that shows how far something got: its track fills from the start up to the
  // position and no thumb is drawn (layout attribute "fills").
  void SetFills(bool fills) { fills_ = fills; }
  bool Fills() const { return fills_; }

  // User actions: `lines` line steps (step1) or `pages` page steps (step2), negative = back.
  void StepLines(int32_t lines);
  void StepPages(int32_t pages);
  // To the lowest or the highest position, as a step (Home and End on a focused slider).
  void StepToEnd(bool highest);
  // Runs `handler` with the new position whenever the user moves it (1005, 1006 and 1021).
  void OnChange(std::function<void(int32_t position)> handler);

  // The parts of the bar by name, made at the first call and owned by the bar; null for
  // another name. From the left (or top): "polarul" end, "thumb_left" arrow, the track with
  // "page_l", "pageul", "thumb", "pagedr", "page_r", then "thumb_right" arrow and "polardr"
  // end. Their positions (window coordinates) and sizes follow the bar's size, place and
  // position. "page_l" and "page_r" keep the length given to them (0 at first, at most the
  // track) and sit at the track's two ends; "pageul" and "pagedr" fill the track between
  // them and the thumb. Parts take no input and draw nothing of their own.
  Element* FindPart(std::string_view name);

 protected:
  ScrollBar(const ScrollBar& other);
  int32_t OnInput(int32_t kind, Point local) override;

 private:
  int32_t Clamp(int32_t pos) const;
  int32_t PosAt(Point local) const;
  void MoveByUser(int32_t pos, int32_t code);

  friend class ScrollBarPart;
  void LayoutParts();

  int32_t min_ = 0, max_ = 100, pos_ = 0, page_ = 0, step1_ = 1, step2_ = 10;
  bool vertical_ = false;
  bool fills_ = false;
  bool tracking_ = false;
  std::vector<Ref<Element>> parts_;  // in the order of kPartNames
  bool layingOut_ = false;

 protected:
  void OnGeometryChanged() override { LayoutParts(); }
};

class Slider : public ScrollBar {
 public:
  Slider() : ScrollBar(kKindSlider) {}
  Slider* Copy() const override;

 protected:
  Slider(const Slider&) = default;
};

}  // namespace qim
