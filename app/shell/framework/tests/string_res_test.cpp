#include "app/shell/framework/string_res.h"

#include <gtest/gtest.h>

#include <algorithm>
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
  if (saved)
    setenv("LC_ALL", keep.c_str(), 1);
  else
    unsetenv("LC_ALL");
  char path[1024];
  EXPECT_EQ(GetAppLanguageFolder(nullptr, "Help"), 0);
  EXPECT_EQ(GetAppLanguageFolder(path, nullptr), 0);
  EXPECT_EQ(GetLangCode(nullptr), 0);
  EXPECT_NE(CreateBundleByPath(app_.Bundle().Folder().c_str()), nullptr);
  EXPECT_EQ(CreateBundleByPath("/no/such/folder"), nullptr);
}

}  // namespace

namespace {

// The conversions a text carries, in order ("%d%s"); "%%" is none.
std::string Conversions(const std::u16string& text) {
  std::string found;
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != u'%') continue;
    if (text[i + 1] != u'%') found += {'%', char(text[i + 1])};
    ++i;
  }
  return found;
}

TEST(StringTableTest, FormatsTakeTheArgumentsTheirCallersPass) {
  const auto table = qim::AuiResource::LoadFile(std::string(QUILLORA_RESOURCES_UI) + "/stringRes.aui");
  ASSERT_NE(table, nullptr);
  struct Case {
    int32_t id;
    const char* conversions;
  };
  // Counts for the photo totals and the consistency summary, file names (the export dialog's
  // existing target, the photos without common detail among them, refused and unreadable photos,
  // the help page, the partner copy and what of its folder and site was not opened), the size
  // text, the copyright line's year, and why ordering is not available.
  const Case formats[] = {{15, "%d"},    {16, "%d"},  {20, "%d"},    {169, "%d"}, {170, "%d"}, {171, "%d"}, {172, "%d"},
                          {173, "%d"},   {174, "%d"}, {175, "%d"},   {5, "%s"},   {204, "%s"}, {167, "%s"}, {275, "%s"},
                          {222, "%d"},   {302, "%s"}, {310, "%s%s"}, {311, "%s"}, {312, "%s"}, {313, "%s"}, {315, "%s"},
                          {316, "%s%s"}, {317, "%s"}, {318, "%s%s"}, {1206, "%s"}};
  for (const Case& c : formats) {
    ASSERT_NE(table->GetString(c.id), nullptr) << c.id;
    EXPECT_EQ(Conversions(table->GetString(c.id)->GetText()), c.conversions) << c.id;
  }
  // Every other text is shown as it stands.
  for (int32_t id = 0; id < 1000; ++id) {
    const qim::StaticText* text = table->GetString(id);
    if (!text || std::any_of(std::begin(formats), std::end(formats), [id](const Case& c) { return c.id == id; }))
      continue;
    EXPECT_EQ(Conversions(text->GetText()), "") << id;
  }
  // The file-type filters name their formats in the order of the callers' tables.
  EXPECT_EQ(std::count(table->GetString(188)->GetText().begin(), table->GetString(188)->GetText().end(), u'|'), 4);
  EXPECT_EQ(std::count(table->GetString(189)->GetText().begin(), table->GetString(189)->GetText().end(), u'|'), 3);
}

}  // namespace
