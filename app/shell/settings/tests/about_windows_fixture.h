// The application object over a bundle of the test's own (the shipped about.aui, tipdlg.aui
// and string table), a headless back end, and a user whose preferences live in the scratch
// folder.
#pragma once

#include "test_support.h"

#include "app/shell/framework/qim_app.h"
#include "app/shell/framework/string_res.h"
#include "platform/mac/bundle.h"
#include "qim/window/application.h"
#include "qim/window/headless_driver.h"

#include <cstdio>
#include <memory>
#include <string>

namespace quillora::about_testing {

using platform::mac::testing::ReadText;
using platform::mac::testing::ScopedEnv;
using platform::mac::testing::ScratchFolder;
using platform::mac::testing::WriteText;

class AboutWindowsApp {
 public:
  AboutWindowsApp() : config_("XDG_CONFIG_HOME", scratch_ / "config") {
    const std::string ui = scratch_ / "Quillora.app/Contents/Resources/UI/";
    for (const char* name : {"about.aui", "tipdlg.aui", "stringRes.aui"})
      WriteText(ui + name, ReadText(std::string(QUILLORA_RESOURCES_UI) + "/" + name));
    WriteText(scratch_ / "Quillora.app/Contents/Info.plist",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
              "<key>CFBundleName</key><string>Quillora</string></dict></plist>\n");
    platform::mac::SetMainBundleFolder(scratch_ / "Quillora.app");
    driver_.GetBackEnd().SetAvailableScreenBounds({0, 22, 1440, 900});
    QimAppEnvironment environment;
    std::snprintf(environment.uiFolder, sizeof environment.uiFolder, "Contents/Resources/UI");
    app_ = std::make_unique<CQUVQimApp>(&environment);
    app_->InitInstance();
    InitRes("stringRes.aui");
  }
  ~AboutWindowsApp() {
    ReleaseRes();
    app_->ExitInstance();
    platform::mac::SetMainBundleFolder("");
  }
  AboutWindowsApp(const AboutWindowsApp&) = delete;
  AboutWindowsApp& operator=(const AboutWindowsApp&) = delete;

  qim::HeadlessDriver& Driver() { return driver_; }
  std::string operator/(const std::string& relative) const { return scratch_ / relative; }

 private:
  ScratchFolder scratch_;
  ScopedEnv config_;
  qim::HeadlessDriver driver_;
  std::unique_ptr<CQUVQimApp> app_;
};

}  // namespace quillora::about_testing
