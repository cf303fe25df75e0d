// The application over a test bundle, with a Sprocka bundle of the test's own beside it that
// holds the plug-in's layouts and string table; the plug-in's string table is loaded from it.
#pragma once

#include <filesystem>

#include "shell_test_bundle.h"
#include "sprocka_res.h"

namespace sprocka_test {

class SprockaApp {
 public:
  SprockaApp() {
    plugin_ = app_.Bundle().Folder() / "Contents/PlugIns/Sprocka.bundle";
    ui_ = plugin_ / "Contents/Resources/UI";
    std::filesystem::create_directories(ui_);
    for (const auto& entry : std::filesystem::directory_iterator(SPROCKA_UI_DIR)) {
      std::filesystem::copy_file(entry.path(), ui_ / entry.path().filename());
    }
    sprocka::g_hModule = platform::mac::Bundle::Open(plugin_.string());
    sprocka::InitRes((u"$M\\" + (ui_ / "StringVideo.aui").u16string()).c_str());
  }
  ~SprockaApp() { sprocka::g_hModule = nullptr; }

  shell_test::TestApp& App() { return app_; }
  qim::HeadlessDriver& Driver() { return app_.Driver(); }
  const std::filesystem::path& UiFolder() const { return ui_; }
  // The full path expression of one of the plug-in's layouts.
  std::u16string LayoutPath(const char16_t* name) const {
    char16_t path[sprocka::kPathChars] = {};
    sprocka::GetAuiPath(sprocka::g_hModule.get(), name, path);
    return path;
  }

 private:
  shell_test::TestApp app_;
  std::filesystem::path plugin_, ui_;
};

}  // namespace sprocka_test
