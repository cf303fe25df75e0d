#include "app/stitchui/qtvr/pano_movie.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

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
  int32_t height = 24 * 40 + 5;
  std::vector<uint8_t> pixels;

  Picture() {
    pixels.resize(size_t(width) * 3 * size_t(height));
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        uint8_t* p = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 3];
        p[0] = uint8_t(StripBlue(y / tileHeight));
        p[1] = uint8_t(x);
        p[2] = 128;
      }
    }
  }
  static int32_t StripBlue(int32_t strip) { return 10 * strip; }
  PanoramaImage View() const { return {pixels.data(), width, height, ptrdiff_t(width) * 3}; }
};

class PanoMovieTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::path(QUILLORA_BINARY_DIR) / "qtvr-tests" /
              (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
               std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  std::string Movie() const { return (folder_ / "pano.MOV").string(); }
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder_)) names.push_back(e.path().filename().string());
    return names;
  }
  static std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  fs::path folder_;
};

// The trak whose media handler has this subtype.
MovieAtom TrackOf(const std::vector<MovieAtom>& moov, const std::string& handler) {
  for (const MovieAtom& trak : test::All(moov, "trak")) {
    const MovieAtom hdlr = test::Find(test::Children(trak), {"mdia", "hdlr"});
    if (hdlr.payload.size() >= 12 && test::Code(test::U32(&hdlr.payload[8])) == handler) return trak;
  }
  return {};
}

// The one sample description entry of a track: its type and bytes after the 16-byte head.
std::pair<std::string, std::vector<uint8_t>> Description(const MovieAtom& trak) {
  const MovieAtom stsd = test::Find(test::Children(trak), {"mdia", "minf", "stbl", "stsd"});
  if (stsd.payload.size() < 24) return {};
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
  size_t at = test::U32(&stco.payload[8]);
  const uint32_t count = test::U32(&stsz.payload[8]);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t size = test::U32(&stsz.payload[12 + 4 * i]);
    if (at + size > file.size()) return {};
    samples.emplace_back(file.begin() + long(at), file.begin() + long(at + size));
    at += size;
  }
  return samples;
}

TEST_F(PanoMovieTest, MovieHoldsTheThreeTracksAndItsControllerType) {
  const Picture picture;
  ASSERT_EQ(WritePanoramaMovie(picture.View(), Movie(), {}, {}), kNoErr);
  const std::vector<uint8_t> file = ReadFile(Movie());
  const std::vector<MovieAtom> top = test::ReadAtoms(file);
  ASSERT_EQ(top.size(), 3u);
  EXPECT_EQ(top[0].type, "ftyp");
  EXPECT_EQ(top[1].type, "moov");
  EXPECT_EQ(top[2].type, "mdat");
  const std::vector<MovieAtom> moov = test::Children(top[1]);
  EXPECT_EQ(test::All(moov, "trak").size(), 3u);
  EXPECT_EQ(test::Find(moov, {"udta", "ctyp"}).payload, (std::vector<uint8_t>{'q', 't', 'v', 'r'}));

  struct Case {
    const char* handler;
    uint32_t id;
    uint32_t flags;
    const char* reference;  // track reference type, "" for none
    uint32_t referenced;
    const char* description;
  };
  for (const Case& c : {Case{"qtvr", 1, 0xF, "pano", 2, "qtvr"}, Case{"pano", 2, 0xF, "imgt", 3, "pano"},
                        Case{"vide", 3, 0xE, "", 0, "jpeg"}}) {
    SCOPED_TRACE(c.handler);
    const MovieAtom trak = TrackOf(moov, c.handler);
    ASSERT_FALSE(trak.type.empty());
    const MovieAtom tkhd = test::Find(test::Children(trak), {"tkhd"});
    EXPECT_EQ(test::U32(&tkhd.payload[0]) & 0xFFFFFF, c.flags);
    EXPECT_EQ(test::U32(&tkhd.payload[12]), c.id);
    EXPECT_EQ(test::U32(&tkhd.payload[20]), kVRDuration);
    const MovieAtom reference = test::Find(test::Children(trak), {"tref"});
    if (*c.reference) {
      const auto refs = test::Children(reference);
      ASSERT_EQ(refs.size(), 1u);
      EXPECT_EQ(refs[0].type, c.reference);
      EXPECT_EQ(test::U32(refs[0].payload.data()), c.referenced);
    } else {
      EXPECT_TRUE(reference.type.empty());
    }
    EXPECT_EQ(Description(trak).first, c.description);
  }
  // The strips' 24 x 300 at 600 play within the panorama's 7200 at 3600.
  const MovieAtom image = TrackOf(moov, "vide");
  const MovieAtom mdhd = test::Find(test::Children(image), {"mdia", "mdhd"});
  EXPECT_EQ(test::U32(&mdhd.payload[12]), kTileTimeScale);
  EXPECT_EQ(test::U32(&mdhd.payload[16]), 24 * kTileDuration);
  const MovieAtom elst = test::Find(test::Children(image), {"edts", "elst"});
  EXPECT_EQ(test::U32(&elst.payload[8]), kVRDuration);
  EXPECT_EQ(test::U32(&elst.payload[16]), 6u << 16);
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
    const uint8_t* middle = &strip.pixels[(size_t(strip.height / 2) * size_t(strip.width) + 80) * 3];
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
  ASSERT_EQ(pdat->data.size(), kPdatSize);
  const uint8_t* p = pdat->data.data();
  // 160 high around a circumference of 24 x 40: a = atan(160 pi / 960) in degrees.
  const double a = std::atan(160 * 3.14159 / 960.0) * 180 / 3.14159;
  EXPECT_EQ(test::U16(p), 2);
  EXPECT_EQ(test::U32(p + 4), 1u);  // image track: the first 'imgt' reference
  EXPECT_EQ(test::U32(p + 8), 0u);  // no hot spots
  EXPECT_FLOAT_EQ(test::F32(p + 12), 0.0f);
  EXPECT_FLOAT_EQ(test::F32(p + 16), 360.0f);
  EXPECT_NEAR(test::F32(p + 20), -a, 1e-4);
  EXPECT_NEAR(test::F32(p + 24), a, 1e-4);
  EXPECT_NEAR(test::F32(p + 32), 2 * a, 1e-4);
  EXPECT_NEAR(test::F32(p + 44), 0.8 * 2 * a, 1e-4);
  EXPECT_EQ(test::U32(p + 48), uint32_t(picture.width));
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
  const test::QTAtomRead* hotSpots = test::Child(info, "hspa");
  ASSERT_NE(hotSpots, nullptr);
  EXPECT_TRUE(hotSpots->children.empty());
}

TEST_F(PanoMovieTest, ProgressRunsOverTheStripsAndCancelLeavesNothing) {
  const Picture picture;
  std::ofstream(Movie()) << "an older movie";
  std::vector<int32_t> told;
  const auto cancelAtThird = [&](int32_t percent) {
    told.push_back(percent);
    return told.size() < 3;
  };
  EXPECT_EQ(WritePanoramaMovie(picture.View(), Movie(), {}, cancelAtThird), kUserCanceledErr);
  EXPECT_EQ(told, (std::vector<int32_t>{4, 8, 12}));
  EXPECT_EQ(Entries(), std::vector<std::string>{"pano.MOV"});
  EXPECT_EQ(ReadFile(Movie()).size(), 14u);

  told.clear();
  ASSERT_EQ(WritePanoramaMovie(picture.View(), Movie(), {}, [&](int32_t p) { return told.push_back(p), true; }),
            kNoErr);
  ASSERT_EQ(told.size(), 24u);
  EXPECT_EQ(told.back(), 100);
  EXPECT_EQ(Entries(), std::vector<std::string>{"pano.MOV"});
}

TEST_F(PanoMovieTest, RefusesWhatCannotBecomeAMovie) {
  const Picture picture;
  PanoramaImage tooLow = picture.View();
  tooLow.height = 23;
  PanoramaImage none = picture.View();
  none.pixels = nullptr;
  PanoramaImage tooWide = picture.View();
  tooWide.width = 70000;
  tooWide.stride = 70000 * 3;
  for (const PanoramaImage& image : {tooLow, none, tooWide}) {
    EXPECT_EQ(WritePanoramaMovie(image, Movie(), {}, {}), kParamErr);
  }
  // A folder that is not there: nothing is made anywhere.
  EXPECT_EQ(WritePanoramaMovie(picture.View(), (folder_ / "gone" / "pano.MOV").string(), {}, {}), kIoErr);
  EXPECT_TRUE(Entries().empty());
}

TEST_F(PanoMovieTest, FfprobeListsTheImageTrack) {
  if (::access("/usr/bin/ffprobe", X_OK) != 0) GTEST_SKIP() << "ffprobe is not installed";
  const Picture picture;
  ASSERT_EQ(WritePanoramaMovie(picture.View(), Movie(), {}, {}), kNoErr);
  const std::string command =
      "/usr/bin/ffprobe -v error -show_entries stream=codec_type,codec_name,width,height,nb_frames -of compact '" +
      Movie() + "' 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
  EXPECT_EQ(::pclose(pipe), 0) << output;
  EXPECT_NE(output.find("codec_name=mjpeg|codec_type=video|width=160|height=40"), std::string::npos) << output;
  EXPECT_NE(output.find("nb_frames=24"), std::string::npos) << output;
}

}  // namespace
}  // namespace qtvr
