// The program started over the staged bundle on a headless back end, with the result view and
// the edit step registered; a picture of a given size goes through the result view's Edit
// button into the edit step.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/edit/editstep/edit_panel.h"
#include "app/edit/editstep/text_dlg.h"
#include "app/shell/layers/text_handles.h"
#include "app/shell/startup.h"
#include "app/shell/string_res.h"
#include "app/shell/workflow/main_frame.h"
#include "app/stitchui/view/result_view_entry.h"
#include "platform/mac/bundle.h"
#include "qim/input.h"
#include "qim/window/application.h"
#include "qim/window/headless_driver.h"

namespace edit_test {

namespace fs = std::filesystem;

class EditFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/edit-step-XXXXXX";
    home_ = mkdtemp(pattern);
    setenv("HOME", home_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home_ / ".config").c_str(), 1);
    setenv("XDG_DOCUMENTS_DIR", (home_ / "Documents").c_str(), 1);
    platform::mac::SetMainBundleFolder(QUILLORA_APP_DIR);
    driver_ = std::make_unique<qim::HeadlessDriver>();
    driver_->GetBackEnd().SetAvailableScreenBounds({0, 0, 1280, 800});
    RegisterResultViewPanels();
    RegisterEditStep();
    app_ = QuilloraStartUp();
    ASSERT_NE(app_, nullptr);
    ASSERT_NE(g_pMainFrame, nullptr);
    qim::Application::Get().ProcessPendingEvents();
    CEditPanel::m_bBorder = 1;
    CEditPanel::m_bCopyRight = 0;
    CEditPanel::m_nSelectIndex = 0;
  }
  void TearDown() override {
    QuilloraShutDown(std::move(app_));
    for (int32_t slot : {OP_VIEW, OP_VIEW_V, OP_EDIT, OP_EDIT_V}) RegisterStepPanel(slot, nullptr);
    driver_.reset();
    platform::mac::SetMainBundleFolder("");
    std::error_code ec;
    fs::remove_all(home_, ec);
  }

  // A picture of that size through the result view into the edit step, with the class-wide
  // switches set first.
  CEditPanel* Edit(int32_t width, int32_t height, int32_t border = 1, int32_t copyright = 0, int32_t preset = 0) {
    CEditPanel::m_bBorder = border;
    CEditPanel::m_bCopyRight = copyright;
    CEditPanel::m_nSelectIndex = preset;
    qim::Ref<qim::Picture> picture(qim::Picture::Create(width, height));
    qim::Layer* layer = qim::Layer::Create({0, 0, width, height});
    layer->Fill(0x336699);
    picture->InsertLayer(-1, layer);
    g_pMainFrame->SetPanoramaType(width < height ? PANO_VERTICAL : PANO_HORIZONTAL);
    ResultArrival arrival;
    arrival.picture = picture.get();
    CViewPanoramaPanel* view = EnterResultView(width < height ? OP_VIEW_V : OP_VIEW, arrival);
    if (!view) return nullptr;
    view->ButnEditProc(nullptr, qim::kEventClick, nullptr);
    auto* panel = dynamic_cast<CEditPanel*>(g_pMainFrame->GetOptionPanel(width < height ? OP_EDIT_V : OP_EDIT));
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
  static std::u16string Str(int32_t id) {
    char16_t buffer[1024] = {};
    const int32_t n = ResLoadString(id, buffer, 1024);
    return std::u16string(buffer, size_t(n));
  }
  static qim::Point Centre(const qim::Element* element) {
    const qim::Rect r = element->GetWindowRect();
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  // Answers the next message box with `button`, keeping its text.
  void AnswerBox(const char* button, std::u16string* text = nullptr) {
    driver_->GetBackEnd().PushModalAnswer([button = std::string(button), text](qim::Window& w) {
      if (text) *text = w.Find("view_text")->GetText();
      if (qim::Element* e = w.Find(button)) qim::PostClick(*e);
    });
  }

  fs::path home_;
  std::unique_ptr<qim::HeadlessDriver> driver_;
  std::unique_ptr<CQUVQimApp> app_;
};

}  // namespace edit_test
