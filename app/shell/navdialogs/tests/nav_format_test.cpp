/*
 * Table-driven checks of three file dialog helpers: which items are listed for a chosen format,
 * what a file name becomes when the format changes, and how far a page step moves a quality value.
 * The first two share one small format table and pick a format by its index there.
 */
#include "app/shell/navdialogs/nav_format.h"

#include <gtest/gtest.h>

namespace {

// Order matters, since cases select by position. The first extension of a row is the one a rename
// writes.
const std::vector<tagNavFormat> kFormats = {
    {u"All", kNavAnyType, u""},
    {u"JPEG", 0x4A504547, u".JPG|.JPEG"},
    {u"TIFF", 0x54494646, u".TIF|.TIFF"},
};

TEST(NavFilterItem, ListsByTheChosenFormat) {
  struct Case {
    long selected;
    const char16_t* name;
    bool folder;
    uint32_t type;
    bool listed;
  };
  const Case cases[] = {
      {0, u"pic.jpeg", false, 0, true},
      {0, u"PIC.TIFF", false, 0, true},
      {0, u"notes.txt", false, 0, false},
      {0, u"holiday", true, 0, true},             // folders always
      {0, u"", false, 0, false},                  // nameless
      {0, u"raw-data", false, 0x54494646, true},  // by its file type
      {1, u"pic.jpg", false, 0, true},
      {1, u"pic.tif", false, 0, false},
      {2, u"pic.tif", false, 0, true},
      {2, u"pic.tiffany", false, 0, false},
      {2, u"jpg", true, 0, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NavFilterItem(kFormats, c.selected, c.name, c.folder, c.type), c.listed)
        << c.selected << " " << std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name));
  }
  // With no formats there is nothing to filter by, so even index 0 lists the file.
  EXPECT_TRUE(NavFilterItem({}, 0, u"anything.txt", false));
}

TEST(NavRenameExtension, FollowsTheChosenFormat) {
  struct Case {
    const char16_t* name;
    long selected;
    const char16_t* renamed;
  };
  // A known extension is replaced, while .png is in no row and so counts as part of the name.
  const Case cases[] = {
      {u"pano.JPG", 2, u"pano.TIF"},     {u"pano", 2, u"pano.TIF"},
      {u"pano.jpg", 2, u"pano.TIF"},  // case does not matter
      {u"pano.jpeg", 2, u"pano.TIF"},    {u"..pano.tiff.", 1, u"pano.JPG"},
      {u"pano.png", 1, u"pano.png.JPG"}, {u"pano.jpg", 0, u"pano.jpg"},  // a format without extensions keeps the name
  };
  for (const Case& c : cases) EXPECT_EQ(NavRenameExtension(kFormats, c.name, c.selected), c.renamed);
}

TEST(NavQualityPageStep, ATenthOfTheRange) {
  // Integer division gives 101 / 10 = 10; 5 / 10 = 0 is raised to 1, so a page step still moves.
  EXPECT_EQ(NavQualityPageStep(0, 100), 10);
  EXPECT_EQ(NavQualityPageStep(0, 101), 10);
  EXPECT_EQ(NavQualityPageStep(0, 5), 1);
  EXPECT_EQ(NavQualityPageStep(0, 0), 1);
}

}  // namespace
