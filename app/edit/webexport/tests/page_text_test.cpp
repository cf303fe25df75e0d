/*
 * Checks the text helpers behind the exported pages: whether the user counts as Japanese, how a
 * path is split into name and extension in the page's character set, and how a template is filled.
 * The language is decided first, from the AppleLanguages preference or else the environment, and
 * it selects Shift_JIS or UTF-8 for names. Names are then escaped for HTML and put into the
 * template, in that order. Most checks are tables whose rows each pin down one rule.
 */
#include "app/edit/webexport/page_text.h"

#include <gtest/gtest.h>

#include <optional>

#include "app/shell/settings/setting.h"
#include "export_fixture.h"
#include "platform/mac/preferences.h"

namespace {

using platform::mac::PlistValue;

class ExportWritersPageText : public ::testing::Test {
 protected:
  // An empty optional passes null, which must remove the preference and not just leave it: the
  // first LANG case follows one with an empty list, and that list would still give 0.
  void SetLanguages(const std::optional<PlistValue>& value) {
    platform::mac::SetPreferenceValue("AppleLanguages", value ? &*value : nullptr, kQuilloraPreferenceDomain);
  }
  export_test::PrivateHome home_;
};

TEST_F(ExportWritersPageText, JapaneseUserByPreferenceThenEnvironment) {
  const auto strings = [](std::initializer_list<const char*> items) {
    PlistValue::Array list;
    for (const char* item : items) list.push_back(PlistValue::String(item));
    return PlistValue::MakeArray(list);
  };
  struct Case {
    const char* what;
    std::optional<PlistValue> languages;
    const char* language;  // LANGUAGE
    const char* lang;      // LANG
    int expected;
  };
  // Only the first entry of the preference counts, and it must be "ja" in either case with no
  // region. A preference that is present settles the matter even when it is empty or of the wrong
  // type, so LANG=ja_JP is then ignored. Without one, LANGUAGE goes before LANG, and only its part
  // before the first colon is read: "de:ja" gives 0.
  const Case cases[] = {
      {"preference ja", strings({"ja", "en"}), nullptr, "en_US.UTF-8", 1},
      {"preference JA", strings({"JA"}), nullptr, nullptr, 1},
      {"preference ja second", strings({"en", "ja"}), nullptr, "ja_JP.UTF-8", 0},
      {"preference ja-JP is not ja", strings({"ja-JP"}), nullptr, nullptr, 0},
      {"preference not an array", PlistValue::String("ja"), nullptr, "ja_JP.UTF-8", 0},
      {"preference not strings", PlistValue::MakeArray({PlistValue::Integer(1)}), nullptr, nullptr, 0},
      {"empty preference list", PlistValue::MakeArray({}), nullptr, "ja_JP", 0},
      {"LANG ja_JP.UTF-8", std::nullopt, nullptr, "ja_JP.UTF-8", 1},
      {"LANG en", std::nullopt, nullptr, "en_US.UTF-8", 0},
      {"LANGUAGE first", std::nullopt, "ja:en", "en_US.UTF-8", 1},
      {"LANGUAGE first not ja", std::nullopt, "de:ja", "ja_JP.UTF-8", 0},
      {"jav is another language", std::nullopt, nullptr, "jav", 0},
      {"nothing set", std::nullopt, nullptr, nullptr, 0},
  };
  for (const Case& c : cases) {
    SetLanguages(c.languages);
    // The environment belongs to the whole process, so a null entry unsets the variable; otherwise
    // the value from an earlier row would decide this one.
    if (c.language)
      setenv("LANGUAGE", c.language, 1);
    else
      unsetenv("LANGUAGE");
    if (c.lang)
      setenv("LANG", c.lang, 1);
    else
      unsetenv("LANG");
    EXPECT_EQ(IsJapaneseVersion(), c.expected) << c.what;
  }
}

// The name runs from the last slash to the last dot, so "my.pano.HTML" gives "my.pano" and the dot
// in the folder "/a.b" plays no part. A path without a slash returns 0.
TEST_F(ExportWritersPageText, FileNamesInThePageCharacterSet) {
  const struct {
    const char* path;
    int result;
    const char* name;
    const char* extension;
  } cases[] = {
      {"/a/pano.HTML", 1, "pano", "HTML"},
      {"/a.b/my.pano.HTML", 1, "my.pano", "HTML"},
      {"/folder/noext", 1, "noext", ""},
      {"relative", 0, "unchanged", "unchanged"},
  };
  for (const auto& c : cases) {
    // Both strings start with a marker, so the "relative" row can show that a failed call leaves
    // its outputs alone.
    std::string name = "unchanged", extension = "unchanged";
    EXPECT_EQ(GetFileName(c.path, &name, &extension), c.result) << c.path;
    EXPECT_EQ(name, c.name) << c.path;
    EXPECT_EQ(extension, c.extension) << c.path;
  }
  // Either output may be null when the caller does not need it.
  EXPECT_EQ(GetFileName("/a/b.c", nullptr, nullptr), 1);

  // パノラマ (katakana) in Shift_JIS X0213 for a Japanese user, UTF-8 for everyone else.
  const char* path = "/photos/\xE3\x83\x91\xE3\x83\x8E\xE3\x83\xA9\xE3\x83\x9E.HTML";
  std::string name;
  GetFileName(path, &name, nullptr);
  EXPECT_EQ(name, "\xE3\x83\x91\xE3\x83\x8E\xE3\x83\xA9\xE3\x83\x9E");
  // The same path is read again after the switch to Japanese, so the order matters: the UTF-8
  // result above has to be taken before this preference is set.
  SetLanguages(PlistValue::MakeArray({PlistValue::String("ja")}));
  GetFileName(path, &name, nullptr);
  EXPECT_EQ(name, "\x83\x70\x83\x6D\x83\x89\x83\x7D");
  // A character Shift_JIS cannot hold leaves the text in UTF-8.
  EXPECT_EQ(ToPageCharset("\xF0\x9F\x98\x80"), "\xF0\x9F\x98\x80");
}

// Just %s is ever replaced; %d, %x, %n and a lone % at the end pass through, so a template cannot
// ask for arguments that do not exist. With percentEscapes, %% becomes % as the text is read from
// left to right, so "%%s" ends as a literal "%s" and is not filled.
TEST_F(ExportWritersPageText, TemplatesAreFilledAsTextNeverAsFormats) {
  const struct {
    const char* pageTemplate;
    bool percentEscapes;
    const char* expected;
  } cases[] = {
      {"<embed src=\"%s.swf\">%s", false, "<embed src=\"N.swf\">N"},
      {"100%% %d %x %n %s%", false, "100%% %d %x %n N%"},
      {"100%% %d %s %%s", true, "100% %d N %s"},
      {"%s/%s/%s/%s", true, "N/N/N/N"},
      {"", true, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FillPageTemplate(c.pageTemplate, "N", c.percentEscapes), c.expected);
  EXPECT_EQ(EscapeHtml("a<b>&\"c'"), "a&lt;b&gt;&amp;&quot;c&#39;");
  // Text that was put in is not scanned again, so a name containing "%s" stays as it is. The name
  // is escaped before filling, since escaping the filled page would also break the template's own
  // tags.
  EXPECT_EQ(FillPageTemplate("<p>%s</p>", EscapeHtml("%s<script>"), false), "<p>%s&lt;script&gt;</p>");
}

}  // namespace
