// A system view inside a window: a rectangle (window coordinates) showing a picture that the
// renderer draws above the window's elements. It takes no input: clicks on it reach the
// window as if it were not there. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "qim/geometry.h"

namespace qim {

class ChildView {
 public:
  void SetFrame(const Rect& frame) { Change(frame_, frame); }
  const Rect& GetFrame() const { return frame_; }
  void Show(bool visible) { Change(visible_, visible); }
  bool IsVisible() const { return visible_; }

  // Takes the pixels (bytes A, R, G, B; rows top-down, tightly packed) of a picture the size
  // of the frame; a picture of another size is not drawn.
  void SetPicture(std::vector<uint8_t> argb, Size size) {
    argb_ = std::move(argb);
    pictureSize_ = size;
    ++version_;
  }
  const std::vector<uint8_t>& Picture() const { return argb_; }
  Size PictureSize() const { return pictureSize_; }
  // Changes with every change of frame, visibility or picture, so a renderer sees what to redraw.
  uint64_t Version() const { return version_; }

 private:
  template <class T>
  void Change(T& field, const T& value) {
    if (field == value) return;
    field = value;
    ++version_;
  }

  Rect frame_{};
  bool visible_ = false;
  std::vector<uint8_t> argb_;
  Size pictureSize_{};
  uint64_t version_ = 1;
};

}  // namespace qim
