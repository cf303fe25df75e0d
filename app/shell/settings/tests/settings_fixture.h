// A user of their own for each test: Preferences and Pictures folders in a scratch folder,
// and a main bundle whose Info.plist the test writes.
#pragma once

#include "test_support.h"

#include "platform/mac/bundle.h"

#include <string>

namespace quillora::settings_testing {

using platform::mac::testing::PathExists;
using platform::mac::testing::PlistText;
using platform::mac::testing::ReadText;
using platform::mac::testing::ScopedEnv;
using platform::mac::testing::ScratchFolder;
using platform::mac::testing::WriteText;

class ScratchUser {
 public:
  // `infoBody` is the inside of the Info.plist's dictionary.
  explicit ScratchUser(const std::string& infoBody = "")
      : config_("XDG_CONFIG_HOME", scratch_ / "config"), pictures_("XDG_PICTURES_DIR", scratch_ / "Pictures") {
    WriteText(scratch_ / "Quillora.app/Contents/Info.plist", PlistText(infoBody));
    platform::mac::SetMainBundleFolder(scratch_ / "Quillora.app");
  }
  ~ScratchUser() { platform::mac::SetMainBundleFolder(""); }
  ScratchUser(const ScratchUser&) = delete;
  ScratchUser& operator=(const ScratchUser&) = delete;

  std::string operator/(const std::string& relative) const { return scratch_ / relative; }
  std::string preferencesFile() const { return scratch_ / "config/com.zovanta.quv5.plist"; }
  std::string pictures() const { return scratch_ / "Pictures"; }

 private:
  ScratchFolder scratch_;
  ScopedEnv config_;
  ScopedEnv pictures_;
};

}  // namespace quillora::settings_testing
