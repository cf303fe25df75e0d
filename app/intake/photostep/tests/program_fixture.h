// The program over the stand-in engine, headless, in a scratch folder of its own, with photos
// written for each test and the steps a test needs registered beside the photo step and the
// result view.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/intake/photostep/get_photo_panel.h"
#include "app/shell/framework/startup.h"
#include "app/shell/settings/setting.h"
#include "app/shell/workflow/main_frame.h"
#include "app/shell/workflow/step_panels.h"
#include "app/shell/stitch/stitch.h"
#include "app/stitchui/view/result_view_entry.h"
#include "fake_engine.h"
#include "platform/mac/bundle.h"
#include "qim/codecs/image_writer.h"
#include "qim/window/application.h"
#include "qim/window/headless_driver.h"

class ProgramTest : public ::testing::Test {
 protected:
  // Starts the program with the folder `scratch` below the temporary folder, holding the
  // configuration and the Pictures folder `pictures` (empty: the scratch folder itself).
  // `registerSteps` registers the further steps, whose `slots` are taken off at the end.
  void StartProgram(const std::string& scratch, const std::string& pictures, const std::function<void()>& registerSteps,
                    std::vector<int32_t> slots) {
    scratch_ = std::filesystem::temp_directory_path() / scratch;
    const std::filesystem::path picturesDir = pictures.empty() ? scratch_ : scratch_ / pictures;
    std::filesystem::create_directories(picturesDir);
    ::setenv("XDG_CONFIG_HOME", (scratch_ / "config").c_str(), 1);
    ::setenv("XDG_PICTURES_DIR", picturesDir.c_str(), 1);
    platform::mac::SetMainBundleFolder(QUILLORA_APP_DIR);
    driver_ = std::make_unique<qim::HeadlessDriver>();
    driver_->GetBackEnd().SetAvailableScreenBounds({0, 0, 1920, 1080});
    Fake().Reset();
    CStitch::ResetProgressStages();
    RegisterPhotoStep();
    RegisterResultViewStep();
    if (registerSteps) registerSteps();
    slots_ = std::move(slots);
    app_ = QuilloraStartUp();
    ASSERT_NE(app_, nullptr);
    ASSERT_NE(g_pMainFrame, nullptr);
    qim::Application::Get().ProcessPendingEvents();
  }
  void TearDown() override {
    QuilloraShutDown(std::move(app_));
    for (int32_t slot : {OP_GETPHOTO, OP_VIEW, OP_VIEW_V}) RegisterStepPanel(slot, nullptr);
    for (int32_t slot : slots_) RegisterStepPanel(slot, nullptr);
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
  // Photos name.jpg of 400 x 300 in a folder of their own, shot a second apart in this order
  // (the grid lists them so).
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
  // The program is told of dropped files as the desktop would, with a stitch mode (1
  // horizontal, 2 360, 3 vertical, 0 the chosen one); the tree's tick selects them and presses
  // Next.
  void Drop(const std::vector<std::string>& paths, long mode) {
    g_setting.SetDrogStitchMode(mode);
    g_pMainFrame->OnOpenDocuments(paths);
    driver_->Tick(2);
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
  qim::Window& Main() { return *qim::Application::Get().GetMainWindow(); }

  std::filesystem::path scratch_;
  std::unique_ptr<qim::HeadlessDriver> driver_;
  std::unique_ptr<CQUVQimApp> app_;
  std::vector<std::u16string> shown_;

 private:
  std::vector<int32_t> slots_;
};
