/*
 * Checks how a path becomes photo, video or other by its extension, how a pattern list becomes
 * extensions, which photo counts a tile grid takes, and where a plug-in's full path comes from.
 * The first two tests run a table of inputs through the functions under test. The tests share no
 * state, and only the plug-in one writes files, in a scratch folder.
 */
#include "app/intake/filetypes/quv_function.h"

#include "test_support.h"

#include "platform/mac/bundle.h"
#include "qim/pc/utf.h"

#include <gtest/gtest.h>

#include <string>

using platform::mac::testing::ScratchFolder;
using platform::mac::testing::WriteText;

namespace {

TEST(FileTypes, JudgeFileTypeByExtension) {
  const struct {
    const char16_t* path;
    enQUVFileType expected;
  } cases[] = {
      {u"/photos/a.JPG", QUV_FILE_PHOTO},
      {u"/photos/a.jpeg", QUV_FILE_PHOTO},
      {u"b.NEF", QUV_FILE_PHOTO},  // raw counts as a photo whatever the switch says
      {u"b.rw2", QUV_FILE_PHOTO},
      {u"b.SRF", QUV_FILE_PHOTO},
      {u"b.MOS", QUV_FILE_OTHER},  // only the folder list has it
      {u"c.M2TS", QUV_FILE_VIDEO},
      {u"c.MP4", QUV_FILE_VIDEO},
      {u"c.mts", QUV_FILE_VIDEO},
      {u"c.m4v", QUV_FILE_VIDEO},
      {u"notes.txt", QUV_FILE_OTHER},
      {u"README", QUV_FILE_OTHER},
      {u"/a.jpg/README", QUV_FILE_OTHER},  // a dot in a folder is no extension
      {u"archive.jpg.zip", QUV_FILE_OTHER},
      {u"trailing.", QUV_FILE_OTHER},
      {u"", QUV_FILE_OTHER},
      {nullptr, QUV_FILE_OTHER},
  };
  for (const auto& c : cases) {
    const std::string label = c.path ? qim::pc::ToUtf8(c.path) : "(null)";
    EXPECT_EQ(QUVFUNCTION::JudgeFileType(c.path), c.expected) << label;
    // The two answers must agree: photos and videos both count as openable media, so only
    // QUV_FILE_OTHER gives 0.
    EXPECT_EQ(QUVFUNCTION::IsSupportOpenAllMediaFile(c.path), c.expected == QUV_FILE_OTHER ? 0 : 1) << label;
  }
}

TEST(FileTypes, PatternListsBecomeExtensions) {
  // A pattern counts only with a dot after its star: "*;noext;*.png" leaves just .png, while
  // "*.tar.gz" keeps both of its dots.
  const struct {
    const char16_t* list;
    std::vector<std::u16string> expected;
  } cases[] = {
      {u"*.jpg;*.tif;", {u".jpg", u".tif"}}, {u"*.jpg;*.jpg", {u".jpg", u".jpg"}},  // repeats stay
      {u"*.tar.gz;", {u".tar.gz"}},          {u"*;noext;*.png", {u".png"}},        {u";;", {}}, {u"", {}},
  };
  for (const auto& c : cases) {
    // The list starts with one entry to show that extensions are appended. The answer is the size
    // of the whole list, so "*.jpg;*.tif;" gives 3, not 2.
    std::vector<CQimStringW> list(1, CQimStringW(u".kept"));
    EXPECT_EQ(QUVFUNCTION::GetSupportFileExt(list, c.list), c.expected.size() + 1);
    // This must stop the test, as the loop below would read past the end of a list that came out
    // too short.
    ASSERT_EQ(list.size(), c.expected.size() + 1);
    for (std::size_t i = 0; i < c.expected.size(); ++i)
      EXPECT_EQ(std::u16string(list[i + 1]), c.expected[i]) << qim::pc::ToUtf8(c.list);
  }
  std::vector<CQimStringW> list;
  EXPECT_EQ(QUVFUNCTION::GetSupportFileExt(list, nullptr), 0u);
}

TEST(FileTypes, TileGridPhotoCounts) {
  for (long count = 0; count <= 20; ++count) {
    // Being a product of two sides is not enough: 10 could be 2 by 5 and is still refused.
    const bool takes = count == 4 || count == 6 || count == 8 || count == 9 || count == 12 || count == 16;
    EXPECT_EQ(NumCanBeTileStitch(count), takes ? 1 : 0) << count;
  }
  EXPECT_EQ(NumCanBeTileStitch(-4), 0);
}

TEST(FileTypes, PlugInPaths) {
  ScratchFolder scratch;
  WriteText(scratch / "Quillora.app/Contents/Info.plist", "");
  WriteText(scratch / "Quillora.app/Contents/PlugIns/Sprocka.bundle/Contents/Info.plist", "");
  const auto bundle = platform::mac::Bundle::Open(scratch / "Quillora.app");
  // The bundle is dereferenced below, so a failed opening has to end the test here.
  ASSERT_NE(bundle, nullptr);

  char16_t path[QUVFUNCTION::kPlugInPathCapacity] = u"unchanged";
  // On success the answer is the caller's own buffer, so this compares addresses; the next line
  // compares the text.
  EXPECT_EQ(QUVFUNCTION::GetPlugInFullPath(bundle.get(), u"Sprocka.bundle", path), path);
  EXPECT_EQ(qim::pc::ToUtf8(path), bundle->folder() + "/Contents/PlugIns/Sprocka.bundle");

  // Each row spoils one argument and keeps the other two usable, so a null answer can only come
  // from that argument.
  const struct {
    const char* label;
    const platform::mac::Bundle* bundle;
    const char16_t* name;
    char16_t* buffer;
  } refused[] = {
      {"missing bundle", bundle.get(), u"Solvik.bundle", path},
      {"null name", bundle.get(), nullptr, path},
      {"null buffer", bundle.get(), u"Sprocka.bundle", nullptr},
      {"null application bundle", nullptr, u"Sprocka.bundle", path},
  };
  for (const auto& c : refused)
    EXPECT_EQ(QUVFUNCTION::GetPlugInFullPath(c.bundle, c.name, c.buffer), nullptr) << c.label;
}

}  // namespace
