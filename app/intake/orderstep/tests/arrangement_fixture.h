// The program over the stand-in engine, headless, with photos written for each test: photos
// dropped on the program go through the photo step's Next into the order or tile step.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/intake/exif/res_format.h"
#include "app/intake/orderstep/adjust_order_panel.h"
#include "app/intake/photostep/get_photo_panel.h"
#include "app/intake/tilestep/adjust_order_tile_panel.h"
#include "app/shell/settings/setting.h"
#include "app/shell/startup.h"
#include "app/shell/workflow/main_frame.h"
#include "app/stitchui/stitch/stitch.h"
#include "app/stitchui/view/result_view_entry.h"
#include "fake_engine.h"
#include "platform/mac/bundle.h"
#include "qim/codecs/image_writer.h"
#include "qim/input.h"
#include "qim/radio.h"
#include "qim/window/application.h"
#include "qim/window/headless_driver.h"

class ArrangementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_ = std::filesystem::temp_directory_path() /
               ("quillora-arrange-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(scratch_);
    ::setenv("XDG_CONFIG_HOME", (scratch_ / "config").c_str(), 1);
    ::setenv("XDG_PICTURES_DIR", scratch_.c_str(), 1);
    platform::mac::SetMainBundleFolder(QUILLORA_APP_DIR);
    driver_ = std::make_unique<qim::HeadlessDriver>();
    driver_->GetBackEnd().SetAvailableScreenBounds({0, 0, 1920, 1080});
    Fake().Reset();
    CStitch::ResetProgressStages();
    RegisterPhotoStep();
    RegisterResultViewPanels();
    intake::RegisterOrderStep();
    intake::RegisterTileStep();
    app_ = QuilloraStartUp();
    ASSERT_NE(app_, nullptr);
    ASSERT_NE(g_pMainFrame, nullptr);
    qim::Application::Get().ProcessPendingEvents();
  }
  void TearDown() override {
    QuilloraShutDown(std::move(app_));
    for (int32_t slot : {OP_GETPHOTO, OP_ADJUSTORDER, OP_ADJUSTORDER_V, OP_VIEW, OP_VIEW_V, OP_ADJUSTORDER_TILE})
      RegisterStepPanel(slot, nullptr);
    driver_.reset();
    Fake().Reset();
    platform::mac::SetMainBundleFolder("");
    std::error_code ec;
    std::filesystem::remove_all(scratch_, ec);
  }

  static void WriteJpeg(const std::filesystem::path& path, int32_t width, int32_t height) {
    std::vector<uint8_t> pixels(size_t(width) * height * 3);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7 % 251);
    qim::codecs::ImageView view{pixels.data(), width, height, width * 3, 24};
    qim::codecs::EncodeOptions options;
    options.format = qim::codecs::ImageFormat::kJpeg;
    ASSERT_EQ(qim::codecs::EncodeImageFile(path.string(), view, options), 0);
  }
  // Photos name.jpg of 400 x 300 in a folder of their own, shot a second apart in this order.
  std::vector<std::string> Photos(const std::string& folder, const std::vector<std::string>& names) {
    std::filesystem::create_directories(scratch_ / folder);
    std::vector<std::string> paths;
    const auto first = std::filesystem::file_time_type::clock::now() - std::chrono::seconds(names.size() + 1);
    for (const std::string& name : names) {
      paths.push_back((scratch_ / folder / (name + ".jpg")).string());
      WriteJpeg(paths.back(), 400, 300);
      std::filesystem::last_write_time(paths.back(), first + std::chrono::seconds(paths.size()));
    }
    return paths;
  }
  std::vector<std::string> Letters(const std::string& folder, int32_t n) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < n; ++i) names.push_back(i < 26 ? std::string(1, char('A' + i)) : "Z" + std::to_string(i));
    return Photos(folder, names);
  }
  // Photos dropped with a stitch mode (1 horizontal, 2 360, 3 vertical, 0 the chosen one).
  void Drop(const std::vector<std::string>& paths, long mode) {
    g_setting.SetDrogStitchMode(mode);
    g_pMainFrame->OnOpenDocuments(paths);
    driver_->Tick(2);
  }
  void ChooseMode(const char* button) {
    auto* photoStep = dynamic_cast<CGetPhotoPanel*>(g_pMainFrame->GetOptionPanel(OP_GETPHOTO));
    ASSERT_NE(photoStep, nullptr);
    auto* radios = photoStep->GetPanel()->FindAs<qim::RadioGroup>("radg_stitch");
    ASSERT_NE(radios, nullptr);
    ASSERT_TRUE(radios->Select(button));
  }
  // The next message boxes are answered with OK; their texts are kept.
  void AnswerMessages(int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
      driver_->GetBackEnd().PushModalAnswer([this](qim::Window& w) {
        shown_.push_back(w.Find("view_text")->GetText());
        w.Close();
      });
    }
  }
  static std::u16string Text(int32_t id) { return ResText(id); }
  // Ticks the toolkit clock until the condition holds (the cache thread works meanwhile); false
  // when it still fails after ten seconds.
  bool TickUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      driver_->Tick(1);
      std::this_thread::yield();
    }
    return true;
  }

  intake::CAdjustOrderPanel* OrderPanel(int32_t step) {
    return dynamic_cast<intake::CAdjustOrderPanel*>(g_pMainFrame->GetOptionPanel(step));
  }
  intake::CAdjustOrderTilePanel* TilePanel() {
    return dynamic_cast<intake::CAdjustOrderTilePanel*>(g_pMainFrame->GetOptionPanel(OP_ADJUSTORDER_TILE));
  }
  qim::Window& Main() { return *qim::Application::Get().GetMainWindow(); }

  std::filesystem::path scratch_;
  std::unique_ptr<qim::HeadlessDriver> driver_;
  std::unique_ptr<CQUVQimApp> app_;
  std::vector<std::u16string> shown_;
};

// The order step reached by dropping photos.
class OrderStepTest : public ArrangementTest {
 protected:
  // Photos dropped in a mode reach the order step; its strip.
  intake::CPictureBin* Strip(const std::vector<std::string>& paths, long mode) {
    Drop(paths, mode);
    const int32_t step = mode == 3 ? OP_ADJUSTORDER_V : OP_ADJUSTORDER;
    EXPECT_EQ(g_pMainFrame->GetCurrentStep(), step);
    intake::CAdjustOrderPanel* panel = OrderPanel(step);
    return panel ? panel->GetPictureBin() : nullptr;
  }
  static std::vector<std::string> Names(const std::vector<std::string>& paths) {
    std::vector<std::string> names;
    for (const std::string& path : paths) names.push_back(std::filesystem::path(path).stem().string());
    return names;
  }
  std::vector<std::string> Shown(const intake::CPictureBin& bin) { return Names(bin.GetPaths()); }
  std::vector<std::string> Engine() { return Names(Fake().loaded); }
  qim::Element* Find(const char* name) {
    return g_pMainFrame->GetOptionPanel(g_pMainFrame->GetCurrentStep())->GetPanel()->Find(name, true);
  }
  qim::Album* Album(const char* name) { return dynamic_cast<qim::Album*>(Find(name)); }
  // Makes a photo current in both strips, as a click would.
  void Select(int32_t index) {
    for (const char* name : {"albumtable", "album_L"}) Album(name)->SetItemState({index, 1});
  }
};
