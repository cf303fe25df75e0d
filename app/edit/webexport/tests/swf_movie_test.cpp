/*
 * Runs the SWF writer on small movies built in memory and parses its output again to check it tag
 * by tag. A fixture keeps a template, a picture and the output in a temporary folder of its own;
 * its Rewrite writes the template, runs swfExportMyData and returns the finished bytes, or none
 * when the writer fails. MakeTemplate and ReadTags from the helper header make the input and split
 * the result, and ReadShape decodes the shape the writer put in. The last two tests call the
 * tag-scanning functions directly on an open file and compare offsets.
 */
#include "app/edit/webexport/swf_movie.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>
#include <string>

#include "swf_test_files.h"

namespace {

namespace fs = std::filesystem;
using namespace swf_test;

class ExportWritersSwfMovie : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in the string it is given, so the pattern has to be a writable
    // std::string and not a literal.
    std::string pattern = (std::filesystem::temp_directory_path() / "swf-movie-XXXXXX").string();
    folder_ = mkdtemp(pattern.data());
    // The content is filler between a JPEG start marker (FF D8) and end marker (FF D9). The
    // picture's size reaches the writer as arguments, so these bytes need no frame header.
    jpegBytes_.assign(300, 0x5A);
    jpegBytes_[0] = 0xFF, jpegBytes_[1] = 0xD8, jpegBytes_[298] = 0xFF, jpegBytes_[299] = 0xD9;
    // A fatal failure here skips the test body, while TearDown still runs and removes the folder.
    ASSERT_TRUE(WriteFile(Path("picture.jpg"), jpegBytes_));
  }
  void TearDown() override { fs::remove_all(folder_); }
  std::string Path(const char* name) const { return (folder_ / name).string(); }

  // The rewrite of `movie` for a picture of width x height; the bytes written, empty on failure.
  std::vector<uint8_t> Rewrite(const std::vector<uint8_t>& movie, int width, int height,
                               std::vector<int>* progress = nullptr) {
    // EXPECT and not ASSERT: the ASSERT macros return without a value, which a function returning
    // a vector cannot do.
    EXPECT_TRUE(WriteFile(Path("template.dat"), movie));
    // "w+b" empties the file first, so a test that calls Rewrite in a loop finds nothing of the
    // previous round in it.
    FILE* out = std::fopen(Path("out.swf").c_str(), "w+b");
    FILE* in = std::fopen(Path("template.dat").c_str(), "rb");
    FILE* jpeg = std::fopen(Path("picture.jpg").c_str(), "rb");
    // The lambda captures nothing; the vector to fill reaches it through the void pointer passed
    // as the last argument.
    auto record = [](int percent, void* data) {
      static_cast<std::vector<int>*>(data)->push_back(percent);
      return false;
    };
    std::vector<int> seen;
    const int ok = swfExportMyData(out, in, jpeg, width, height, 80, 90, record, &seen);
    // Closing flushes the buffered output, so it has to come before ReadFile opens the same path
    // again.
    std::fclose(out);
    std::fclose(in);
    std::fclose(jpeg);
    // Copied before the result is looked at, so a failed run hands over its progress values too.
    if (progress) *progress = seen;
    return ok ? ReadFile(Path("out.swf")) : std::vector<uint8_t>();
  }

  fs::path folder_;
  std::vector<uint8_t> jpegBytes_;
};

uint32_t LengthAt4(const std::vector<uint8_t>& movie) {
  // Each byte is widened to unsigned before its shift; as a plain int, a top byte of 0x80 or more
  // would be shifted into the sign bit.
  return uint32_t(movie[4]) | uint32_t(movie[5]) << 8 | uint32_t(movie[6]) << 16 | uint32_t(movie[7]) << 24;
}

// Short and long JPEG headers, both bitmap codes: the JPEG tag becomes a long-form tag of the
// same code and id holding the JPEG, the tag after it a shape, everything else stays.
TEST_F(ExportWritersSwfMovie, ReplacesTheBitmapAndTheShapeAfterIt) {
  // The id 300 (0x012C) needs both of its bytes, so a writer that kept just the low one would fail
  // on the third spec.
  const TemplateSpec specs[] = {{'F', 21, 5, false, false}, {'F', 21, 5, true, false}, {'F', 6, 300, false, false}};
  for (const TemplateSpec& spec : specs) {
    SCOPED_TRACE(testing::Message() << "code " << spec.jpegCode << (spec.longJpegHeader ? " long" : " short"));
    const std::vector<uint8_t> original = MakeTemplate(spec);
    std::vector<int> progress;
    const std::vector<uint8_t> movie = Rewrite(original, 1000, 319, &progress);
    ASSERT_FALSE(movie.empty());
    EXPECT_EQ(LengthAt4(movie), movie.size());
    // The frame rectangle takes 5 + 4 * 15 = 65 bits, because 14400 needs 14 bits and a sign, and
    // so fills 9 bytes. With two bytes each for rate and count, the header ends at 8 + 9 + 4 = 21.
    EXPECT_TRUE(std::equal(original.begin() + 8, original.begin() + 21, movie.begin() + 8));  // frame, rate, count
    // The range 80 to 90 is passed in by Rewrite. The eight values are 80 + 10 * i / 8 rounded
    // down, for i from 1 to 8.
    EXPECT_EQ(progress, (std::vector<int>{81, 82, 83, 85, 86, 87, 88, 90}));

    const std::vector<Tag> before = ReadTags(original), after = ReadTags(movie);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after[0].code, 9);
    const Tag& jpeg = after[1];
    // The code sits above the low six bits, and 63 in those bits announces a 32-bit length: code
    // 21 gives 21 * 64 + 63 = 1407.
    EXPECT_EQ(jpeg.word, spec.jpegCode * 64 + 63);
    // Two bytes of id come before the 300 bytes of the picture, which makes 302.
    EXPECT_EQ(jpeg.length, jpegBytes_.size() + 2);
    EXPECT_EQ(movie[jpeg.body] | movie[jpeg.body + 1] << 8, spec.jpegId);
    EXPECT_TRUE(std::equal(jpegBytes_.begin(), jpegBytes_.end(), movie.begin() + long(jpeg.body) + 2));
    const Tag& shape = after[2];
    // 0x00BF is 2 * 64 + 63, a tag of code 2 with the long length form.
    EXPECT_EQ(shape.word, 0x00BF);
    const Shape s = ReadShape(movie.data() + shape.body);
    EXPECT_EQ(s.id, spec.jpegId + 1);
    EXPECT_EQ(s.bitmapId, spec.jpegId);
    // ReadShape leaves bytes at 0 when it meets an unexpected record, so this also proves that the
    // edge list ran through to its end record.
    EXPECT_EQ(s.bytes, shape.length);
    // The bodies have moved because the tags before them changed size, so each is compared from
    // its own offset in its own file.
    for (size_t i = 3; i < after.size(); ++i) {
      EXPECT_EQ(after[i].word, before[i].word);
      EXPECT_TRUE(std::equal(original.begin() + long(before[i].body),
                             original.begin() + long(before[i].body + before[i].length),
                             movie.begin() + long(after[i].body)));
    }
  }
}

TEST_F(ExportWritersSwfMovie, ShapeShowsThePictureAtMostThreeHundredTwentyPixelsHigh) {
  struct Case {
    int width, height;
    int32_t wt, ht;
    int32_t scale;                      // 16.16
    std::vector<int32_t> bottom, left;  // the first two sides' pieces
    // The 4-bit field holds the bit width of the delta minus 2. For 20000 that is 15 bits and a
    // sign, 16 in all, hence 14; for 2400 it is 13 bits, hence 11.
    std::vector<uint32_t> bottomCounts;
  };
  // A pixel is 20 twips, and a height above 320 pixels is scaled down to 320. For 1500 x 480 the
  // factor is 2/3: the width becomes 1000 pixels or 20000 twips, and the fill scale 20 * 2/3 =
  // 13.333, which is 0x000D5555 in 16.16. A side is cut at 57600 twips, so 60000 gives 57600 and
  // 2400.
  const Case cases[] = {
      {1000, 319, 20000, 6380, 20 << 16, {-20000}, {-6380}, {14}},
      {1000, 320, 20000, 6400, 20 << 16, {-20000}, {-6400}, {14}},
      {2000, 640, 20000, 6400, 10 << 16, {-20000}, {-6400}, {14}},
      {1500, 480, 20000, 6400, 0x000D5555, {-20000}, {-6400}, {14}},
      // Exactly 57600 twips wide: two pieces a side, the second of length 0 with count 0.
      {3600, 400, 57600, 6400, 16 << 16, {-57600, 0}, {-6400}, {15, 0}},
      {3000, 100, 60000, 2000, 20 << 16, {-57600, -2400}, {-2000}, {15, 11}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    const std::vector<uint8_t> movie = Rewrite(MakeTemplate({}), c.width, c.height);
    ASSERT_FALSE(movie.empty());
    const Shape s = ReadShape(movie.data() + ReadTags(movie)[2].body);
    EXPECT_EQ(s.bounds.xmin, 0);
    EXPECT_EQ(s.bounds.xmax, c.wt);
    EXPECT_EQ(s.bounds.ymin, 0);
    EXPECT_EQ(s.bounds.ymax, c.ht);
    EXPECT_EQ(s.fillCount, 1);
    EXPECT_EQ(s.fillType, 0x41);
    EXPECT_EQ(s.fill.scaleX, c.scale);
    EXPECT_EQ(s.fill.scaleY, c.scale);
    EXPECT_EQ(s.fill.rotateSkew0, 0);
    EXPECT_EQ(s.fill.translateX, 0);
    EXPECT_EQ(s.lineCount, 0);
    EXPECT_EQ(s.fillBits, 1u);
    EXPECT_EQ(s.lineBits, 0u);
    EXPECT_EQ(s.styleFlags, 0b00101u);  // fill style 1 and a move
    // The outline starts at the bottom right corner, since y grows downwards, and the four sides
    // lead back to it.
    EXPECT_EQ(s.moveX, c.wt);
    EXPECT_EQ(s.moveY, c.ht);
    EXPECT_EQ(s.fillStyle1, 1u);

    // bottom leftwards, left upwards, top rightwards, right downwards
    const size_t across = c.bottom.size(), down = c.left.size();
    // Fatal, because the loops below index the edges by these counts.
    ASSERT_EQ(s.edges.size(), 2 * (across + down));
    std::vector<int32_t> deltas;
    for (const Edge& e : s.edges) deltas.push_back(e.delta);
    // The edges lie in the order bottom, left, top, right, so the top starts at across + down. It
    // has the same pieces as the bottom in the same order, with the sign turned.
    for (size_t i = 0; i < across; ++i) {
      EXPECT_FALSE(s.edges[i].vertical);
      EXPECT_EQ(s.edges[i].delta, c.bottom[i]);
      EXPECT_EQ(s.edges[i].countField, c.bottomCounts[i]);
      EXPECT_FALSE(s.edges[across + down + i].vertical);
      EXPECT_EQ(s.edges[across + down + i].delta, -c.bottom[i]);
    }
    for (size_t i = 0; i < down; ++i) {
      EXPECT_TRUE(s.edges[across + i].vertical);
      EXPECT_EQ(s.edges[across + i].delta, c.left[i]);
      EXPECT_TRUE(s.edges[2 * across + down + i].vertical);
      EXPECT_EQ(s.edges[2 * across + down + i].delta, -c.left[i]);
    }
  }
}

TEST_F(ExportWritersSwfMovie, TemplatesItCannotUseFail) {
  const std::vector<uint8_t> whole = MakeTemplate({});
  // The whole template has 53 bytes. Cutting 12 removes the end tag (2), the frame tag (2), the
  // placement (7) and one byte of the shape, so the shape's stated length reaches past the file.
  // The first 30 bytes stop right after the id in the JPEG tag.
  const struct {
    const char* what;
    std::vector<uint8_t> movie;
  } cases[] = {
      {"compressed", MakeTemplate({'C'})},
      {"only the end tag after the JPEG tag", MakeTemplate({'F', 21, 5, false, true})},
      {"shorter than a header", std::vector<uint8_t>(whole.begin(), whole.begin() + 30)},
      {"no bitmap tag", MakeTemplate({'F', 7, 5})},
      {"the tag after the JPEG tag runs past the end", std::vector<uint8_t>(whole.begin(), whole.end() - 12)},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(Rewrite(c.movie, 1000, 400).empty()) << c.what;
  }
}

TEST_F(ExportWritersSwfMovie, FindsTheFirstBitmapTagAndTheEndOfTheNext) {
  const std::vector<uint8_t> movie = MakeTemplate({'F', 21, 9, true});
  ASSERT_TRUE(WriteFile(Path("long.dat"), movie));
  FILE* file = std::fopen(Path("long.dat").c_str(), "rb");
  int start = 0, rest = 0;
  unsigned short code = 0, id = 0;
  ASSERT_EQ(swfGetNeededTagOffset(file, start, code, id, rest), 1);
  std::fclose(file);
  const std::vector<Tag> tags = ReadTags(movie);
  // Here start is 26, after the 21-byte header and the 5-byte background tag, and points at the
  // tag's header and not its body.
  EXPECT_EQ(size_t(start), tags[1].body - 6);  // long header: word and 32-bit length
  EXPECT_EQ(code, 21);
  EXPECT_EQ(id, 9);
  // The JPEG body ends at 38, and the short shape tag of 2 + 6 bytes after it puts rest at 46.
  EXPECT_EQ(size_t(rest), tags[2].body + tags[2].length);
}

// A tag too short to hold an id is stepped over as well: the reader ends at the next tag.
TEST_F(ExportWritersSwfMovie, CheckTagStepsOverEmptyTags) {
  // The first tag takes bytes 0 and 1, the second bytes 2 to 6, so the reader must stand at 2 and
  // then at 7.
  std::vector<uint8_t> bytes;
  PutTag(bytes, 1, {});
  PutTag(bytes, 9, {1, 2, 3});
  PutTag(bytes, 0, {});
  ASSERT_TRUE(WriteFile(Path("tags.dat"), bytes));
  FILE* file = std::fopen(Path("tags.dat").c_str(), "rb");
  unsigned short code = 0, id = 0;
  ASSERT_EQ(swfCheckTag(file, code, id), 1);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(std::ftell(file), 2);
  ASSERT_EQ(swfCheckTag(file, code, id), 1);
  EXPECT_EQ(code, 9);
  EXPECT_EQ(id, 0x0201);
  EXPECT_EQ(std::ftell(file), 7);
  EXPECT_EQ(swfCheckTag(file, code, id), 0);  // the end tag: no id to read
  std::fclose(file);
}

}  // namespace
