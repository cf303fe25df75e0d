// The player's engine side on videos made here from a slope photo: sampling, frame selection
// into numbered BMP files, enlargement, cancel, the messages of a stitch that cannot be made,
// the crop handed on and the progress the engine's stages show.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/intake/thumbs/thumbnail.h"
#include "app/shell/imagefiles/image_files.h"
#include "damage_file.h"
#include "edit_mode_player.h"
#include "platform/mac/movable_handle.h"
#include "qim/pc/utf.h"
#include "selected_frames.h"
#include "sprocka_gf.h"
#include "sprocka_test_app.h"
#include "test_video.h"

namespace sprocka {
namespace {

namespace fs = std::filesystem;

// Records the times it decodes and can cancel at the n-th progress step.
class RecordingPlayer : public CEditModePlayer {
 public:
  // Requested times in call order, noted before the real decoder runs, so a frame that fails to
  // decode is listed as well.
  std::vector<long> times;
  // Counted from 0; a negative value never cancels.
  int cancelAtStep = -1;

 protected:
  DIBHandle DecodeFrame(long timeMs) override {
    times.push_back(timeMs);
    return CEditModePlayer::DecodeFrame(timeMs);
  }
  int StepProgress(int percent) override {
    // With cancelAtStep at 60, calls 0 to 59 go on to the base class and the 61st returns 1, which
    // asks the player to stop. The counter moves only while a cancel is set.
    if (cancelAtStep >= 0 && steps_++ == cancelAtStep) return 1;
    return CEditModePlayer::StepProgress(percent);
  }

 private:
  int steps_ = 0;
};

class DriverTest : public ::testing::Test {
 protected:
  DriverTest() {
    // app_ is already constructed when this body runs, so its folder exists. Enlargement needs the
    // parameter blob, which is placed here beside the UI folder.
    fs::copy_file(SPROCKA_SUPERRES_BLOB, app_.UiFolder().parent_path() / "UFile.sddat");
    folder_ = sprocka_test::MakeTempFolder("sprocka_driver");
  }
  ~DriverTest() override { fs::remove_all(folder_); }

  // Opens a video made to these settings; the player must then hold it.
  void Open(CEditModePlayer& player, const sprocka_test::VideoSpec& spec) {
    const std::string clip = folder_ + "/clip.avi";
    ASSERT_TRUE(sprocka_test::MakeVideo(spec, clip));
    long error = 0;
    ASSERT_EQ(player.OpenFile(qim::pc::ToUtf16(clip).c_str(), nullptr, &error), 1);
  }
  // The text of the next message box, which is closed.
  void ExpectBox(std::u16string* text) {
    // The answer is queued, so this must be called before the action that shows the box. The
    // string is written through the pointer later and has to live until then. If no box appears,
    // the answer stays pending.
    app_.Driver().GetBackEnd().PushModalAnswer([text](qim::Window& w) {
      *text = w.Find("view_text")->GetText();
      w.Close();
    });
  }
  // Reads the expected text from the same string resources as the program, so the tests compare by
  // id and not by wording.
  static std::u16string String(int32_t id) {
    char16_t text[512] = {};
    ResLoadString(id, text, 512);
    return text;
  }

  sprocka_test::SprockaApp app_;
  std::string folder_;
};

std::u16string Utf16(const CQimStringW& s) {
  return std::u16string(s, size_t(s.GetLength()));
}

// The step is 1000 / rate, doubled for a one-step run at 25 fps but not at 10 fps. The count is
// duration / step: 10000 / 80 gives 125, while 40 / 80 leaves no sample at all. A rate of 0 must
// give zeros instead of a division by zero.
TEST(VideoSampling, CountsAndStepsOfBothRuns) {
  struct Case {
    long duration;
    double rate;
    bool oneStep;
    long count;
    double step;
  } cases[] = {
      {10000, 25.0, false, 250, 40.0},                               // 0, 40 ... 9960 ms
      {10000, 25.0, true, 125, 80.0},                                // every second frame
      {10000, 10.0, true, 100, 100.0},                               // at 10 fps every frame
      {10000, 10.0, false, 100, 100.0}, {40, 25.0, false, 1, 40.0},  // one frame: too few to select from
      {40, 25.0, true, 0, 80.0},        {0, 0.0, false, 0, 0.0},     // no frame rate
  };
  for (const Case& c : cases) {
    const VideoSampling s = SampleVideo(c.duration, c.rate, c.oneStep);
    EXPECT_EQ(s.count, c.count) << c.duration << " ms at " << c.rate << (c.oneStep ? " one-step" : "");
    EXPECT_DOUBLE_EQ(s.stepMs, c.step) << c.duration << " ms at " << c.rate;
  }
}

TEST_F(DriverTest, TenSecondsAt25FpsAreSampledEvery40MsAndEvery80MsInOneStep) {
  RecordingPlayer player;
  // 250 frames at 25 fps make ten seconds. The picture moves with the frame number n, so there is
  // motion to select frames by.
  Open(player, {25, 250, 96, 72, "n*3", "700"});
  std::vector<CQimStringW> paths;
  std::vector<CThumbnail*> thumbnails;
  // The results seen in these tests are 0 for a finished run, 1 for a cancelled one and 2 for too
  // few samples.
  ASSERT_EQ(player.GetRenderData(paths, &thumbnails, 0), 0);
  ASSERT_EQ(player.times.size(), 250u);
  for (size_t i = 0; i < player.times.size(); ++i) ASSERT_EQ(player.times[i], long(i) * 40) << i;
  EXPECT_GE(paths.size(), 2u);
  ASSERT_EQ(thumbnails.size(), paths.size());
  for (size_t i = 0; i < paths.size(); ++i) {
    EXPECT_TRUE(fs::exists(qim::pc::ToUtf8(Utf16(paths[i])))) << i;
    EXPECT_EQ(thumbnails[i]->GetImageInfo()->path, qim::pc::ToUtf8(Utf16(paths[i]))) << "thumbnails follow the order";
    // The list holds plain pointers, so whoever asked for the thumbnails has to delete them.
    DeleteFrameThumbnail(thumbnails[i]);
  }

  // Drops the 250 times of the first run, so the one-step run is counted on its own.
  player.times.clear();
  EXPECT_NE(player.DoStitchWithoutGenerate(0), nullptr);
  ASSERT_EQ(player.times.size(), 125u);
  for (size_t i = 0; i < player.times.size(); ++i) ASSERT_EQ(player.times[i], long(i) * 80) << i;
  // Releases the stitch that DoStitchWithoutGenerate left with the player.
  player.FreeStitch();
}

TEST_F(DriverTest, UnderTwoSamplesNothingIsSelectedAndNoMessageShows) {
  RecordingPlayer player;
  // One frame at 25 fps lasts 40 ms, which gives one sample in the normal run and none in the
  // one-step run.
  Open(player, {25, 1, 96, 72, "0", "700"});
  std::vector<CQimStringW> paths;
  EXPECT_EQ(player.GetRenderData(paths, nullptr, 0), 2);
  EXPECT_TRUE(paths.empty());
  std::u16string text;
  // This answer is meant to stay unused: one pending answer at the end proves that no box opened.
  ExpectBox(&text);
  EXPECT_EQ(player.DoStitchWithoutGenerate(0), nullptr);
  EXPECT_TRUE(player.times.empty());
  EXPECT_EQ(app_.Driver().PendingAnswers(), 1u) << "no message box was shown";
  EXPECT_TRUE(text.empty());
}

// The real player on an MJPEG pan: frames damaged in the file are counted by the time the
// frames are picked; the clean pan counts none.
TEST_F(DriverTest, DamagedFramesOfTheVideoAreCounted) {
  // The clean pass shows that the counter does not also fire on intact frames.
  for (const bool damage : {false, true}) {
    SCOPED_TRACE(damage ? "damaged" : "clean");
    const std::string clip = folder_ + (damage ? "/damaged.avi" : "/clean.avi");
    sprocka_test::VideoSpec spec;
    spec.frames = 20;
    ASSERT_TRUE(sprocka_test::MakeVideo(spec, clip));
    if (damage) {
      ASSERT_TRUE(platform::media::testing::DamageMiddle(clip));
    }
    // Uses the player itself and not the recording subclass, so nothing sits between the test and
    // the decoding.
    CEditModePlayer player;
    long error = 0;
    ASSERT_EQ(player.OpenFile(qim::pc::ToUtf16(clip).c_str(), nullptr, &error), 1);
    std::vector<CQimStringW> paths;
    EXPECT_EQ(player.GetRenderData(paths, nullptr, 0), 0);
    if (damage) {
      // Only a lower bound, as the test does not fix how many frames the damage reaches.
      EXPECT_GE(player.GetDamagedFrameCount(), 1);
    } else {
      EXPECT_EQ(player.GetDamagedFrameCount(), 0);
    }
  }
}

TEST_F(DriverTest, ASingleKeptFrameCannotBeStitched) {
  RecordingPlayer player;
  Open(player, {25, 50, 96, 72, "0", "700"});  // no motion: only the first frame is kept
  std::u16string text;
  ExpectBox(&text);
  EXPECT_EQ(player.DoStitchWithoutGenerate(0), nullptr);
  // String 32 is the message for having too few frames; both ways into stitching must show it.
  EXPECT_EQ(text, String(32));

  // A list of one path is refused with the same message as a video that yields a single frame.
  char one[1][1024] = {"/nowhere/Selectd.bmp"};
  text.clear();
  ExpectBox(&text);
  EXPECT_EQ(player.DoStitch(one, 1), nullptr);
  EXPECT_EQ(text, String(32));
}

TEST_F(DriverTest, EnlargedFramesAreSavedTwiceTheSizeUnderFreeNames) {
  const int width = 641, height = 480;
  // The odd width forces row padding: 641 pixels take 1923 bytes and are rounded up to 1924.
  std::vector<uint8_t> rows(size_t((width * 24 + 31) / 32 * 4) * height);
  // 7 and 251 share no factor, so the pattern runs through all the values 0 to 250 before it
  // repeats, and the rows differ from each other.
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = uint8_t(i * 7 % 251);
  DIBHandle frame = nullptr;
  ASSERT_EQ(CSprockaGF::Convert24BitDataDataToDIB(width, height, rows.data(), &frame), 1);
  const std::u16string folder = qim::pc::ToUtf16(folder_ + "/");
  std::vector<CQimStringW> paths;
  std::vector<CThumbnail*> thumbnails;
  // The second argument asks for enlargement. The first call saves the frame doubled, the second
  // saves it as it is, and both append to the same lists.
  ASSERT_EQ(DoSelectedPictures(frame, 1, folder.c_str(), &thumbnails, paths, 0), 1);
  ASSERT_EQ(DoSelectedPictures(frame, 0, folder.c_str(), &thumbnails, paths, 0), 1);
  // The frame still belongs to the caller after both calls, and the saved files do not depend on
  // it.
  platform::mac::DisposeHandle(frame);

  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(Utf16(paths[0]), folder + u"Selectd.bmp");
  // The first name is taken by now, so the second file gets a number instead of overwriting it.
  EXPECT_EQ(Utf16(paths[1]), folder + u"Selectd_1.bmp");
  // The enlarged width is even on the input side: 641 is cut to 640 and doubled to 1280, while 480
  // rows become 960. The frame saved without enlargement keeps all 641 columns.
  EXPECT_EQ(GetImgFileDimension((folder_ + "/Selectd.bmp").c_str()), (SIZE{1280, 960}));
  EXPECT_EQ(GetImgFileDimension((folder_ + "/Selectd_1.bmp").c_str()), (SIZE{641, 480}));
  ASSERT_EQ(thumbnails.size(), 2u);
  // The thumbnail keeps the 4:3 shape: at a width of 100 the height is 100 * 960 / 1280 = 75.
  EXPECT_EQ(thumbnails[0]->GetPict()->Width(), 100);
  EXPECT_EQ(thumbnails[0]->GetPict()->Height(), 75);
  for (CThumbnail* thumbnail : thumbnails) DeleteFrameThumbnail(thumbnail);

  // A missing frame must return 0 and add no path, so the list still has two entries.
  EXPECT_EQ(DoSelectedPictures(nullptr, 1, folder.c_str(), nullptr, paths, 0), 0) << "no frame";
  EXPECT_EQ(paths.size(), 2u);
}

// A one-pixel column of another colour stays in its own two columns of the enlarged frame; the
// frame's packed form would share its colour with the pixel it is paired with.
TEST_F(DriverTest, EnlargedFramesKeepTheColourOfEveryColumn) {
  const int width = 48, height = 32;
  const size_t rowBytes = size_t((width * 24 + 31) / 32 * 4);
  // Bytes are in blue, green, red order, so orange has the high last value and blue the high first
  // one.
  constexpr uint8_t kOrange[3] = {30, 120, 220}, kBlue[3] = {220, 110, 40};
  std::vector<uint8_t> rows(rowBytes * height);
  // Column 21 is the second pixel of the packed pair 20 and 21, the case in which shared chroma
  // would bleed into column 20.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) rows[size_t(y) * rowBytes + size_t(x) * 3 + c] = x == 21 ? kBlue[c] : kOrange[c];
  DIBHandle frame = nullptr;
  ASSERT_EQ(CSprockaGF::Convert24BitDataDataToDIB(width, height, rows.data(), &frame), 1);
  DIBHandle enlarged = _SuperResolution(frame);
  platform::mac::DisposeHandle(frame);
  ASSERT_NE(enlarged, nullptr);
  int w = 0, h = 0;
  ASSERT_TRUE(CSprockaGF::GetDibSize(enlarged, &w, &h));
  ASSERT_EQ(w, 2 * width);
  ASSERT_EQ(h, 2 * height);
  // Skips the 40-byte bitmap header; a 24-bit DIB has no palette, so the pixels follow at once.
  const auto* pixels = reinterpret_cast<const uint8_t*>(platform::mac::HLock(enlarged)) + 40;
  // The middle row is far from the edges. All source rows are alike, so it does not matter whether
  // they are stored bottom up.
  const uint8_t* row = pixels + size_t((w * 24 + 31) / 32 * 4) * size_t(h / 2);
  // Source column 21 becomes columns 42 and 43. The limits leave room for filtering: blue 220 must
  // stay above 170 and red 40 below 90.
  for (int x : {42, 43}) {  // the blue column
    EXPECT_GT(row[3 * x], 170) << x;
    EXPECT_LT(row[3 * x + 2], 90) << x;
  }
  // Columns 40 and 41 come from source column 20, 44 and 45 from column 22; both must stay orange.
  for (int x : {40, 41, 44, 45}) {  // its neighbours, 40 and 41 from its packed pair
    EXPECT_LT(row[3 * x], 80) << x;
    EXPECT_GT(row[3 * x + 2], 170) << x;
  }
  platform::mac::HUnlock(enlarged);
  platform::mac::DisposeHandle(enlarged);
}

TEST_F(DriverTest, ACancelKeepsTheFramesSavedSoFar) {
  RecordingPlayer player;
  Open(player, {25, 100, 96, 72, "n*4", "700"});
  // The 61st progress step cancels. Only 59 frames have been read by then, so steps and frames do
  // not match one to one.
  player.cancelAtStep = 60;
  std::vector<CQimStringW> paths;
  EXPECT_EQ(player.GetRenderData(paths, nullptr, 0), 1);
  EXPECT_EQ(player.times.size(), 59u) << "the frames before the cancel were read";
  // An empty list would let the loop below pass without checking any file.
  ASSERT_FALSE(paths.empty());
  for (const CQimStringW& path : paths) EXPECT_TRUE(fs::exists(qim::pc::ToUtf8(Utf16(path))));
}

// With a height of 240 the edges swap and flip: top is 240 - 200 = 40 and bottom is 240 - 20 =
// 220. Left and right pass through unchanged.
TEST(MosaicCrop, BottomUpRowsBecomeTopDown) {
  const tagRECT crop = CropTopDown({10, 20, 300, 200}, 240);
  EXPECT_EQ(crop.left, 10);
  EXPECT_EQ(crop.top, 40);
  EXPECT_EQ(crop.right, 300);
  EXPECT_EQ(crop.bottom, 220);
}

// Each stage of the engine counts from 0 to 100 again, and the mapping must turn that into one bar
// that never falls back. Halfway through alignment the bar shows 10 + 80 / 2 = 50 in the normal
// run and 60 + 30 / 2 = 75 in one step.
TEST(EngineProgress, StagesFillTheirShareOfTheBar) {
  struct Step {
    long engine;
    long shown;
  };
  struct Case {
    bool oneStep;
    long start;
    std::vector<Step> steps;
  } cases[] = {
      // pyramids 0-10, alignment 10-90, rendering 90-100
      {false, 0, {{0, 0}, {50, 5}, {100, 10}, {0, 10}, {50, 50}, {100, 90}, {0, 90}, {50, 95}, {100, 100}}},
      // after the selection half: 50-60, 60-90, 90-100
      {true, 50, {{0, 50}, {50, 55}, {100, 60}, {0, 60}, {50, 75}, {100, 90}, {0, 90}, {50, 95}, {100, 100}}},
  };
  for (const Case& c : cases) {
    // A new mapping for each case, so no progress carries over from the run before.
    ProgressMapping mapping;
    long last = c.start;
    for (const Step& step : c.steps) {
      // The value shown last is fed back in, as the mapping needs it to place the next one; the
      // steps must therefore run in order.
      last = mapping.Map(last, step.engine, c.oneStep);
      EXPECT_EQ(last, step.shown) << (c.oneStep ? "one-step " : "") << "engine " << step.engine;
    }
  }
}

}  // namespace
}  // namespace sprocka
