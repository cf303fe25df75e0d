// The picture control of the steps that show a picture (result view, edit, manual seam,
// fine-tune, print): how it is set up, where its preview area lies, and the hand tool's
// cursor over it. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>

#include "app/shared/geometry_types.h"
#include "qim/imgc/image_control.h"
#include "qim/imgc/tools.h"

namespace step_picture {

// Drawn as the steps draw it, offering `tools` in that order with the hand chosen when it is
// among them (none chosen otherwise); its events go to `handler` with `user`.
void SetUp(qim::ImageControl& control, std::initializer_list<qim::ToolKind> tools, qim::ImageControlHandler handler,
           void* user);

// The control's preview area, placed where the control stands in its panel.
SRect32 PreviewArea(const qim::ImageControl& control);
// Whether the mouse event's point `data` (a qim::Point in the control, or null) lies in `area`,
// a rectangle of the control's panel such as PreviewArea.
bool MouseIn(const SRect32& area, const qim::ImageControl& control, const void* data);

// A move: the arrow without `hand` (the hand tool over a picture that can scroll), else the
// closed hand while the control holds the mouse and the open hand when it does not. Whether the
// hand is dragging the picture, so that a navigator can follow.
bool HandMove(const qim::ImageControl& control, bool hand);

// The hand tool over a step's picture, one way in every step. A press shows the closed hand with
// `hand`, the arrow otherwise, and takes the mouse so that the control hears the release; a move
// is HandMove, calling `dragged` while the hand drags; a release calls `released`, then lets the
// mouse go.
struct HandTool {
  std::function<void()> dragged;
  std::function<void()> released;

  // Whether `message` was one of the mouse's (press, move, release) and so answered.
  bool Answer(qim::ImageControl& control, int32_t message, bool hand) const;
};

}  // namespace step_picture
