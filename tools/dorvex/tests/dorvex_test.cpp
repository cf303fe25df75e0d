/*
 * Tests the naming rule by direct calls and the program from outside, as a child process. The
 * fixture gives each test its own folder, writes BMP inputs there and runs the program through the
 * shell, so results are judged by exit code, standard output and the files left behind. A run that
 * succeeds deletes its hand-off, which therefore has to be written again before the next run.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "handoff.h"
#include "qim/codecs/image_writer.h"

namespace {

namespace fs = std::filesystem;

TEST(DorvexHandoff, MovieIsNamedWithoutTheDotAndWithMov) {
  struct Case {
    const char* handoff;
    const char* movie;
  };
  // Only what follows the last dot counts as the extension, so ".my.trip.bmp" gives "my.trip". In
  // ".bmp" that dot is also the leading one, nothing is left, and the folder is dropped too.
  for (const Case& c : {Case{".pano.bmp", "pano.MOV"}, Case{"/tmp/out/.pano.bmp", "/tmp/out/pano.MOV"},
                        Case{"/tmp/out/.my.trip.bmp", "/tmp/out/my.trip.MOV"}, Case{"plain.bmp", "plain.MOV"},
                        Case{"/tmp/.bmp", ""}, Case{"/tmp/.", ""}}) {
    EXPECT_EQ(dorvex::MovieNameFor(c.handoff), c.movie) << c.handoff;
  }
}

class DorvexProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::path(QUILLORA_BINARY_DIR) / "dorvex-tests" /
              (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
               std::to_string(::getpid()));
    // A folder left by a run that died before TearDown can bear this name, as process ids are
    // reused.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string Handoff(int32_t width, int32_t height) const {
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 3);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7);
    const std::string path = (folder_ / ".pano.bmp").string();
    qim::codecs::EncodeOptions options;
    options.format = qim::codecs::ImageFormat::kBmp;
    EXPECT_EQ(qim::codecs::EncodeImageFile(path, {pixels.data(), width, height, width * 3, 24}, options), 0);
    return path;
  }
  // At 24 bits all three channels get the same value: grey to the eye, but the program goes by the
  // depth and refuses it.
  std::string GreyPicture(const char* name, int32_t width, int32_t height, int32_t bitsPerPixel) const {
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * size_t(bitsPerPixel / 8), 0);
    // Spot 5 fills the first half of the buffer and 0, no spot, the rest.
    for (size_t i = 0; i < pixels.size() / 2; ++i) pixels[i] = 5;
    const std::string path = (folder_ / name).string();
    qim::codecs::EncodeOptions options;
    options.format = qim::codecs::ImageFormat::kBmp;
    EXPECT_EQ(qim::codecs::EncodeImageFile(
                  path, {pixels.data(), width, height, width * (bitsPerPixel / 8), bitsPerPixel}, options),
              0);
    return path;
  }
  // Runs Dorvex with the arguments (each quoted); its exit code and its standard output.
  static int Run(const std::vector<std::string>& arguments, std::string& output) {
    // Single quotes keep paths with spaces whole, provided that no argument holds a single quote.
    std::string command = "'";
    command.append(DORVEX_PROGRAM).append("'");
    for (const std::string& argument : arguments) command += " '" + argument + "'";
    FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe) return -1;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    const int status = ::pclose(pipe);
    // Without a normal exit there is no code to extract; -1 matches none the tests expect.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  fs::path folder_;
};

TEST_F(DorvexProgram, MakesTheMovieAndRemovesTheHandoff) {
  const std::string handoff = Handoff(200, 24 * 30);
  std::string output;
  ASSERT_EQ(Run({handoff}, output), 0) << output;
  // rfind from position 0 matches a prefix only, which leaves out the varying seconds.
  EXPECT_EQ(output.rfind("movie=pano.MOV tiles=24 image=200x720 seconds=", 0), 0u) << output;
  EXPECT_TRUE(fs::is_regular_file(folder_ / "pano.MOV"));
  EXPECT_FALSE(fs::exists(handoff));
}

TEST_F(DorvexProgram, KeepsTheHandoffWhenNoMovieCanBeMade) {
  std::string output;
  EXPECT_EQ(Run({(folder_ / ".missing.bmp").string()}, output), 1);
  // The picture decodes, but 20 rows are fewer than the 24 needed, so the run ends before the
  // hand-off's removal.
  const std::string tooLow = Handoff(200, 20);
  EXPECT_EQ(Run({tooLow}, output), 1);
  EXPECT_TRUE(fs::exists(tooLow));
  EXPECT_FALSE(fs::exists(folder_ / "pano.MOV"));
  // The one entry is the hand-off, so no partial file stays under another name either.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

// The movie's controller type says its version; the hot-spot picture adds a Graphics track.
TEST_F(DorvexProgram, VersionAndHotSpotsFollowTheCommandLine) {
  const std::string grey = GreyPicture("spots.bmp", 100, 24 * 15, 8);
  const std::string colour = GreyPicture("colour.bmp", 100, 24 * 15, 24);
  struct Case {
    std::vector<std::string> options;
    int exitCode;
    const char* controller;  // "" when no movie is made
    bool hotSpotTrack;
  };
  for (const Case& c :
       {Case{{}, 0, "qtvr", false}, Case{{"--version", "1"}, 0, "STpn", false},
        Case{{"--version", "2", "--hot-spots", grey}, 0, "qtvr", true},
        Case{{"--hot-spots", grey, "--version", "1"}, 0, "STpn", true}, Case{{"--hot-spots", colour}, 2, "", false},
        Case{{"--version", "3"}, 2, "", false}, Case{{"--version"}, 2, "", false}}) {
    std::string arguments;
    for (const std::string& option : c.options) arguments += option + " ";
    SCOPED_TRACE(arguments);
    // An earlier case's movie must not pass for this one's.
    fs::remove(folder_ / "pano.MOV");
    std::vector<std::string> command = c.options;
    // With the path last, a lone "--version" takes it as its value, which is neither 1 nor 2,
    // hence exit code 2.
    command.push_back(Handoff(200, 24 * 30));
    std::string output;
    EXPECT_EQ(Run(command, output), c.exitCode) << output;
    if (!*c.controller) {
      EXPECT_FALSE(fs::exists(folder_ / "pano.MOV"));
      continue;
    }
    std::ifstream in(folder_ / "pano.MOV", std::ios::binary);
    const std::string movie{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_NE(movie.find(std::string("ctyp") + c.controller), std::string::npos);
    EXPECT_EQ(movie.find("smc ") != std::string::npos, c.hotSpotTrack);
  }
}

}  // namespace
