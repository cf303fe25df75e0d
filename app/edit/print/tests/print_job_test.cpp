/*
 * Runs whole print jobs against a plug-in that records document and page calls and the images
 * drawn, and a host that records progress, merging and messages. A test picture whose colour at
 * each point can be computed again lets the checks prove which part of it landed on which sheet.
 * The jobs cover page order, centring, tiling, cancelling and failures at each stage. The log and
 * the host's events live as long as the fixture, so tests that print repeatedly clear what they
 * compare.
 */
#include "app/edit/print/print_job.h"

#include <gtest/gtest.h>

#include <cmath>

#include "print_test_support.h"
#include "recording_print_plugin.h"

namespace app::edit::print {
namespace {

using namespace platform::mac;
using testing::PatternAt;
using testing::PatternPicture;
using testing::RecordingHost;

// Letter in landscape: 756 x 576 points printable, quarter-inch margins.
constexpr int32_t kPw = 756, kPh = 576, kMargin = 18;

class PrintJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(printer_.LoadPlugIn(RECORDING_PRINT_BUNDLE), 1);
    ASSERT_NE(printer_.Instance(), nullptr);
    printer_.TakePrintInfo();
    ASSERT_EQ(PMSetOrientation(printer_.pageFormat, kPMLandscape, false), kPMNoError);
  }
  void TearDown() override {
    if (picture_) picture_->Release();
  }
  // The cast holds only because SetUp loaded the recording plug-in, whose instances have this
  // layout.
  RecordingLog& Log() { return reinterpret_cast<RecordingInstance*>(printer_.Instance())->log; }
  int32_t Print(int32_t w, int32_t h, PageLayout layout, int32_t dpi) {
    // Overwrites the pointer without releasing the former picture, so a test that prints again
    // releases it first; TearDown releases the last one.
    picture_ = PatternPicture(w, h);
    return RunPrintJob(printer_, picture_, layout, dpi, host_, plan_);
  }
  // Every pixel of every image of the page is the picture's pixel under it, with the page's
  // picture origin at the sheet point (destLeft, destTop) and `scale` points per pixel.
  void ExpectPagePixels(int page, int32_t pictLeft, int32_t pictTop, double destLeft, double destTop, double scale) {
    int images = 0;
    for (const RecordedImage& image : Log().images) {
      if (image.page != page) continue;
      ++images;
      // Turns the image's place on the sheet back into a picture pixel. At 0.5 points per pixel, a
      // tile 200 points to the right of the origin starts at pixel 400.
      const int32_t x0 = pictLeft + int32_t(std::lround((image.left - destLeft) / scale));
      const int32_t y0 = pictTop + int32_t(std::lround((image.top - destTop) / scale));
      for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
          uint8_t bgr[3];
          PatternAt(x0 + x, y0 + y, bgr);
          const unsigned char* argb = &image.argb[(size_t(y) * image.width + x) * 4];
          // The recorded bytes are alpha, red, green, blue, while the pattern is given as blue,
          // green, red, hence the reversed indices.
          ASSERT_EQ((std::array<int, 4>{argb[0], argb[1], argb[2], argb[3]}),
                    (std::array<int, 4>{255, bgr[2], bgr[1], bgr[0]}))
              << "page " << page << " at " << x0 + x << ", " << y0 + y;
        }
    }
    // Without this a page with no images would pass, as the loop would have nothing to compare.
    EXPECT_GT(images, 0) << "page " << page;
  }

  CPrintPlugin printer_;
  RecordingHost host_;
  PrintPagePlan plan_;
  qim::Picture* picture_ = nullptr;
};

TEST_F(PrintJobTest, TwoByOnePrintsLeftThenRightHalf) {
  // At 72 dpi a pixel is one point, so the picture fills both sheets exactly and no centring comes
  // into play.
  ASSERT_EQ(Print(2 * kPw, kPh, {2, 1}, 72), 1);
  EXPECT_EQ(Log().calls,
            (std::vector<std::string>{"document", "page", "end page", "page", "end page", "end document"}));
  EXPECT_EQ(plan_.dest[0], (SRect32{kMargin, kMargin, kMargin + kPw, kMargin + kPh}));
  ExpectPagePixels(0, 0, 0, kMargin, kMargin, 1.0);
  ExpectPagePixels(1, kPw, 0, kMargin, kMargin, 1.0);
  EXPECT_EQ(printer_.printSettings->jobName, "Panorama");
  EXPECT_EQ(printer_.printSettings->lastPage, 2u);
  EXPECT_EQ(host_.merged, 0);
  EXPECT_EQ(host_.Count("merge"), 1);
}

TEST_F(PrintJobTest, TwoByTwoPrintsDownTheColumns) {
  ASSERT_EQ(Print(2 * kPw, 2 * kPh, {2, 2}, 72), 1);
  const int32_t origins[4][2] = {{0, 0}, {0, kPh}, {kPw, 0}, {kPw, kPh}};  // upper left, lower left, ...
  for (int page = 0; page < 4; ++page)
    ExpectPagePixels(page, origins[page][0], origins[page][1], kMargin, kMargin, 1.0);
}

TEST_F(PrintJobTest, OddCentringRemaindersGoRightAndDown) {
  // 3 points free across and 3 down: 1 before, 2 after.
  ASSERT_EQ(Print(2 * kPw - 3, kPh - 3, {2, 1}, 72), 1);
  // The width of 1509 splits unevenly: the first sheet loses one point at its left and holds 755
  // pixels, the second holds the other 754 and leaves two points free at its right.
  EXPECT_EQ(plan_.dest[0], (SRect32{kMargin + 1, kMargin + 1, kMargin + kPw, kMargin + 1 + kPh - 3}));
  EXPECT_EQ(plan_.dest[1], (SRect32{kMargin, kMargin + 1, kMargin + kPw - 2, kMargin + 1 + kPh - 3}));
  // The sheet's edge lies one pixel before the picture starts.
  EXPECT_EQ(plan_.pict[0].left, -1);
  ExpectPagePixels(0, 0, 0, kMargin + 1, kMargin + 1, 1.0);
  ExpectPagePixels(1, kPw - 1, 0, kMargin, kMargin + 1, 1.0);
}

TEST_F(PrintJobTest, TilesOverlapAndTheLastEndsTheRow) {
  // At 144 dpi tiles start 400 pixels apart and read 8 more, which is 4 points of overlap: 408
  // pixels draw 204 points. For 790 the area is 395 points, so the tile starting at 200 draws 195.
  // For 399 the 199.5 points become 199.
  const struct {
    int32_t width;
    std::vector<int> read, drawn;  // per tile of the first row
  } cases[] = {
      {800, {408, 400}, {204, 200}},  // a full last tile takes the plain step
      {790, {408, 390}, {204, 195}},  // a short one reaches the end of the drawn area
      {399, {399}, {199}},            // the drawn area is truncated
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    Log().images.clear();
    // Restarts the page numbers, so that each case finds its images on page 0.
    Log().pages = 0;
    if (picture_) picture_->Release();
    ASSERT_EQ(Print(c.width, 100, {1, 1}, 144), 1);  // half a point per pixel
    std::vector<int> read, drawn;
    for (const RecordedImage& image : Log().images) {
      read.push_back(image.width);
      drawn.push_back(int(std::lround(image.right - image.left)));
    }
    EXPECT_EQ(read, c.read);
    EXPECT_EQ(drawn, c.drawn);
    ExpectPagePixels(0, 0, 0, Log().images[0].left, Log().images[0].top, 0.5);
  }
}

TEST_F(PrintJobTest, CancelDuringAPageEndsTheDocumentOnceAndRemovesTheLayers) {
  host_.cancelAtProgress = 2;  // the second tile of the first page
  ASSERT_EQ(Print(2 * kPw, kPh, {2, 1}, 72), 0);
  // The page already begun is still ended before the document, and the second sheet is not
  // started.
  EXPECT_EQ(Log().calls, (std::vector<std::string>{"document", "page", "end page", "end document"}));
  EXPECT_EQ(host_.Count("merge"), 1);
  EXPECT_EQ(host_.Count("remove"), 1);
  EXPECT_EQ(host_.events.back(), "end");
}

TEST_F(PrintJobTest, FailuresAtEachStage) {
  Log().cancelDialog = true;
  EXPECT_EQ(Print(200, 100, {1, 1}, 72), 0);
  EXPECT_TRUE(Log().calls.empty()) << "a cancelled dialog prints nothing";
  // With the dialog cancelled, the host hears of its closing and nothing else: no begin, and so no
  // end.
  EXPECT_EQ(host_.events, (std::vector<std::string>{"dialog closed"}));

  Log().cancelDialog = false;
  Log().failBeginDocument = true;
  host_.events.clear();
  picture_->Release();
  EXPECT_EQ(Print(200, 100, {1, 1}, 72), 0);
  // Once begin has been reported, end follows even though no document could be opened.
  EXPECT_EQ(host_.events, (std::vector<std::string>{"dialog closed", "begin", "message 180", "end"}));

  // A page that cannot begin is skipped; the others print.
  Log().failBeginDocument = false;
  Log().failBeginPage = {0};
  picture_->Release();
  EXPECT_EQ(Print(2 * kPw, kPh, {2, 1}, 72), 1);
  EXPECT_EQ(Log().calls, (std::vector<std::string>{"document", "page failed", "page", "end page", "end document"}));
  // Recorded pages count only those that began, so the right half, the second sheet, is page 0
  // here.
  ExpectPagePixels(0, kPw, 0, kMargin, kMargin, 1.0);

  // More sheets than the tables hold are refused before anything starts.
  Log().calls.clear();
  picture_->Release();
  // 19 x 1 is one sheet more than the 18 allowed; below, 6 x 4 = 24 is refused and 6 x 3 = 18 just
  // fits.
  EXPECT_EQ(Print(2000, 2000, {19, 1}, 72), 0);
  EXPECT_TRUE(Log().calls.empty());
  PrintPagePlan plan;
  EXPECT_FALSE(PlanPrintPages({100, 100, 72, 72, kPw, kPh}, {6, 4}, 72, 0, 0, plan));
  EXPECT_TRUE(PlanPrintPages({100, 100, 72, 72, kPw, kPh}, {6, 3}, 72, 0, 0, plan));
}

TEST(PrintPictTest, EmptyDestinationFails) {
  RecordingHost host;
  qim::Picture* picture = PatternPicture(50, 50);
  // No width but 30 high: one empty side is enough for the call to return 0.
  const SRect32 empty{10, 10, 10, 40};
  EXPECT_EQ(PrintPict(nullptr, &empty, picture, nullptr, 0, 100, 1, 792, host), 0);
  picture->Release();
}

}  // namespace
}  // namespace app::edit::print
