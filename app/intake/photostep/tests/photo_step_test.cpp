// The photo step inside the real program over a stand-in engine: thumbnail sizes, the mode
// radios, the group check box, Return, open panorama, and Next with dropped photos.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/intake/photostep/get_photo_panel.h"
#include "app/shared/zov_string.h"
#include "app/shell/framework/drive_hooks.h"
#include "app/shell/framework/progress_dialog.h"
#include "app/shell/framework/startup.h"
#include "app/shell/framework/string_res.h"
#include "app/shell/imagefiles/image_files.h"
#include "app/shell/settings/setting.h"
#include "app/shell/workflow/main_frame.h"
#include "app/shell/stitch/stitch.h"
#include "app/stitchui/view/result_view_entry.h"
#include "fake_engine.h"
#include "program_fixture.h"
#include "qim/button.h"
#include "qim/combo_box.h"
#include "qim/global_values.h"
#include "qim/input.h"
#include "qim/radio.h"
#include "qim/text_controls.h"
#include "qim/window/application.h"
#include "qim/window/headless_driver.h"
#include "qim/window/popup.h"
#include "qim/window/window_events.h"

namespace {

std::u16string StringOf(int32_t id) {
  char16_t buffer[1024] = {};
  ResLoadString(id, buffer, 1024);
  return buffer;
}

class PhotoStepTest : public ProgramTest {
 protected:
  void SetUp() override {
    StartProgram("quillora-photostep-" + std::to_string(::getpid()), "photos", nullptr, {});
    // A fatal failure in StartProgram returns from that helper alone; without this check the next
    // line would use a main frame that may not exist.
    if (HasFatalFailure()) return;
    panel_ = g_pMainFrame->StepAs<CGetPhotoPanel>(OP_GETPHOTO);
    ASSERT_NE(panel_, nullptr);
  }

  template <class T = qim::Element>
  T* Find(const char* name) {
    return panel_->GetPanel()->FindAs<T>(name);
  }
  std::string Mode() { return Find<qim::RadioGroup>("radg_stitch")->GetSelectedName(); }
  // Numbers start at 100 so that name order is number order: 17 photos run from p100 to p116,
  // while a plain 2 would sort after 10.
  std::vector<std::string> Numbered(const std::string& folder, int32_t n) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < n; ++i) names.emplace_back("p").append(std::to_string(100 + i));
    return Photos(folder, names);
  }

  // Borrowed from the main frame, so it must not be used once the program is shut down.
  CGetPhotoPanel* panel_ = nullptr;
};

TEST_F(PhotoStepTest, ThumbnailSizesAreClamped) {
  // Both ends are tried on and beyond the limit: 20 rises to 80 and 500 falls to 350, while 160
  // passes through unchanged.
  const std::pair<int32_t, int32_t> cases[] = {{20, 80}, {80, 80}, {160, 160}, {350, 350}, {500, 350}};
  for (const auto& [asked, given] : cases) {
    panel_->SetThumbSize(asked);
    EXPECT_EQ(panel_->GetThumbnailView()->GetCellPictureSize(), (SIZE{given, given})) << asked;
  }
}

TEST_F(PhotoStepTest, AutomaticModeClearsTheOtherModes) {
  const char* others[] = {"rado_hori", "rado_vert", "rado_360", "rado_tile"};
  for (const char* other : others) {
    qim::PostClick(*Find(other));
    EXPECT_EQ(Mode(), other);
    qim::PostClick(*Find("rado_auto"));
    EXPECT_EQ(Mode(), "rado_auto");
    // The group's selected name could change while an old button stays checked, so the buttons are
    // asked one by one.
    for (const char* name : others) {
      EXPECT_FALSE(Find<qim::CheckBox>(name)->GetCheck()) << name;
    }
  }
}

TEST_F(PhotoStepTest, GroupSelectionNeedsTwoThumbnails) {
  const std::pair<int32_t, bool> cases[] = {{0, false}, {1, false}, {2, true}};
  for (const auto& [count, enabled] : cases) {
    // A folder of its own for each row, so photos of the row before aren't counted.
    const std::string folder = "group" + std::to_string(count);
    Numbered(folder, count);
    ASSERT_TRUE(panel_->GetTree()->SelectPath((scratch_ / folder).string()));
    driver_->Tick(2);
    EXPECT_EQ(panel_->GetThumbnailView()->GetThumbnailCount(), count);
    EXPECT_EQ(Find("chck_CropMarquee")->IsEnabled(), enabled) << count;
  }
}

TEST_F(PhotoStepTest, ReturnPressesNextOnlyWhenNothingElseHoldsIt) {
  const std::vector<std::string> paths = Photos("return", {"a", "b"});
  ASSERT_TRUE(panel_->GetTree()->SelectPath((scratch_ / "return").string()));
  driver_->Tick(2);
  for (const std::string& path : paths) panel_->GetThumbnailView()->SelectByFilePath(path.c_str());
  // Makes the pictures now, so that Next has two photos to work with and a missing call to the
  // engine can be put down to the obstacle under test.
  panel_->MakeSelectedThumbnails();
  qim::Element* next = Find("butn_next");

  struct Case {
    const char* what;
    bool nextEnabled, capture, popup, stitches;
  };
  // The row that stitches is last, as it leaves the photo step that the other rows need.
  const Case cases[] = {
      {"Next disabled", false, false, false, false},
      {"mouse capture held", true, true, false, false},
      {"pop-up open", true, false, true, false},
      {"nothing in the way", true, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fake().calls.clear();
    panel_->EnableNextBtn(c.nextEnabled);
    if (c.capture) qim::SetCapture(Find("butn_rotateleft"));
    qim::Ref<qim::PopupSurface> popup;
    if (c.popup) {
      qim::PopupRecord record;
      record.layoutName = "placeholder.aui";
      record.files = app_->GetFileManager();
      popup = qim::PopupSurface::Open(Main(), *next, record);
      ASSERT_TRUE(popup);
    }
    // -1 is the test's own marker: it shows that ProcessMessage left handled alone, which a start
    // at 0 couldn't tell from a written 0.
    int32_t handled = -1;
    panel_->ProcessMessage(qim::kMsgKeyDown, qim::kCharReturn, 0, handled);
    EXPECT_EQ(Fake().CallCount("PSCreateStitch"), c.stitches ? 1 : 0);
    EXPECT_EQ(handled, c.stitches ? 1 : c.popup ? 0 : -1);
    if (popup) popup->Close();
    // A capture left over from this row would block Return in the rows that follow.
    qim::SetCapture(nullptr);
  }
}

// The keyboard reaches the grid as the mouse does: the arrows move the current photo, Space
// ticks it, Ctrl+A ticks every photo; a field being typed in keeps its keys.
TEST_F(PhotoStepTest, KeysMoveTickAndSelectEveryPhoto) {
  Photos("keys", {"a", "b", "c"});
  ASSERT_TRUE(panel_->GetTree()->SelectPath((scratch_ / "keys").string()));
  driver_->Tick(2);
  CThumbnailView* view = panel_->GetThumbnailView();
  ASSERT_EQ(view->GetThumbnailCount(), 3);
  // One character for each photo in grid order: ".x." means that the second of three is ticked.
  const auto ticks = [view] {
    std::string out;
    for (int32_t i = 0; i < view->GetThumbnailCount(); ++i) out += view->GetThumbnail(i)->IsSelected() ? 'x' : '.';
    return out;
  };
  constexpr uint8_t kRight = 29, kLeft = 28;
  struct Step {
    const char* what;
    uint8_t character, keyCode;
    int32_t modifiers;
    int32_t current;
    const char* ticked;
  };
  // The rows build on one another: the current photo and the ticks carry over, so a row can't be
  // moved or taken out alone. The first arrow lands on photo 0 because none is current yet.
  const Step steps[] = {
      {"an arrow takes the first photo", kRight, 0x7C, 0, 0, "..."},
      {"right", kRight, 0x7C, 0, 1, "..."},
      {"Space ticks the current photo", ' ', 0x31, 0, 1, ".x."},
      {"right again", kRight, 0x7C, 0, 2, ".x."},
      {"Space", ' ', 0x31, 0, 2, ".xx"},
      {"Space again unticks", ' ', 0x31, 0, 2, ".x."},
      {"left", kLeft, 0x7B, 0, 1, ".x."},
      {"Ctrl+A ticks every photo", 'a', 0x00, qim::kModifierCommand | qim::kModifierControl, 1, "xxx"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    driver_->Key(Main(), s.character, s.keyCode, s.modifiers);
    EXPECT_EQ(view->GetAlbum()->GetCur(), s.current);
    EXPECT_TRUE(view->GetThumbnail(s.current)->IsCurrent());
    EXPECT_EQ(ticks(), s.ticked);
  }
  // Next and the status bar count the ticked photos once their pictures are made.
  panel_->MakeSelectedThumbnails();
  view->OnSelChange();
  EXPECT_EQ(view->GetSelectedCount(), 3);
  EXPECT_TRUE(Find("butn_next")->IsEnabled());

  // With a field focused the keys are the field's.
  view->GetAlbum()->Select({0, 0});
  // The ticks are now ".xx" and the current photo is 1. Keys that leaked to the grid would give
  // "xxx" and photo 2.
  view->GetThumbnail(0)->SetSelected(0);
  auto field = qim::MakeRef<qim::EditBox>();
  field->InsertInto(panel_->GetPanel());
  qim::SetFocus(field.get());
  driver_->Key(Main(), 'a', 0x00, qim::kModifierCommand | qim::kModifierControl);
  driver_->Key(Main(), kRight, 0x7C);
  EXPECT_EQ(ticks(), ".xx");
  EXPECT_EQ(view->GetAlbum()->GetCur(), 1);
  // Focus is cleared before the field is detached, so it doesn't stay on a control outside the
  // panel.
  qim::SetFocus(nullptr);
  field->Detach();
}

TEST_F(PhotoStepTest, OpenedPanoramaNeedsTwoHundredPixels) {
  // Equal heights leave the width as the one difference: 199 is refused, 200 is taken.
  WriteJpeg(scratch_ / "narrow.jpg", 199, 300);
  WriteJpeg(scratch_ / "tall.jpg", 200, 300);
  ASSERT_TRUE(GetDriveHooks().answerFile);
  struct Case {
    const char* file;
    std::vector<std::u16string> messages;
    int32_t step, type;
  };
  // The refused file comes first, since the opened one leaves the photo step; the refusal must
  // keep both the step and the automatic type. The picture of 200 by 300 is taller than wide and
  // gets the vertical view.
  const Case cases[] = {
      {"narrow.jpg", {StringOf(181)}, OP_GETPHOTO, PANO_AUTO},
      {"tall.jpg", {}, OP_VIEW_V, PANO_VERTICAL},
  };
  for (const Case& c : cases) {
    shown_.clear();
    std::string why;
    ASSERT_TRUE(GetDriveHooks().answerFile((scratch_ / c.file).string(), &why)) << why;
    if (!c.messages.empty()) AnswerMessages(1);
    int32_t handled = 0;
    panel_->DoCommand(CMD_OPENPANORAMA, 0, 0, handled);
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(shown_, c.messages) << c.file;
    EXPECT_EQ(g_pMainFrame->GetCurrentStep(), c.step) << c.file;
    EXPECT_EQ(g_pMainFrame->GetPanoramaType(), c.type) << c.file;
  }
}

TEST_F(PhotoStepTest, PhotoCountsOfTheModes) {
  struct Case {
    const char* mode;
    int32_t photos;
    int32_t others;   // files dropped with the photos that are no photos
    int32_t message;  // 0: no message
    int32_t step;     // the photo step: nothing was loaded
  };
  // Nine tiles load, while ten and seventeen are turned away with different messages.
  const Case cases[] = {
      {"rado_tile", 10, 0, 217, OP_GETPHOTO},
      {"rado_tile", 17, 0, 216, OP_GETPHOTO},
      {"rado_tile", 9, 0, 0, OP_ADJUSTORDER_TILE},
      {"rado_360", 5, 0, 19, OP_GETPHOTO},
      {"rado_hori", 2, 0, 0, OP_ADJUSTORDER},
      // One photo in the folder mode: nothing happens, silently.
      {"rado_hori", 1, 0, 0, OP_GETPHOTO},
      // Five photos make a circle when more than five files were dropped.
      {"rado_360", 5, 1, 0, OP_ADJUSTORDER},
  };
  int32_t folder = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.photos) + "+" + std::to_string(c.others));
    // Rows that load photos leave the photo step, and each row has to start there.
    g_pMainFrame->ActivateOptionPanel(OP_GETPHOTO);
    shown_.clear();
    Fake().calls.clear();
    Fake().loaded.clear();
    const std::string name = "count" + std::to_string(folder++);
    std::vector<std::string> paths = Numbered(name, c.photos);
    // Text files raise the number of files dropped but not of photos. Five photos with one of them
    // make six files, which lets the 360 mode go on where five alone get message 19.
    for (int32_t i = 0; i < c.others; ++i) {
      paths.push_back((scratch_ / name / ("notes" + std::to_string(i) + ".txt")).string());
      std::ofstream(paths.back()) << "not a photo";
    }
    ASSERT_TRUE(Find<qim::RadioGroup>("radg_stitch")->Select(c.mode));
    if (c.message) AnswerMessages(1);
    // Mode 0 asks for no mode, so the radio chosen above stands.
    Drop(paths, 0);
    if (c.message) {
      EXPECT_EQ(shown_, std::vector<std::u16string>{StringOf(c.message)});
    } else {
      EXPECT_TRUE(shown_.empty());
      // A refused row must not have handed a single photo to the engine; otherwise the photos are
      // loaded and the text files are not.
      EXPECT_EQ(Fake().loaded.size(), size_t(c.step == OP_GETPHOTO ? 0 : c.photos));
    }
    EXPECT_EQ(g_pMainFrame->GetCurrentStep(), c.step);
    // The drop count is back at 0 whether the row went on or not; left over, it could carry a
    // later single photo through to the count check.
    EXPECT_EQ(g_setting.GetDrogNum(), 0);
  }
}

// Counts the synthetic mouse-moved messages the main window gets, passing every message on.
struct MouseMovedCount {
  // Saves the present handler together with its user pointer, then puts itself in front. The
  // window holds this object's address, so the object must not be moved or copied while it counts.
  explicit MouseMovedCount(qim::Window& window) : window_(window) {
    next_ = window.GetMessageHandler(&nextUser_);
    window.SetMessageHandler(&Handler, this);
  }
  // Puts the old handler back, so the window doesn't call into a counter that has gone out of
  // scope. Nested counters must end in the reverse order of their creation.
  ~MouseMovedCount() { window_.SetMessageHandler(next_, nextUser_); }
  // Static because the window takes a plain function; the object comes back through user. The
  // handled flag and the return value are those of the next handler, so counting doesn't change
  // what the program does.
  static int32_t Handler(qim::Window& w, uint32_t message, intptr_t word, intptr_t lparam, int32_t& handled,
                         void* user) {
    auto* self = static_cast<MouseMovedCount*>(user);
    if (message == qim::kMsgMouseMoved) ++self->moves;
    return self->next_ ? self->next_(w, message, word, lparam, handled, self->nextUser_) : 0;
  }
  qim::Window& window_;
  qim::WindowMessageHandler next_ = nullptr;
  void* nextUser_ = nullptr;
  int32_t moves = 0;
};

// Hover states follow the mouse again once the automatic stitch ran, whatever its outcome, and
// after a count message; loading photos for the order step sends nothing.
TEST_F(PhotoStepTest, MouseMovedAfterTheAutomaticStitchSucceededOrNot) {
  struct Case {
    const char* what;
    const char* mode;
    int32_t photos;
    bool cancel;
    int32_t moves, step;
  };
  const Case cases[] = {
      {"automatic stitch shown", "rado_auto", 2, false, 1, OP_VIEW},
      {"automatic stitch cancelled", "rado_auto", 2, true, 1, OP_GETPHOTO},
      {"count message", "rado_360", 5, false, 1, OP_GETPHOTO},
      {"photos loaded", "rado_hori", 2, false, 0, OP_ADJUSTORDER},
  };
  int32_t folder = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_pMainFrame->ActivateOptionPanel(OP_GETPHOTO);
    const std::vector<std::string> paths = Numbered("hover" + std::to_string(folder++), c.photos);
    ASSERT_TRUE(Find<qim::RadioGroup>("radg_stitch")->Select(c.mode));
    // The fake engine reports 0 and 50 in the cancelled row, which gives the click on Cancel
    // progress to act on; the empty list clears what an earlier row set.
    Fake().progress["PSAutoStyleStitch"] = c.cancel ? std::vector<long>{0, 50} : std::vector<long>{};
    Fake().duringCall = [&c] {
      if (c.cancel) qim::PostClick(*ProgressDialog().GetWindow()->Find("butn_Cancel"));
    };
    if (std::string(c.mode) == "rado_360") AnswerMessages(1);
    // The drop is taken on the tree's tick; what follows Next is counted.
    g_setting.SetDrogStitchMode(0);
    g_pMainFrame->OnOpenDocuments(paths);
    MouseMovedCount count(Main());
    driver_->Tick(2);
    EXPECT_EQ(count.moves, c.moves);
    EXPECT_EQ(g_pMainFrame->GetCurrentStep(), c.step);
  }
  // The function refers to a row of this test's table, so it must not stay with the engine after
  // the test.
  Fake().duringCall = nullptr;
}

// Photos the engine placed side by side without common detail are named before the result;
// Yes goes back to the photos, No (or closing the box) shows the result.
TEST_F(PhotoStepTest, PhotosWithoutCommonDetailAreNamedBeforeTheResult) {
  struct Case {
    const char* what;
    std::vector<std::pair<long, long>> unmatched;
    const char* button;  // null: no box expected
    int32_t step;
  };
  const Case cases[] = {
      {"all matched", {}, nullptr, OP_VIEW},
      {"go back", {{0, 1}}, "butn_yes", OP_GETPHOTO},
      {"see the result", {{0, 1}}, "butn_no", OP_VIEW},
  };
  int32_t folder = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_pMainFrame->ActivateOptionPanel(OP_GETPHOTO);
    const std::vector<std::string> paths = Numbered(std::string("apart").append(std::to_string(folder++)), 3);
    ASSERT_TRUE(Find<qim::RadioGroup>("radg_stitch")->Select("rado_auto"));
    Fake().unmatched = c.unmatched;
    // Place 0 holds photo 2 and place 1 holds photo 0, so the unmatched pair 0 and 1 stands for
    // p102 and p100. Read as photo numbers, the pair would wrongly be p100 and p101.
    Fake().order = {2, 0, 1};
    std::vector<std::u16string> texts;
    if (c.button) {
      // Queued before the drop, as the box opens and closes inside it. The text is noted here and
      // compared afterwards.
      driver_->GetBackEnd().PushModalAnswer([&texts, button = c.button](qim::Window& w) {
        texts.push_back(w.Find("view_text")->GetText());
        qim::PostClick(*w.Find(button));
      });
    }
    Drop(paths, 0);
    EXPECT_EQ(g_pMainFrame->GetCurrentStep(), c.step);
    if (!c.button) {
      EXPECT_TRUE(texts.empty());
      continue;
    }
    // The pair is named in the engine's order.
    ASSERT_EQ(texts.size(), 1u);
    std::u16string expected = StringOf(302);
    expected.replace(expected.find(u"%s"), 2, u"p102.jpg " + StringOf(303) + u" p100.jpg");
    EXPECT_EQ(texts[0], expected);
    if (c.step == OP_GETPHOTO) {
      EXPECT_EQ(g_pMainFrame->GetStitch()->GetInstance(), nullptr) << "the stitch project ends";
    }
  }
}

// The output size chosen beside Next is the size the engine makes, and is remembered.
TEST_F(PhotoStepTest, ChosenOutputSizeReachesTheEngine) {
  const std::vector<std::string> paths = Photos("sizes", {"a", "b"});
  ASSERT_TRUE(panel_->GetTree()->SelectPath((scratch_ / "sizes").string()));
  driver_->Tick(2);
  ASSERT_TRUE(Find<qim::RadioGroup>("radg_stitch")->Select("rado_hori"));
  // Full size comes last: it is also the fallback when nothing is chosen, so quarter and half are
  // the rows that prove the box is read.
  for (const tagStitchOutputSize size : {OUTPUT_QUARTER, OUTPUT_HALF, OUTPUT_FULL}) {
    SCOPED_TRACE(size);
    // Next left the step in the row before, so each size starts from the photos again and ticks
    // them anew.
    g_pMainFrame->ActivateOptionPanel(OP_GETPHOTO);
    for (const std::string& path : paths) panel_->GetThumbnailView()->SelectByFilePath(path.c_str());
    panel_->MakeSelectedThumbnails();
    Find<qim::ComboBox>("comb_zoom")->SetSel(size);
    // The click handler is called directly with the code of a click; it returns at once on other
    // codes.
    panel_->ButnNextProc(Find("butn_next"), qim::kEventClick, nullptr);
    EXPECT_EQ(g_pMainFrame->GetCurrentStep(), OP_ADJUSTORDER);
    EXPECT_EQ(Fake().outputSize, size);
    EXPECT_EQ(g_pMainFrame->m_nOutputSize, size);
    EXPECT_EQ(g_setting.GetLastOutSize(), size);
  }
}

TEST_F(PhotoStepTest, VerticalPhotosReachTheEngineBottomFirst) {
  const std::vector<std::string> paths = Photos("column", {"A", "B", "C"});
  // Mode 3 picks the vertical radio, so the list A, B, C has to arrive at the engine as C, B, A.
  Drop(paths, 3);
  EXPECT_EQ(Fake().loaded, (std::vector<std::string>{paths[2], paths[1], paths[0]}));
  EXPECT_EQ(g_pMainFrame->GetCurrentStep(), OP_ADJUSTORDER_V);
  EXPECT_EQ(g_pMainFrame->GetPanoramaType(), PANO_VERTICAL);
  // Coming back to the photos ends the stitch project.
  g_pMainFrame->ActivateOptionPanel(OP_GETPHOTO);
  EXPECT_EQ(g_pMainFrame->GetStitch()->GetInstance(), nullptr);
  // One project was opened, so one release is due; a second would mean it was ended twice.
  EXPECT_EQ(Fake().CallCount("PSReleaseStitch"), 1);
}

TEST_F(PhotoStepTest, AutomaticTileResultTallerThanWideShowsInTheVerticalView) {
  const std::vector<std::string> paths = Numbered("tiles", 6);
  // The engine's answer to the automatic stitch: 6 photos in 2 rows of 3, with a result of 900 by
  // 1200. The grid has more columns than rows but the picture is taller than wide, which shows
  // that the view follows the picture.
  Fake().style = STITCH_TILE;
  Fake().columns = 3;
  Fake().rows = 2;
  Fake().resultWidth = 900;
  Fake().resultHeight = 1200;
  Drop(paths, 0);
  MainFrame& frame = *g_pMainFrame;
  EXPECT_EQ(frame.GetCurrentStep(), OP_VIEW_V);
  EXPECT_EQ(frame.GetPanoramaType(), PANO_TILE);
  EXPECT_EQ(std::make_pair(frame.m_nTileRows, frame.m_nTileCols), std::make_pair(2, 3));
  EXPECT_EQ(frame.m_bPortrait, 1);
  EXPECT_EQ(frame.m_bAutoStitch, 1);
  // The project's photos: the engine's rows mirrored top to bottom.
  std::vector<std::string> project;
  for (const _tagImageInfo* info : frame.Images()) project.push_back(info->path);
  EXPECT_EQ(project, (std::vector<std::string>{paths[3], paths[4], paths[5], paths[0], paths[1], paths[2]}));
  EXPECT_EQ(Fake().CallCount("PSReleaseResultDIB"), 1) << "the engine's picture is released once shown";
}

TEST_F(PhotoStepTest, CancelWhileLoadingStaysInTheStep) {
  const std::vector<std::string> paths = Photos("cancel", {"a", "b", "c"});
  Fake().progress["PSLoadImages"] = {0, 50, 100};
  // The user presses Cancel while the engine loads.
  Fake().duringCall = [] {
    // The progress window must be up, or the click on the next line has no button to go to.
    ASSERT_TRUE(ProgressDialog().IsShow());
    qim::PostClick(*ProgressDialog().GetWindow()->Find("butn_Cancel"));
  };
  Drop(paths, 1);
  EXPECT_EQ(g_pMainFrame->GetCurrentStep(), OP_GETPHOTO);
  char16_t expected[1024] = {};
  // Built as the panel builds it, from text 15 and the count 3, which is the number of photos
  // handed over and not the number loaded before Cancel.
  zov_tsprintf(expected, 1024, StringOf(15).c_str(), 3);
  EXPECT_EQ(g_pMainFrame->GetStatusPanel()->GetText(), std::u16string(expected));
  EXPECT_EQ(g_pMainFrame->GetStitch()->GetInstance(), nullptr) << "the engine instance is released";
  // Loading was broken off, so the ordering must not begin.
  EXPECT_EQ(Fake().CallCount("PSAutoOrder"), 0);
}

TEST_F(PhotoStepTest, DroppedFilesChooseTheMode) {
  struct Case {
    long requested, direction;
    const char* button;
  };
  // Direction 3 or 1 overrides the requested mode, 3 giving the column and 1 the row; 0 and 5
  // leave the request to decide. Request 0 without a direction chooses no button.
  const Case cases[] = {
      {2, 0, "rado_360"},  {1, 0, "rado_hori"}, {3, 0, "rado_vert"}, {0, 0, nullptr},
      {2, 3, "rado_vert"}, {3, 1, "rado_hori"}, {2, 5, "rado_360"},
  };
  for (const Case& c : cases) {
    const char* button = DroppedModeButton(c.requested, c.direction);
    // A null button is compared as "-", since a string can't be built from a null pointer.
    EXPECT_EQ(std::string(button ? button : "-"), std::string(c.button ? c.button : "-"))
        << c.requested << " " << c.direction;
  }
  // Six photos dropped with mode 2 start a 360 panorama, and the drop is taken only once.
  const std::vector<std::string> paths = Numbered("circle", 6);
  Drop(paths, 2);
  EXPECT_EQ(Mode(), "rado_360");
  EXPECT_EQ(g_pMainFrame->GetPanoramaType(), PANO_360);
  EXPECT_EQ(g_pMainFrame->GetCurrentStep(), OP_ADJUSTORDER);
  EXPECT_EQ(g_setting.GetDrogNum(), 0);
  EXPECT_EQ(g_setting.GetDrogStitchMode(), 0);
}

// The stitcher's progress callback inside the program: a pending Escape cancels the engine
// only while the progress window offers Cancel.
TEST_F(PhotoStepTest, PendingEscapeCancelsOnlyWhenCancelIsAllowed) {
  CStitch* stitch = g_pMainFrame->GetStitch();
  for (int32_t allow : {0, 1}) {
    ShowProgress(u"Loading", &Main(), allow);
    qim::WindowEvent escape;
    escape.type = qim::WindowEvent::Type::kKey;
    escape.window = Main().GetId();
    escape.kind = qim::kKeyDown;
    escape.character = qim::kCharEscape;
    // The event is posted and left waiting; ShowProgressFunc itself has to find it in the queue.
    qim::Application::Get().PostEvent(escape);
    int cancel = 0;
    CStitch::ShowProgressFunc(50, &cancel, stitch);
    EXPECT_EQ(cancel, allow) << "allow cancel " << allow;
    HideProgress();
    // Where Cancel wasn't allowed, the Escape may still be waiting; it is used up here so it can't
    // cancel the next row.
    qim::Application::Get().ProcessPendingEvents();
  }
}

TEST_F(PhotoStepTest, SelectedPhotosStillWaitingAreMadeBeforeNext) {
  const std::vector<std::string> paths = Photos("waiting", {"a", "b", "c"});
  ASSERT_TRUE(panel_->GetTree()->SelectPath((scratch_ / "waiting").string()));
  driver_->Tick(2);
  CThumbnailView* view = panel_->GetThumbnailView();
  for (const std::string& path : paths) view->SelectByFilePath(path.c_str());
  // The cache thread has not come to them yet.
  view->EnableResumeCacheThread(0);
  view->PauseCacheThread(1);
  for (int32_t i = 0; i < view->GetThumbnailCount(); ++i) {
    view->GetThumbnail(i)->SetPict(nullptr);
    view->GetThumbnail(i)->SetThumbState(THUMB_STATE_WAITING);
  }
  std::vector<CThumbnail*> selected;
  // Photos without a picture aren't handed out: three are ticked and none comes back.
  EXPECT_EQ(view->GetSelectes(selected, {kThumbMiddle, kThumbMiddle}), 0);
  panel_->MakeSelectedThumbnails();
  selected.clear();
  EXPECT_EQ(view->GetSelectes(selected, {kThumbMiddle, kThumbMiddle}), 3);
  // The thread is enabled before its pause is lifted, the same order as in ResumeCache.
  view->EnableResumeCacheThread(1);
  view->PauseCacheThread(0);
}

TEST_F(PhotoStepTest, MenuCommandsOfThePhotoStep) {
  // All bits start set, so a cleared bit shows a command the panel turned off. The bit number is
  // the command's value: command n is read by shifting right n places and keeping the lowest bit.
  uint32_t masks[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
  int32_t handled = 0;
  panel_->DoCommand(CMD_QUERYSTATE, intptr_t(&masks[0]), intptr_t(&masks[1]), handled);
  struct Case {
    int32_t command;
    bool first, second;
  };
  const Case cases[] = {
      {CMD_EXPORTFRAMES, false, false}, {CMD_OPENVIDEO, false, false},  {CMD_STARTOVER, false, false},
      {CMD_OPENPANORAMA, true, true},   {CMD_SAVEAS, false, false},     {CMD_PRINT, false, false},
      {CMD_ZOOMIN, false, false},       {CMD_FULLSCREEN, false, false}, {CMD_PROPERTIES, true, false},
      {CMD_HELP, true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bool(masks[0] >> c.command & 1), c.first) << c.command;
    EXPECT_EQ(bool(masks[1] >> c.command & 1), c.second) << c.command << " (no current photo)";
  }
}

TEST_F(PhotoStepTest, RotateTurnsTheSelectedFilesOnly) {
  const std::vector<std::string> paths = Photos("turn", {"a", "b"});
  ASSERT_TRUE(panel_->GetTree()->SelectPath((scratch_ / "turn").string()));
  driver_->Tick(2);
  panel_->GetThumbnailView()->SelectByFilePath(paths[0].c_str());
  panel_->MakeSelectedThumbnails();
  panel_->ButnRotateLProc(Find("butn_rotateleft"), qim::kEventClick, nullptr);
  // The photos are written 400 by 300, so a quarter turn shows as swapped sides in the file
  // itself.
  EXPECT_EQ(GetImgFileDimension(paths[0].c_str()), (SIZE{300, 400}));
  EXPECT_EQ(GetImgFileDimension(paths[1].c_str()), (SIZE{400, 300}));
}

TEST_F(PhotoStepTest, OrderCartSaysWhenOrderingIsUnavailable) {
  AnswerMessages(1);
  qim::PostClick(*Find("butn_ViewOrder"));
  EXPECT_EQ(shown_, std::vector<std::u16string>{StringOf(245)});
  EXPECT_EQ(g_pMainFrame->GetCurrentStep(), OP_GETPHOTO);
}

TEST_F(PhotoStepTest, ClosingKeepsTheTreeFolder) {
  Photos("kept", {"a"});
  ASSERT_TRUE(panel_->GetTree()->SelectPath((scratch_ / "kept").string()));
  driver_->Tick(2);
  EXPECT_STREQ(panel_->GetFolderPath(), (scratch_ / "kept").c_str());
  // The program ends here, so the folder is read back from the settings and panel_ must not be
  // used any more.
  QuilloraShutDown(std::move(app_));
  char folder[1024] = {};
  g_setting.GetLastOpenTreeDir(folder, sizeof folder);
  EXPECT_STREQ(folder, (scratch_ / "kept").c_str());
}

}  // namespace
