/*
 * Checks the conversion from XML text to table words, and the writing of those words as source.
 * Convert writes a small one-stage cascade to a temporary file, reads it back with
 * ReadOpenCvCascade and passes it to ConvertToFaceModel, so the reader is exercised along with the
 * converter. The tests then compare single words at fixed positions: counts from word 4, the stage
 * threshold at word 11 and the first feature at word 12.
 */
#include "face_model_conversion.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "opencv_cascade.h"
#include "table_writer.h"

namespace {

using facecascade::kLeafScale;

// nodes holds "left right feature threshold" groups. CascadeFile writes one feature per stump in
// the same order, so stump i normally names feature i.
struct Stump {
  std::string nodes;  // internalNodes text
  double left, right;
  std::string rects;  // the feature's <rects> items
  bool tilted = false;
};

// A one-stage cascade file of the stumps, written to a temporary file.
std::string CascadeFile(const std::vector<Stump>& stumps, double stageThreshold) {
  std::string weak, features;
  for (const auto& s : stumps) {
    weak += "<_><internalNodes>" + s.nodes + "</internalNodes><leafValues>" + std::to_string(s.left) + " " +
            std::to_string(s.right) + "</leafValues></_>";
    // The tilted element is written only when set, so the other cases also cover a file that lacks
    // it.
    features += "<_><rects>" + s.rects + "</rects>" + (s.tilted ? "<tilted>1</tilted>" : "") + "</_>";
  }
  const std::string xml =
      "<?xml version=\"1.0\"?><opencv_storage><cascade type_id=\"opencv-cascade-classifier\">"
      "<stageType>BOOST</stageType><featureType>HAAR</featureType><height>20</height><width>20</width>"
      "<stages><_><maxWeakCount>" +
      std::to_string(stumps.size()) + "</maxWeakCount><stageThreshold>" + std::to_string(stageThreshold) +
      "</stageThreshold><weakClassifiers>" + weak + "</weakClassifiers></_></stages><features>" + features +
      "</features></cascade></opencv_storage>";
  // mkstemp creates the file and replaces the X's inside path itself, so path must be a writable
  // string of its own.
  std::string path = (std::filesystem::temp_directory_path() / "face-cascade-XXXXXX").string();
  const int fd = mkstemp(path.data());
  close(fd);
  // The unnamed stream closes at the end of this statement, so the text is on disk before the path
  // is returned.
  std::ofstream(path) << xml;
  return path;
}

// EXPECT rather than ASSERT, because ASSERT can only leave a function that returns void; this way
// the temporary file is also removed after a failed read.
facecascade::Conversion Convert(const std::vector<Stump>& stumps, double stageThreshold = 0.5) {
  const std::string path = CascadeFile(stumps, stageThreshold);
  facecascade::OpenCvCascade cascade;
  std::string error;
  EXPECT_TRUE(facecascade::ReadOpenCvCascade(path, cascade, error)) << error;
  unlink(path.c_str());
  return facecascade::ConvertToFaceModel(cascade);
}

std::string Rect(int x, int y, int w, int h, int weight) {
  return "<_>" + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " + std::to_string(h) + " " +
         std::to_string(weight) + ".</_>";
}

// One byte per number, x lowest: Word(2, 3, 8, 5) is 0x05080302. Each number must fit its byte,
// and h must stay below 128 to keep the sign bit clear.
int32_t Word(int x, int y, int w, int h) {
  return x | y << 8 | w << 16 | h << 24;
}

TEST(FaceModelConversion, KindsSignsAndTheBinOfTheThreshold) {
  struct Case {
    const char* what;
    std::string rects;
    int kind;
    std::vector<int32_t> params;
    bool leftBelow;  // OpenCV's left leaf for engine values below the threshold bin
  };
  // The first rectangle is the whole area and the others add weight to a part of it: -1 over 8 x 5
  // and 2 over 4 x 5 cancel out on an even picture. Where leftBelow is false, the expected engine
  // value has the opposite sign to OpenCV's sum, so the leaves swap and the threshold is negated.
  // The checkerboards' third parameter is the point where the four fields meet, x = 4 + 5 = 9 and
  // y = 4 + 4 = 8.
  const Case cases[] = {
      {"edge, right half weighted",
       Rect(2, 3, 8, 5, -1) + Rect(6, 3, 4, 5, 2),
       1,
       {Word(2, 3, 8, 5), Word(6, 3, 4, 5)},
       false},
      {"edge, left half weighted",
       Rect(2, 3, 8, 5, -1) + Rect(2, 3, 4, 5, 2),
       1,
       {Word(2, 3, 8, 5), Word(2, 3, 4, 5)},
       true},
      {"edge, lower half weighted",
       Rect(4, 2, 6, 10, -1) + Rect(4, 7, 6, 5, 2),
       1,
       {Word(4, 2, 6, 10), Word(4, 7, 6, 5)},
       false},
      {"edge with the weights turned round",
       Rect(2, 3, 8, 5, 1) + Rect(6, 3, 4, 5, -2),
       1,
       {Word(2, 3, 8, 5), Word(6, 3, 4, 5)},
       true},
      {"three bands across",
       Rect(3, 4, 12, 6, -1) + Rect(7, 4, 4, 6, 3),
       2,
       {Word(3, 4, 12, 6), Word(7, 4, 4, 6)},
       true},
      {"three bands down", Rect(5, 2, 6, 9, -1) + Rect(5, 5, 6, 3, 3), 2, {Word(5, 2, 6, 9), Word(5, 5, 6, 3)}, true},
      {"checkerboard, upper left and lower right",
       Rect(4, 4, 10, 8, -1) + Rect(4, 4, 5, 4, 2) + Rect(9, 8, 5, 4, 2),
       3,
       {Word(4, 4, 10, 8), Word(4, 4, 5, 4), 9 | 8 << 8},
       true},
      {"checkerboard, upper right and lower left",
       Rect(4, 4, 10, 8, -1) + Rect(9, 4, 5, 4, 2) + Rect(4, 8, 5, 4, 2),
       3,
       {Word(4, 4, 10, 8), Word(9, 4, 5, 4), 9 | 8 << 8},
       false},
  };
  const double threshold = 0.0125;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto conversion = Convert({{"0 -1 0 " + std::to_string(threshold), 0.25, 0.75, c.rects}}, 1.5);
    // The message is evaluated only on failure, when unmapped has a first line to show.
    ASSERT_TRUE(conversion.unmapped.empty()) << conversion.unmapped.front();
    const auto& w = conversion.words;
    EXPECT_EQ(w[1], 1);
    EXPECT_EQ(w[4], 1) << "feature count";
    // Words 5 to 10 count the features of kinds 1 to 6, so just the case's own kind may be 1.
    for (int k = 1; k <= 6; ++k) EXPECT_EQ(w[4 + k], k == c.kind ? 1 : 0) << "kind " << k;
    EXPECT_EQ(w[11], int32_t(std::ceil(kLeafScale * 1.5)) + 358);
    const size_t at = 12;
    for (size_t k = 0; k < c.params.size(); ++k) EXPECT_EQ(w[at + k], c.params[k]);
    // The 48 bins follow the parameters, so they start at word 14 with two parameters and at 15
    // with three.
    const size_t lut = at + c.params.size();
    const int32_t low = int32_t(std::lround(kLeafScale * (c.leftBelow ? 0.25 : 0.75)));
    const int32_t high = int32_t(std::lround(kLeafScale * (c.leftBelow ? 0.75 : 0.25)));
    // The first and last bins of both halves are checked, which pins the change of leaf between
    // bins 23 and 24.
    EXPECT_EQ(w[lut], low);
    EXPECT_EQ(w[lut + 23], low);
    EXPECT_EQ(w[lut + 24], high);
    EXPECT_EQ(w[lut + 47], high);
    // The first engine value of bin 24: ((v + 8192 - origin) >> 14) = 24 from there on.
    const double limit = (c.leftBelow ? threshold : -threshold) * 268435456.0;
    // The limit is 3355443.2 or its negative, so first is 3355444 when the left leaf lies below
    // and -3355443 otherwise.
    const int64_t first = c.leftBelow ? int64_t(std::ceil(limit)) : int64_t(std::floor(limit)) + 1;
    // Bin 24 begins 24 * 16384 - 8192 = 385024 above the stored origin, which makes the origin
    // 3355444 - 385024 = 2970420, or -3740467 for the negated threshold.
    EXPECT_EQ(w[lut + 48], first - (24 * 16384 - 8192));
    EXPECT_EQ(w[lut + 49], 1 << 21);
    // Two words follow the 48 bins and nothing comes after them: 64 words in all with two
    // parameters, 65 with three.
    EXPECT_EQ(w.size(), lut + 50);
  }
}

// The stumps come in as kinds 2, 1, 2 and must be stored as 1, 2, 2, with the two of kind 2 still
// in their original order. Each takes 2 parameters + 48 bins + 2 words = 52 words, hence the steps
// from word 12 to 64 and 116.
TEST(FaceModelConversion, FeaturesAreStoredKindByKind) {
  const auto conversion = Convert({{"0 -1 0 0.01", 0.1, 0.9, Rect(3, 4, 12, 6, -1) + Rect(7, 4, 4, 6, 3)},
                                   {"0 -1 1 0.02", 0.2, 0.8, Rect(2, 3, 8, 5, -1) + Rect(6, 3, 4, 5, 2)},
                                   {"0 -1 2 0.03", 0.3, 0.7, Rect(5, 2, 6, 9, -1) + Rect(5, 5, 6, 3, 3)}});
  ASSERT_EQ(conversion.mapped, 3);
  const auto& w = conversion.words;
  EXPECT_EQ(w[4], 3);
  EXPECT_EQ(w[5], 1);
  EXPECT_EQ(w[6], 2);
  EXPECT_EQ(w[12], Word(2, 3, 8, 5)) << "the kind-1 feature first";
  EXPECT_EQ(w[12 + 52], Word(3, 4, 12, 6));
  EXPECT_EQ(w[12 + 104], Word(5, 2, 6, 9));
}

// Each case breaks one condition for a mappable stump. The tree has two nodes and so expects two
// lines, the others one. The outside rectangle ends at 14 + 8 = 22 in a window 20 wide, and
// feature 7 is named where only feature 0 exists.
TEST(FaceModelConversion, NodesWithoutATableFormAreListed) {
  struct Case {
    const char* what;
    Stump stump;
    int lines;
    const char* reason;
  };
  const std::string edge = Rect(2, 3, 8, 5, -1) + Rect(6, 3, 4, 5, 2);
  const Case cases[] = {
      {"a tree of two nodes", {"1 0 0 0.01 0 -1 0 0.02", 0.1, 0.9, edge}, 2, "reason=tree node"},
      {"a tilted feature", {"0 -1 0 0.01", 0.1, 0.9, edge, true}, 1, "reason=tilted feature"},
      {"weights that are no edge",
       {"0 -1 0 0.01", 0.1, 0.9, Rect(2, 3, 8, 5, -1) + Rect(6, 3, 4, 5, 3)},
       1,
       "reason=rectangle layout"},
      {"a band not in the middle",
       {"0 -1 0 0.01", 0.1, 0.9, Rect(3, 4, 12, 6, -1) + Rect(3, 4, 4, 6, 3)},
       1,
       "reason=rectangle layout"},
      {"a rectangle outside the window",
       {"0 -1 0 0.01", 0.1, 0.9, Rect(14, 3, 8, 5, -1) + Rect(18, 3, 4, 5, 2)},
       1,
       "reason=rectangle outside"},
      {"a feature that does not exist", {"0 -1 7 0.01", 0.1, 0.9, edge}, 1, "reason=no such feature"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto conversion = Convert({c.stump});
    // A refused stump is still counted in stumps, but not in mapped.
    EXPECT_EQ(conversion.stumps, 1);
    EXPECT_EQ(conversion.mapped, 0);
    // ASSERT, because the checks below read the first line.
    ASSERT_EQ(int(conversion.unmapped.size()), c.lines);
    EXPECT_NE(conversion.unmapped[0].find("unmapped stage=0 weak=0 node=0"), std::string::npos)
        << conversion.unmapped[0];
    EXPECT_NE(conversion.unmapped[0].find(c.reason), std::string::npos) << conversion.unmapped[0];
  }
}

// Covers two separate exits of the reader: a path that cannot be opened, and well-formed XML whose
// feature type is LBP instead of HAAR.
TEST(FaceModelConversion, RefusesFilesThatAreNoHaarCascade) {
  facecascade::OpenCvCascade cascade;
  std::string error;
  EXPECT_FALSE(facecascade::ReadOpenCvCascade("/nonexistent/cascade.xml", cascade, error));
  std::string path = (std::filesystem::temp_directory_path() / "face-cascade-XXXXXX").string();
  close(mkstemp(path.data()));
  std::ofstream(path) << "<?xml version=\"1.0\"?><opencv_storage><cascade><stageType>BOOST</stageType>"
                         "<featureType>LBP</featureType></cascade></opencv_storage>";
  EXPECT_FALSE(facecascade::ReadOpenCvCascade(path, cascade, error));
  EXPECT_NE(error.find("not a boosted Haar cascade"), std::string::npos);
  unlink(path.c_str());
}

TEST(TableWriter, WritesTheTableSource) {
  std::string path = (std::filesystem::temp_directory_path() / "face-table-XXXXXX").string();
  close(mkstemp(path.data()));
  std::string error;
  ASSERT_TRUE(facecascade::WriteTableSource(path, facecascade::TableFormat::kFaceModel, {1, -2, 3}, "x.xml", error));
  std::ifstream in(path);
  // The empty braces make a default iterator, which marks the end of the stream, so the whole file
  // is read.
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("zfFaceModelTable[] = {\n    1, -2, 3,\n};"), std::string::npos) << text;
  EXPECT_NE(text.find("zfFaceModelTableWords = 3;"), std::string::npos);
  unlink(path.c_str());
  // The directory does not exist, so no file can be created there and the writer has to report
  // failure.
  EXPECT_FALSE(facecascade::WriteTableSource("/nonexistent/dir/t.cpp", facecascade::TableFormat::kFaceModel, {1},
                                             "x.xml", error));
  facecascade::TableFormat format;
  EXPECT_TRUE(facecascade::ParseTableFormat("face-model", format));
  EXPECT_FALSE(facecascade::ParseTableFormat("landmarks", format));
}

}  // namespace
