/*
 * Runs the command in process through RunWith, which collects the exit code and both streams in a
 * Result, and checks the three outcomes: 2 with the usage text for a bad command line, 0 with a
 * summary and a PNG, and 1 when the file cannot be written. Files go into a folder that the
 * fixture creates before each test and removes afterwards.
 */
#include "text_layer_command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "qim/picture/picture.h"

namespace {

namespace fs = std::filesystem;

struct Result {
  int code;
  std::string out, err;
};

Result RunWith(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int code = textlayer::Run(args, out, err);
  return {code, out.str(), err.str()};
}

std::string Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class TextLayerCommandTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folder.
    dir_ = fs::temp_directory_path() / ("text-layer-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Out(const char* name) const { return (dir_ / name).string(); }
  fs::path dir_;
};

TEST_F(TextLayerCommandTest, BadCommandLinesAreRefused) {
  // Parsing fails before anything is rendered, so the relative name x.png is never written.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"Text"},
      {"-o", "x.png"},
      {"--size", "0", "Text", "-o", "x.png"},
      {"--size", "big", "Text", "-o", "x.png"},
      {"--zoom", "-1", "Text", "-o", "x.png"},
      {"--align", "middle", "Text", "-o", "x.png"},
      {"--colour", "0x1000000", "Text", "-o", "x.png"},
      {"--colour", "red", "Text", "-o", "x.png"},
      {"Text", "More", "-o", "x.png"},
      {"--face"},
      {"--shadow", "Text", "-o", "x.png"},
  };
  for (const auto& args : cases) {
    const Result r = RunWith(args);
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("usage: text-layer"), std::string::npos);
  }
}

// An unknown face must fall back to the one that Arial resolves to, so both the summary and the
// file's bytes have to agree. The doubled backslash passes a literal backslash and n, which the
// command turns into the line break behind lines=2.
TEST_F(TextLayerCommandTest, MissingFaceWritesTheSamePictureAsArial) {
  const Result arial = RunWith({"--face", "Arial", "--size", "48", "--align", "right", "--colour", "0x0000FF",
                                "Quillora\\nPanorama", "-o", Out("arial.png")});
  const Result missing = RunWith({"--face", "NoSuchFace", "--size", "48", "--align", "right", "--colour", "0x0000FF",
                                  "Quillora\\nPanorama", "-o", Out("missing.png")});
  ASSERT_EQ(arial.code, 0) << arial.err;
  ASSERT_EQ(missing.code, 0) << missing.err;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(arial.out, m, std::regex("layer=(\\d+)x(\\d+) lines=2 face=Liberation Sans\\n$")))
      << arial.out;
  EXPECT_EQ(missing.out, arial.out);
  EXPECT_EQ(Bytes(Out("arial.png")), Bytes(Out("missing.png")));

  qim::Ref<qim::Picture> picture(qim::Picture::Create());
  ASSERT_EQ(picture->Open(Out("arial.png"), {}), 0);
  // The size in the summary must be the size of the saved picture.
  EXPECT_EQ(picture->Width(), std::stoi(m[1]));
  EXPECT_EQ(picture->Height(), std::stoi(m[2]));
}

TEST_F(TextLayerCommandTest, UnwritableOutputFails) {
  // The command line itself is valid, so the missing folder shows up only when saving, with exit
  // code 1 and not 2.
  const Result r = RunWith({"Text", "-o", Out("no-such-folder/x.png")});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("cannot write"), std::string::npos);
}

}  // namespace
