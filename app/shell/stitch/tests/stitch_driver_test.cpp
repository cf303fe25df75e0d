// The stitcher over the stand-in engine: progress mapping, size checks, error messages, crop
// conversion and the list bookkeeping around faults.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <utility>

#include "app/shell/stitch/stitch.h"
#include "fake_engine.h"
#include "qim/picture/layer.h"
#include "qim/picture/picture.h"

namespace {

namespace fs = std::filesystem;

// Captures message ids and styles in place of showing them. The two lists grow together, so
// styles[i] belongs to messages[i]; tests clear them between cases.
class RecordingStitch : public CStitch {
 public:
  std::vector<int32_t> messages;
  std::vector<uint32_t> styles;

 protected:
  void ShowMessage(int32_t id, uint32_t style) override {
    messages.push_back(id);
    styles.push_back(style);
  }
};

// Above the 200 x 200 that SizeCheck expects to pass, and shared by the photos of a load, so size
// checks do not interfere with tests about something else.
const POINT kSize{400, 300};

class StitchDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qim::RegisterPictureKinds();
    // The fake is reset before the stitcher is made, because InitStitch gives it the callback
    // table and a later reset would wipe that. The progress stages are reset on the class, so they
    // are not tied to one stitcher and could carry over from an earlier test.
    Fake().Reset();
    CStitch::ResetProgressStages();
    stitch_ = std::make_unique<RecordingStitch>();
    ASSERT_EQ(stitch_->InitStitch(0, STITCH_HORIZONTAL, OUTPUT_FULL), 1);
  }
  void TearDown() override {
    // The stitcher goes first, while the fake still has its table; Reset then frees the fake's
    // picture through that table, with a function that takes no user data.
    stitch_.reset();
    Fake().Reset();
  }
  // Loads the paths without automatic order.
  void Load(std::vector<std::string> paths) {
    // A failing ASSERT here leaves this helper only, and the calling test carries on.
    std::vector<POINT> sizes(paths.size(), kSize);
    ASSERT_EQ(stitch_->LoadImages(paths, sizes.data(), 0, nullptr, nullptr, 0), 1);
  }
  std::unique_ptr<RecordingStitch> stitch_;
};

// Scripts raw engine percentages and compares what the stitcher shows after each one. A fall back
// to 0 after 100 starts the next stage, and each stage fills its own share of the bar. One
// stitcher runs the cases in turn, so each operation also has to start its stages afresh.
TEST_F(StitchDriverTest, ProgressMapsEngineStagesOntoOneBar) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, std::vector<long>>> reports;
    std::function<void(CStitch&)> run;
    std::vector<int> shown;
  };
  std::vector<std::string> three{"/a.jpg", "/b.jpg", "/c.jpg"};
  const std::vector<POINT> sizes(3, kSize);
  long columns = 3, rows = 1;
  tagStitchStyle style;
  const Case cases[] = {
      {"stitch",
       {{"PSAutoStitch", {0, 50, 100, 0, 50, 100}}},
       [&](CStitch& s) {
         // The load gets no scripted reports, so the six values come from the stitch alone. Its
         // two passes take 40 and 60 of the bar: 50 in the first shows 20, 50 in the second shows
         // 40 + 30 = 70.
         std::vector<std::string> p = three;
         s.LoadImages(p, sizes.data(), 0, nullptr, nullptr, 0);
         s.DoStitch(columns, rows);
       },
       {0, 20, 40, 40, 70, 100}},
      {"automatic style",
       {{"PSAutoStyleStitch", {0, 100, 0, 100, 0, 100, 0, 100}}},
       [&](CStitch& s) {
         // Four stages take 10, 10, 50 and 30 of the bar, so their ends show 10, 20, 70 and 100.
         std::vector<std::string> p = three;
         s.DoAutoStyleStitch(p, sizes.data(), style, columns, rows);
       },
       {0, 10, 10, 20, 20, 70, 70, 100}},
      {"load then automatic order, whose second pass holds the full bar",
       {{"PSLoadImages", {100}}, {"PSAutoOrder", {0, 100, 0, 50}}},
       [&](CStitch& s) {
         // With ordering asked for, the load ends at 90 and the first ordering pass fills the last
         // 10. The second pass reports 0 and 50, yet the bar stays at 100 and does not fall back.
         std::vector<std::string> p = three;
         s.LoadImages(p, sizes.data(), 1, nullptr, nullptr, 0);
       },
       {90, 90, 100, 100, 100}},
      {"out of range, and back",
       {{"PSLoadImages", {150, -5}}},
       [&](CStitch& s) {
         // 150 is held to 100, and the -5 after it does not pull the bar down.
         std::vector<std::string> p = three;
         s.LoadImages(p, sizes.data(), 0, nullptr, nullptr, 0);
       },
       {100, 100}},
      {"ordering alone shows the engine's percentage from 0",
       {{"PSLoadImages", {100}}, {"PSAutoOrder", {0, 40, 100}}},
       [&](CStitch& s) {
         // The load without ordering fills the whole bar to 100. The separate ordering call then
         // starts a new bar, so 40 shows as 40 and not as part of a shared one.
         std::vector<std::string> p = three;
         s.LoadImages(p, sizes.data(), 0, nullptr, nullptr, 0);
         s.AutoOrderImages(nullptr, nullptr, nullptr);
       },
       {100, 0, 40, 100}},
      {"three-stage load",
       {{"PSLoadImages", {0, 100, 0, 100, 0, 100}}},
       [&](CStitch& s) {
         // The last argument of 1 selects three stages with shares of 20, 40 and 40, which end at
         // 20, 60 and 100.
         std::vector<std::string> p = three;
         s.LoadImages(p, sizes.data(), 0, nullptr, nullptr, 1);
       },
       {0, 20, 20, 60, 60, 100}},
  };
  for (const Case& c : cases) {
    Fake().shown.clear();
    // Enter erases each script as it is used, so it has to be set again for each case.
    for (const auto& [name, percents] : c.reports) Fake().progress[name] = percents;
    c.run(*stitch_);
    EXPECT_EQ(Fake().shown, c.shown) << c.name;
  }
}

TEST_F(StitchDriverTest, SizeCheck) {
  struct Case {
    std::vector<POINT> sizes;
    int32_t passes;
    std::vector<int32_t> messages;
  };
  // A side of 200 passes and 199 gives message 181. Against 1000, a side of 1099 passes, but 1100,
  // a full tenth more, gives message 14, for heights as for widths. The last pair differs by far
  // more than a tenth and still expects 181, so smallness is decided before difference.
  const Case cases[] = {
      {{{200, 200}, {200, 200}}, 1, {}},     {{{199, 200}, {200, 200}}, 0, {181}},
      {{{1000, 800}, {1099, 800}}, 1, {}},   {{{1000, 800}, {1100, 800}}, 0, {14}},
      {{{800, 1000}, {800, 1100}}, 0, {14}}, {{{400, 100}, {100, 400}}, 0, {181}},
  };
  for (const Case& c : cases) {
    stitch_->messages.clear();
    stitch_->styles.clear();
    EXPECT_EQ(stitch_->_VerifyImageSize(c.sizes.data(), static_cast<int32_t>(c.sizes.size()), nullptr, 0, 1), c.passes)
        << c.sizes[0].x << "x" << c.sizes[0].y;
    EXPECT_EQ(stitch_->messages, c.messages);
    if (!c.messages.empty()) {
      EXPECT_EQ(stitch_->styles[0], 0x30u);
    }
  }
  // Quiet checks take the further sizes into account and show nothing.
  stitch_->messages.clear();
  const POINT small{100, 100};
  // The 400 x 300 photo would pass alone; the 100 x 100 one in the second list makes the check
  // fail. The final 0 asks for silence.
  EXPECT_EQ(stitch_->_VerifyImageSize(&kSize, 1, &small, 1, 0), 0);
  // A missing size array is refused without a message even though messages are asked for.
  EXPECT_EQ(stitch_->_VerifyImageSize(nullptr, 1, nullptr, 0, 1), 0);
  EXPECT_TRUE(stitch_->messages.empty());
}

TEST_F(StitchDriverTest, EngineCodesBecomeMessages) {
  struct Case {
    long code;
    std::vector<int32_t> messages;
  };
  // Code -1 is a cancel and stays silent; -3 and -4 share one message.
  const Case cases[] = {{-1, {}}, {-2, {4}}, {-5, {260}}, {-4, {7}}, {-3, {7}}};
  for (const Case& c : cases) {
    stitch_->messages.clear();
    Fake().codes["PSLoadImages"] = c.code;
    std::vector<std::string> paths{"/a.jpg", "/b.jpg"};
    const std::vector<POINT> sizes(2, kSize);
    // LoadImages answers 1 for success and 0 for failure, so the engine's code shows through the
    // message alone.
    EXPECT_EQ(stitch_->LoadImages(paths, sizes.data(), 0, nullptr, nullptr, 0), 0);
    EXPECT_EQ(stitch_->messages, c.messages) << c.code;
    EXPECT_EQ(stitch_->GetImageCount(), 0) << "a failed load releases the lists";
  }
  stitch_->messages.clear();
  // The code set for PSLoadImages is still in force, but codes are kept per entry point and this
  // call goes through another one.
  Fake().codes["PSAutoStyleStitch"] = -5;
  std::vector<std::string> paths{"/a.jpg", "/b.jpg"};
  const std::vector<POINT> sizes(2, kSize);
  tagStitchStyle style;
  long columns = 2, rows = 1;
  EXPECT_EQ(stitch_->DoAutoStyleStitch(paths, sizes.data(), style, columns, rows), nullptr);
  EXPECT_EQ(stitch_->messages, std::vector<int32_t>{260});
  // A fine-tune the engine refuses is said the same way; a cancelled one is not.
  for (const Case& c : cases) {
    stitch_->messages.clear();
    Fake().codes["PSFineTune"] = c.code;
    POINT pairs[6]{};
    // The last load failed, so no photos are held; the fake does not look at that and simply
    // returns the scripted code.
    EXPECT_EQ(stitch_->FineTune(pairs, {0, 0}, 1), nullptr) << c.code;
    EXPECT_EQ(stitch_->messages, c.messages) << c.code;
  }
}

TEST_F(StitchDriverTest, PhotoFileErrorsWinOverTheEngineCode) {
  // The process id in the name keeps test runs going on at the same time out of each other's
  // folder.
  const fs::path dir = fs::path(::testing::TempDir()) / ("stitch_files_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // load reads it.
  std::ofstream(dir / "broken.jpg") << "not a picture";
  struct Case {
    std::string path;
    int32_t message;
  };
  // The first path is never created and expects message 32; the second exists but cannot be
  // decoded and expects 12.
  const Case cases[] = {{(dir / "gone.jpg").string(), 32}, {(dir / "broken.jpg").string(), 12}};
  // Makes the fake fetch each photo through the host's callback, where the file errors arise;
  // otherwise the load would succeed without touching the disk.
  Fake().loadThroughHost = true;
  for (const Case& c : cases) {
    stitch_->messages.clear();
    std::vector<std::string> paths{c.path};
    EXPECT_EQ(stitch_->LoadImages(paths, &kSize, 0, nullptr, nullptr, 0), 0);
    EXPECT_EQ(stitch_->messages, std::vector<int32_t>{c.message}) << c.path;
  }
  fs::remove_all(dir);
}

// Photos are decoded ahead only in the room the engine's memory leaves, so what the engine holds
// is counted exactly: its blocks and the photos handed to it, through its own callbacks, and
// given back as it frees them (its result among them).
TEST_F(StitchDriverTest, CountsWhatTheEngineHolds) {
  const std::string photoPath = std::string(QUILLORA_TESTDATA_DIR) + "/panorama/forest/image10.jpg";
  const POINT photoSize{1024, 683};
  std::vector<std::string> paths{photoPath, photoPath};
  const std::vector<POINT> sizes(2, photoSize);
  ASSERT_EQ(stitch_->LoadImages(paths, sizes.data(), 0, nullptr, nullptr, 0), 1);
  const StitchCallbackTable& table = Fake().table;
  // Runs inside PSAutoStitch before the fake allocates its result, so the count holds just what
  // this hook takes.
  Fake().duringCall = [&] {
    // The get-image callback reads a path slot of 1024 bytes; zero filling ends the string.
    unsigned char slot[1024] = {};
    std::memcpy(slot, photoPath.data(), photoPath.size());
    DIBHandle photo = nullptr;
    ASSERT_EQ(table.pfnGetImage(&slot, &photo, table.pUserData), 0);
    ASSERT_NE(photo, nullptr);
    // A 40-byte header and 683 rows of 3072 bytes, already a multiple of 4, make 2,098,216 bytes.
    const uint64_t photoBytes = 40 + uint64_t(1024 * 3) * 683;
    EXPECT_EQ(stitch_->EngineBytes(), photoBytes);
    DIBHandle block = table.pfnMemAlloc(1000);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(stitch_->EngineBytes(), photoBytes + 1000);
    // What pfnGetImage gave goes back through pfnDeleteImage, what pfnMemAlloc gave through
    // pfnMemFree; both have to lower the count.
    table.pfnDeleteImage(&photo, table.pUserData);
    table.pfnMemFree(block);
    EXPECT_EQ(stitch_->EngineBytes(), 0u);
  };
  long columns = 2, rows = 1;
  ASSERT_NE(stitch_->DoStitch(columns, rows), nullptr);
  EXPECT_GT(stitch_->EngineBytes(), 0u) << "the engine holds its result";
  // Emptying the field as the block is freed keeps the reset in TearDown from freeing it a second
  // time.
  table.pfnMemFree(std::exchange(Fake().result, nullptr));  // as the engine lets its result go
  EXPECT_EQ(stitch_->EngineBytes(), 0u);
}

TEST_F(StitchDriverTest, CropComesBackTopDown) {
  Load({"/a.jpg", "/b.jpg"});
  long columns = 2, rows = 1;
  ASSERT_NE(stitch_->DoStitch(columns, rows), nullptr);
  SRect32 crop;
  stitch_->GetCropRect(crop);
  // The engine's crop counts rows from the bottom of a picture 1000 high: 20 and 970 turn into a
  // top of 1000 - 970 = 30 and a bottom of 1000 - 20 = 980. Left and right stay.
  EXPECT_EQ(crop, (SRect32{10, 30, 990, 980}));
  // FineTune converts the same way but leaves the result field alone.
  stitch_->ReleaseResultDIB();
  POINT pairs[6]{};
  // A crop over the full height maps onto itself, 1000 - 1000 = 0 and 1000 - 0 = 1000, and its new
  // right edge shows that FineTune replaced the earlier rectangle.
  Fake().crop = {0, 0, 500, 1000};
  EXPECT_NE(stitch_->FineTune(pairs, {0, 0}, 1), nullptr);
  EXPECT_EQ(stitch_->GetResult(), nullptr);
  stitch_->GetCropRect(crop);
  EXPECT_EQ(crop, (SRect32{0, 0, 500, 1000}));
}

TEST_F(StitchDriverTest, DeleteMatchesWithoutCase) {
  Load({"/Photos/A.JPG", "/Photos/b.jpg", "/Photos/c.jpg"});
  EXPECT_EQ(stitch_->DeleteImage("/photos/a.jpg"), 1);
  EXPECT_EQ(stitch_->GetImagePaths(), (std::vector<std::string>{"/Photos/b.jpg", "/Photos/c.jpg"}));
  // The fake erases by the index it is sent, so equal lists show that the stitcher sent the right
  // one.
  EXPECT_EQ(Fake().loaded, stitch_->GetImagePaths());

  EXPECT_EQ(stitch_->DeleteImage("/Photos/z.jpg"), 0);
  EXPECT_EQ(Fake().CallCount("PSDeleteImages"), 1) << "an unknown path never reaches the engine";
}

TEST_F(StitchDriverTest, FailedEngineDeleteKeepsTheLists) {
  Load({"/a.jpg", "/b.jpg"});
  Fake().codes["PSDeleteImages"] = -3;
  // The engine has to be asked before the stitcher changes its own lists, because a refusal must
  // leave both sides with the same two photos.
  EXPECT_EQ(stitch_->DeleteImage("/a.jpg"), 0);
  EXPECT_EQ(stitch_->messages, std::vector<int32_t>{7});
  EXPECT_EQ(stitch_->GetImagePaths(), Fake().loaded);
  EXPECT_EQ(stitch_->GetImageCount(), 2);
}

TEST_F(StitchDriverTest, AdjustOrderNeedsEveryPhoto) {
  Load({"/a.jpg", "/b.jpg", "/c.jpg"});
  // Two of three photos are not a full order, so the call is refused before the engine hears of
  // it.
  EXPECT_FALSE(stitch_->AdjustOrder({"/c.jpg", "/b.jpg"}));
  EXPECT_EQ(Fake().CallCount("PSAdjustOrder"), 0);
  EXPECT_TRUE(stitch_->AdjustOrder({"/c.jpg", "/b.jpg", "/a.jpg"}));
  EXPECT_EQ(stitch_->GetImagePaths(), (std::vector<std::string>{"/c.jpg", "/b.jpg", "/a.jpg"}));
  Fake().codes["PSAdjustOrder"] = -2;
  // The fake leaves its list at c, b, a when it refuses, so the stitcher has to stay at that order
  // too.
  EXPECT_FALSE(stitch_->AdjustOrder({"/a.jpg", "/b.jpg", "/c.jpg"}));
  EXPECT_EQ(stitch_->GetImagePaths(), Fake().loaded) << "the lists follow the engine";
}

TEST_F(StitchDriverTest, AutomaticOrderResults) {
  struct Case {
    long code;
    int32_t result;
    std::vector<int32_t> order;
    std::vector<std::string> held;
  };
  // A finished ordering gives places, paths and grid. Code -4 still counts as a successful load,
  // with the photos as given and no message. A cancel, -1, fails the load.
  const Case cases[] = {
      {0, 1, {2, 0, 1}, {"/c.jpg", "/a.jpg", "/b.jpg"}},
      {-4, 1, {}, {"/a.jpg", "/b.jpg", "/c.jpg"}},
      {-1, 0, {}, {"/a.jpg", "/b.jpg", "/c.jpg"}},
  };
  for (const Case& c : cases) {
    stitch_->messages.clear();
    Fake().codes["PSAutoOrder"] = c.code;
    // Scripted for each case, but the fake applies order and grid only when the code is 0.
    Fake().order = {2, 0, 1};
    Fake().columns = 3;
    Fake().rows = 1;
    std::vector<std::string> paths{"/a.jpg", "/b.jpg", "/c.jpg"};
    const std::vector<POINT> sizes(3, kSize);
    // The -7 values show whether the grid was written, and the 9 below whether a stale order was
    // cleared.
    long rows = -7, columns = -7;
    std::vector<int32_t> order{9};
    // LoadImages takes rows before columns, the other way round from DoStitch.
    EXPECT_EQ(stitch_->LoadImages(paths, sizes.data(), 1, &rows, &columns, 0, &order), c.result) << c.code;
    EXPECT_EQ(order, c.order) << c.code;
    if (c.result) {
      EXPECT_EQ(stitch_->GetImagePaths(), c.held) << c.code;
    }
    EXPECT_TRUE(stitch_->messages.empty()) << c.code;
    const std::pair<long, long> grid = c.code == 0 ? std::make_pair(3L, 1L) : std::make_pair(-7L, -7L);
    EXPECT_EQ(std::make_pair(columns, rows), grid) << c.code;
  }
}

// The engine's order comes back as the places the photos were given in, one place each, also
// for a photo given twice; whoever reorders its own list by them loses and doubles nothing.
TEST_F(StitchDriverTest, EngineOrderComesBackAsPlaces) {
  struct Case {
    const char* name;
    std::vector<std::string> given;
    std::vector<int> engineOrder;
    std::vector<int32_t> order;
  };
  // In the first case of a photo given twice, engine order {1, 2, 0} yields the paths b, a, a.
  // Equal paths cannot be told apart, so the first a gets place 0 and the second place 2: {1, 0,
  // 2}. Paths differing in case count as two photos here, unlike in DeleteImage.
  const Case cases[] = {
      {"reversed", {"/a.jpg", "/b.jpg", "/c.jpg"}, {2, 1, 0}, {2, 1, 0}},
      {"kept", {"/a.jpg", "/b.jpg"}, {0, 1}, {0, 1}},
      {"a photo twice", {"/a.jpg", "/b.jpg", "/a.jpg"}, {1, 2, 0}, {1, 0, 2}},
      {"a photo twice at the ends", {"/a.jpg", "/b.jpg", "/a.jpg"}, {2, 1, 0}, {0, 1, 2}},
      {"names differing in case", {"/A.jpg", "/a.jpg"}, {1, 0}, {1, 0}},
  };
  for (const Case& c : cases) {
    const std::vector<POINT> sizes(c.given.size(), kSize);
    const long count = long(c.given.size());
    // Through the ordering alone, after a load in the given order.
    Load(c.given);
    Fake().order = c.engineOrder;
    std::vector<int32_t> order;
    EXPECT_EQ(stitch_->AutoOrderImages(&order, nullptr, nullptr), 1) << c.name;
    EXPECT_EQ(order, c.order) << c.name;
    // The property callers depend on: applying the places to the given list yields the list the
    // stitcher holds.
    EXPECT_EQ(InEngineOrder(c.given, order), stitch_->GetImagePaths()) << c.name;
    // Through the stitch that finds the layout.
    Fake().order = c.engineOrder;
    tagStitchStyle style = STITCH_HORIZONTAL;
    // The fake reads columns times rows paths, so the grid has to cover the photos exactly.
    long columns = count, rows = 1;
    ASSERT_NE(stitch_->DoAutoStyleStitch(c.given, sizes.data(), style, columns, rows, &order), nullptr) << c.name;
    EXPECT_EQ(order, c.order) << c.name;
    EXPECT_EQ(InEngineOrder(c.given, order), stitch_->GetImagePaths()) << c.name;
    stitch_->ReleaseResultDIB();
  }
}

// Entry i of the order is the place in the given list of the photo that comes i-th, so {1, 2, 0}
// picks b, c, a. An empty order or one of another length leaves the list unchanged, so a caller
// may pass on what a failed ordering left.
TEST(InEngineOrder, KeepsTheGivenOrderWithoutAFullOrder) {
  const std::vector<std::string> given{"/a.jpg", "/b.jpg", "/c.jpg"};
  struct Case {
    std::vector<int32_t> order;
    std::vector<std::string> result;
  };
  const Case cases[] = {
      {{1, 2, 0}, {"/b.jpg", "/c.jpg", "/a.jpg"}},
      {{}, given},
      {{1, 0}, given},
  };
  for (const Case& c : cases) EXPECT_EQ(InEngineOrder(given, c.order), c.result) << c.order.size();
}

TEST_F(StitchDriverTest, AddImages) {
  Load({"/a.jpg"});
  // Fills a 1024-byte slot completely, with no room for the terminator.
  const std::string tooLong(1024, 'x');
  const POINT two[2] = {kSize, kSize};
  struct Case {
    std::vector<std::string> paths;
    std::vector<POINT> sizes;
    long engineCode;
    long result;
    std::vector<int32_t> messages;
    std::vector<std::string> after;
  };
  // AddImages answers with a code where 0 is success, unlike LoadImages. A refusal of one photo
  // refuses the whole batch, so /b.jpg is not added beside the overlong path. The engine's -2 is
  // passed on without a message. The successful case stands last because the cases share one
  // stitcher and it alone changes the list.
  const Case cases[] = {
      {{}, {}, 0, -4, {}, {"/a.jpg"}},
      {{"/b.jpg"}, {{100, 100}}, 0, -3, {}, {"/a.jpg"}},
      {{"/b.jpg", tooLong}, {two[0], two[1]}, 0, -4, {22}, {"/a.jpg"}},
      {{"/b.jpg"}, {kSize}, -2, -2, {}, {"/a.jpg"}},
      {{"/b.jpg", "/c.jpg"}, {two[0], two[1]}, 0, 0, {}, {"/a.jpg", "/b.jpg", "/c.jpg"}},
  };
  for (const Case& c : cases) {
    stitch_->messages.clear();
    Fake().codes["PSAppendImages"] = c.engineCode;
    EXPECT_EQ(stitch_->AddImages(c.paths, c.sizes.data()), c.result) << c.paths.size();
    EXPECT_EQ(stitch_->messages, c.messages);
    EXPECT_EQ(stitch_->GetImagePaths(), c.after);
    EXPECT_EQ(stitch_->GetImagePaths(), Fake().loaded);
  }
}

TEST_F(StitchDriverTest, LoadRefusals) {
  struct Case {
    std::vector<std::string> paths;
    std::vector<int32_t> messages;
  };
  const Case cases[] = {
      {{}, {}},
      {{"/a.jpg", std::string(1024, 'x')}, {22}},
  };
  for (const Case& c : cases) {
    stitch_->messages.clear();
    std::vector<std::string> paths = c.paths;
    const std::vector<POINT> sizes(c.paths.size(), kSize);
    EXPECT_EQ(stitch_->LoadImages(paths, sizes.data(), 0, nullptr, nullptr, 0), 0);
    EXPECT_EQ(stitch_->messages, c.messages);
    EXPECT_EQ(stitch_->GetImageCount(), 0);
  }
  // An empty list and an overlong path are both turned down before the engine is called.
  EXPECT_EQ(Fake().CallCount("PSLoadImages"), 0);
}

TEST_F(StitchDriverTest, AdjustPathTrialGivesNoPicture) {
  Load({"/a.jpg", "/b.jpg"});
  long columns = 2, rows = 1;
  DIBHandle stitched = stitch_->DoStitch(columns, rows);
  ASSERT_NE(stitched, nullptr);
  POINT points[3] = {{5, 5}, {-1, -1}, {-1, -1}};
  int32_t ok = 0;
  unsigned short* seam = nullptr;
  // A trial answers through ok alone; no picture comes back even though it succeeds.
  EXPECT_EQ(stitch_->AdjustPath({0, 0}, 1, points, 1, &ok, &seam), nullptr);
  EXPECT_EQ(ok, 1);
  // The fake hands out one block for its results, so the final call returns the very handle
  // DoStitch gave.
  EXPECT_EQ(stitch_->AdjustPath({0, 0}, 1, points, 0, &ok, &seam), stitched);
  Fake().codes["PSAdjustPath"] = -3;
  EXPECT_EQ(stitch_->AdjustPath({0, 0}, 1, points, 0, &ok, &seam), nullptr);
}

TEST_F(StitchDriverTest, NoEngineInstance) {
  // SetUp has already made an instance, which has to go before a failing creation can be observed.
  stitch_->UninitStitch();
  Fake().createFails = true;
  EXPECT_EQ(stitch_->InitStitch(0, STITCH_HORIZONTAL, OUTPUT_FULL), 0);
  EXPECT_EQ(stitch_->messages, std::vector<int32_t>{4});
  EXPECT_EQ(stitch_->GetInstance(), nullptr);
}

TEST_F(StitchDriverTest, ResultCallbackCopiesTheCurrentPanorama) {
  // A picture 1 wide and 2 high at 24 bits has rows of 3 bytes padded to 4, so the pixels take 8
  // bytes after the header.
  DIBHandle dib = Fake().table.pfnMemAlloc(40 + 4 * 2);
  int32_t header[10] = {40, 1, 2, 1 | (24 << 16)};
  char* data = Fake().table.pfnMemLock(dib);
  std::memcpy(data, header, sizeof header);
  // The 7 is a marker: as long as it is there, the callback has not written the pixels.
  std::memset(data + 40, 7, 8);
  EXPECT_EQ(CStitch::GetResultDIBFunc(nullptr, stitch_.get()), -3);
  EXPECT_EQ(CStitch::GetResultDIBFunc(dib, nullptr), -3);
  // Having no panorama is no error: the code is 0, unlike the -3 for a missing DIB or stitcher.
  EXPECT_EQ(CStitch::GetResultDIBFunc(dib, stitch_.get()), 0);
  EXPECT_EQ(data[40], 7) << "no panorama set: the DIB stays as the engine made it";

  qim::Ref<qim::Picture> picture(qim::Picture::Create(1, 2));
  qim::Layer* layer = qim::Layer::Create({0, 0, 1, 2});
  layer->Fill(0xFFFFFF);
  picture->InsertLayer(1, layer);
  stitch_->SetResultPicture(picture.get());
  EXPECT_EQ(CStitch::GetResultDIBFunc(dib, stitch_.get()), 0);
  // Plain char may be signed, so without the cast 0xFF could compare as -1.
  EXPECT_EQ(static_cast<unsigned char>(data[40]), 0xFF);
  // The picture is released at the end of this body, before TearDown destroys the stitcher, so the
  // stitcher must not keep pointing to it.
  stitch_->SetResultPicture(nullptr);
  Fake().table.pfnMemUnlock(dib);
  Fake().table.pfnMemFree(dib);
}

}  // namespace
