// The texts that name refused photos: which photos each refusal names, and with what sizes.
#include "app/shell/stitch/refused_photos.h"

#include <gtest/gtest.h>

#include "shell_test_bundle.h"

namespace {

struct Photo {
  const char* path;
  POINT size;
};

struct Case {
  const char* label;
  std::vector<Photo> photos;
  // Expected tail of the text, as Named cuts it out.
  std::u16string named;
};

// The list a refusal ends with, after its reason.
std::u16string Named(const std::u16string& text) {
  // Searching from the end keeps a colon inside the reason from cutting too early. Without a colon
  // the whole text comes back, so a failed comparison shows it.
  const size_t colon = text.rfind(u": ");
  return colon == std::u16string::npos ? text : text.substr(colon + 2);
}

class RefusedPhotos : public ::testing::Test {
 protected:
  // Make is called with the paths and a bare size array, where sizes[i] belongs to paths[i].
  template <class Make>
  void Check(const Case& c, Make make) {
    SCOPED_TRACE(c.label);
    std::vector<std::string> paths;
    std::vector<POINT> sizes;
    for (const Photo& photo : c.photos) {
      paths.push_back(photo.path);
      sizes.push_back(photo.size);
    }
    EXPECT_EQ(Named(make(paths, sizes.data())), c.named);
  }
  // A fixture member, so it is set up before each test body and lives until after it.
  shell_test::TestApp app_;
};

// In the first two cases two photos share a size and the rest are named, in the given order. In
// the last no size occurs twice, so no photo can be singled out and the three are listed together.
TEST_F(RefusedPhotos, OtherSizesNameThePhotosOffTheCommonSize) {
  const Case cases[] = {
      {"one photo of another set",
       {{"/s/image01.jpg", {1536, 2048}}, {"/s/image02.jpg", {1536, 2048}}, {"/f/image10.jpg", {683, 1024}}},
       u"image10.jpg (683 x 1024)."},
      {"two off it, the others kept out",
       {{"/a/big.jpg", {3000, 2000}},
        {"/a/p1.jpg", {1000, 800}},
        {"/a/p2.jpg", {1000, 800}},
        {"/a/wide.jpg", {1101, 800}}},
       u"big.jpg (3000 x 2000), wide.jpg (1101 x 800)."},
      {"no common size: every photo",
       {{"/a/x.jpg", {1000, 800}}, {"/a/y.jpg", {1080, 870}}, {"/a/z.jpg", {930, 760}}},
       u"x.jpg (1000 x 800), y.jpg (1080 x 870), z.jpg (930 x 760)."},
  };
  for (const Case& c : cases) Check(c, OtherSizeRefusal);
  const std::vector<std::string> paths{"/s/a.jpg", "/s/b.jpg", "/s/c.jpg"};
  // The odd photo comes first, so a text that simply took the first photo's size would fail here.
  const POINT sizes[] = {{683, 1024}, {1536, 2048}, {1536, 2048}};
  EXPECT_NE(OtherSizeRefusal(paths, sizes).find(u"(1536 x 2048 pixels)"), std::u16string::npos)
      << "the size the others share is told";
}

// A photo with a small side is named alone next to a large one, while 400 x 100 and 100 x 400 are
// named together. The UTF-8 bytes C3 A9 in a path have to come out as the single UTF-16 unit 00E9.
TEST_F(RefusedPhotos, TooSmallNamesTheSmallPhotosOrAllWhenOnlyTogether) {
  const Case cases[] = {
      {"one small", {{"/a/thumb.jpg", {150, 100}}, {"/a/full.jpg", {1536, 2048}}}, u"thumb.jpg (150 x 100)."},
      {"narrow and low together",
       {{"/a/n.jpg", {400, 100}}, {"/a/l.jpg", {100, 400}}},
       u"n.jpg (400 x 100), l.jpg (100 x 400)."},
      {"a name in UTF-8", {{"/a/caf\xC3\xA9.jpg", {10, 10}}, {"/a/ok.jpg", {300, 300}}}, u"caf\u00E9.jpg (10 x 10)."},
  };
  for (const Case& c : cases) Check(c, TooSmallRefusal);
}

}  // namespace
