// File names and the narrow-to-wide conversion of the plug-in.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "file_help.h"
#include "qim/pc/utf.h"

namespace sprocka {
namespace {

TEST(FileHelp, ValidFileNames) {
  const struct {
    std::u16string name;
    int valid;
  } cases[] = {
      {u"clip", 1},       {u"clip.avi", 1},  {u"", 0},         {u".hidden", 0},
      {u"a:b", 0},        {u"../escape", 0}, {u"sub/clip", 0}, {std::u16string(u"a\0b", 3), 0},
      {u"clip 1 (2)", 1},
  };
  // The length goes in beside the pointer, so the name with a zero inside is judged over its 3
  // characters. Read as a C string it would be just "a", with nothing to refuse.
  for (const auto& c : cases)
    EXPECT_EQ(CFileHelp::IsValidFileName(c.name.c_str(), int(c.name.size())), c.valid) << qim::pc::ToUtf8(c.name);
  EXPECT_EQ(CFileHelp::IsValidFileName(nullptr), 0);
}

TEST(FileHelp, UniqueSaveNamesCountUp) {
  std::string pattern = (std::filesystem::temp_directory_path() / "sprocka_names_XXXXXX").string();
  // mkdtemp writes the final name over the X characters in place, so the folder is copied from the
  // pattern only after this call.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::string folder = pattern;
  const std::u16string wideFolder = qim::pc::ToUtf16(folder);
  // The text put in beforehand shows that a refused call, here for a missing folder, returns null
  // and leaves the caller's buffer alone.
  char16_t out[1024] = u"untouched";
  EXPECT_EQ(CFileHelp::GetUniqueSaveFileName((wideFolder + u"/missing").c_str(), u"clip", u".bmp", out), nullptr);
  EXPECT_EQ(std::u16string(out), u"untouched");
  // Each round creates the file it was just offered, so the next round finds one more name taken:
  // clip.bmp, then clip_1.bmp, then clip_2.bmp. The buffer receives the name alone, without its
  // folder.
  for (const char16_t* expected : {u"clip.bmp", u"clip_1.bmp", u"clip_2.bmp"}) {
    ASSERT_EQ(CFileHelp::GetUniqueSaveFileName(wideFolder.c_str(), u"clip", u".bmp", out), out);
    EXPECT_EQ(std::u16string(out), expected);
    std::FILE* f = std::fopen((folder + "/" + qim::pc::ToUtf8(out)).c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  EXPECT_EQ(CFileHelp::IsPathWritable(wideFolder.c_str()), 1);
  // The path of a file that exists, left by the loop above, does not count as a writable folder,
  // and neither does an empty path.
  EXPECT_EQ(CFileHelp::IsPathWritable((wideFolder + u"/clip.bmp").c_str()), 0);
  EXPECT_EQ(CFileHelp::IsPathWritable(u""), 0);
  std::filesystem::remove_all(folder);
}

TEST(FileHelp, MultiByteToWideCharCapacity) {
  const struct {
    uint32_t codePage;
    const char* text;
    int length, capacity;
    int result;
    std::u16string written;
  } cases[] = {
      {65001, "abc", -1, 0, 4, u""},       // capacity 0 answers length + 1
      {65001, "abc", -1, 10, 4, u"abc"},   // room to spare
      {65001, "abc", -1, 4, 4, u"abc"},    // exactly enough
      {65001, "abc", -1, 3, 3, u"ab"},     // cut short, still terminated
      {65001, "abcdef", 2, 10, 3, u"ab"},  // a given length
      {65001, "\xc3\xa9t\xc3\xa9", -1, 10, 4, u"\u00e9t\u00e9"},
      {0, "\x80", -1, 10, 2, u"\u20ac"},  // Windows Latin-1 euro
      {1, "\x8e", -1, 10, 2, u"\u00e9"},  // Mac Roman e acute
      {0, "", -1, 10, 1, u""},
  };
  for (const auto& c : cases) {
    char16_t out[16];
    // The buffer is filled with a visible character instead of zeros, so a conversion that does
    // not end its own text shows up as # signs in the comparison.
    std::fill(std::begin(out), std::end(out), u'#');
    // The result counts the terminator: "abc" gives 4. With capacity 3 it gives 3, for two letters
    // and the terminator. Capacity 0 goes with a null buffer and only asks for the size, so
    // nothing is read back for it below.
    EXPECT_EQ(MultiByteToWideChar(c.codePage, 0, c.text, c.length, c.capacity ? out : nullptr, c.capacity), c.result)
        << c.text << " capacity " << c.capacity;
    if (c.capacity) {
      EXPECT_EQ(std::u16string(out), c.written) << c.text;
    }
  }
}

}  // namespace
}  // namespace sprocka
