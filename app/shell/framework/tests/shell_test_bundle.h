// A bundle of the test's own in a temporary folder: the application's layouts and strings,
// plus layouts a test writes, so windows are made through the real framework path.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/shell/framework/qim_app.h"
#include "app/shell/framework/string_res.h"
#include "platform/mac/bundle.h"
#include "qim/window/application.h"
#include "qim/window/headless_driver.h"

namespace shell_test {

class TestBundle {
 public:
  TestBundle() {
    std::string pattern = (std::filesystem::temp_directory_path() / "shell-test-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    bundle_ = root_ / "Test.app";
    ui_ = bundle_ / "Contents/Resources/UI";
    std::filesystem::create_directories(ui_);
    std::filesystem::create_directories(bundle_ / "Contents/Language/Help/en");
    for (const char* name : {"GeneralDialog.aui", "GeneralDialog2.aui", "Progress.aui", "stringRes.aui"}) {
      std::filesystem::copy_file(std::filesystem::path(QUILLORA_RESOURCES_UI) / name, ui_ / name);
    }
    Write(bundle_ / "Contents/Info.plist",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
          "<key>CFBundleName</key><string>Quillora</string></dict></plist>\n");
    platform::mac::SetMainBundleFolder(bundle_.string());
  }
  ~TestBundle() {
    platform::mac::SetMainBundleFolder("");
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  void AddLayout(const std::string& name, const std::string& layoutXml) {
    Write(ui_ / name,
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<aui version=\"1\"><layout>" + layoutXml + "</layout></aui>\n");
  }
  const std::filesystem::path& Folder() const { return bundle_; }

  static void Write(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }

 private:
  std::filesystem::path root_, bundle_, ui_;
};

// The application object over a test bundle, with its string resources, on a headless back
// end of its own.
class TestApp {
 public:
  TestApp() {
    QimAppEnvironment environment;
    std::snprintf(environment.uiFolder, sizeof environment.uiFolder, "Contents/Resources/UI");
    app_ = std::make_unique<CQUVQimApp>(&environment);
    app_->InitInstance();
    InitRes("stringRes.aui");
  }
  ~TestApp() {
    ReleaseRes();
    app_->ExitInstance();
  }
  CQUVQimApp& App() { return *app_; }
  TestBundle& Bundle() { return bundle_; }
  qim::HeadlessDriver& Driver() { return driver_; }

 private:
  TestBundle bundle_;
  qim::HeadlessDriver driver_;
  std::unique_ptr<CQUVQimApp> app_;
};

}  // namespace shell_test
