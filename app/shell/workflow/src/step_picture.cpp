/*
 * Shared helpers for steps that show a picture in an image control: setting up its tools and
 * handler, placing its preview area, and dragging with the hand. The mouse capture is the only
 * record of a drag: mouse down takes it, a move counts as dragging only while this control holds
 * it, and mouse up gives it back.
 */
#include "app/shell/workflow/step_picture.h"

#include "app/shared/rect32.h"
#include "qim/global_values.h"
#include "qim/window/application.h"
#include "qim/window/cursor.h"

namespace step_picture {

void SetUp(qim::ImageControl& control, std::initializer_list<qim::ToolKind> tools, qim::ImageControlHandler handler,
           void* user) {
  control.SetOption(qim::kImgcOption4, 1);
  control.SetOption(qim::kImgcOption40, 0);
  control.SetOption(qim::kImgcOption30, 0);
  qim::Ref<qim::ToolList> list = qim::MakeRef<qim::ToolList>();
  for (qim::ToolKind kind : tools) qim::MakeRef<qim::Tool>(kind)->InsertInto(list.get(), -1);
  control.SetTools(list.get());
  control.SetTool(qim::kToolHand);
  control.SetHandler(handler, user);
}

SRect32 PreviewArea(const qim::ImageControl& control) {
  const qim::Rect area = control.GetPreviewRect();
  const qim::Point at = control.GetPos();
  // The preview rectangle gives only the size; the corner is the control's position.
  return {at.x, at.y, at.x + area.right - area.left, at.y + area.bottom - area.top};
}

// `data` is read as a point relative to the control, so the control's position is added before the
// test. Null counts as outside.
bool MouseIn(const SRect32& area, const qim::ImageControl& control, const void* data) {
  const qim::Point* p = static_cast<const qim::Point*>(data);
  if (!p) return false;
  const qim::Point at = control.GetPos();
  return Zov_PtInRect(&area, POINT{at.x + p->x, at.y + p->y}) != 0;
}

// Sets the cursor for a move and tells whether a drag is on. Without `hand` the answer is false
// even while the control holds the capture.
bool HandMove(const qim::ImageControl& control, bool hand) {
  qim::Application& app = qim::Application::Get();
  if (!hand) {
    app.SetThemeCursor(qim::kCursorArrow);
    return false;
  }
  const bool dragging = qim::GetCapture() == &control;
  app.SetThemeCursor(dragging ? qim::kCursorClosedHand : qim::kCursorOpenHand);
  return dragging;
}

bool HandTool::Answer(qim::ImageControl& control, int32_t message, bool hand) const {
  switch (message) {
    case qim::kImgcMsgMouseDown:
      qim::Application::Get().SetThemeCursor(hand ? qim::kCursorClosedHand : qim::kCursorArrow);
      qim::SetCapture(&control);
      return true;
    case qim::kImgcMsgMouseMove:
      if (HandMove(control, hand) && dragged) dragged();
      return true;
    case qim::kImgcMsgMouseUp:
      // Runs before the capture is let go, so the callback still finds it held.
      if (released) released();
      if (qim::GetCapture() == &control) qim::SetCapture(nullptr);
      return true;
    default:
      return false;
  }
}

}  // namespace step_picture
