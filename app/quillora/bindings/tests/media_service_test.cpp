// The photo step's browser mode over a test-built media service: the mode it takes, Next and
// the video hand-off, and dropped photos and videos.
#include <chrono>
#include <filesystem>
#include <thread>

#include "app/intake/photostep/get_photo_panel.h"
#include "app/shell/settings/setting.h"
#include "app/shell/workflow/main_frame.h"
#include "bindings_fixture.h"
#include "qim/button.h"
#include "qim/input.h"
#include "qim/window/application.h"

namespace bindings_test {
namespace {

namespace fs = std::filesystem;

// Widens byte by byte, which is enough for the ASCII paths used here.
std::u16string Wide(const std::string& text) {
  return std::u16string(text.begin(), text.end());
}

// Finds the photo step afresh on each call, because a test may stop and restart the program and
// old panel pointers would then be stale. The helpers need a started program, except Shoot, which
// just writes files.
class MediaService : public ProgramTest {
 protected:
  CGetPhotoPanel* Photos() { return g_pMainFrame->StepAs<CGetPhotoPanel>(OP_GETPHOTO); }
  template <class T = qim::Element>
  T* Find(const char* name) {
    return Photos()->GetPanel()->FindAs<T>(name);
  }
  // JPEG photos of the given sizes, named p00.jpg..., their file times `spacing` seconds apart.
  std::vector<std::string> Shoot(const std::vector<std::pair<int32_t, int32_t>>& sizes, int32_t spacing,
                                 const std::vector<size_t>& upperCase = {}) {
    std::vector<std::string> paths;
    // Two hours back leaves room for the spacing: 12 photos at 15 seconds end 165 seconds after
    // the first, still in the past.
    const auto first = fs::file_time_type::clock::now() - std::chrono::hours(2);
    for (size_t i = 0; i < sizes.size(); ++i) {
      const bool upper = std::find(upperCase.begin(), upperCase.end(), i) != upperCase.end();
      // The padding to two digits keeps name order equal to shooting order: p09 comes before p10.
      const fs::path path = scratch_ / ((i < 10 ? "p0" : "p") + std::to_string(i) + (upper ? ".JPG" : ".jpg"));
      WritePhoto(path, sizes[i].first, sizes[i].second);
      // Set by hand, since files written in one loop would otherwise carry nearly the same time.
      fs::last_write_time(path, first + std::chrono::seconds(int64_t(i) * spacing));
      paths.push_back(path.string());
    }
    return paths;
  }
  // The service reports a click from a thread of its own.
  void ClickFromServiceThread(const std::u16string& path) {
    const uint32_t window = Main().GetId();
    // The message carries a raw pointer to the path's characters, so `path` must outlive the Pump
    // below, which handles it. Joining first makes sure the message is in the queue by then.
    std::thread([&] {
      qim::Application::Get().PostMessage(window, solvik::MediaFileClickedMessage,
                                          reinterpret_cast<intptr_t>(path.c_str()), 7);
    }).join();
    driver_->Pump();
  }
};

TEST_F(MediaService, TheBrowserTakesThePlaceOfTreeAndGrid) {
  ASSERT_TRUE(Start(BINDINGS_FULL_APP));
  CGetPhotoPanel* photos = Photos();
  ASSERT_NE(photos, nullptr);
  EXPECT_TRUE(photos->IsBrowserMode());
  EXPECT_EQ(photos->GetThumbnailView(), nullptr);
  EXPECT_FALSE(Find("cata_tree")->IsVisible());
  EXPECT_FALSE(Find("radg")->IsVisible());
  EXPECT_TRUE(Find("radg_photoVideo")->IsVisible());
  EXPECT_TRUE(Find("butn_next")->IsVisible());
  EXPECT_TRUE(Find<qim::CheckBox>("chck_CropMarquee")->GetCheck());
  const std::vector<std::string> calls = Records("solvik:");
  // Stops the test when there are too few records, since the next line forms an iterator five
  // places in.
  ASSERT_GE(calls.size(), 5u);
  // Compares the opening five calls in order and leaves later ones open. The window must exist
  // before the service starts, or the first record would read "without window".
  EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 5),
            (std::vector<std::string>{"solvik:InitMediaService", "solvik:LoadMediaService", "solvik:Show 1",
                                      "solvik:RegisterSetSelectedCallBack", "solvik:SetDisplayDbClickRoute"}));
  // The step registers itself as the route's user; the fake passes this pointer back on a double
  // click.
  EXPECT_EQ(Media().routeUser, static_cast<void*>(photos));
  // The browser has no current photo whose properties could be shown.
  int32_t enable = -1;
  EXPECT_EQ(g_pMainFrame->UpdateCommand(CMD_PROPERTIES, enable), 1);
  EXPECT_EQ(enable, 0);

  ClearRecords();
  qim::PostClick(*Find("rado_video"));
  qim::PostClick(*Find("rado_photo"));
  EXPECT_EQ(Records("solvik:SetGategory"), (std::vector<std::string>{"solvik:SetGategory 1", "solvik:SetGategory 0"}));

  ClearRecords();
  Stop();
  // A single Release must end the service. The fake does not record UninitMediaService, so this
  // list says nothing about that call.
  EXPECT_EQ(Records("solvik:"), std::vector<std::string>{"solvik:Release"});
}

TEST_F(MediaService, WithoutAServiceThePhotoStepKeepsItsFolders) {
  struct Case {
    const char* what;
    const char* app;
    int32_t initResult;
  };
  // Two ways to have no browser: in the first the bundle offers no creation function, in the
  // second the service exists but its InitMediaService answers 0. Both must end in the tree and
  // grid.
  const Case cases[] = {{"bundle without its export", BINDINGS_BARE_APP, 1},
                        {"browser that does not start", BINDINGS_FULL_APP, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Has to precede Start, which is when the photo step starts the service and reads this result.
    Media().initResult = c.initResult;
    ASSERT_TRUE(Start(c.app));
    EXPECT_FALSE(Photos()->IsBrowserMode());
    EXPECT_NE(Photos()->GetThumbnailView(), nullptr);
    EXPECT_TRUE(Find("cata_tree")->IsVisible());
    EXPECT_FALSE(Find("radg_photoVideo")->IsVisible());
    EXPECT_EQ(driver_->PendingAnswers(), 0u);
    EXPECT_TRUE(shown_.empty());
    // Each case needs a program of its own, because the mode is settled at start-up.
    Stop();
  }
}

TEST_F(MediaService, AClickFromTheServiceThreadSelectsItsTimeGroup) {
  // Photo 5 has another size and photo 7 another extension: neither ends the group.
  std::vector<std::pair<int32_t, int32_t>> sizes(12, {64, 48});
  // Portrait instead of landscape, with the same number of pixels: the dimensions differ, not the
  // area.
  sizes[5] = {48, 64};
  const std::vector<std::string> paths = Shoot(sizes, 15, {7});
  ASSERT_TRUE(Start(BINDINGS_FULL_APP));
  // Filled after the start, which works because the fake reads the list anew on each request.
  for (const std::string& path : paths) Media().folder.push_back(Wide(path));

  ClickFromServiceThread(Wide(paths[3]));
  std::vector<std::u16string> expected;
  // Photos 5 and 7 are left out, but the ones behind them stay in. The step from 4 to 6 is then 30
  // seconds instead of 15, and the whole group spans 165 seconds from photo 0 to photo 11.
  for (size_t i : {0, 1, 2, 3, 4, 6, 8, 9, 10, 11}) expected.push_back(Wide(paths[i]));
  EXPECT_EQ(Media().selected, expected);
  EXPECT_EQ(Records("solvik:SelectFiles"), std::vector<std::string>{"solvik:SelectFiles 1"});

  // A video, or a file outside the folder's candidates, selects nothing.
  ClearRecords();
  ClickFromServiceThread(u"/videos/clip.mov");
  fs::create_directories(scratch_ / "elsewhere");
  // Same name and same content as a photo of the group, but in another folder: the match has to be
  // on the full path.
  fs::copy_file(paths[3], scratch_ / "elsewhere" / "p03.jpg");
  ClickFromServiceThread(Wide((scratch_ / "elsewhere" / "p03.jpg").string()));
  EXPECT_TRUE(Records("solvik:SelectFiles").empty());

  // Unchecked, later clicks are not extended; checked again, the selection's group is chosen.
  qim::PostClick(*Find("chck_CropMarquee"));
  ClickFromServiceThread(Wide(paths[3]));
  EXPECT_TRUE(Records("solvik:SelectFiles").empty());
  // Photo 9 instead of the clicked photo 3: any member of the group must lead to the same ten
  // files.
  Media().selection = {Wide(paths[9])};
  // Emptied so that the list left by the first click cannot satisfy the check below.
  Media().selected.clear();
  qim::PostClick(*Find("chck_CropMarquee"));
  EXPECT_EQ(Media().selected, expected);
}

TEST_F(MediaService, NextChecksTheBrowserSelection) {
  // One press of Next: `message` is the string id of the box it should show, 0 for none, and
  // `step` is the step the program should be in afterwards.
  struct Case {
    const char* what;
    std::vector<std::u16string> selection;
    int32_t message;
    int32_t step;
  };
  // This photo has to exist because its case gets as far as the check of the photo count; the
  // other cases use made-up paths.
  const fs::path photo = scratch_ / "a.jpg";
  WritePhoto(photo, 64, 48);
  const Case cases[] = {
      {"nothing selected", {}, 300, OP_GETPHOTO},
      {"photos and a video", {u"/p/a.jpg", u"/p/b.mov"}, 301, OP_GETPHOTO},
      {"unsupported files", {u"/p/a.txt"}, 301, OP_GETPHOTO},
      {"one photo for a horizontal panorama", {Wide(photo.string())}, 291, OP_GETPHOTO},
      {"a video", {u"/p/clip.mov"}, 0, OP_VIDEO},
  };
  ASSERT_TRUE(Start(BINDINGS_FULL_APP));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Puts each case on the photo step, whichever step the one before it ended in.
    g_pMainFrame->ActivateOptionPanel(OP_GETPHOTO);
    // Message 291 belongs to the horizontal mode with a single photo, so that row chooses it; the
    // other rows use automatic.
    qim::PostClick(*Find(c.message == 291 ? "rado_hori" : "rado_auto"));
    Media().selection = c.selection;
    shown_.clear();
    // Queued just when a box is expected, because an unused answer would wait in the driver and be
    // taken by a later case.
    if (c.message) AnswerBox("butn_ok");
    ClearRecords();
    qim::PostClick(*Find("butn_next"));
    EXPECT_EQ(shown_, c.message ? std::vector<std::u16string>{Text(c.message)} : std::vector<std::u16string>{});
    EXPECT_EQ(g_pMainFrame->GetCurrentStep(), c.step);
    // The preview tips must be closed once per press, whether Next goes on or stops with a
    // message.
    EXPECT_EQ(Records("solvik:ClosePreviewTips").size(), 1u);
  }
  // The log was last cleared before the video row, so this is that row's hand-off alone.
  EXPECT_EQ(Records("sprocka:EnterVideoPanel"), std::vector<std::string>{"sprocka:EnterVideoPanel /p/clip.mov"});
}

TEST_F(MediaService, ADoubleClickOpensOnlyAVideo) {
  ASSERT_TRUE(Start(BINDINGS_FULL_APP));
  ASSERT_NE(Media().route, nullptr);
  Media().selection = {u"/p/a.jpg"};
  // Calls the stored route as the service would. A photo has to leave the step unchanged, while
  // the video below moves on without a press of Next.
  Media().route(Media().routeUser);
  EXPECT_EQ(g_pMainFrame->GetCurrentStep(), OP_GETPHOTO);
  Media().selection = {u"/p/clip.mp4"};
  Media().route(Media().routeUser);
  EXPECT_EQ(g_pMainFrame->GetCurrentStep(), OP_VIDEO);
}

TEST_F(MediaService, TheBrowserModeKeepsTheLastTreeFolder) {
  // Set before the start so that the program finds a remembered folder. Browser mode hides the
  // tree, and closing in that mode must not overwrite the entry, since a later start without a
  // browser still uses the tree.
  g_setting.SetLastOpenTreeDir(scratch_.c_str());
  ASSERT_TRUE(Start(BINDINGS_FULL_APP));
  Stop();
  char folder[1024] = {};
  g_setting.GetLastOpenTreeDir(folder, sizeof folder);
  EXPECT_EQ(std::string(folder), scratch_.string());
}

TEST_F(MediaService, DroppedPhotosMoveTheBrowserAndGoThroughNextOnce) {
  // One photo for a horizontal panorama: Next itself answers with its count message.
  const std::vector<std::string> paths = Shoot({{64, 48}}, 15);
  // Dropped files travel through the settings: path, count and stitch mode are stored before the
  // start, and the photo step picks them up from there.
  g_setting.SetDrogFile(0, paths[0].c_str());
  g_setting.SetDrogNum(1);
  g_setting.SetDrogStitchMode(1);
  // Queued ahead of the start because the message comes by itself, without a click the test could
  // place it before.
  AnswerBox("butn_ok");
  ASSERT_TRUE(Start(BINDINGS_FULL_APP));
  EXPECT_EQ(Records("solvik:SetFolder"), std::vector<std::string>{"solvik:SetFolder " + scratch_.string()});
  // A drop names its photos exactly, so the box that widens a selection to its time group has to
  // be off.
  EXPECT_FALSE(Find<qim::CheckBox>("chck_CropMarquee")->GetCheck());
  // The count is back at 0 once the drop is taken, which is what keeps the next start from
  // repeating it.
  EXPECT_EQ(g_setting.GetDrogNum(), 0);
  // The hand-over to Next happens on a timer tick, not during the start.
  driver_->Tick(2);
  EXPECT_EQ(shown_, std::vector<std::u16string>{Text(291)});
  EXPECT_EQ(g_pMainFrame->GetCurrentStep(), OP_GETPHOTO);
  Stop();
  ClearRecords();
  ASSERT_TRUE(Start(BINDINGS_FULL_APP));
  // The second start finds no drop left and must not move the browser again.
  EXPECT_TRUE(Records("solvik:SetFolder").empty());
}

TEST_F(MediaService, ADroppedVideoOpensTheVideoStep) {
  // The clip is not created on disk: its extension and the hand-over of the path are enough here.
  const std::string clip = (scratch_ / "clip.mp4").string();
  g_setting.SetDrogFile(0, clip.c_str());
  g_setting.SetDrogNum(1);
  ASSERT_TRUE(Start(BINDINGS_FULL_APP));
  EXPECT_EQ(g_setting.GetDrogNum(), 0);
  driver_->Tick(2);
  EXPECT_EQ(g_pMainFrame->GetCurrentStep(), OP_VIDEO);
  // The video step must receive the full path, once.
  EXPECT_EQ(Records("sprocka:EnterVideoPanel"), std::vector<std::string>{"sprocka:EnterVideoPanel " + clip});
}

}  // namespace
}  // namespace bindings_test
