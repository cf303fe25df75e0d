// A home of the test's own under the temporary folder: HOME, with the XDG configuration and data
// folders inside it, set for the life of the object so that no preference or recent file of the
// user's is read or written; the folder goes with it.
#pragma once

#include <filesystem>

#include "test_support.h"

namespace shell_test {

class ScratchHome {
 public:
  ScratchHome()
      : home_("HOME", folder_.path()),
        config_("XDG_CONFIG_HOME", folder_ / ".config"),
        data_("XDG_DATA_HOME", folder_ / ".local/share") {}

  std::filesystem::path Path() const { return folder_.path(); }

 private:
  platform::mac::testing::ScratchFolder folder_;
  platform::mac::testing::ScopedEnv home_, config_, data_;
};

}  // namespace shell_test
