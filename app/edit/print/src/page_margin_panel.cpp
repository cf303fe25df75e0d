/*
 * Builds the overlay of sheet lines beside an image control and keeps the lines in place. Init
 * takes the mask out of its layout, puts it over the control and fills it with line panels; from
 * then on the hook recomputes their rectangles from the control's current size. The mask, the
 * lines and the two counts must change together, since rectangles are matched to lines by index.
 */
#include "app/edit/print/page_margin_panel.h"

#include "app/edit/print/page_layout.h"
#include "app/shell/framework/layout_utils.h"
#include "app/shell/framework/qim_app.h"
#include "app/stitchui/view/crop_mask_parts.h"
#include "qim/global_values.h"

namespace {

constexpr const char* kEdgeNames[4] = {"cata_mask_top", "cata_mask_left", "cata_mask_right", "cata_mask_bottom"};

// Gives an empty reference when there is no application object, which callers treat as a missing
// layout.
qim::Ref<qim::Panel> LoadLayout(const char* name) {
  CQUVQimApp* app = CQUVQimApp::s_QimApp;
  return app ? app->CreateLayout(name) : qim::Ref<qim::Panel>();
}

}  // namespace

CPageMarginPanel::~CPageMarginPanel() {
  UnInit();
}

int32_t CPageMarginPanel::Init(qim::ImageControl* control, uint32_t horizontal, uint32_t vertical) {
  if (horizontal == 0 && vertical == 0) return 0;
  qim::Panel* parent = control ? control->GetParent() : nullptr;
  if (!parent) return 0;
  stitchui::RegisterCropMaskKinds();
  qim::Ref<qim::Panel> layout = LoadLayout("cropMask.aui");
  // The mask may be the root of the layout or a panel inside it.
  qim::Panel* mask = !layout                            ? nullptr
                     : layout->GetName() == "cata_mask" ? layout.get()
                                                        : layout->FindAs<qim::Panel>("cata_mask");
  if (!mask) return 0;
  control_ = control;
  // Our own reference must be taken before the mask is detached and the layout released, as those
  // may have been all that kept it alive.
  mask_ = qim::Ref<qim::Panel>::Retained(mask);
  mask->Detach();
  layout = {};
  mask->Show(true);
  mask->Enable(true);
  mask->SetHook(&CPageMarginPanel::s_fnCallBack, this);

  // The mouse capture is remembered here and put back below if inserting the panels changed it, so
  // a drag in progress is not cut off.
  qim::Element* capture = qim::GetCapture();
  mask->InsertAfter(parent, control);
  mask->SetLocalPos(control->GetLocalPos());
  mask->SetLocalSize(control->GetSize());
  mask->SetAnchor(control->GetAnchor());
  mask->SetAnchor2(control->GetAnchor2());
  // Only the lines should be seen, so the mask's own edges are hidden; a layout lacking one of
  // them is accepted.
  for (const char* name : kEdgeNames) {
    if (qim::Element* edge = mask->Find(name, true)) {
      edge->Show(false);
      edge->Enable(false);
    }
  }
  // One line layout of each kind is loaded; further lines are copies of it.
  const qim::Ref<qim::Panel> across = horizontal ? LoadLayout("border_h.aui") : qim::Ref<qim::Panel>();
  const qim::Ref<qim::Panel> down = vertical ? LoadLayout("border_v.aui") : qim::Ref<qim::Panel>();
  auto addLines = [this, mask](const qim::Ref<qim::Panel>& line, uint32_t count) {
    for (uint32_t i = 0; line && i < count; ++i) {
      qim::Ref<qim::Element> made;
      if (i == 0)
        made = line;
      else
        made = qim::Ref<qim::Element>(line->Copy());
      made->InsertInto(mask, -1);
      // Disabled, so that the lines take no input themselves.
      made->Enable(false);
      lines_.push_back(std::move(made));
    }
  };
  addLines(across, horizontal);
  addLines(down, vertical);
  if (capture && qim::GetCapture() != capture) qim::SetCapture(capture);
  // A kind whose layout failed to load counts as 0. Otherwise its rectangles would come first and
  // be given to lines of the other kind.
  horizontal_ = across ? horizontal : 0;
  vertical_ = down ? vertical : 0;
  // Geometry changes during the set-up found no lines to place, so the first placement is made
  // here.
  PlaceLines();
  return 1;
}

void CPageMarginPanel::UnInit() {
  if (mask_) {
    // The hook goes first, so that detaching and hiding no longer call back into this object.
    mask_->SetHook(nullptr, nullptr);
    mask_->Detach();
    mask_->Show(false);
    mask_ = {};
  }
  lines_.clear();
  horizontal_ = vertical_ = 0;
  control_ = nullptr;
}

int32_t CPageMarginPanel::s_fnCallBack(qim::Element& element, const qim::ElementCall& call, void* user,
                                       qim::ElementBaseCall base) {
  auto* overlay = static_cast<CPageMarginPanel*>(user);
  return overlay ? overlay->_fnCallBack(element, call, base) : 0;
}

int32_t CPageMarginPanel::_fnCallBack(qim::Element& element, const qim::ElementCall& call, qim::ElementBaseCall base) {
  // The panel's own handling runs first, and its answer stands for every call except a geometry
  // change of the mask while lines exist.
  const int32_t answer = base ? base(element, call) : 0;
  if (call.id != qim::ElementCallId::kGeometryChanged || &element != mask_.get() || lines_.empty()) return answer;
  PlaceLines();
  return 1;
}

void CPageMarginPanel::PlaceLines() {
  if (!control_ || lines_.empty()) return;
  // Measured on the control, not the mask; the margins cut the size down to the inner area where
  // the picture is shown.
  const qim::Size size = control_->GetSize();
  const qim::Margins margins = control_->GetClientSize();
  std::vector<SRect32> rects(lines_.size());
  const int32_t placed =
      app::edit::print::MarginLineRects(size.width, size.height, margins.left, margins.top, margins.right,
                                        margins.bottom, horizontal_, vertical_, rects.data(), int32_t(rects.size()));
  for (int32_t i = 0; i < placed; ++i) SetQimDstRect(lines_[size_t(i)].get(), rects[size_t(i)], false);
  if (mask_) mask_->Invalidate();
}
