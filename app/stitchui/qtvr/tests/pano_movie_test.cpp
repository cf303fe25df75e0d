/*
 * Tests the panorama movie writer by writing real files and taking them apart again. Each test
 * builds a small synthetic picture, lets WritePanoramaMovie write it into a folder of its own,
 * reads the file back and follows the atoms down to tracks, sample descriptions and samples. The
 * helpers TrackOf, Description and Samples do that walk, and the tests then compare fields at
 * fixed byte offsets, so a change in the layout of a record has to be made here too. Further tests
 * cover progress and cancelling, refused input, and what ffmpeg and ffprobe make of the file when
 * they are installed.
 */
#include "app/stitchui/qtvr/pano_movie.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "app/stitchui/qtvr/vr1_records.h"
#include "app/stitchui/qtvr/vr_records.h"
#include "movie_reader.h"
#include "qim/codecs/image_file.h"

namespace qtvr {
namespace {

namespace fs = std::filesystem;
using test::MovieAtom;

// A turned panorama whose 24 strips each have their own colour, with five rows under them
// that no strip takes.
struct Picture {
  int32_t width = 160, tileHeight = 40;
  // The height is 965 rows, and 965 / 24 gives strips of 40 rows with 5 left over. A writer that
  // stretched the strips over the leftover rows would fail the size checks.
  int32_t height = 24 * 40 + 5;
  std::vector<uint8_t> pixels;

  Picture() {
    pixels.resize(size_t(width) * 3 * size_t(height));
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        uint8_t* p = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 3];
        // Blue tells the strip and green the column, so one decoded pixel shows both which strip
        // it came from and where it lay. Neither wraps in a byte: blue ends at 23 * 10 = 230 and
        // green at 159.
        p[0] = uint8_t(StripBlue(y / tileHeight));
        p[1] = uint8_t(x);
        p[2] = 128;
      }
    }
  }
  static int32_t StripBlue(int32_t strip) { return 10 * strip; }
  // The view points into `pixels`, so the Picture has to outlive each write that uses it.
  PanoramaImage View() const { return {pixels.data(), width, height, ptrdiff_t(width) * 3}; }
};

// A hot-spot picture at half the panorama's size whose strips (78 x 19) fill neither whole 4 x 4
// blocks across nor down. Spots 3 and 7 are rectangles, spot 254 one pixel in the last strip;
// 255 is no spot and the five rows under the strips are not taken.
struct HotSpotPicture {
  int32_t width = 78, tileHeight = 19;
  int32_t height = 24 * 19 + 5;
  std::vector<uint8_t> indexes;

  // `width` and `height` are declared before `indexes`, so they already have their values when the
  // size is worked out here: 78 * 461 bytes, all index 0.
  HotSpotPicture() : indexes(size_t(width) * size_t(height), 0) {
    // The ends are exclusive. Rows 20 to 59 reach from strip 1 (20 / 19) to strip 3 (59 / 19), so
    // this spot is cut by strip borders and must still come out as one spot.
    Fill(10, 30, 20, 60, 3);
    Fill(50, 77, 100, 300, 7);
    Fill(0, 3, 200, 201, 255);
    // The single pixel is the last column of the last row taken, row 455. It lies in an incomplete
    // block both across (78 = 19 * 4 + 2) and down (19 = 4 * 4 + 3), and is lost if the encoder
    // drops partial blocks.
    Fill(77, 78, 24 * 19 - 1, 24 * 19, 254);
    Fill(0, 78, 24 * 19, height, 9);
  }
  void Fill(int32_t x0, int32_t x1, int32_t y0, int32_t y1, uint8_t index) {
    for (int32_t y = y0; y < y1; ++y) {
      for (int32_t x = x0; x < x1; ++x) indexes[size_t(y) * size_t(width) + size_t(x)] = index;
    }
  }
  HotSpotImage View() const { return {indexes.data(), width, height, ptrdiff_t(width)}; }
};

// Gives each test an empty folder, named after the test and the process so that test processes
// running side by side do not share files. TearDown deletes it with all it holds.
class PanoMovieTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::path(QUILLORA_BINARY_DIR) / "qtvr-tests" /
              (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
               std::to_string(::getpid()));
    // A process number can come round again, so a folder left by a run that broke off is removed
    // first; otherwise its files would show up in Entries.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  std::string Movie() const { return (folder_ / "pano.MOV").string(); }
  // The order of a directory listing is unspecified, so compare the result only with lists of at
  // most one name, as the tests here do, or sort it first.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder_)) names.push_back(e.path().filename().string());
    return names;
  }
  // A file that cannot be opened reads as empty, so the caller's size checks are what report it.
  static std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  fs::path folder_;
};

// The trak whose media handler has this subtype.
MovieAtom TrackOf(const std::vector<MovieAtom>& moov, const std::string& handler) {
  // The first match wins. Both the image track and the hot-spot track are "vide", so this finds
  // the image track; the hot-spot test takes its track by position instead.
  for (const MovieAtom& trak : test::All(moov, "trak")) {
    const MovieAtom hdlr = test::Find(test::Children(trak), {"mdia", "hdlr"});
    if (hdlr.payload.size() >= 12 && test::Code(test::U32(&hdlr.payload[8])) == handler) return trak;
  }
  return {};
}

// The one sample description entry of a track: its type and bytes after the 16-byte head.
std::pair<std::string, std::vector<uint8_t>> Description(const MovieAtom& trak) {
  const MovieAtom stsd = test::Find(test::Children(trak), {"mdia", "minf", "stbl", "stsd"});
  // 24 is the 8 bytes of version, flags and entry count plus the 16-byte head of the entry. With
  // fewer, the slices below would run outside the payload.
  if (stsd.payload.size() < 24) return {};
  // Everything up to the end of the payload counts as the entry, which holds only while the table
  // has a single one. Offsets used on the result start after the head, so they are 16 less than
  // offsets within the entry.
  const std::vector<uint8_t> entry(stsd.payload.begin() + 8, stsd.payload.end());
  return {test::Code(test::U32(&entry[4])), {entry.begin() + 16, entry.end()}};
}

// The samples of a track (its one chunk) cut out of the file.
std::vector<std::vector<uint8_t>> Samples(const std::vector<uint8_t>& file, const MovieAtom& trak) {
  const auto stbl = test::Children(test::Find(test::Children(trak), {"mdia", "minf", "stbl"}));
  const MovieAtom stsz = test::Find(stbl, {"stsz"});
  const MovieAtom stco = test::Find(stbl, {"stco"});
  std::vector<std::vector<uint8_t>> samples;
  if (stsz.payload.size() < 12 || stco.payload.size() < 12) return samples;
  // The chunk offset counts from the start of the file, not of the mdat atom. The samples lie end
  // to end from there: with an offset of 1000 and sizes 200 and 300 they are bytes 1000 to 1199
  // and 1200 to 1499.
  size_t at = test::U32(&stco.payload[8]);
  const uint32_t count = test::U32(&stsz.payload[8]);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t size = test::U32(&stsz.payload[12 + 4 * i]);
    // One sample past the end of the file discards those already cut, so a caller sees an empty
    // list rather than a plausible part of one.
    if (at + size > file.size()) return {};
    samples.emplace_back(file.begin() + long(at), file.begin() + long(at + size));
    at += size;
  }
  return samples;
}

// Runs both versions with and without hot spots against a table of expected tracks. Version 2 has
// a separate "qtvr" track and links its tracks by references; version 1 has neither, and names its
// image tracks by ID inside the panorama's sample description, which a later test checks.
TEST_F(PanoMovieTest, EachVersionHoldsItsTracksAndControllerType) {
  const Picture picture;
  const HotSpotPicture spots;
  struct TrackCase {
    const char* handler;
    uint32_t id;
    uint32_t flags;
    std::vector<std::pair<std::string, uint32_t>> references;
    const char* description;
  };
  struct Case {
    int32_t version;
    bool hotSpots;
    const char* controller;
    std::vector<TrackCase> tracks;
  };
  // The tracks are listed in file order, and their IDs count up from 1. The picture tracks have
  // flags 0xE, which is 0xF without the lowest bit, the one that enables a track.
  const std::vector<Case> cases = {
      {2,
       false,
       "qtvr",
       {{"qtvr", 1, 0xF, {{"pano", 2}}, "qtvr"},
        {"pano", 2, 0xF, {{"imgt", 3}}, "pano"},
        {"vide", 3, 0xE, {}, "jpeg"}}},
      {2,
       true,
       "qtvr",
       {{"qtvr", 1, 0xF, {{"pano", 2}}, "qtvr"},
        {"pano", 2, 0xF, {{"imgt", 3}, {"hott", 4}}, "pano"},
        {"vide", 3, 0xE, {}, "jpeg"},
        {"vide", 4, 0xE, {}, "smc "}}},
      {1, false, "STpn", {{"STpn", 1, 0xF, {}, "pano"}, {"vide", 2, 0xE, {}, "jpeg"}}},
      {1, true, "STpn", {{"STpn", 1, 0xF, {}, "pano"}, {"vide", 2, 0xE, {}, "jpeg"}, {"vide", 3, 0xE, {}, "smc "}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "version " << c.version << (c.hotSpots ? " with hot spots" : ""));
    MovieOptions options;
    options.version = c.version;
    // The options hold only a pointer, so this view has to be a named variable that lives until
    // the write is done.
    const HotSpotImage hotSpots = spots.View();
    if (c.hotSpots) options.hotSpots = &hotSpots;
    // All cases write to the same path, so from the second one on the writer also has to replace
    // an existing movie.
    ASSERT_EQ(WritePanoramaMovie(picture.View(), Movie(), options, {}), kNoErr);
    const std::vector<uint8_t> file = ReadFile(Movie());
    const std::vector<MovieAtom> top = test::ReadAtoms(file);
    ASSERT_EQ(top.size(), 3u);
    EXPECT_EQ(top[0].type, "ftyp");
    EXPECT_EQ(top[1].type, "moov");
    EXPECT_EQ(top[2].type, "mdat");
    const std::vector<MovieAtom> moov = test::Children(top[1]);
    const std::vector<MovieAtom> traks = test::All(moov, "trak");
    ASSERT_EQ(traks.size(), c.tracks.size());
    // IDs start at 1, so the next free one is the track count plus one: 5 for version 2 with hot
    // spots.
    EXPECT_EQ(test::U32(&test::Find(moov, {"mvhd"}).payload[96]), c.tracks.size() + 1);  // next track ID
    const std::vector<uint8_t> controller(c.controller, c.controller + 4);
    EXPECT_EQ(test::Find(moov, {"udta", "ctyp"}).payload, controller);

    for (size_t i = 0; i < traks.size(); ++i) {
      const TrackCase& t = c.tracks[i];
      SCOPED_TRACE(t.description);
      const MovieAtom& trak = traks[i];
      const MovieAtom hdlr = test::Find(test::Children(trak), {"mdia", "hdlr"});
      EXPECT_EQ(test::Code(test::U32(&hdlr.payload[8])), t.handler);
      const MovieAtom tkhd = test::Find(test::Children(trak), {"tkhd"});
      // The first byte of this word is the atom's version; the mask leaves the 24 flag bits.
      EXPECT_EQ(test::U32(&tkhd.payload[0]) & 0xFFFFFF, t.flags);
      EXPECT_EQ(test::U32(&tkhd.payload[12]), t.id);
      EXPECT_EQ(test::U32(&tkhd.payload[20]), kVRDuration);
      std::vector<std::pair<std::string, uint32_t>> references;
      for (const MovieAtom& ref : test::Children(test::Find(test::Children(trak), {"tref"}))) {
        references.emplace_back(ref.type, test::U32(ref.payload.data()));
      }
      EXPECT_EQ(references, t.references);
      EXPECT_EQ(Description(trak).first, t.description);
      // Every track's samples lie inside the file.
      EXPECT_FALSE(Samples(file, trak).empty());
    }
    // The strips' 24 x 300 at 600 play within the panorama's 7200 at 3600.
    for (const MovieAtom& strips : {traks[c.version == 1 ? 1 : 2], traks.back()}) {
      const MovieAtom mdhd = test::Find(test::Children(strips), {"mdia", "mdhd"});
      EXPECT_EQ(test::U32(&mdhd.payload[12]), kTileTimeScale);
      EXPECT_EQ(test::U32(&mdhd.payload[16]), 24 * kTileDuration);
      const MovieAtom elst = test::Find(test::Children(strips), {"edts", "elst"});
      EXPECT_EQ(test::U32(&elst.payload[8]), kVRDuration);
      // The media lasts 24 * 300 / 600 = 12 seconds and the panorama 7200 / 3600 = 2 seconds, so
      // the edit has to play at rate 6, written as 16.16 fixed point.
      EXPECT_EQ(test::U32(&elst.payload[16]), 6u << 16);
    }
  }
}

TEST_F(PanoMovieTest, TwentyFourStripsDecodeTopDownToTheTileSize) {
  const Picture picture;
  ASSERT_EQ(WritePanoramaMovie(picture.View(), Movie(), {}, {}), kNoErr);
  const std::vector<uint8_t> file = ReadFile(Movie());
  const auto moov = test::Children(test::Find(test::ReadAtoms(file), {"moov"}));
  const auto samples = Samples(file, TrackOf(moov, "vide"));
  ASSERT_EQ(samples.size(), 24u);
  for (size_t i = 0; i < samples.size(); ++i) {
    SCOPED_TRACE(i);
    qim::codecs::DecodedImage strip;
    ASSERT_EQ(qim::codecs::DecodeImageMemory(samples[i].data(), samples[i].size(), strip), 0);
    EXPECT_EQ(strip.width, picture.width);
    EXPECT_EQ(strip.height, picture.tileHeight);
    // Row 20, column 80 is far from the strip's edges, where JPEG could blend in other colours.
    const uint8_t* middle = &strip.pixels[(size_t(strip.height / 2) * size_t(strip.width) + 80) * 3];
    // JPEG is lossy, hence the tolerance. It has to stay below 5, half the step of 10 between
    // strips, so that a strip in the wrong place cannot pass for its neighbour.
    EXPECT_NEAR(middle[0], Picture::StripBlue(int32_t(i)), 4);
    EXPECT_NEAR(middle[1], 80, 4);
  }
  const auto description = Description(TrackOf(moov, "vide")).second;
  EXPECT_EQ(test::U16(&description[16]), picture.width);
  EXPECT_EQ(test::U16(&description[18]), picture.tileHeight);
}

TEST_F(PanoMovieTest, PanoramaSampleCarriesTheCylinderGeometry) {
  const Picture picture;
  ASSERT_EQ(WritePanoramaMovie(picture.View(), Movie(), {}, {}), kNoErr);
  const std::vector<uint8_t> file = ReadFile(Movie());
  const auto moov = test::Children(test::Find(test::ReadAtoms(file), {"moov"}));
  const auto samples = Samples(file, TrackOf(moov, "pano"));
  ASSERT_EQ(samples.size(), 1u);
  const test::QTAtomRead root = test::ReadAtomContainer(samples[0]);
  const test::QTAtomRead* pdat = test::Child(root, "pdat", 1);
  ASSERT_NE(pdat, nullptr);
  // The exact size is asserted first because the reads below use fixed offsets into this data.
  ASSERT_EQ(pdat->data.size(), kPdatSize);
  const uint8_t* p = pdat->data.data();
  // 160 high around a circumference of 24 x 40: a = atan(160 pi / 960) in degrees.
  const double a = std::atan(160 * 3.14159 / 960.0) * 180 / 3.14159;
  EXPECT_EQ(test::U16(p), 2);
  EXPECT_EQ(test::U32(p + 4), 1u);  // image track: the first 'imgt' reference
  EXPECT_EQ(test::U32(p + 8), 0u);  // no hot spots
  EXPECT_FLOAT_EQ(test::F32(p + 12), 0.0f);
  EXPECT_FLOAT_EQ(test::F32(p + 16), 360.0f);
  // The angle comes from half the height, 80, over the cylinder's radius, 960 / (2 pi) or about
  // 152.8. That gives a tangent of about 0.524 and a of about 27.64 degrees, so the whole height
  // spans about 55.27 and the view at offset 44 is 0.8 of that, about 44.22.
  EXPECT_NEAR(test::F32(p + 20), -a, 1e-4);
  EXPECT_NEAR(test::F32(p + 24), a, 1e-4);
  EXPECT_NEAR(test::F32(p + 32), 2 * a, 1e-4);
  EXPECT_NEAR(test::F32(p + 44), 0.8 * 2 * a, 1e-4);
  EXPECT_EQ(test::U32(p + 48), uint32_t(picture.width));
  // The picture is turned, so the way round the cylinder runs down its height: 960 rows, without
  // the 5 that no strip takes.
  EXPECT_EQ(test::U32(p + 52), uint32_t(24 * picture.tileHeight));
  EXPECT_EQ(test::U16(p + 56), 1);
  EXPECT_EQ(test::U16(p + 58), 24);
}

TEST_F(PanoMovieTest, VRWorldAndNodeDescribeOnePanoramaNode) {
  const Picture picture;
  ASSERT_EQ(WritePanoramaMovie(picture.View(), Movie(), {}, {}), kNoErr);
  const std::vector<uint8_t> file = ReadFile(Movie());
  const auto moov = test::Children(test::Find(test::ReadAtoms(file), {"moov"}));
  const MovieAtom vr = TrackOf(moov, "qtvr");

  // The VR world is stored as the body of the track's sample description, while the node's own
  // information is the track's sample, read further down. The node's ID has to agree in all the
  // places checked: the default node, the ID of the "vrni" atom and the node header.
  const test::QTAtomRead world = test::ReadAtomContainer(Description(vr).second);
  ASSERT_EQ(world.type, "sean");
  const test::QTAtomRead* header = test::Child(world, "vrsc");
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(test::U16(header->data.data()), 2);
  EXPECT_EQ(test::U32(&header->data[8]), kNodeId);  // default node
  const test::QTAtomRead* imaging = test::Child(world, "imgp");
  ASSERT_NE(imaging, nullptr);
  ASSERT_EQ(imaging->children.size(), 2u);
  for (const test::QTAtomRead& entry : imaging->children) EXPECT_EQ(entry.type, "impn");
  const test::QTAtomRead* nodes = test::Child(world, "vrnp");
  ASSERT_NE(nodes, nullptr);
  const test::QTAtomRead* node = test::Child(*nodes, "vrni", kNodeId);
  ASSERT_NE(node, nullptr);
  const test::QTAtomRead* location = test::Child(*node, "nloc");
  ASSERT_NE(location, nullptr);
  EXPECT_EQ(test::Code(test::U32(&location->data[4])), "pano");

  const auto samples = Samples(file, vr);
  ASSERT_EQ(samples.size(), 1u);
  const test::QTAtomRead info = test::ReadAtomContainer(samples[0]);
  const test::QTAtomRead* ndhd = test::Child(info, "ndhd");
  ASSERT_NE(ndhd, nullptr);
  EXPECT_EQ(test::Code(test::U32(&ndhd->data[4])), "pano");
  EXPECT_EQ(test::U32(&ndhd->data[8]), kNodeId);
  // The parent atom for hot spots is present even without any spots; it just has no children.
  const test::QTAtomRead* hotSpots = test::Child(info, "hspa");
  ASSERT_NE(hotSpots, nullptr);
  EXPECT_TRUE(hotSpots->children.empty());
}

TEST_F(PanoMovieTest, VersionOneDescribesThePanoramaInItsSampleDescriptionAndHeader) {
  const Picture picture;
  const HotSpotPicture spots;
  const HotSpotImage hotSpots = spots.View();
  // 160 high around a circumference of 24 x 40: a = atan(160 pi / 960) in degrees.
  const double a = std::atan(160 * 3.14159 / 960.0) * 180 / 3.14159;
  // Reads 16.16 fixed point. The cast to a signed type matters for the lower tilt limit, which is
  // negative: 0xFFFF0000 has to read as -1, not 65535.
  const auto fixed = [](const uint8_t* p) { return int32_t(test::U32(p)) / 65536.0; };
  for (const bool withSpots : {false, true}) {
    SCOPED_TRACE(withSpots ? "with hot spots" : "without hot spots");
    MovieOptions options;
    options.version = 1;
    if (withSpots) options.hotSpots = &hotSpots;
    ASSERT_EQ(WritePanoramaMovie(picture.View(), Movie(), options, {}), kNoErr);
    const std::vector<uint8_t> file = ReadFile(Movie());
    const auto moov = test::Children(test::Find(test::ReadAtoms(file), {"moov"}));
    const MovieAtom pano = TrackOf(moov, "STpn");
    const MovieAtom stsd = test::Find(test::Children(pano), {"mdia", "minf", "stbl", "stsd"});
    // The record has a fixed size with or without hot spots, so this one check covers the offsets
    // used below in both rounds.
    ASSERT_EQ(stsd.payload.size(), 8 + kPanoDescriptionV1Size);
    const uint8_t* d = &stsd.payload[8];
    EXPECT_EQ(test::U32(d), kPanoDescriptionV1Size);
    EXPECT_EQ(test::Code(test::U32(d + 4)), "pano");
    d += 16;
    EXPECT_EQ(test::U16(d), 0);  // version 0.0
    EXPECT_EQ(test::U16(d + 2), 0);
    // These are track IDs, unlike the version 2 record, which gives the position of a reference.
    // The panorama is track 1 here, so the scene is 2 and the hot spots, if present, are 3.
    EXPECT_EQ(test::U32(d + 4), 2u);  // scene track
    EXPECT_EQ(test::U32(d + 8), 0u);  // no low-resolution scene
    EXPECT_EQ(test::U32(d + 36), withSpots ? 3u : 0u);
    EXPECT_DOUBLE_EQ(fixed(d + 76), 0.0);
    EXPECT_DOUBLE_EQ(fixed(d + 80), 360.0);
    // The upper limit comes before the lower one, the reverse of the version 2 record. The
    // tolerance leaves room for the rounding to 1/65536.
    EXPECT_NEAR(fixed(d + 84), a, 1e-4);
    EXPECT_NEAR(fixed(d + 88), -a, 1e-4);
    EXPECT_DOUBLE_EQ(fixed(d + 92), 0.0);
    EXPECT_NEAR(fixed(d + 96), 2 * a, 1e-4);
    EXPECT_EQ(test::U32(d + 100), uint32_t(picture.width));
    EXPECT_EQ(test::U32(d + 104), uint32_t(24 * picture.tileHeight));
    EXPECT_EQ(test::U32(d + 108), 24u);
    EXPECT_EQ(test::U16(d + 114), 1);
    EXPECT_EQ(test::U16(d + 116), 24);
    EXPECT_EQ(test::U16(d + 118), kSceneDepth);
    EXPECT_EQ(test::U32(d + 120), withSpots ? uint32_t(spots.width) : 0u);
    EXPECT_EQ(test::U32(d + 124), withSpots ? uint32_t(24 * spots.tileHeight) : 0u);
    EXPECT_EQ(test::U16(d + 130), withSpots ? 1 : 0);
    EXPECT_EQ(test::U16(d + 132), withSpots ? 24 : 0);
    EXPECT_EQ(test::U16(d + 134), withSpots ? 8 : 0);

    // The one sample: a chain of plain atoms holding the header of node 1.
    const auto samples = Samples(file, pano);
    ASSERT_EQ(samples.size(), 1u);
    const std::vector<MovieAtom> atoms = test::ReadAtoms(samples[0]);
    ASSERT_EQ(atoms.size(), 1u);
    EXPECT_EQ(atoms[0].type, "pHdr");
    // The size constant counts the 8-byte atom header, which the reader has already taken off.
    ASSERT_EQ(atoms[0].payload.size(), kPanoHeaderV1Size - 8);
    const uint8_t* h = atoms[0].payload.data();
    EXPECT_EQ(test::U32(h), kNodeId);
    EXPECT_DOUBLE_EQ(fixed(h + 4), 0.0);
    EXPECT_DOUBLE_EQ(fixed(h + 8), 0.0);
    EXPECT_NEAR(fixed(h + 12), 0.8 * 2 * a, 1e-4);
    for (size_t at = 16; at < atoms[0].payload.size(); at += 4) EXPECT_EQ(test::U32(h + at), 0u) << at;
  }
}

TEST_F(PanoMovieTest, HotSpotStripsKeepEveryIndexAndEachSpotIsNamed) {
  const Picture picture;
  const HotSpotPicture spots;
  const HotSpotImage hotSpots = spots.View();
  MovieOptions options;
  options.hotSpots = &hotSpots;
  ASSERT_EQ(WritePanoramaMovie(picture.View(), Movie(), options, {}), kNoErr);
  const std::vector<uint8_t> file = ReadFile(Movie());
  const auto moov = test::Children(test::Find(test::ReadAtoms(file), {"moov"}));
  const auto traks = test::All(moov, "trak");
  ASSERT_EQ(traks.size(), 4u);

  // 24 Graphics frames of 78 x 19, 8 bits deep, each saying its own size.
  const auto description = Description(traks[3]);
  // The offsets count from the end of the 16-byte entry head, as Description returns it.
  EXPECT_EQ(test::U16(&description.second[16]), spots.width);
  EXPECT_EQ(test::U16(&description.second[18]), spots.tileHeight);
  EXPECT_EQ(test::U16(&description.second[66]), 8);
  EXPECT_EQ(test::U32(&description.second[12]), 0x400u);  // lossless
  const auto frames = Samples(file, traks[3]);
  ASSERT_EQ(frames.size(), 24u);
  for (const auto& frame : frames) EXPECT_EQ(test::U32(frame.data()), frame.size());
  // Without ffmpeg only this block is left out; the checks on the records after it still run.
  if (::access("/usr/bin/ffmpeg", X_OK) == 0) {
    // Decoded by a reader of the format that is not ours, the strips give back the picture.
    const std::string raw = (folder_ / "spots.raw").string();
    // The edit list plays the strips at six times their speed, so it is ignored, and passthrough
    // keeps ffmpeg from dropping or repeating frames. Stream v:1 is the second video track, the
    // hot spots.
    const std::string command = "/usr/bin/ffmpeg -v error -ignore_editlist 1 -i '" + Movie() +
                                "' -map 0:v:1 -fps_mode passthrough -f rawvideo -pix_fmt gray -y '" + raw + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::vector<uint8_t> decoded = ReadFile(raw);
    // One grey byte per pixel and the frames end to end give 78 * 456 bytes. Pixel i of the output
    // is therefore pixel i of the source picture, whose last five rows are not reached.
    ASSERT_EQ(decoded.size(), size_t(spots.width) * size_t(24 * spots.tileHeight));
    // Grey of the platform's palette differs between indexes; the same index gives the same grey.
    std::map<uint8_t, uint8_t> greyOf;
    for (size_t i = 0; i < decoded.size(); ++i) {
      // The first pixel of an index fixes its grey, since emplace leaves an existing entry alone;
      // later pixels of that index have to match it.
      const auto [it, made] = greyOf.emplace(spots.indexes[i], decoded[i]);
      ASSERT_EQ(it->second, decoded[i]) << "pixel " << i;
    }
    std::set<uint8_t> greys;
    for (const auto& entry : greyOf) greys.insert(entry.second);
    // If two indexes shared a grey, the set would be smaller than the map. The strips hold five
    // indexes: 0, 3, 7, 254 and 255.
    EXPECT_EQ(greys.size(), greyOf.size());
  }

  // The panorama sample points at the hot-spot track and gives its size.
  const test::QTAtomRead panorama = test::ReadAtomContainer(Samples(file, traks[1])[0]);
  const test::QTAtomRead* pdat = test::Child(panorama, "pdat", 1);
  ASSERT_NE(pdat, nullptr);
  // The position among the "hott" references, counted from 1, not a track ID (that would be 4).
  // Without hot spots the field is 0.
  EXPECT_EQ(test::U32(&pdat->data[8]), 1u);
  EXPECT_EQ(test::U32(&pdat->data[60]), uint32_t(spots.width));
  EXPECT_EQ(test::U32(&pdat->data[64]), uint32_t(24 * spots.tileHeight));
  EXPECT_EQ(test::U16(&pdat->data[68]), 1);
  EXPECT_EQ(test::U16(&pdat->data[70]), 24);

  // One spot for every index from 1 to 254 that a strip holds: 3, 7 and 254, not 255 nor 9.
  const test::QTAtomRead node = test::ReadAtomContainer(Samples(file, traks[0])[0]);
  const test::QTAtomRead* parent = test::Child(node, "hspa");
  ASSERT_NE(parent, nullptr);
  std::vector<uint32_t> ids;
  for (const test::QTAtomRead& spot : parent->children) {
    SCOPED_TRACE(spot.id);
    ids.push_back(spot.id);
    EXPECT_EQ(spot.type, "hots");
    const test::QTAtomRead* info = test::Child(spot, "hsin");
    const test::QTAtomRead* name = test::Child(spot, "vrsg", 1);
    const test::QTAtomRead* url = test::Child(spot, "url ");
    ASSERT_TRUE(info && name && url);
    ASSERT_EQ(info->data.size(), kHotSpotInfoSize);
    EXPECT_EQ(test::U16(info->data.data()), 2);
    EXPECT_EQ(test::Code(test::U32(&info->data[4])), "url ");
    // This is the ID of the "vrsg" atom looked up above, so the two have to change together.
    EXPECT_EQ(test::U32(&info->data[8]), 1u);  // the name atom
    const std::string text = "Hot Spot Index " + std::to_string(spot.id);
    // Two bytes come before the two-byte length, and the text follows with no end mark: "Hot Spot
    // Index 254" has 18 characters and makes 22 bytes.
    ASSERT_EQ(name->data.size(), 4 + text.size());
    EXPECT_EQ(test::U16(&name->data[2]), text.size());
    EXPECT_EQ(std::string(name->data.begin() + 4, name->data.end()), text);
    EXPECT_EQ(url->data, std::vector<uint8_t>{0});
  }
  // Comparing the whole list also fixes the order, which is ascending by index, and rules out
  // duplicates.
  EXPECT_EQ(ids, (std::vector<uint32_t>{3, 7, 254}));
}

TEST_F(PanoMovieTest, ProgressRunsOverTheStripsAndCancelLeavesNothing) {
  const Picture picture;
  // The temporary stream closes at the end of this statement, so the 14 bytes are on disk before
  // the writer starts.
  std::ofstream(Movie()) << "an older movie";
  std::vector<int32_t> told;
  const auto cancelAtThird = [&](int32_t percent) {
    told.push_back(percent);
    return told.size() < 3;
  };
  EXPECT_EQ(WritePanoramaMovie(picture.View(), Movie(), {}, cancelAtThird), kUserCanceledErr);
  // Strip n of 24 reports n * 100 / 24 cut to a whole number: 4.17, 8.33 and 12.5 become 4, 8 and
  // 12. The third call returns false and no fourth follows.
  EXPECT_EQ(told, (std::vector<int32_t>{4, 8, 12}));
  EXPECT_EQ(Entries(), std::vector<std::string>{"pano.MOV"});
  // Still the old 14 bytes: a cancelled write must leave the existing movie untouched and no
  // second file beside it.
  EXPECT_EQ(ReadFile(Movie()).size(), 14u);

  told.clear();
  ASSERT_EQ(WritePanoramaMovie(picture.View(), Movie(), {}, [&](int32_t p) { return told.push_back(p), true; }),
            kNoErr);
  ASSERT_EQ(told.size(), 24u);
  EXPECT_EQ(told.back(), 100);
  EXPECT_EQ(Entries(), std::vector<std::string>{"pano.MOV"});

  // The hot-spot strips run over the percentages again; a cancel among them leaves nothing.
  const HotSpotPicture spots;
  const HotSpotImage hotSpots = spots.View();
  MovieOptions options;
  options.hotSpots = &hotSpots;
  told.clear();
  // The target is a new name, so a leftover of either the movie or a working file would appear in
  // Entries. The first 24 calls belong to the image strips, and the cancel at call 30 falls on the
  // sixth hot-spot strip.
  EXPECT_EQ(WritePanoramaMovie(picture.View(), (folder_ / "spots.MOV").string(), options,
                               [&](int32_t p) { return told.push_back(p), told.size() < 30; }),
            kUserCanceledErr);
  ASSERT_EQ(told.size(), 30u);
  EXPECT_EQ(told[23], 100);
  EXPECT_EQ(told[24], 4);
  EXPECT_EQ(Entries(), std::vector<std::string>{"pano.MOV"});
}

TEST_F(PanoMovieTest, RefusesWhatCannotBecomeAMovie) {
  const Picture picture;
  PanoramaImage tooLow = picture.View();
  // With 23 rows each of the 24 strips would have a height of 0.
  tooLow.height = 23;
  PanoramaImage none = picture.View();
  none.pixels = nullptr;
  PanoramaImage tooWide = picture.View();
  // The width is a 16-bit field in the sample description, which ends at 65535. The stride grows
  // along with it so that only the width is at fault. The pixels do not cover this size, so the
  // refusal has to come before they are read.
  tooWide.width = 70000;
  tooWide.stride = 70000 * 3;
  for (const PanoramaImage& image : {tooLow, none, tooWide}) {
    EXPECT_EQ(WritePanoramaMovie(image, Movie(), {}, {}), kParamErr);
  }
  MovieOptions unknownVersion;
  unknownVersion.version = 3;
  EXPECT_EQ(WritePanoramaMovie(picture.View(), Movie(), unknownVersion, {}), kParamErr);
  const HotSpotPicture spots;
  HotSpotImage spotsTooLow = spots.View();
  spotsTooLow.height = 23;
  HotSpotImage noSpots = spots.View();
  noSpots.indexes = nullptr;
  HotSpotImage spotsStrideShort = spots.View();
  // One byte less than a row, so that rows would overlap.
  spotsStrideShort.stride = spots.width - 1;
  for (const HotSpotImage& bad : {spotsTooLow, noSpots, spotsStrideShort}) {
    MovieOptions options;
    options.hotSpots = &bad;
    EXPECT_EQ(WritePanoramaMovie(picture.View(), Movie(), options, {}), kParamErr);
  }
  // A folder that is not there: nothing is made anywhere.
  EXPECT_EQ(WritePanoramaMovie(picture.View(), (folder_ / "gone" / "pano.MOV").string(), {}, {}), kIoErr);
  // No movie was written before in this test, so an empty folder shows that none of the refusals
  // above left a file either.
  EXPECT_TRUE(Entries().empty());
}

TEST_F(PanoMovieTest, FfprobeListsTheImageTrack) {
  if (::access("/usr/bin/ffprobe", X_OK) != 0) GTEST_SKIP() << "ffprobe is not installed";
  const Picture picture;
  ASSERT_EQ(WritePanoramaMovie(picture.View(), Movie(), {}, {}), kNoErr);
  // Error output is joined to the normal output so that a failing check can print the reason.
  const std::string command =
      "/usr/bin/ffprobe -v error -show_entries stream=codec_type,codec_name,width,height,nb_frames -of compact '" +
      Movie() + "' 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
  EXPECT_EQ(::pclose(pipe), 0) << output;
  // ffprobe prints the fields in its own order, not in the order asked for, so the codec name
  // comes first here.
  EXPECT_NE(output.find("codec_name=mjpeg|codec_type=video|width=160|height=40"), std::string::npos) << output;
  EXPECT_NE(output.find("nb_frames=24"), std::string::npos) << output;
}

}  // namespace
}  // namespace qtvr
