// Thumbnail cells and the photo grid over real folders, headless: states and marks, fitting
// and tips of a cell; loading, selection counts, shooting groups, warnings and what the photo
// step is told; the 400-photo opening time; a snapshot of the grid over real photos.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/intake/thumbs/thumbnail.h"
#include "app/intake/thumbs/thumbnail_view.h"
#include "app/shell/workflow/main_frame.h"
#include "app/shell/workflow/step_panels.h"
#include "intake_fixture.h"
#include "qim/global_values.h"
#include "qim/render/window_frame.h"
#include "qim/window/window.h"

namespace {

using namespace quillora::intake_testing;
using namespace std::chrono_literals;

// Panel texts are UTF-16; converted, they can be compared with plain string literals.
std::string Text(const std::u16string& text) {
  return qim::pc::ToUtf8(text);
}

bool Visible(qim::Panel* panel, const char* name) {
  // A null panel or a missing element counts as not visible, so a false result does not prove that
  // the element exists.
  const qim::Element* element = panel ? panel->Find(name, true) : nullptr;
  return element && element->IsVisible();
}

// The photo step as the grid sees it: a step panel holding the grid, recording its reports.
class GridHost : public COptionPanel, public IThumbGridHost {
 public:
  // The name must match the layout file that GridTest writes before the frame creates this panel.
  explicit GridHost(qim::Panel* parent) : COptionPanel(parent, "grid.aui") {}
  int32_t ProcessMessage(uint32_t, intptr_t, intptr_t, int32_t&) override { return 0; }
  int32_t DoCommand(int32_t, intptr_t, intptr_t, int32_t&) override { return 0; }
  void EnableNextBtn(int32_t enable) override { next = enable; }
  void EnableRotateBtn(int32_t enable) override { rotate = enable; }
  void SetAlertNum(int32_t count) override { alerts = count; }
  void SetAlertTips(const char16_t* text) override {
    // A null text is kept as nullopt, apart from an empty one, so a test can tell that there is no
    // tip.
    tips = text ? std::optional<std::string>(Text(text)) : std::nullopt;
  }

  // -1 means never reported, so a test that expects 0 also proves that the grid made the call.
  int32_t next = -1, rotate = -1, alerts = -1;
  std::optional<std::string> tips;
};

// The album holds the cells. viewMarquee starts hidden, and the click test shows it to imitate a
// marquee selection in progress.
constexpr const char* kGridLayout = R"(<?xml version="1.0" encoding="UTF-8"?>
<aui version="1">
  <layout>
    <panel name="cata_photos" width="1024" height="548">
      <album name="albm_standard" x="8" y="8" width="1008" height="532" anchor="4" anchor2="4"
             item-width="164" item-height="180" layout="grid" margins="6 6 6 6"/>
      <panel name="viewMarquee" visible="false"/>
    </panel>
  </layout>
</aui>
)";

// Runs the grid in a real window inside a main frame whose photo step is a GridHost. A test gives
// view_ a folder, lets LoadAll tick until the cells are filled, selects through view_, and then
// reads the outcome from the cells, the status bar and the values host_ recorded.
class GridTest : public ::testing::Test {
 protected:
  // UTC makes formatted times the same on machines in different zones; tzset makes the C library
  // read the changed variable.
  GridTest() : tz_("TZ", "UTC") {
    ::tzset();
    // The layout file and the factory registered next must both be in place before
    // ActivateOptionPanel, after which the host is fetched.
    app_.WriteUi("grid.aui", kGridLayout);
    RegisterStepPanel(OP_GETPHOTO,
                      [](int32_t, qim::Panel* parent, const char*) -> COptionPanel* { return new GridHost(parent); });
    root_ = CQUVQimApp::s_QimApp->CreateLayout("MainFrame.aui");
    window_.Create(root_.get(), {0, 0, 1024, 600});
    window_.Show(qim::kShowNormal);
    frame_ = std::make_unique<MainFrame>(root_.get());
    frame_->ActivateOptionPanel(OP_GETPHOTO);
    host_ = frame_->StepAs<GridHost>(OP_GETPHOTO);
    view_ = std::make_unique<CThumbnailView>();
    // EXPECT, because the ASSERT macros cannot be used in a constructor.
    EXPECT_EQ(view_->Init(host_->GetPanel()), 1);
    view_->Active();
  }
  // The view goes first, since it was set up on the host's panel, which came from the frame. The
  // empty factory keeps GridHost from being created for later users of the step.
  ~GridTest() override {
    view_.reset();
    frame_.reset();
    window_.Close();
    RegisterStepPanel(OP_GETPHOTO, {});
    ::tzset();
  }

  // Ticks the album's timer until a loading pass finds nothing left to queue.
  bool LoadAll(std::chrono::seconds limit = 120s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The timer stops once nothing is left to queue, so its absence marks the end of loading.
    // Yielding gives the worker a chance to deliver; false means that the limit passed first.
    while (view_->GetAlbum()->HasTimer()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      app_.Driver().Tick(1);
      std::this_thread::yield();
    }
    return true;
  }

  std::string StatusText() const { return Text(root_->Find("status_bar", true)->GetText()); }

  // Reads the cells' own flags, not the album's list, in ascending order, so expected lists have
  // to be sorted.
  std::vector<int32_t> Selected() const {
    std::vector<int32_t> selected;
    for (int32_t i = 0; i < view_->GetThumbnailCount(); ++i)
      if (view_->GetThumbnail(i)->IsSelected()) selected.push_back(i);
    return selected;
  }

  std::string Path(int32_t index) const { return view_->GetThumbnail(index)->GetImageInfo()->path; }

  // Declared first, so it is set before the app starts and destroyed after the other members.
  ScopedEnv tz_;
  IntakeApp app_;
  qim::Ref<qim::Panel> root_;
  qim::Window window_;
  std::unique_ptr<MainFrame> frame_;
  // Not owned: found through the frame and not to be used once frame_ is reset.
  GridHost* host_ = nullptr;
  std::unique_ptr<CThumbnailView> view_;
};

// Photos named n000.jpg ... taken `step` seconds apart from 12:00:00 with the model given.
std::string WriteSeries(const IntakeApp& app, const std::string& name, const std::vector<int32_t>& seconds,
                        const char* model = "QX-100", int32_t width = 32, int32_t height = 24) {
  const std::string folder = app / name;
  for (size_t i = 0; i < seconds.size(); ++i) {
    char file[32], taken[32];
    std::snprintf(file, sizeof file, "/n%03zu.jpg", i);
    // Seconds carry over into minutes and hours: 61 becomes 12:01:01 and 590 becomes 12:09:50.
    // From 43200 on the hour would be 24, so the offsets must stay below that.
    std::snprintf(taken, sizeof taken, "2007:05:01 %02d:%02d:%02d", 12 + seconds[i] / 3600, seconds[i] / 60 % 60,
                  seconds[i] % 60);
    PhotoExif exif;
    exif.taken = taken;
    exif.model = model;
    EXPECT_TRUE(WritePhoto(folder + file, width, height, exif));
  }
  return folder;
}

using ThumbnailGrid = GridTest;
using ThumbnailCell = GridTest;

TEST_F(ThumbnailGrid, EmptyFolderShowsNothingAndForbidsNextAndRotate) {
  const std::string folder = app_ / "nothing";
  // The `/` above only builds the path; the folder itself has to be made, since no photo is
  // written into it.
  platform::mac::testing::MakePath(folder);
  EXPECT_EQ(view_->SetFolderPath(folder.c_str()), 1);
  EXPECT_EQ(view_->GetThumbnailCount(), 0);
  EXPECT_FALSE(view_->GetAlbum()->HasTimer());
  EXPECT_EQ(host_->next, 0);
  EXPECT_EQ(host_->rotate, 0);
  EXPECT_EQ(StatusText(), "Ready");
  EXPECT_STREQ(view_->GetFolderPath(), folder.c_str());
}

TEST_F(ThumbnailGrid, VisibleCellsLoadAndSelectionsAreCounted) {
  std::vector<int32_t> seconds;
  for (int32_t i = 0; i < 30; ++i) seconds.push_back(i);
  const std::string folder = WriteSeries(app_, "thirty", seconds, "QX-100", 320, 240);
  view_->SetFolderPath(folder.c_str());
  ASSERT_EQ(view_->GetThumbnailCount(), 30);
  ASSERT_TRUE(LoadAll());
  for (int32_t i = 0; i < 30; ++i) {
    EXPECT_EQ(view_->GetThumbnail(i)->GetStateField(), THUMB_STATE_SHOWN) << i;
    ASSERT_NE(view_->GetThumbnail(i)->GetPict(), nullptr) << i;
    // A photo of 320 x 240 fitted into the box of 160 gives 160 x 120.
    EXPECT_EQ(view_->GetThumbnail(i)->GetPict()->Width(), 160);
  }
  qim::Panel* cell = view_->GetAlbum()->GetItem(0);
  ASSERT_NE(cell, nullptr);
  EXPECT_TRUE(Visible(cell, "Thumbnail"));
  EXPECT_FALSE(Visible(cell, "Waiting"));
  EXPECT_EQ(Text(cell->Find("Bottom", true)->GetText()), "n000.jpg");
  EXPECT_NE(Text(cell->Find("Warning", true)->GetTip()).find("Model: QX-100"), std::string::npos);

  // Rotating needs one selected photo and going on needs two, which is why the middle row allows
  // only the rotation.
  const struct {
    std::vector<int32_t> select;
    const char* status;
    int32_t next, rotate;
  } cases[] = {{{}, "Ready", 0, 0}, {{3}, "1 photo selected", 0, 1}, {{3, 5}, "2 photos selected", 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    // A selection is kept twice, in the album's list and in the cell's flag, so both are cleared
    // here before the next row.
    for (int32_t i : view_->GetAlbum()->GetSelItems()) {
      view_->GetAlbum()->Select({i, 0});
      view_->GetThumbnail(i)->SetSelected(0);
    }
    // Each call adds to the selection: 3 and then 5 leaves both selected, with 5 as the current
    // photo.
    for (int32_t i : c.select) view_->SelectByFilePath(Path(i).c_str());
    EXPECT_EQ(view_->GetSelectedCount(), int32_t(c.select.size()));
    EXPECT_EQ(StatusText(), c.status);
    EXPECT_EQ(host_->next, c.next);
    EXPECT_EQ(host_->rotate, c.rotate);
  }
  std::vector<CThumbnail*> chosen;
  // Still the selection {3, 5} of the last row.
  EXPECT_EQ(view_->GetSelectes(chosen, {320, 320}), 2);
  EXPECT_EQ(chosen[0]->GetPict()->Width(), 160);  // no large one cached: the small one
  EXPECT_EQ(chosen[0]->GetStateField(), THUMB_STATE_SHOWN);
  EXPECT_EQ(view_->GetCurrentImageInfo(), view_->GetThumbnail(5));

  // Ticking a cell's box selects its photo as a click on the cell would, and unticking it
  // takes the photo out again.
  view_->GetAlbum()->ScrollToRect({0, 0, 0, 0});
  // Scrolled to the top, so that cell 0 has a panel on the screen whose box can be clicked.
  qim::Panel* first = view_->GetAlbum()->GetItem(0);
  ASSERT_NE(first, nullptr);
  const qim::Element* box = first->Find("Picture_Selected", true);
  ASSERT_NE(box, nullptr);
  const qim::Rect r = box->GetWindowRect();
  // Looks in the album's own list, so the click is checked in both places that hold the selection.
  const auto albumHolds = [this](int32_t index) {
    const auto items = view_->GetAlbum()->GetSelItems();
    return std::find(items.begin(), items.end(), index) != items.end();
  };
  app_.Driver().Click(window_, {(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  EXPECT_EQ(view_->GetThumbnail(0)->IsSelected(), 1);
  EXPECT_TRUE(albumHolds(0));
  // Photos 3 and 5 are still selected, so ticking photo 0 makes three.
  EXPECT_EQ(view_->GetSelectedCount(), 3);
  EXPECT_EQ(StatusText(), "3 photos selected");
  app_.Driver().Click(window_, {(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  EXPECT_EQ(view_->GetThumbnail(0)->IsSelected(), 0);
  EXPECT_FALSE(albumHolds(0));
  EXPECT_EQ(view_->GetSelectedCount(), 2);

  // Leaving the grid must hold the folder's worker, and coming back must let it go on.
  view_->Deactive();
  EXPECT_EQ(view_->GetFolder()->IsPaused(), 1);
  view_->Active();
  EXPECT_EQ(view_->GetFolder()->IsPaused(), 0);
}

TEST_F(ThumbnailGrid, ShootingGroupsByTime) {
  std::vector<int32_t> tenApart;
  for (int32_t i = 0; i < 60; ++i) tenApart.push_back(10 * i);
  // A photo joins when it lies at most 40 s from the group found so far, not from the clicked
  // photo. In the last row photo 2 is 80 s from photo 0 but 40 s from photo 1, so it belongs; in
  // the row before, the step from 20 to 61 is 41 s and ends the group.
  const struct {
    const char* label;
    std::vector<int32_t> seconds;
    int32_t clicked;
    std::vector<int32_t> selected;
  } cases[] = {
      {"60 photos 10 s apart, at most 40: the 39 nearest, later first on a tie", tenApart, 30,
       [] {
         std::vector<int32_t> v;
         // The clicked photo 30 takes one of 40 places. The other 39 go in turn to the later and
         // the earlier side, later first: 20 later ones, 31 to 50, and 19 earlier ones, 11 to 29.
         for (int32_t i = 11; i <= 50; ++i) v.push_back(i);
         return v;
       }()},
      {"a 41-second gap splits", {0, 10, 20, 61, 71}, 1, {0, 1, 2}},
      {"40 seconds still joins", {0, 40, 80, 200}, 0, {0, 1, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The folder is named after the number of photos: 60, 5 and 4 here. Two rows of equal length
    // would share a folder and mix their files.
    view_->SetFolderPath(WriteSeries(app_, std::string("group") + std::to_string(c.seconds.size()), c.seconds).c_str());
    ASSERT_TRUE(LoadAll());
    view_->SelectByFilePath(Path(c.clicked).c_str());
    view_->SelectGroupByOne(c.clicked, 1);
    EXPECT_EQ(Selected(), c.selected);
    EXPECT_EQ(view_->GetSelectedCount(), int32_t(c.selected.size()));
  }
}

TEST_F(ThumbnailGrid, GroupsHoldOnlyPhotosOfTheSameCameraAndSize) {
  const std::string folder = WriteSeries(app_, "mixed", {0, 10, 20});
  WriteSeries(app_, "mixed", {});  // same folder
  // Both extra photos lie within the time span of the series, at 15 s and 5 s, so only the camera
  // model keeps o.jpg out and only the width of 48 keeps s.jpg out.
  PhotoExif other;
  other.taken = "2007:05:01 12:00:15";
  other.model = "Other";
  ASSERT_TRUE(WritePhoto(folder + "/o.jpg", 32, 24, other));
  other.model = "QX-100";
  other.taken = "2007:05:01 12:00:05";
  ASSERT_TRUE(WritePhoto(folder + "/s.jpg", 48, 24, other));
  PhotoExif undated;
  undated.model = "QX-100";
  ASSERT_TRUE(WritePhoto(folder + "/u.jpg", 32, 24, undated));
  view_->SetFolderPath(folder.c_str());
  ASSERT_TRUE(LoadAll());
  // Positions are looked up by name, so the test does not depend on where the folder sorts the
  // photo without a date.
  std::vector<std::string> names;
  for (int32_t i : std::vector<int32_t>{0, 1, 2, 3, 4, 5}) names.push_back(Path(i).substr(folder.size() + 1));
  const auto indexOf = [&](const char* name) {
    return int32_t(std::find(names.begin(), names.end(), name) - names.begin());
  };
  view_->SelectByFilePath((folder + "/n000.jpg").c_str());
  view_->SelectGroupByOne(indexOf("n000.jpg"), 1);
  std::vector<int32_t> expected{indexOf("n000.jpg"), indexOf("n001.jpg"), indexOf("n002.jpg")};
  // Selected() gives ascending indexes, and the looked-up ones may come in another order.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Selected(), expected);

  // A photo without a taking time selects nothing more.
  for (int32_t i : view_->GetAlbum()->GetSelItems()) {
    view_->GetAlbum()->Select({i, 0});
    view_->GetThumbnail(i)->SetSelected(0);
  }
  view_->SelectByFilePath((folder + "/u.jpg").c_str());
  // With no time there is nothing to measure a gap from, so the photo stays alone although model
  // and size match the series.
  view_->SelectGroupByOne(indexOf("u.jpg"), 1);
  EXPECT_EQ(Selected(), std::vector<int32_t>{indexOf("u.jpg")});
}

TEST_F(ThumbnailGrid, WarningsAgainstTheReferencePhoto) {
  const struct {
    const char* label;
    // A focal length is a numerator and a denominator: {1805, 100} is 18.05 mm. A difference of
    // 0.05 mm raises no warning while 0.1 mm does, so the tolerance lies between them.
    std::pair<int32_t, int32_t> focalA, focalB;
    const char* modelB;
    int32_t alerts;
    std::optional<std::string> summary;
  } cases[] = {
      {"18.0 and 18.05 mm", {180, 10}, {1805, 100}, "QX-100", 0, std::nullopt},
      {"18.0 and 18.2 mm", {180, 10}, {182, 10}, "QX-100", 1, "1 photos with another focal length"},
      {"18.0 and 18.1 mm", {180, 10}, {181, 10}, "QX-100", 1, "1 photos with another focal length"},
      {"another model", {180, 10}, {180, 10}, "QX-200", 1, "1 photos from another camera model"},
  };
  int32_t n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string folder = app_ / ("warn" + std::to_string(n++));
    PhotoExif a, b;
    a.model = "QX-100", b.model = c.modelB;
    a.focal = c.focalA, b.focal = c.focalB;
    // Ten seconds apart, so a.jpg is listed first and has index 0 in the checks below.
    a.taken = "2007:05:01 12:00:00", b.taken = "2007:05:01 12:00:10";
    ASSERT_TRUE(WritePhoto(folder + "/a.jpg", 32, 24, a));
    ASSERT_TRUE(WritePhoto(folder + "/b.jpg", 32, 24, b));
    view_->SetFolderPath(folder.c_str());
    ASSERT_TRUE(LoadAll());
    view_->SelectByFilePath((folder + "/A.JPG").c_str());  // the case of the path does not matter
    EXPECT_EQ(host_->alerts, 0);                           // one photo is its own reference
    // Selecting b.jpg last makes it the current photo, and the others are measured against it.
    // That is why a.jpg gets the mark and b.jpg has none, although they differ from each other
    // equally.
    view_->SelectByFilePath((folder + "/b.jpg").c_str());  // current: the reference
    EXPECT_EQ(host_->alerts, c.alerts);
    EXPECT_EQ(host_->tips, c.summary);
    EXPECT_EQ(view_->GetThumbnail(0)->IsWarning(), c.alerts);
    EXPECT_EQ(view_->GetThumbnail(1)->IsWarning(), 0);
  }
  // An unknown path changes nothing: the two photos of the last row stay selected.
  view_->SelectByFilePath("/no/such/photo.jpg");
  EXPECT_EQ(view_->GetSelectedCount(), 2);
}

TEST_F(ThumbnailGrid, ClicksWithShiftControlOrTheMarqueeSelectNoGroup) {
  view_->SetFolderPath(WriteSeries(app_, "clicks", {0, 10, 20}).c_str());
  ASSERT_TRUE(LoadAll());
  // The three photos lie 10 s apart, so a group selection takes all three; 1 means that only the
  // photo selected beforehand stays.
  const struct {
    const char* label;
    int32_t modifiers;
    bool marquee;
    size_t selected;
  } cases[] = {
      {"shift", qim::kModifierShift, false, 1},
      {"control", qim::kModifierControl, false, 1},
      {"marquee shown", 0, true, 1},
      {"plain click", 0, false, 3},
  };
  qim::Element* marquee = host_->GetPanel()->Find("viewMarquee", true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    for (int32_t i : view_->GetAlbum()->GetSelItems()) {
      view_->GetAlbum()->Select({i, 0});
      view_->GetThumbnail(i)->SetSelected(0);
    }
    view_->SelectByFilePath(Path(1).c_str());
    qim::SetKeyModifiers(c.modifiers);
    marquee->Show(c.marquee);
    // The click is passed straight to the callback, so no mouse is involved: modifiers and marquee
    // are set around the call and reset before the next row.
    view_->AlbumCBK(view_->GetAlbum(), qim::kEventAlbumClick, nullptr);
    qim::SetKeyModifiers(0);
    marquee->Show(false);
    EXPECT_EQ(Selected().size(), c.selected);
  }
  // Switching group selection on selects the current photo's group at once.
  for (int32_t i : view_->GetAlbum()->GetSelItems()) {
    view_->GetAlbum()->Select({i, 0});
    view_->GetThumbnail(i)->SetSelected(0);
  }
  // Off first, so that the next call is a real change. No cell is selected at this point; the
  // group is built from the current photo, index 1.
  view_->SetSelectbyGroup(0);
  view_->SetSelectbyGroup(1);
  EXPECT_EQ(Selected(), (std::vector<int32_t>{0, 1, 2}));
}

TEST_F(ThumbnailGrid, BigCellsAskForLargeThumbnailsInStepsOf160) {
  std::vector<int32_t> seconds{0, 1, 2};
  const std::string folder = WriteSeries(app_, "big", seconds, "QX-100", 640, 480);
  // The box is rounded up to a multiple of 160: a size of 200 needs more than 160 and asks for
  // 320, and 330 needs more than 320 and asks for 480. The photos are 640 wide, larger than both
  // boxes.
  const struct {
    int32_t size;
    uint32_t large;
  } cases[] = {{200, 320}, {330, 480}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    view_->SetThumbSize(c.size, c.size);
    view_->SetFolderPath(folder.c_str());
    // Small thumbnails only, then the worker held so the next pass's requests stay queued.
    for (int32_t i = 0; i < 3; ++i) {
      qim::Picture* picture = nullptr;
      // Forced, so the small thumbnail is cached before the call returns and does not wait for the
      // worker.
      view_->GetFolder()->GetThumbnailByFilePath(Path(i).c_str(), &picture, {160, 160}, 1);
      if (picture) picture->Release();
    }
    view_->EnableResumeCacheThread(0);
    view_->PauseCacheThread(1);
    // Drops what opening the folder has queued, so the list read below comes from the timer passes
    // alone.
    view_->GetFolder()->ClearTask();
    view_->OnTimer();
    view_->OnTimer();
    std::vector<TASK_ITEM> large;
    // 160 is the small size, so whatever is larger belongs to the large class.
    for (const TASK_ITEM& task : view_->GetFolder()->Tasks())
      if (task.size > 160) large.push_back(task);
    EXPECT_EQ(large, (std::vector<TASK_ITEM>{{0, c.large}, {1, c.large}, {2, c.large}}));
    // The small picture is already shown while the large one is still queued.
    EXPECT_EQ(view_->GetThumbnail(0)->GetStateField(), THUMB_STATE_SMALL);
    view_->EnableResumeCacheThread(1);
    view_->PauseCacheThread(0);
    ASSERT_TRUE(LoadAll());
    // Now the worker has run, and the cell has swapped its small picture for the large one, 320 or
    // 480 wide.
    EXPECT_EQ(view_->GetThumbnail(0)->GetPict()->Width(), std::min<int32_t>(int32_t(c.large), 640));
  }
}

// A refresh decodes the selected photos again; asked for changed ones only, a photo whose
// file is as it was keeps its thumbnail object (decoding it again cost the program's start).
TEST_F(ThumbnailGrid, RefreshSelectesRereadsPhotosChangedOnDisk) {
  using Reread = CThumbnailView::Reread;
  struct Case {
    const char* name;
    Reread which;
    bool turnOnDisk;
    bool decodedAgain;
  };
  const Case cases[] = {
      {"all, turned", Reread::kAll, true, true},
      {"all, as it was", Reread::kAll, false, true},
      {"changed, turned", Reread::kChanged, true, true},
      {"changed, as it was", Reread::kChanged, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The suffix t or u and a or c gives each of the four rows its own folder, so a file turned in
    // one row cannot reach another.
    const std::string folder =
        WriteSeries(app_, std::string("turned-") + (c.turnOnDisk ? "t" : "u") + (c.which == Reread::kAll ? "a" : "c"),
                    {0, 10}, "QX-100", 320, 240);
    view_->SetFolderPath(folder.c_str());
    ASSERT_TRUE(LoadAll());
    view_->SelectByFilePath(Path(1).c_str());
    // Held, so that a new thumbnail cannot take the old one's address.
    const auto before = qim::Ref<qim::Picture>::Retained(view_->GetThumbnail(1)->GetPict());
    ASSERT_EQ(before->Width(), 160);
    if (c.turnOnDisk) {
      // Time and model are the same as in the series, so the turned file differs in its size and
      // not in its place in the list.
      PhotoExif turned;
      turned.taken = "2007:05:01 12:00:10";
      turned.model = "QX-100";
      ASSERT_TRUE(WritePhoto(Path(1), 240, 320, turned));  // as a rotation on disk leaves it
    }
    // The call answers 1 in each row, also when the photo has not changed, so the decode has to be
    // proved by the picture's address.
    EXPECT_EQ(view_->RefreshSelectes(c.which), 1);
    EXPECT_EQ(view_->GetThumbnail(1)->GetPict() != before.get(), c.decodedAgain);
    // The turned photo is 240 x 320, and fitted into 160 it becomes 120 x 160; the record's width
    // follows the file as well.
    EXPECT_EQ(view_->GetThumbnail(1)->GetPict()->Width(), c.turnOnDisk ? 120 : 160);
    EXPECT_EQ(view_->GetThumbnail(1)->GetImageInfo()->exif.width, c.turnOnDisk ? 240 : 320);
    EXPECT_EQ(view_->GetThumbnail(0)->GetPict()->Width(), 160);  // not selected: untouched
  }
}

// The opening figure: 400 photos of 1600 x 1200.
TEST_F(ThumbnailGrid, FourHundredPhotosOpenQuickly) {
  const std::string folder = app_ / "four-hundred";
  // One photo is encoded and its bytes are written 400 times, which is much quicker than encoding
  // each file.
  ASSERT_TRUE(WritePhoto(folder + "/model.jpg", 1600, 1200, {}, 0x6688AA));
  const std::string bytes = ReadText(folder + "/model.jpg");
  // Removed so that the folder holds exactly the 400 copies.
  std::remove((folder + "/model.jpg").c_str());
  for (int32_t i = 0; i < 400; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/photo%03d.jpg", i);
    WriteText(folder + name, bytes);
  }
  // Taken after the files are written, so only the opening is measured.
  const auto start = std::chrono::steady_clock::now();
  view_->SetFolderPath(folder.c_str());
  ASSERT_EQ(view_->GetThumbnailCount(), 400);
  int32_t first = 0, last = 0;
  first = qim::Album::ItemFromVisible(view_->GetAlbum()->GetVisible());
  // One past the last visible item, so first to last - 1 are the cells on the screen.
  last = qim::Album::ItemFromVisible(view_->GetAlbum()->GetVisible2()) + 1;
  ASSERT_GT(last, first);
  const auto visibleShown = [&] {
    for (int32_t i = first; i < last; ++i)
      if (!view_->GetThumbnail(i)->GetPict()) return false;
    return true;
  };
  const auto deadline = start + 300s;
  while (!visibleShown() && std::chrono::steady_clock::now() < deadline) {
    app_.Driver().Tick(1);
    std::this_thread::yield();
  }
  const double visibleSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Photos off the screen have no cell picture to check, so the folder's cache count is used.
  // Sleeping leaves the processor to the worker between ticks.
  while (view_->GetFolder()->GetCacheCount() < 400 && std::chrono::steady_clock::now() < deadline) {
    app_.Driver().Tick(1);
    std::this_thread::sleep_for(1ms);
  }
  const double cachedSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("400 photos of 1600 x 1200: %d visible cells shown in %.2f s; 400 small thumbnails cached in %.2f s\n",
              last - first, visibleSeconds, cachedSeconds);
  // The first loop may also have ended at the deadline, so the result is checked again.
  ASSERT_TRUE(visibleShown());
  EXPECT_EQ(view_->GetFolder()->GetCacheCount(), 400);
#if !defined(QUILLORA_SANITIZED)
  // The limits hold for plain builds only; a sanitized build still has to load the 400 photos but
  // is not timed.
  EXPECT_LT(visibleSeconds, 2.0);
  EXPECT_LT(cachedSeconds, 15.0);
#endif
}

// The grid over real photos at size 160 with two cells selected, as a PNG.
TEST_F(ThumbnailGrid, SnapshotOfRealPhotos) {
  // The folder belongs to the test data and must keep its five photos, as the count below expects.
  const std::string folder = std::string(QUILLORA_TESTDATA_DIR) + "/panorama/slope";
  view_->SetThumbSize(160, 160);
  view_->SetFolderPath(folder.c_str());
  ASSERT_EQ(view_->GetThumbnailCount(), 5);
  ASSERT_TRUE(LoadAll());
  view_->SelectByFilePath(Path(1).c_str());
  view_->SelectByFilePath(Path(2).c_str());
  EXPECT_EQ(view_->GetSelectedCount(), 2);
  EXPECT_EQ(StatusText(), "2 photos selected");
  const std::string png = std::string(QUILLORA_BINARY_DIR) + "/snapshots/thumbnail_grid_slope.png";
  platform::mac::testing::MakePath(std::string(QUILLORA_BINARY_DIR) + "/snapshots");
  // 0 means that the picture was written.
  EXPECT_EQ(qim::render::SnapshotWindow(window_, png), 0);
  std::printf("snapshot: %s\n", png.c_str());
}

TEST_F(ThumbnailCell, StatesAndMarks) {
  // One panel serves the four rows, so each cell lets go of it at the end of its row before the
  // next one attaches.
  qim::Ref<qim::Panel> item = CQUVQimApp::s_QimApp->CreateLayout("Thumbnail_view.aui");
  ASSERT_TRUE(item);
  // Storing a mark and showing it are separate. A cell in error refuses the selection, a waiting
  // cell stores it but shows nothing yet, and a cell with a small or final picture does both.
  const struct {
    int32_t state;
    int32_t storedSelected;
    bool markShown, thumbnailShown, waitingShown, errorShown;
  } cases[] = {
      {THUMB_STATE_ERROR, 0, false, false, false, true},
      {THUMB_STATE_SHOWN, 1, true, true, false, false},
      {THUMB_STATE_WAITING, 1, false, false, true, false},
      {THUMB_STATE_SMALL, 1, true, true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    CThumbnail cell;
    cell.AttachPanel(item.get());
    cell.SetThumbState(c.state);
    // The answer is 1 in the error state too, so only IsSelected() tells whether the mark was
    // stored.
    EXPECT_EQ(cell.SetSelected(1), 1);
    EXPECT_EQ(cell.IsSelected(), c.storedSelected);
    EXPECT_EQ(Visible(item.get(), "Selected"), c.markShown);
    EXPECT_EQ(item->FindAs<qim::CheckBox>("Picture_Selected")->GetCheck(), c.markShown);
    EXPECT_EQ(Visible(item.get(), "Thumbnail"), c.thumbnailShown);
    EXPECT_EQ(Visible(item.get(), "Waiting"), c.waitingShown);
    EXPECT_EQ(Visible(item.get(), "Error"), c.errorShown);
    cell.SetCurrent(1);
    EXPECT_EQ(Visible(item.get(), "Current"), c.markShown);
    EXPECT_EQ(Visible(item.get(), "Noncurrent"), false);
    cell.SetWarning(1);
    // Unlike the selection and current marks, the warning also shows while the cell waits.
    EXPECT_EQ(Visible(item.get(), "Picture_Warning"), c.state != THUMB_STATE_ERROR);
    if (c.state == THUMB_STATE_WAITING) {
      cell.SetThumbState(THUMB_STATE_SHOWN);  // the stored mark shows once the picture does
      EXPECT_TRUE(Visible(item.get(), "Selected"));
    }
    cell.AttachPanel(nullptr);
  }
}

TEST_F(ThumbnailCell, StateFromItsPicture) {
  // A picture is final when it fills the wanted box or when the photo itself has no more to give.
  // 160 x 120 is small for an area of 200 if the photo has 3000 x 2000, but final if the photo is
  // only 160 x 120; without a size the cell's own area is the box.
  const struct {
    int32_t pictureW, pictureH, photoW, photoH;
    std::optional<SIZE> wanted;
    int32_t state;
  } cases[] = {
      {160, 120, 3000, 2000, std::nullopt, THUMB_STATE_SMALL},
      {160, 120, 160, 120, std::nullopt, THUMB_STATE_SHOWN},
      {160, 120, 3000, 2000, SIZE{320, 320}, THUMB_STATE_SMALL},
      {160, 120, 160, 120, SIZE{320, 320}, THUMB_STATE_SHOWN},
      {320, 240, 3000, 2000, SIZE{320, 320}, THUMB_STATE_SHOWN},
  };
  for (const auto& c : cases) {
    // Declared before the cell, so it is still there when the cell, which was given its address,
    // is destroyed.
    _tagImageInfo info{"/photo.jpg"};
    info.exif.width = c.photoW, info.exif.height = c.photoH;
    CThumbnail cell;
    cell.SetImageInfo(&info);
    cell.SetThumbType(THUMB_TYPE_BOTTOM);
    cell.SetThumbSize({204, 220});  // a 200 x 200 picture area
    qim::Ref<qim::Picture> picture = qim::Ref<qim::Picture>::Adopt(qim::Picture::Create(c.pictureW, c.pictureH));
    cell.SetPict(picture.get());
    EXPECT_EQ(c.wanted ? cell.GetThumbState(&*c.wanted) : cell.GetThumbState(), c.state)
        << c.pictureW << " of " << c.photoW;
  }
  // With neither photo nor picture the cell is waiting and not in error.
  CThumbnail empty;
  EXPECT_EQ(empty.GetThumbState(), THUMB_STATE_WAITING);
}

TEST_F(ThumbnailCell, LayoutTypeAndHitTest) {
  qim::Ref<qim::Panel> item = CQUVQimApp::s_QimApp->CreateLayout("Thumbnail_view.aui");
  CThumbnail cell;
  cell.SetThumbType(THUMB_TYPE_BOTTOM);
  cell.AttachPanel(item.get());
  // The frame is the fitted picture plus 4 in each direction. A cell of 164 x 180 leaves 160 x 160
  // for it: 160 x 120 gives 164 x 124, and 80 x 60 is enlarged to the same. Without a picture the
  // frame takes the full 164 x 164.
  const struct {
    int32_t w, h;
    qim::Size frame;
  } cases[] = {{0, 0, {164, 164}}, {160, 120, {164, 124}}, {120, 160, {124, 164}}, {80, 60, {164, 124}}};
  for (const auto& c : cases) {
    qim::Ref<qim::Picture> picture;
    if (c.w) picture = qim::Ref<qim::Picture>::Adopt(qim::Picture::Create(c.w, c.h));
    cell.SetPict(picture.get());
    cell.SetThumbSize({164, 180});
    EXPECT_EQ(item->Find("PanelThumb", true)->GetLocalSize(), c.frame) << c.w << "x" << c.h;
  }
  // The cell still holds the last picture of the loop, 80 x 60 enlarged to 160 x 120, so the area
  // above it belongs to the cell but not to the thumbnail.
  EXPECT_TRUE(cell.IsPtInThumb({82, 90}));
  EXPECT_FALSE(cell.IsPtInThumb({82, 10}));   // above the landscape picture
  EXPECT_FALSE(cell.IsPtInThumb({82, 170}));  // on the label
  cell.SetDisplayName(u"IMG_1.JPG");
  EXPECT_EQ(Text(item->Find("Bottom", true)->GetText()), "IMG_1.JPG");
  EXPECT_TRUE(Visible(item.get(), "cata_Bottom"));
  // Changing the type moves the label, so the frame on the old side has to go as the new one
  // appears.
  cell.SetThumbType(THUMB_TYPE_LEFT);
  EXPECT_TRUE(Visible(item.get(), "cata_Left"));
  EXPECT_FALSE(Visible(item.get(), "cata_Bottom"));
  cell.SetThumbType(THUMB_TYPE_NONE);
  for (const char* frame : {"cata_Left", "cata_Right", "cata_Top", "cata_Bottom"})
    EXPECT_FALSE(Visible(item.get(), frame));
  cell.AttachPanel(nullptr);
}

TEST_F(ThumbnailCell, Tips) {
  const std::string path = app_ / "IMG_7.JPG";
  ASSERT_TRUE(WritePhoto(path, 8, 8));
  _tagImageInfo full{path};
  // u16string::copy writes no terminating zero, so the texts end properly only because the
  // record's fields start out as zeros.
  std::u16string(u"Maker X").copy(full.exif.maker, 63);
  std::u16string(u"QX-100").copy(full.exif.model, 63);
  std::u16string(u"1/250").copy(full.exif.shutter, 63);
  std::u16string(u"2007-05-01 14:03:09").copy(full.exif.taken, 63);
  full.exif.focalLength = 18;
  full.exif.width = 3000, full.exif.height = 2000;
  _tagImageInfo bare{path};
  bare.exif.focalLength = 0.05;
  // 1178028189 is 2007-05-01 14:03:09 in UTC. The file was written just now, so the date in the
  // tip can only come from the record.
  bare.exif.takenTime = 1178028189;
  bare.exif.width = 3000, bare.exif.height = 2000;
  // With camera values the empty ones keep their line, as ISO does; without them the whole block
  // is left out and the date is called Modified. 107 x 160 is a portrait picture of a 3000 x 2000
  // record, so the size reads 2000 X 3000.
  const struct {
    const char* label;
    _tagImageInfo* info;
    int32_t pictureW, pictureH;
    std::string tip;
  } cases[] = {
      {"camera values", &full, 160, 107,
       "File: IMG_7.JPG\nMaker: Maker X\nModel: QX-100\nISO: \nShutter: 1/250 sec\nAperture: \n"
       "Focal length: 18.0 mm\nWhite balance: \nTaken: 2007-05-01 14:03:09\nSize: 3000 X 2000\n"},
      {"a focal length of 0.05 is no camera value; a portrait picture turns the size", &bare, 107, 160,
       "File: IMG_7.JPG\nModified: 2007-05-01 14:03:09\nSize: 2000 X 3000\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(Text(BuildThumbTips(c.info, c.pictureW, c.pictureH)), c.tip);
  }
  EXPECT_EQ(bare.exif.width, 2000);  // the record keeps the turned size
  EXPECT_EQ(BuildThumbTips(nullptr, 0, 0), u"");
}

}  // namespace
