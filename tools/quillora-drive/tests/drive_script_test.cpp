/*
 * Runs SplitWords and ParseScript on literal scripts and checks the words, line numbers and error
 * text they give back. SplitWords is tried on single lines, ParseScript on whole scripts with
 * blank and comment lines between the commands.
 */
#include "drive_script.h"

#include <gtest/gtest.h>

namespace drive {
namespace {

struct SplitCase {
  const char* line;
  bool ok;
  // Compared only when ok is true, so a failing case leaves it empty.
  std::vector<std::string> words;
};

TEST(DriveScriptTest, SplitsWordsAndQuotes) {
  const SplitCase cases[] = {
      {"click MainFrame/butn_ok", true, {"click", "MainFrame/butn_ok"}},
      {"  expect  a/b   text  \"two words\" ", true, {"expect", "a/b", "text", "two words"}},
      {R"(expect a text "say \"hi\" \\ now")", true, {"expect", "a", "text", R"(say "hi" \ now)"}},
      {"expect a text \"\"", true, {"expect", "a", "text", ""}},
      {"type \"open", false, {}},
      {"\t", true, {}},
  };
  for (const SplitCase& c : cases) {
    std::vector<std::string> words;
    EXPECT_EQ(SplitWords(c.line, words), c.ok) << c.line;
    if (c.ok) {
      EXPECT_EQ(words, c.words) << c.line;
    }
  }
}

TEST(DriveScriptTest, NumbersLinesAsWrittenAndSkipsComments) {
  std::vector<ScriptLine> lines;
  std::string error;
  ASSERT_TRUE(
      ParseScript("# heading\n\nclick A/b\r\n  # indented comment\ntype  Hello there \nkey ctrl+m", lines, error));
  // Stops the test here on a wrong count, since the checks below index three elements.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].number, 3);
  EXPECT_EQ(lines[0].verb, "click");
  EXPECT_EQ(lines[1].number, 5);
  EXPECT_EQ(lines[1].rest, "Hello there");
  EXPECT_EQ(lines[2].number, 6);
  EXPECT_EQ(lines[2].words, std::vector<std::string>{"ctrl+m"});
}

TEST(DriveScriptTest, UnclosedQuoteNamesItsLine) {
  std::vector<ScriptLine> lines;
  std::string error;
  EXPECT_FALSE(ParseScript("click A/b\n\nexpect A/c text \"open\n", lines, error));
  EXPECT_EQ(error, "line 3: a quote is not closed");
}

}  // namespace
}  // namespace drive
