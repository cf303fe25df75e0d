// What the export tests share: a home and preferences of their own, the application over a
// test bundle (string resources, message box and progress layouts), an output folder,
// templates written into the bundle's language folder, and a record of the message boxes
// shown (each answered with OK).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/shell/framework/message_box.h"
#include "qim/panel.h"
#include "qim/picture/picture.h"
#include "scratch_home.h"
#include "shell_test_bundle.h"
#include "swf_test_files.h"

namespace export_test {

namespace fs = std::filesystem;

// A home of the test's own, in British English, with a folder "out" for what is written.
struct PrivateHome {
  PrivateHome() {
    for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"}) unsetenv(variable);
    setenv("LANG", "en_GB.UTF-8", 1);
    fs::create_directories(root / "out");
  }
  shell_test::ScratchHome scratch;
  const fs::path root = scratch.Path();
};

inline qim::Ref<qim::Picture> Gradient(int32_t width, int32_t height) {
  qim::Ref<qim::Picture> picture(qim::Picture::Create(width, height));
  qim::Layer* layer = qim::Layer::Create({0, 0, width, height});
  uint8_t* p = layer->Pixels();
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      uint8_t* px = p + int64_t(y) * layer->Stride() + x * 3;
      px[0] = uint8_t(x), px[1] = uint8_t(y), px[2] = uint8_t(x + y);
    }
  picture->InsertLayer(1, layer);
  return picture;
}

class ExportFixture : public ::testing::Test {
 protected:
  fs::path Out() const { return home_.root / "out"; }
  fs::path LanguageFolder() { return app_.Bundle().Folder() / "Contents/Language/ResDll/en"; }

  void WriteFlashTemplates(const std::vector<uint8_t>& movie, const std::string& page) {
    fs::create_directories(LanguageFolder() / "FLASH");
    ASSERT_TRUE(swf_test::WriteFile((LanguageFolder() / "FLASH/Template1.dat").string(), movie));
    shell_test::TestBundle::Write(LanguageFolder() / "FLASH/Template0.dat", page);
  }

  // Message boxes shown while `action` runs, by their text; each is answered with OK.
  template <class Action>
  std::vector<std::u16string> Boxes(int expected, Action action) {
    std::vector<std::u16string> texts;
    for (int i = 0; i < expected + 1; ++i) {
      app_.Driver().GetBackEnd().PushModalAnswer([this, &texts](qim::Window& window) {
        const qim::Element* text = window.GetRoot() ? window.GetRoot()->Find("view_text", true) : nullptr;
        texts.push_back(text ? text->GetText() : u"?");
        app_.Driver().ClickElement(window, "butn_ok");
      });
    }
    action();
    const size_t shown = texts.size();
    // The answer left over would end a later box of the same test: spend it on one of ours.
    while (app_.Driver().PendingAnswers() > 0) QMessageBox(u"spare", 0);
    texts.resize(shown);
    return texts;
  }

  static std::vector<std::string> Listing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
      names.push_back(fs::relative(entry.path(), folder).string());
    std::sort(names.begin(), names.end());
    return names;
  }

  PrivateHome home_;
  shell_test::TestApp app_;
};

}  // namespace export_test
