// The program started over the staged bundle on a headless back end, with the result view
// registered; pictures of a given size enter the view as a stitch or an opened file would.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/shell/framework/drive_hooks.h"
#include "app/shell/framework/startup.h"
#include "app/shell/framework/string_res.h"
#include "app/shell/imagefiles/image_files.h"
#include "app/shell/navdialogs/nav_dialog.h"
#include "app/shell/workflow/main_frame.h"
#include "app/shell/workflow/plugin_bindings.h"
#include "app/shell/workflow/result_view_step.h"
#include "app/stitchui/view/result_view_entry.h"
#include "app/stitchui/view/view_panorama_panel.h"
#include "platform/mac/bundle.h"
#include "qim/input.h"
#include "qim/window/application.h"
#include "qim/window/back_end.h"
#include "qim/window/headless_driver.h"
#include "scratch_home.h"

namespace view_test {

namespace fs = std::filesystem;

// An order library that is ready (or not) and keeps what the order buttons hand it.
class RecordingOrders : public PluginBindings {
 public:
  explicit RecordingOrders(bool ready) : ready_(ready) {}
  bool OrderingReady() override { return ready_ || PluginBindings::OrderingReady(); }
  int32_t EnterProductSetting(qim::Picture* picture, int32_t source) override {
    step = g_pMainFrame->GetCurrentStep();
    this->source = source;
    width = picture->Width(), height = picture->Height(), layers = picture->LayerCount();
    return 1;
  }
  int32_t step = -1, source = 0, width = 0, height = 0, layers = 0;

 private:
  bool ready_;
};

class ViewFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_DOCUMENTS_DIR", (home_ / "Documents").c_str(), 1);
    platform::mac::SetMainBundleFolder(QUILLORA_APP_DIR);
    driver_ = std::make_unique<qim::HeadlessDriver>();
    driver_->GetBackEnd().SetAvailableScreenBounds({0, 0, 1280, 800});
    RegisterResultViewStep();
    app_ = QuilloraStartUp();
    ASSERT_NE(app_, nullptr);
    ASSERT_NE(g_pMainFrame, nullptr);
    qim::Application::Get().ProcessPendingEvents();
  }
  void TearDown() override {
    SetPluginBindings(nullptr);
    QuilloraShutDown(std::move(app_));
    for (int32_t slot : {OP_VIEW, OP_VIEW_V}) RegisterStepPanel(slot, nullptr);
    driver_.reset();
    platform::mac::SetMainBundleFolder("");
  }

  // A picture of that size entering the view as a stitch (canBack 1) or a file (0).
  CViewPanoramaPanel* Enter(int32_t width, int32_t height, int32_t canBack = 1, SRect32 crop = {}) {
    qim::Ref<qim::Picture> picture(qim::Picture::Create(width, height));
    picture->InsertLayer(-1, qim::Layer::Create({0, 0, width, height}));
    ResultArrival arrival;
    arrival.picture = picture.get();
    arrival.crop = crop;
    arrival.canBack = canBack;
    return dynamic_cast<CViewPanoramaPanel*>(EnterResultView(width < height ? OP_VIEW_V : OP_VIEW, arrival));
  }
  // A picture file of that size in the test's home.
  std::string WritePicture(int32_t width, int32_t height, const char* name) {
    qim::Ref<qim::Picture> picture(qim::Picture::Create(width, height));
    picture->InsertLayer(-1, qim::Layer::Create({0, 0, width, height}));
    const std::string path = (home_ / name).string();
    EXPECT_EQ(SaveImgFile(picture.get(), path.c_str(), 2, nullptr), 0);
    return path;
  }
  // Installs an order library that is ready or not; the fixture removes it.
  RecordingOrders* InstallOrders(bool ready) {
    auto orders = std::make_unique<RecordingOrders>(ready);
    RecordingOrders* kept = orders.get();
    SetPluginBindings(std::move(orders));
    return kept;
  }
  // Answers the next message box with `button`, keeping its text.
  void AnswerBox(const char* button, std::u16string* text = nullptr) {
    driver_->GetBackEnd().PushModalAnswer([button = std::string(button), text](qim::Window& w) {
      if (text) *text = w.Find("view_text")->GetText();
      if (qim::Element* e = w.Find(button)) qim::PostClick(*e);
    });
  }
  shell_test::ScratchHome scratch_;
  const fs::path home_ = scratch_.Path();
  std::unique_ptr<qim::HeadlessDriver> driver_;
  std::unique_ptr<CQUVQimApp> app_;
};

}  // namespace view_test
