#include "app/edit/webexport/quicktime_export.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "export_fixture.h"
#include "platform/mac/atomic_file.h"

namespace {

using namespace export_test;

// Width and height of a BMP file (bottom-up: a positive height).
std::pair<int32_t, int32_t> BmpSize(const fs::path& path) {
  const std::vector<uint8_t> bytes = swf_test::ReadFile(path.string());
  if (bytes.size() < 26 || bytes[0] != 'B' || bytes[1] != 'M') return {0, 0};
  auto at = [&](size_t i) { return int32_t(bytes[i] | bytes[i + 1] << 8 | bytes[i + 2] << 16 | bytes[i + 3] << 24); };
  return {at(18), at(22)};
}

class ExportWritersQuickTime : public ExportFixture {
 protected:
  void SetUp() override {
    record_ = (home_.root / "builder-was-given").string();
    setenv("DORVEX_STUB_RECORD", record_.c_str(), 1);
  }
  // The stub program as the bundle's movie builder.
  void InstallBuilder() {
    const fs::path macos = app_.Bundle().Folder() / "Contents/Resources/Dorvex.app/Contents/MacOS";
    fs::create_directories(macos);
    fs::copy_file(DORVEX_STUB, macos / "Dorvex", fs::copy_options::overwrite_existing);
  }
  int Export(qim::Picture* picture, const std::u16string& name) {
    ExportTarget target;
    target.folder = Out().string();
    target.name = name;
    return ExportQuickTime(picture, &target);
  }
  // What the builder was opened with; waits for the stub to record it (at most 10 s).
  std::string BuilderArguments() const {
    std::string text;
    for (int i = 0; i < 1000 && !platform::mac::ReadWholeFile(record_, text); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return text;
  }

  std::string record_;
};

TEST_F(ExportWritersQuickTime, HandsTheTurnedAndCutPictureToTheBuilder) {
  InstallBuilder();
  const struct {
    int32_t width, height;
    int32_t bmpWidth, bmpHeight;
  } cases[] = {
      {2990, 1000, 1000, 2976},  // cut down to a multiple of 24
      {3000, 1000, 1000, 3000},  // 125 x 24 already: not cut
      {2401, 700, 700, 2400},
      {100, 64, 64, 96},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    fs::remove(record_);
    fs::remove_all(Out());
    fs::create_directories(Out());
    const auto picture = Gradient(c.width, c.height);
    EXPECT_TRUE(Boxes(0, [&] { EXPECT_EQ(Export(picture.get(), u"pano.MOV"), 1); }).empty());
    EXPECT_EQ(Listing(Out()), (std::vector<std::string>{".pano.bmp"}));
    EXPECT_EQ(BmpSize(Out() / ".pano.bmp"), std::make_pair(c.bmpWidth, c.bmpHeight));
    EXPECT_EQ(BuilderArguments(), (Out() / ".pano.bmp").string() + "\n");
  }
}

// The builder reports its movie on its standard output; the program, started from a terminal,
// shows none of it there or on standard error (a trace with QUILLORA_LOG=debug).
TEST_F(ExportWritersQuickTime, TheBuildersReportStaysOffTheProgramsOutput) {
  InstallBuilder();
  const auto picture = Gradient(300, 100);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(Export(picture.get(), u"pano.MOV"), 1);
  // The stub reports before it records its arguments.
  EXPECT_EQ(BuilderArguments(), (Out() / ".pano.bmp").string() + "\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(ExportWritersQuickTime, TheTopRowsOfTheTurnedPictureAreKept) {
  InstallBuilder();
  const auto picture = Gradient(2990, 1000);
  ASSERT_EQ(Export(picture.get(), u"pano.MOV"), 1);
  qim::Ref<qim::Picture> turned(picture->Copy());
  ASSERT_TRUE(RotatePic(turned.get(), 90));
  long error = 0;
  qim::Ref<qim::Picture> written(OpenImgFile((Out() / ".pano.bmp").c_str(), &error));
  ASSERT_TRUE(written);
  qim::Ref<qim::Layer> expected(turned->Flatten()), got(written->Flatten());
  for (const auto& [x, y] : {std::pair{0, 0}, {999, 0}, {500, 1000}, {0, 2975}, {999, 2975}}) {
    const uint8_t* e = expected->Pixels() + int64_t(y) * expected->Stride() + x * 3;
    const uint8_t* g = got->Pixels() + int64_t(y) * got->Stride() + x * 3;
    EXPECT_TRUE(std::equal(e, e + 3, g)) << x << ", " << y;
  }
}

TEST_F(ExportWritersQuickTime, AnExistingMovieIsNeverDeleted) {
  InstallBuilder();
  shell_test::TestBundle::Write(Out() / "pano.MOV", "an earlier movie");
  const auto picture = Gradient(300, 100);
  EXPECT_EQ(Boxes(1, [&] { EXPECT_EQ(Export(picture.get(), u"pano.MOV"), 0); }).size(), 1u);
  std::string kept;
  platform::mac::ReadWholeFile((Out() / "pano.MOV").string(), kept);
  EXPECT_EQ(kept, "an earlier movie");
  EXPECT_FALSE(fs::exists(record_));
}

TEST_F(ExportWritersQuickTime, HandOffNames) {
  EXPECT_EQ(QuickTimeHandOffName(u"pano.MOV"), u".pano.bmp");
  EXPECT_EQ(QuickTimeHandOffName(u"my.pano.MOV"), u".my.pano.bmp");
  EXPECT_EQ(QuickTimeHandOffName(u"pano/.MOV"), u".pano.bmp");
  EXPECT_EQ(QuickTimeHandOffName(u"pano"), u".pano.bmp");
}

// Each failure shows message 5 once and returns 0; a movie file of that name is never
// deleted, and no hand-off file is left without a builder to take it.
TEST_F(ExportWritersQuickTime, FailuresAreToldAndLeaveNoHandOff) {
  const auto picture = Gradient(300, 100);
  struct Case {
    const char* what;
    bool builder;
    const char* existing;  // made before the export
    std::vector<std::string> left;
  };
  const Case cases[] = {
      {"the movie builder is missing", false, nullptr, {}},
      {"a movie of that name exists", true, "pano.MOV", {"pano.MOV"}},
      {"the hand-off cannot be written", true, ".pano.bmp/", {".pano.bmp"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Out());
    fs::create_directories(Out());
    fs::remove_all(app_.Bundle().Folder() / "Contents/Resources/Dorvex.app");
    if (c.builder) InstallBuilder();
    if (c.existing && std::string(c.existing).back() == '/')
      fs::create_directories(Out() / c.existing);
    else if (c.existing)
      shell_test::TestBundle::Write(Out() / c.existing, "an earlier movie");
    const auto boxes = Boxes(1, [&] { EXPECT_EQ(Export(picture.get(), u"pano.MOV"), 0); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(u"/pano.MOV\""), std::u16string::npos);
    EXPECT_EQ(Listing(Out()), c.left);
  }
}

}  // namespace
