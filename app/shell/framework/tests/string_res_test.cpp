#include "app/shell/string_res.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "shell_test_bundle.h"

namespace {

class StringResTest : public ::testing::Test {
 protected:
  shell_test::TestApp app_;
};

TEST_F(StringResTest, LooksUpTextsById) {
  struct Case {
    int32_t id;
    int32_t size;
    int32_t result;
    std::u16string buffer;
  };
  const Case cases[] = {
      {1, 256, 8, u"Quillora"},
      {1, 5, 4, u"Quil"},
      {999999, 256, 0, u"untouched"},  // no such string: the buffer stays as it was
  };
  for (const Case& c : cases) {
    char16_t buffer[256] = u"untouched";
    EXPECT_EQ(ResLoadString(c.id, buffer, c.size), c.result) << c.id;
    EXPECT_EQ(std::u16string(buffer), c.buffer) << c.id;
  }
  EXPECT_EQ(ResLoadString(1, nullptr, 0), 8);
}

TEST_F(StringResTest, ASecondInitKeepsTheFirstTable) {
  shell_test::TestBundle::Write(app_.Bundle().Folder() / "Contents/Resources/UI/other.aui",
                                R"(<aui><strings><string id="1">Other</string></strings></aui>)");
  InitRes("other.aui");
  char16_t buffer[64] = {};
  ResLoadString(1, buffer, 64);
  EXPECT_EQ(std::u16string(buffer), u"Quillora");
}

TEST_F(StringResTest, ReleasedTablesGiveNothingAndElementsKeepTheirText) {
  auto text = qim::MakeRef<qim::StaticText>(u"before");
  ResSetElementText(1, text.get());
  EXPECT_EQ(text->GetText(), u"Quillora");
  ResSetElementText(999999, text.get());
  EXPECT_EQ(text->GetText(), u"Quillora");
  ReleaseRes();
  char16_t buffer[16] = u"kept";
  EXPECT_EQ(ResLoadString(1, buffer, 16), 0);
  EXPECT_EQ(std::u16string(buffer), u"kept");
}

TEST_F(StringResTest, LanguageFoldersFallBackToEnglish) {
  std::filesystem::create_directories(app_.Bundle().Folder() / "Contents/Language/Help/fr");
  const std::string root = std::filesystem::canonical(app_.Bundle().Folder()).string() + "/Contents/Language/Help/";
  struct Case {
    const char* lang;
    std::string folder;
  };
  const Case cases[] = {{"fr_FR.UTF-8", root + "fr/"}, {"xx_XX.UTF-8", root + "en/"}, {"C", root + "en/"}};
  const char* saved = std::getenv("LC_ALL");
  const std::string keep = saved ? saved : "";
  for (const Case& c : cases) {
    setenv("LC_ALL", c.lang, 1);
    char code[4];
    ASSERT_EQ(GetLangCode(code), 1);
    char path[1024] = {};
    ASSERT_EQ(GetAppLanguageFolder(path, "Help"), 1);
    EXPECT_EQ(std::string(path), c.folder) << c.lang;
  }
  if (saved) setenv("LC_ALL", keep.c_str(), 1);
  else unsetenv("LC_ALL");
  char path[1024];
  EXPECT_EQ(GetAppLanguageFolder(nullptr, "Help"), 0);
  EXPECT_EQ(GetAppLanguageFolder(path, nullptr), 0);
  EXPECT_EQ(GetLangCode(nullptr), 0);
  EXPECT_NE(CreateBundleByPath(app_.Bundle().Folder().c_str()), nullptr);
  EXPECT_EQ(CreateBundleByPath("/no/such/folder"), nullptr);
}

}  // namespace
