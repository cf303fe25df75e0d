// The application object over a bundle of the test's own (the shipped about.aui, tipdlg.aui
// and string table), a headless back end, and a user whose preferences live in the scratch
// folder.
#pragma once

#include "settings_fixture.h"

#include "app/shell/framework/qim_app.h"
#include "app/shell/framework/string_res.h"
#include "qim/window/application.h"
#include "qim/window/headless_driver.h"

#include <cstdio>
#include <memory>
#include <string>

namespace quillora::about_testing {

using platform::mac::testing::ReadText;
using platform::mac::testing::WriteText;

class AboutWindowsApp {
 public:
  AboutWindowsApp() : user_("<key>CFBundleName</key><string>Quillora</string>") {
    const std::string ui = user_ / "Quillora.app/Contents/Resources/UI/";
    for (const char* name : {"about.aui", "tipdlg.aui", "stringRes.aui"})
      WriteText(ui + name, ReadText(std::string(QUILLORA_RESOURCES_UI) + "/" + name));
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
  }
  AboutWindowsApp(const AboutWindowsApp&) = delete;
  AboutWindowsApp& operator=(const AboutWindowsApp&) = delete;

  qim::HeadlessDriver& Driver() { return driver_; }
  std::string operator/(const std::string& relative) const { return user_ / relative; }

 private:
  settings_testing::ScratchUser user_;
  qim::HeadlessDriver driver_;
  std::unique_ptr<CQUVQimApp> app_;
};

}  // namespace quillora::about_testing
