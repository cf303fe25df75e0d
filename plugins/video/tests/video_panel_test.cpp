// The video step panel over its own layout in a headless window, with a scripted player
// standing in for the movie: playback controls, keys, the menu mask, opening, frames in the
// bin, removing them and exporting them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/shell/imagefiles/image_files.h"
#include "app/shell/settings/profile_shims.h"
#include "platform/mac/movable_handle.h"
#include "qim/button.h"
#include "qim/events.h"
#include "qim/pc/utf.h"
#include "qim/scroll_bar.h"
#include "qim/text_controls.h"
#include "qim/window/window.h"
#include "qim/window/window_events.h"
#include "selected_frames.h"
#include "sprocka_test_app.h"
#include "test_video.h"
#include "video_panel.h"

namespace sprocka {
namespace {

namespace fs = std::filesystem;

// Holds plain values instead of playing a movie: time does not advance by itself, so a test sets
// position and state and then ticks the driver to let the panel notice. State 2 is playing, 1 is
// paused and 0 is what a newly opened or finished movie reports. Calls are recorded for the tests
// to compare.
class ScriptedPlayer : public CEditModePlayer {
 public:
  long total = 10000;
  long position = 0;
  int state = 0;
  bool opens = true;
  int muted = -1, volume = -1;
  std::vector<std::u16string> opened;
  std::vector<long> seeks;
  std::vector<std::string> frames;  // files GetRenderData hands out
  int stitches = 0;
  // Handed out as it is by DoStitchWithoutGenerate. The test that sets it also disposes of it.
  DIBHandle wholeVideoMosaic = nullptr;
  long damaged = 0;

  int OpenFile(const char16_t* path, void*, long*) override {
    // The path is recorded before the result is decided, so a failed open appears in the list too.
    opened.push_back(path);
    state = 0;
    position = 0;
    return opens ? 1 : 0;
  }
  void Play() override { state = 2; }
  void Pause() override { state = 1; }
  int GetPlayState() override { return state; }
  void SetPlayPosition(long ms) override {
    // Recording each seek lets a test tell the exact position asked for, even after it has changed
    // the current position itself.
    seeks.push_back(ms);
    position = ms;
  }
  long GetCurrentPlayPosition() override { return position; }
  long GetTotalTime() override { return total; }
  void SetVolume(int v) override { volume = v; }
  void Mute(int m) override { muted = m; }
  int GetRenderData(std::vector<CQimStringW>& paths, std::vector<CThumbnail*>* thumbnails, int) override {
    // A path and a thumbnail are added together, so the same index means the same frame in both
    // lists. The thumbnail is a blank 40 x 30 picture and does not depend on the file's content.
    for (const std::string& file : frames) {
      paths.push_back(CQimStringW(qim::pc::ToUtf16(file).c_str()));
      auto* thumbnail = new CThumbnail();
      thumbnail->SetPict(qim::Ref<qim::Picture>::Adopt(qim::Picture::Create(40, 30)).get());
      auto* info = new _tagImageInfo();
      info->path = file;
      thumbnail->SetImageInfo(info);
      thumbnails->push_back(thumbnail);
    }
    return 0;
  }
  DIBHandle DoStitch(char paths[][1024], int count) override {
    // Sizes are read from the files during the call, so they show what the panel had put there at
    // the moment of stitching. Clearing the list first keeps a second mosaic from adding to the
    // sizes of the first.
    stitchedSizes.clear();
    for (int i = 0; i < count; ++i) {
      const SIZE size = GetImgFileDimension(paths[i]);
      stitchedSizes.push_back({size.cx, size.cy});
    }
    // The comma expression counts the call and then returns null, so the panel gets no mosaic and
    // a test can stitch again.
    return ++stitches, nullptr;
  }
  std::vector<std::pair<long, long>> stitchedSizes;  // of the frame files DoStitch was given
  DIBHandle DoStitchWithoutGenerate(int) override { return ++stitches, wholeVideoMosaic; }
  long GetDamagedFrameCount() override { return damaged; }
};

// Replaces the file dialog with a prepared list and notes the progress range of each saved frame;
// the rest is the real panel. An empty list acts like a cancelled dialog.
class TestPanel : public CVideoPanel {
 public:
  using CVideoPanel::CVideoPanel;
  std::vector<std::u16string> choose;
  std::vector<std::pair<int32_t, int32_t>> ranges;

 protected:
  bool ChooseVideoFiles(const char*, std::vector<std::u16string>* files) override {
    *files = choose;
    return !files->empty();
  }
  int32_t SaveFrame(qim::Picture* picture, const std::string& target, int32_t type, int32_t quality, int32_t start,
                    int32_t end) override {
    ranges.emplace_back(start, end);
    // The real saving still runs after the range is noted, so tests can check the files on disk.
    return CVideoPanel::SaveFrame(picture, target, type, quality, start, end);
  }
};

class VideoPanelTest : public ::testing::Test {
 protected:
  // Stored preferences outlive a test, so those the panel uses are removed here, before a panel
  // can read them. The elements are then built by hand: the layer the step is placed in, a status
  // bar beside it, and a window over both.
  VideoPanelTest() {
    for (const char* key :
         {"Mute", "Volum", "SuperResolution", "QUVSprockaLastImportFolder", "EverExportedFlag", "LastExportFolder"})
      Mac_SetPreferenceValue(key, nullptr, kPreferenceDomain);
    folder_ = sprocka_test::MakeTempFolder("sprocka_panel");
    root_ = qim::MakeRef<qim::Panel>();
    root_->SetLocalSize({1024, 600});
    layer_ = qim::MakeRef<qim::Panel>();
    layer_->SetName("displaylayer");
    layer_->SetLocalSize({1024, 548});
    layer_->InsertInto(root_.get());
    auto status = qim::MakeRef<qim::StaticText>();
    status->SetName("status_bar");
    status->InsertInto(root_.get());
    window_.Create(root_.get(), {0, 0, 1024, 600});
    // The global is a plain pointer to the root panel and keeps nothing alive, so the destructor
    // has to reset it.
    g_MFramePanel = root_.get();
  }
  ~VideoPanelTest() override {
    // The panel goes first, while its parent layer, the window and the global frame pointer still
    // exist. The folder is removed last, when nothing uses its files.
    panel_.reset();
    g_MFramePanel = nullptr;
    window_.Close();
    fs::remove_all(folder_);
  }
  // This is not part of the constructor, so a test can store preferences or copy files before the
  // panel is created.
  void MakePanel() {
    auto player = std::make_unique<ScriptedPlayer>();
    // The plain pointer is taken before ownership moves to the panel. It is valid as long as
    // panel_ is and must not be used after panel_ is reset.
    player_ = player.get();
    panel_ =
        std::make_unique<TestPanel>(layer_.get(), u"step1_select.aui", nullptr, nullptr, nullptr, std::move(player));
    panel_->ActiveSelf();
  }
  void OpenVideo(const char16_t* path = u"/videos/clip.avi") {
    panel_->SetVideoFile(path);
    // The ticks let work that the panel put off until the next turns of the event loop run before
    // the test goes on.
    app_.Driver().Tick(2);
  }
  // Three picture files in the bin.
  void SelectFrames() {
    // The pictures are real files of 32 x 24 pixels, because later steps measure, enlarge, export
    // or delete them.
    for (int i = 0; i < 3; ++i) {
      const std::string file = folder_ + "/frame" + std::to_string(i) + ".bmp";
      qim::Ref<qim::Picture> picture = qim::Ref<qim::Picture>::Adopt(qim::Picture::Create(32, 24));
      ASSERT_EQ(SaveImgFile(picture.get(), file.c_str(), 2, nullptr), 0);
      player_->frames.push_back(file);
    }
    // The player hands the files out when Generate is clicked, so the list must be filled before.
    // It is not emptied afterwards: calling this helper twice would offer six frames.
    ASSERT_TRUE(app_.Driver().ClickElement(window_, "butn_Generate"));
    ASSERT_EQ(panel_->GetBin()->GetThumbCount(), 3);
  }
  qim::Element* Find(const char* name) { return root_->Find(name, true); }
  bool Checked(const char* name) { return static_cast<qim::CheckBox*>(Find(name))->GetCheck(); }
  std::u16string Text(const char* name) { return Find(name)->GetText(); }
  int32_t Key(uint32_t key) {
    // The start value of -1 differs from both answers, so a handler that forgot to set it would
    // show. 1 means the key was consumed, 0 that it goes on to others. The message goes straight
    // to the panel, past the window and its keyboard focus.
    int32_t handled = -1;
    panel_->ProcessMessage(qim::kMsgKeyDown, key, 0, handled);
    return handled;
  }

  // Declared first and so destroyed last: the application and the plug-in module outlive the
  // elements, the window and the panel below.
  sprocka_test::SprockaApp app_;
  std::string folder_;
  qim::Ref<qim::Panel> root_, layer_;
  qim::Window window_;
  std::unique_ptr<TestPanel> panel_;
  ScriptedPlayer* player_ = nullptr;
};

// The last field counts hundredths and is cut, not rounded, so 9 ms still show as 00. An example:
// 61990 ms are 1 minute, 1 second and 990 ms, which gives 00:01:01:99.
TEST(LongTimeString, HoursMinutesSecondsAndHundredths) {
  const std::pair<unsigned long, std::u16string> cases[] = {
      {0, u"00:00:00:00"},     {9, u"00:00:00:00"},       {10, u"00:00:00:01"},      {2000, u"00:00:02:00"},
      {61990, u"00:01:01:99"}, {3599999, u"00:59:59:99"}, {3600000, u"01:00:00:00"}, {36061010, u"10:01:01:01"},
  };
  for (const auto& [ms, text] : cases) {
    char16_t out[32] = {};
    GetLongTimeString(ms, out);
    EXPECT_EQ(std::u16string(out), text) << ms;
  }
}

TEST_F(VideoPanelTest, PlayPauseStopAndTheEndOfTheMovie) {
  MakePanel();
  EXPECT_FALSE(Find("chck_play")->IsEnabled()) << "no video yet";
  EXPECT_EQ(Text("view_TotalTime"), u"") << "the time texts show only while a video is open";
  OpenVideo();
  ASSERT_EQ(player_->opened.size(), 1u);
  EXPECT_EQ(Text("view_TotalTime"), u"00:00:10:00");
  EXPECT_EQ(Text("view_CurrentTime"), u"00:00:00:00");
  EXPECT_TRUE(Find("chck_play")->IsEnabled());
  EXPECT_TRUE(Find("butn_stitch")->IsEnabled()) << "an empty bin stitches the whole video";
  auto* progress = static_cast<qim::ScrollBar*>(Find("hscrl_PlayProgress"));
  // The bar counts in steps of 100 ms, so the 10000 ms of the scripted movie end at position 100.
  EXPECT_EQ(progress->Highest(), 100) << "one step is 100 ms";

  ASSERT_TRUE(app_.Driver().ClickElement(window_, "chck_play"));
  EXPECT_EQ(player_->state, 2);
  EXPECT_TRUE(panel_->IsPlayTimerRunning());
  // The scripted movie does not move, so the test sets the time and ticks until the play timer
  // reads it: 2000 ms are step 20.
  player_->position = 2000;
  app_.Driver().Tick(12);
  EXPECT_EQ(Text("view_CurrentTime"), u"00:00:02:00");
  EXPECT_EQ(progress->GetScrollPos(), 20);

  ASSERT_TRUE(app_.Driver().ClickElement(window_, "chck_play"));
  EXPECT_EQ(player_->state, 1) << "paused";
  EXPECT_FALSE(panel_->IsPlayTimerRunning());

  // Stop is pressed while playing, so it has to rewind, clear the Play check and end the timer in
  // one go.
  ASSERT_TRUE(app_.Driver().ClickElement(window_, "chck_play"));
  ASSERT_TRUE(app_.Driver().ClickElement(window_, "butn_stop"));
  EXPECT_EQ(player_->position, 0);
  EXPECT_EQ(progress->GetScrollPos(), 0);
  EXPECT_FALSE(Checked("chck_play"));
  EXPECT_FALSE(panel_->IsPlayTimerRunning());

  ASSERT_TRUE(app_.Driver().ClickElement(window_, "chck_play"));
  // A movie that ends by itself is seen by the timer from its state of 0, with no click involved.
  // The panel must then leave it at the start and paused, which is state 1, not 0.
  player_->position = 10000;
  player_->state = 0;  // ran to its end
  app_.Driver().Tick(12);
  EXPECT_EQ(player_->state, 1) << "rewound and paused";
  EXPECT_EQ(player_->position, 0);
  EXPECT_FALSE(Checked("chck_play"));
  EXPECT_EQ(Text("view_CurrentTime"), u"00:00:00:00");
}

TEST_F(VideoPanelTest, DraggingFreezesTheProgressAndADropAtTheEndSeeksJustBeforeIt) {
  MakePanel();
  OpenVideo();
  auto* progress = static_cast<qim::ScrollBar*>(Find("hscrl_PlayProgress"));
  ASSERT_TRUE(app_.Driver().ClickElement(window_, "chck_play"));
  progress->SetScrollPos(40);
  // The scroll bar's event is sent by hand, as a real drag would after moving the thumb. Position
  // 40 shows as 4000 ms in the time text while the player itself stays where it was.
  panel_->PlayProgressProc(progress, qim::kEventScrollTrack, nullptr);
  EXPECT_EQ(Text("view_CurrentTime"), u"00:00:04:00");
  // If the timer still updated the bar, this time would pull the thumb back to 10.
  player_->position = 1000;
  app_.Driver().Tick(24);
  EXPECT_EQ(progress->GetScrollPos(), 40) << "the timer leaves a dragged thumb alone";
  EXPECT_EQ(Text("view_CurrentTime"), u"00:00:04:00");

  player_->seeks.clear();
  progress->SetScrollPos(100);
  panel_->PlayProgressProc(progress, qim::kEventScrollSet, nullptr);
  // Position 100 stands for 10000 ms, the very end, so the seek is held to one millisecond before
  // it, 9999.
  EXPECT_EQ(player_->seeks, (std::vector<long>{9999}));
  player_->position = 9999;
  app_.Driver().Tick(12);
  // 9999 / 100 is cut to 99, so the thumb ends one step before the place it was dropped.
  EXPECT_EQ(progress->GetScrollPos(), 99) << "updates resume after the drop";
}

TEST_F(VideoPanelTest, KeysAndTheMenuMask) {
  MakePanel();
  EXPECT_FALSE(Find("butn_stitch")->IsEnabled());
  EXPECT_EQ(Key(qim::kCharReturn), 1) << "Return is consumed even with Stitch disabled";
  EXPECT_EQ(player_->stitches, 0);
  EXPECT_FALSE(Find("chck_play")->IsEnabled());
  // The same key has two uses: with Play enabled it is consumed as play or pause, otherwise it is
  // left for the bin.
  EXPECT_EQ(Key(' '), 0) << "Space goes on to the bin while Play is disabled";

  OpenVideo();
  EXPECT_EQ(Key(' '), 1);
  EXPECT_EQ(player_->state, 2);
  EXPECT_TRUE(Checked("chck_play"));
  EXPECT_EQ(Key(qim::kCharReturn), 1);
  EXPECT_EQ(player_->stitches, 1) << "Return stitches when Stitch is enabled";

  // The two masks start with different values and must both end equal to the expected one, which
  // shows that they are overwritten and not merged with what was there.
  uint32_t masks[2] = {0x12345678, 0};
  int32_t handled = 9;
  // Command -1 asks for the menu state instead of running a command. The two parameters carry the
  // addresses of the masks, and handled keeps its 9.
  EXPECT_EQ(panel_->DoCommand(-1, intptr_t(&masks[0]), intptr_t(&masks[1]), handled), 0);
  // Open Video (10) stays enabled; Export Video Frames (9) follows the export button.
  EXPECT_EQ(masks[0], 0xE7C201FFu | 1u << 10);
  // The base value has bits 9 and 10 clear, so adding bit 10 gives 0xE7C205FF.
  EXPECT_EQ(masks[1], 0xE7C201FFu | 1u << 10);
  EXPECT_EQ(handled, 9);
  // Enabling the button directly, with an empty bin, shows that the mask follows the button's
  // state and not the number of frames. With bit 9 added the mask is 0xE7C207FF.
  Find("butn_export")->Enable(true);
  panel_->DoCommand(-1, intptr_t(&masks[0]), intptr_t(&masks[1]), handled);
  EXPECT_EQ(masks[0], 0xE7C201FFu | 1u << 10 | 1u << 9);
  EXPECT_EQ(masks[1], 0xE7C201FFu | 1u << 10 | 1u << 9);
}

TEST_F(VideoPanelTest, AShortPathReopensTheLastVideoAndAFailedOpenDisablesTheControls) {
  MakePanel();
  OpenVideo(u"/videos/first.avi");
  // Both a path too short to be one and a null path stand for the last video, so the player is
  // asked for the first file three times.
  OpenVideo(u"abc");
  OpenVideo(nullptr);
  EXPECT_EQ(player_->opened,
            (std::vector<std::u16string>{u"/videos/first.avi", u"/videos/first.avi", u"/videos/first.avi"}));
  player_->opens = false;
  std::u16string text;
  // The box blocks inside the call that opens it, so its answer must be queued beforehand. The
  // text is copied out before the window closes.
  app_.Driver().GetBackEnd().PushModalAnswer([&text](qim::Window& w) {
    text = w.Find("view_text")->GetText();
    w.Close();
  });
  OpenVideo(u"/videos/broken.avi");
  char16_t expected[512] = {};
  ResLoadString(11, expected, 512);
  EXPECT_EQ(text, expected);
  EXPECT_EQ(panel_->IsOpened(), 0);
  for (const char* name : {"chck_play", "butn_stop", "hscrl_PlayProgress", "butn_Generate", "butn_stitch"})
    EXPECT_FALSE(Find(name)->IsEnabled()) << name;
}

TEST_F(VideoPanelTest, TwoFilesChosenOpenInTurnAndTheFirstFolderIsRemembered) {
  MakePanel();
  fs::create_directories(folder_ + "/a");
  fs::create_directories(folder_ + "/b");
  // The folders exist but the video files do not; the scripted player does not read them, so the
  // paths alone matter.
  panel_->choose = {qim::pc::ToUtf16(folder_ + "/a/one.avi"), qim::pc::ToUtf16(folder_ + "/b/two.avi")};
  EXPECT_EQ(panel_->LoadVideo(), 1);
  EXPECT_EQ(player_->opened, panel_->choose);
  // The files are opened in the order chosen and the last one stays current, while the remembered
  // folder comes from the first.
  EXPECT_EQ(std::u16string(panel_->GetVideoPath()), panel_->choose[1]);
  char remembered[kProfilePathCapacity] = {};
  ASSERT_TRUE(Zov_GetPrivateProfilePath("QUVSprockaLastImportFolder", remembered, kPreferenceDomain));
  EXPECT_EQ(std::string(remembered), folder_ + "/a");
  EXPECT_TRUE(Find("butn_Generate")->IsEnabled());
}

// Frames the decoder found damaged are told of in a warning box naming how many, once the
// frames are picked; a clean video shows no box.
TEST_F(VideoPanelTest, DamagedFramesAreToldAfterPicking) {
  MakePanel();
  OpenVideo();
  std::u16string text;
  bool warningIcon = false;
  // One answer is queued for the whole test. It must still be pending after the clean run and be
  // used up after the damaged one, which proves both the missing and the shown box.
  app_.Driver().GetBackEnd().PushModalAnswer([&](qim::Window& w) {
    text = w.Find("view_text")->GetText();
    warningIcon = w.Find("cata_warning")->IsVisible();
    w.Close();
  });
  SelectFrames();
  EXPECT_EQ(app_.Driver().GetBackEnd().PendingModalAnswers(), 1u) << "a box for a clean video";
  player_->damaged = 4;
  ASSERT_TRUE(app_.Driver().ClickElement(window_, "butn_Generate"));
  EXPECT_EQ(app_.Driver().GetBackEnd().PendingModalAnswers(), 0u);
  EXPECT_EQ(text.substr(0, 35), u"This video has damaged frames (4). ");
  EXPECT_TRUE(warningIcon);
  // Generate was clicked twice with the same three files, so a count of 3 also shows that the new
  // frames replace the old ones instead of joining them.
  EXPECT_EQ(panel_->GetBin()->GetThumbCount(), 3) << "the frames stay in the bin";
}

// A mosaic of the whole video in one step: the warning comes before the mosaic is handed on.
TEST_F(VideoPanelTest, DamagedFramesAreToldBeforeAWholeVideoMosaic) {
  MakePanel();
  OpenVideo();
  // A block of 40 bytes is enough here, as the test is about when the warning comes and not about
  // the picture. No frames are picked, so the click takes the way of the whole-video mosaic.
  char** mosaic = platform::mac::NewHandle(40);
  player_->wholeVideoMosaic = mosaic;
  player_->damaged = 1;
  std::u16string text;
  bool panelShown = false;
  app_.Driver().GetBackEnd().PushModalAnswer([&](qim::Window& w) {
    text = w.Find("view_text")->GetText();
    // The visibility has to be read while the box is open; after the click returns, the panel may
    // already have moved on.
    panelShown = Find("butn_stitch")->IsVisible();
    w.Close();
  });
  ASSERT_TRUE(app_.Driver().ClickElement(window_, "butn_stitch"));
  EXPECT_EQ(player_->stitches, 1);
  EXPECT_EQ(text.substr(0, 34), u"This video has damaged frames (1).");
  EXPECT_TRUE(panelShown) << "told while the video step is still shown";
  platform::mac::DisposeHandle(mosaic);
}

// "Enlarge the frames" ticked after the frames were picked still enlarges the frames of the
// mosaic; the frames the person kept stay the ones stitched.
TEST_F(VideoPanelTest, EnlargeTickedAfterPickingCountsForTheMosaic) {
  // The data file goes into the Resources folder, one level above the layouts, and has to be there
  // before the panel is created.
  fs::copy_file(SPROCKA_SUPERRES_BLOB, app_.UiFolder().parent_path() / "UFile.sddat");
  MakePanel();
  OpenVideo();
  ASSERT_FALSE(Checked("chck_Super"));
  SelectFrames();
  // Removing one of the three frames leaves two, so the mosaic must be made from the bin as it is
  // now and not from a new pick of the video.
  ASSERT_EQ(Key(qim::kCharDelete), 0);
  ASSERT_TRUE(app_.Driver().ClickElement(window_, "chck_Super"));
  ASSERT_TRUE(Checked("chck_Super"));
  ASSERT_TRUE(app_.Driver().ClickElement(window_, "butn_stitch"));
  ASSERT_EQ(player_->stitches, 1);
  // Two frames of 32 x 24 arrive at twice their size. Enlarging them again on the second mosaic
  // would give 128 x 96.
  EXPECT_EQ(player_->stitchedSizes, (std::vector<std::pair<long, long>>(2, {64, 48})));
  // A second mosaic of the same frames enlarges nothing twice.
  ASSERT_TRUE(app_.Driver().ClickElement(window_, "butn_stitch"));
  EXPECT_EQ(player_->stitchedSizes, (std::vector<std::pair<long, long>>(2, {64, 48})));
}

TEST_F(VideoPanelTest, ADeleteKeyRemovesExactlyOneFrameFromAllLists) {
  MakePanel();
  OpenVideo();
  SelectFrames();
  EXPECT_TRUE(Find("butn_export")->IsEnabled());
  EXPECT_TRUE(Find("butn_stitch")->IsEnabled());
  // The two keys take the bin from three frames to two and then to one. Each returns 0, so the key
  // goes on after the frame is removed, and the checks make sure it is not removed a second time
  // on that way.
  for (const uint32_t key : {uint32_t(qim::kCharDelete), uint32_t(qim::kCharBackspace)}) {
    const size_t before = panel_->GetFramePaths().size();
    EXPECT_EQ(Key(key), 0);
    EXPECT_EQ(panel_->GetFramePaths().size(), before - 1) << key;
    EXPECT_EQ(panel_->GetFrameThumbnails().size(), before - 1) << key;
    EXPECT_EQ(size_t(panel_->GetBin()->GetThumbCount()), before - 1) << key;
  }
  // Stitch is open for an empty bin, which means the whole video, and for two or more frames, but
  // not for a single one.
  EXPECT_FALSE(Find("butn_stitch")->IsEnabled()) << "one frame cannot be stitched";
  EXPECT_TRUE(Find("butn_delete")->IsEnabled());
  ASSERT_TRUE(app_.Driver().ClickElement(window_, "butn_delete"));
  EXPECT_TRUE(panel_->GetFramePaths().empty());
  EXPECT_FALSE(Find("butn_export")->IsEnabled());
  EXPECT_TRUE(Find("butn_stitch")->IsEnabled()) << "an empty bin offers the whole video";
}

TEST_F(VideoPanelTest, ExportNamesAreMadeUniqueWithTheirShareOfTheProgress) {
  MakePanel();
  OpenVideo();
  SelectFrames();
  const std::u16string target = qim::pc::ToUtf16(folder_ + "/clip.JPG");
  // The result is the number of frames written. The first frame gets the name itself and the next
  // ones _1 and _2 before the extension, which keeps its capitals.
  EXPECT_EQ(panel_->SaveImages(target.c_str(), 1, 90), 3);
  for (const char* name : {"clip.JPG", "clip_1.JPG", "clip_2.JPG"})
    EXPECT_TRUE(fs::exists(folder_ + "/" + name)) << name;
  // With three frames the bounds are i * 100 / 3 in whole numbers: 0, 33, 66 and 100. Each range
  // starts where the one before ended, so the progress neither jumps nor falls short.
  EXPECT_EQ(panel_->ranges, (std::vector<std::pair<int32_t, int32_t>>{{0, 33}, {33, 66}, {66, 100}}));

  // A frame whose file is gone is skipped and counted; the user is told.
  fs::remove(player_->frames[1]);
  std::u16string text;
  app_.Driver().GetBackEnd().PushModalAnswer([&text](qim::Window& w) {
    text = w.Find("view_text")->GetText();
    w.Close();
  });
  // Three files from the first export are still there, so the free names go on at _3. The skipped
  // frame uses up no number: the two that are written get _3 and _4.
  EXPECT_EQ(panel_->SaveImages(target.c_str(), 1, 90), 2);
  EXPECT_TRUE(fs::exists(folder_ + "/clip_3.JPG"));
  EXPECT_TRUE(fs::exists(folder_ + "/clip_4.JPG"));
  EXPECT_EQ(text.substr(0, 19), u"1 of the frames cou");
}

TEST_F(VideoPanelTest, OnlyAnExportThatWroteAFrameIsRemembered) {
  MakePanel();
  OpenVideo();
  SelectFrames();
  std::u16string text;
  // Runs one export through its dialog. The answers are used in the order they are queued, so the
  // dialog comes first and, when a failure is expected, the message box second. Both must be
  // queued before the click, which returns when the windows are closed.
  const auto exportAs = [&](const char16_t* name, bool boxFollows) {
    app_.Driver().GetBackEnd().PushModalAnswer([&, name](qim::Window& w) {
      w.Find("cedt_path")->SetText(qim::pc::ToUtf16(folder_));
      w.Find("cedt_name")->SetText(name);
      app_.Driver().ClickElement(w, "butn_ok");
    });
    if (boxFollows) {
      app_.Driver().GetBackEnd().PushModalAnswer([&text](qim::Window& w) {
        text = w.Find("view_text")->GetText();
        w.Close();
      });
    }
    ASSERT_TRUE(app_.Driver().ClickElement(window_, "butn_export"));
  };
  exportAs(u"clip", false);
  // The name was typed without an extension, so the dialog or the panel adds .JPG, and the third
  // frame ends up as clip_2.
  EXPECT_TRUE(fs::exists(folder_ + "/clip_2.JPG"));
  EXPECT_EQ(Zov_GetPrivateProfileInt("EverExportedFlag", 0, kPreferenceDomain), 1);
  char remembered[kProfilePathCapacity] = {};
  ASSERT_TRUE(Zov_GetPrivateProfilePath("LastExportFolder", remembered, kPreferenceDomain));
  // In spite of the key's name, the stored value is the full path of the target file.
  EXPECT_EQ(std::string(remembered), folder_ + "/clip.JPG");

  // Both entries are removed again, so that finding them absent after the failed export shows that
  // it wrote neither.
  for (const char* key : {"EverExportedFlag", "LastExportFolder"})
    Mac_SetPreferenceValue(key, nullptr, kPreferenceDomain);
  // With the frame files gone, the second export can write nothing, although the bin still lists
  // its three frames.
  for (const std::string& frame : player_->frames) fs::remove(frame);
  exportAs(u"gone", true);
  EXPECT_EQ(text.substr(0, 2), u"3 ") << "the box says how many frames were not written";
  EXPECT_FALSE(fs::exists(folder_ + "/gone.JPG"));
  EXPECT_EQ(Zov_GetPrivateProfileInt("EverExportedFlag", 0, kPreferenceDomain), 0);
  EXPECT_FALSE(Mac_GetPreferenceValue("LastExportFolder", kPreferenceDomain).has_value());
}

TEST_F(VideoPanelTest, TheMuteStateKeepsItsSliderAndPlayerAndIsSavedAsItWas) {
  // The values are stored before the panel exists, because it takes its first mute state and
  // volume from them.
  Zov_WritePrivateProfileInt("Mute", 1, kPreferenceDomain);
  Zov_WritePrivateProfileInt("Volum", 30, kPreferenceDomain);
  MakePanel();
  EXPECT_TRUE(Checked("chck_mute"));
  EXPECT_FALSE(Find("hscrl_Volume")->IsEnabled());
  EXPECT_EQ(player_->muted, 1);
  EXPECT_EQ(static_cast<qim::ScrollBar*>(Find("hscrl_Volume"))->GetScrollPos(), 30);
  // Before this the volume was checked on the slider alone; opening a video must pass it to the
  // player and keep the mute.
  OpenVideo();
  EXPECT_EQ(player_->muted, 1) << "opening a video keeps it muted";
  EXPECT_EQ(player_->volume, 30);
  // The first click turns the sound on and frees the slider, the second mutes again, so the state
  // at the end is once more the stored one.
  ASSERT_TRUE(app_.Driver().ClickElement(window_, "chck_mute"));
  EXPECT_EQ(player_->muted, 0);
  EXPECT_TRUE(Find("hscrl_Volume")->IsEnabled());
  ASSERT_TRUE(app_.Driver().ClickElement(window_, "chck_mute"));
  // The panel is destroyed before the preferences are read, so anything it stores on closing is
  // included. The fallback values of 0 differ from the expected 1 and 30, so a missing entry would
  // fail the checks.
  panel_.reset();
  EXPECT_EQ(Zov_GetPrivateProfileInt("Mute", 0, kPreferenceDomain), 1);
  EXPECT_EQ(Zov_GetPrivateProfileInt("Volum", 0, kPreferenceDomain), 30);
}

}  // namespace
}  // namespace sprocka
