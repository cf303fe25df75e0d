// The program started over the staged bundle as the result view's tests start it, with the
// edit step registered too; a picture of a given size goes through the result view's Edit
// button into the edit step.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "app/edit/editstep/edit_panel.h"
#include "app/edit/editstep/text_dlg.h"
#include "app/edit/export/main_save_flow_host.h"
#include "app/shell/layers/text_handles.h"
#include "app/shell/saveflow/main_save_flow.h"
#include "view_fixture.h"

namespace edit_test {

namespace fs = std::filesystem;

class EditFixture : public view_test::ViewFixture {
 protected:
  void SetUp() override {
    ViewFixture::SetUp();
    RegisterMainSaveFlowHost();
    RegisterEditStep();
    CEditPanel::m_bBorder = 1;
    CEditPanel::m_bCopyRight = 0;
    CEditPanel::m_nSelectIndex = 0;
  }
  void TearDown() override {
    ViewFixture::TearDown();
    for (int32_t slot : {OP_EDIT, OP_EDIT_V}) RegisterStepPanel(slot, nullptr);
    SetMainSaveFlowHost(nullptr);
  }

  // A picture of that size through the result view into the edit step, with the class-wide
  // switches set first. A crop makes the result view hand over a picture whose layer reaches past its canvas.
  CEditPanel* Edit(int32_t width, int32_t height, int32_t border = 1, int32_t copyright = 0, int32_t preset = 0,
                   SRect32 crop = {}) {
    CEditPanel::m_bBorder = border;
    CEditPanel::m_bCopyRight = copyright;
    CEditPanel::m_nSelectIndex = preset;
    g_pMainFrame->SetPanoramaType(width < height ? PANO_VERTICAL : PANO_HORIZONTAL);
    CViewPanoramaPanel* view = Enter(width, height, 1, crop);
    if (!view) return nullptr;
    view->ButnEditProc(nullptr, qim::kEventClick, nullptr);
    auto* panel = g_pMainFrame->StepAs<CEditPanel>(width < height ? OP_EDIT_V : OP_EDIT);
    if (panel) driver_->Tick(12);  // the step settles its zoom
    return panel;
  }
  CPanoramaData* Document() const { return g_pMainFrame->GetPanoData(); }
  // A text of the document: its description with a handle of its own (freed by the caller's
  // document copy), at (x, y).
  static _tagTextLayerInfo Text(const char16_t* text, double size, int32_t x, int32_t y, int32_t align = 1) {
    _tagTextLayerInfo layer;
    layer.font.fontSize = size;
    layer.font.alignment = align;
    layer.font.pictureWidth = 2000;
    layer.font.pictureHeight = 2000;
    std::u16string face = u"DejaVu Sans";
    std::copy(face.begin(), face.end(), layer.font.faceName);
    GetQimTextHandleFromText(&layer.font, text);
    layer.x = x;
    layer.y = y;
    return layer;
  }
  int32_t AddText(const char16_t* text, double size, int32_t x, int32_t y, int32_t align = 1) {
    _tagTextLayerInfo layer = Text(text, size, x, y, align);
    const int32_t added = Document()->AddText(layer);
    FreeQimTextHandle(&layer.font);
    return added;
  }
  static std::u16string TextOf(const _tagTextLayerInfo* layer) {
    char16_t buffer[256] = {};
    if (!layer || !GetTextFromQimTextHandle(layer->font.textHandle, buffer, 256)) return {};
    return buffer;
  }
  static qim::Point Centre(const qim::Element* element) {
    const qim::Rect r = element->GetWindowRect();
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
};

}  // namespace edit_test
