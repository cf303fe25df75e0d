// The program over the stand-in engine, headless, with photos written for each test: photos
// dropped on the program go through the photo step's Next into the order or tile step.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/intake/exif/res_format.h"
#include "app/intake/orderstep/adjust_order_panel.h"
#include "app/intake/photostep/get_photo_panel.h"
#include "app/intake/tilestep/adjust_order_tile_panel.h"
#include "app/shell/workflow/main_frame.h"
#include "fake_engine.h"
#include "program_fixture.h"
#include "qim/input.h"
#include "qim/radio.h"
#include "qim/window/application.h"

class ArrangementTest : public ProgramTest {
 protected:
  void SetUp() override {
    StartProgram("quillora-arrange-" + std::to_string(::getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name(),
                 "",
                 [] {
                   intake::RegisterOrderStep();
                   intake::RegisterTileStep();
                 },
                 {OP_ADJUSTORDER, OP_ADJUSTORDER_V, OP_ADJUSTORDER_TILE});
  }

  std::vector<std::string> Letters(const std::string& folder, int32_t n) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < n; ++i)
      names.push_back(i < 26 ? std::string(1, char('A' + i)) : std::string("Z").append(std::to_string(i)));
    return Photos(folder, names);
  }
  void ChooseMode(const char* button) {
    auto* photoStep = g_pMainFrame->StepAs<CGetPhotoPanel>(OP_GETPHOTO);
    ASSERT_NE(photoStep, nullptr);
    auto* radios = photoStep->GetPanel()->FindAs<qim::RadioGroup>("radg_stitch");
    ASSERT_NE(radios, nullptr);
    ASSERT_TRUE(radios->Select(button));
  }
  static std::u16string Text(int32_t id) { return ResString(id); }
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

  intake::CAdjustOrderPanel* OrderPanel(int32_t step) { return g_pMainFrame->StepAs<intake::CAdjustOrderPanel>(step); }
  intake::CAdjustOrderTilePanel* TilePanel() {
    return g_pMainFrame->StepAs<intake::CAdjustOrderTilePanel>(OP_ADJUSTORDER_TILE);
  }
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
  template <class T = qim::Element>
  T* Find(const char* name) {
    return g_pMainFrame->GetOptionPanel(g_pMainFrame->GetCurrentStep())->GetPanel()->FindAs<T>(name);
  }
  qim::Album* Album(const char* name) { return Find<qim::Album>(name); }
  // Makes a photo current in both strips, as a click would.
  void Select(int32_t index) {
    for (const char* name : {"albumtable", "album_L"}) Album(name)->SetItemState({index, 1});
  }
  // Six photos dropped for a 360, then the last one removed in the order step: one short of a
  // circle. Null when the step did not take them.
  intake::CPictureBin* CircleOneShort() {
    g_pMainFrame->ActivateOptionPanel(OP_GETPHOTO);
    ChooseMode("rado_360");
    intake::CPictureBin* bin = Strip(Letters("circle", 6), 2);
    if (!bin) return nullptr;
    Select(5);
    EXPECT_EQ(bin->DeleteThumbnail(), 1);
    return bin;
  }
};
