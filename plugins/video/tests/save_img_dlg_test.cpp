/*
 * Runs the dialog that asks for a name, folder, type and quality for saved frames, with
 * preferences and a Pictures folder of the test's own. Run queues an answer, shows the dialog and
 * lets the test act on it while it is open. Windows opened from inside that action, such as a
 * message box or the folder chooser, need an answer of their own queued before the step that opens
 * them. The dialog ends with 0 when accepted, 1 when cancelled and -1 when its window is just
 * closed, and its getters can still be read afterwards.
 */
#include "save_img_dlg.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/shell/navdialogs/nav_dialog.h"
#include "platform/mac/preferences.h"
#include "qim/combo_box.h"
#include "qim/events.h"
#include "qim/pc/utf.h"
#include "qim/render/window_frame.h"
#include "qim/window/application.h"
#include "sprocka_test_app.h"

namespace {

namespace fs = std::filesystem;

// Preferences and the Pictures folder of a home of the test's own, set before any use and
// removed when the program ends.
struct HomeFolder {
  HomeFolder() {
    std::string pattern = (fs::temp_directory_path() / "sprocka-home-XXXXXX").string();
    root = mkdtemp(pattern.data());
    fs::create_directories(root / "config");
    fs::create_directories(root / "Pictures");
    // The last argument replaces a value that is already set, so the real home of whoever runs the
    // tests is not used.
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("XDG_PICTURES_DIR", (root / "Pictures").c_str(), 1);
  }
  ~HomeFolder() {
    std::error_code error;
    // The form with an error code does not throw, which matters in a destructor that runs while
    // the program ends.
    fs::remove_all(root, error);
  }
  fs::path root;
};
const fs::path& TestHome() {
  static const HomeFolder home;
  return home.root;
}
// Setting up this constant calls TestHome before main starts, so both variables are in place
// before the first test runs. The static inside TestHome lives until the program ends and then
// removes the folder.
const bool kHomeReady = !TestHome().empty();

void SetPreference(const char* key, const platform::mac::PlistValue* value) {
  platform::mac::SetPreferenceValue(key, value, sprocka::kPreferenceDomain);
}

class SaveImgDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "sprocka-frames-XXXXXX").string();
    folder_ = mkdtemp(pattern.data());
    // Cleared for each test, so a type remembered by an earlier one does not choose the format
    // here.
    SetPreference("LastSaveType", nullptr);
    const auto saved = platform::mac::PlistValue::String(folder_.string());
    // The test's folder becomes the last one used, which is where the dialog starts when a test
    // does not set a path.
    SetPreference("LastSaveFolder", &saved);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Runs the dialog; `act` works on it while it is shown, then it is closed unless it ended.
  int32_t Run(sprocka::CSaveImgDlg& dialog, const std::function<void(qim::Window&)>& act) {
    app_.Driver().GetBackEnd().PushModalAnswer([&](qim::Window& w) {
      act(w);
      // OnOK, a key or a click may already have ended the dialog; GetWindow is null then and the
      // window must not be closed again.
      if (dialog.GetWindow()) w.Close();
    });
    // Comes after the answer is queued, since this call returns only when the dialog has ended.
    return dialog.ShowDialog(app_.LayoutPath(u"SaveProcessedPic.aui").c_str(), u"Quillora Video", nullptr);
  }
  // The text and the icon of the next message box, which is closed.
  void ExpectBox(std::u16string* text, std::string* icon) {
    // The pointers are copied into the answer, which runs after this method has returned. The
    // strings they point to must live until the box has been shown.
    app_.Driver().GetBackEnd().PushModalAnswer([text, icon](qim::Window& w) {
      *text = w.Find("view_text")->GetText();
      for (const char* name : {"cata_error", "cata_warning", "cata_question", "cata_information"}) {
        if (w.Find(name)->IsVisible()) *icon = name;
      }
      w.Close();
    });
  }
  static std::u16string String(int32_t id) {
    // Zeroed, so an id without a string gives an empty text instead of stray characters.
    char16_t text[512] = {};
    sprocka::ResLoadString(id, text, 512);
    return text;
  }
  static qim::ComboBox* Combo(qim::Window& w, const char* name) { return static_cast<qim::ComboBox*>(w.Find(name)); }

  sprocka_test::SprockaApp app_;
  fs::path folder_;
};

TEST_F(SaveImgDlgTest, OkRefusesInOrderAndKeepsTheDialogOpen) {
  // The link's target does not exist, so a check that follows links would call this name free. The
  // dialog must look at the entry itself.
  fs::create_symlink(folder_ / "gone", folder_ / "dangling.JPG");
  struct Case {
    std::u16string name;
    std::u16string path;  // empty: the test folder
    int32_t stringId;
    const char* icon;
  };
  // The rows follow the order of the checks: empty name, bad name, total length, missing folder,
  // folder without write access, name already taken. The row with 1000 characters also names a
  // folder that does not exist, yet gets 23 and not 19, so the length is checked first.
  const Case cases[] = {
      {u"", u"", 18, "cata_error"},
      {u".hidden", u"", 22, "cata_error"},
      {u"a/b", u"", 22, "cata_error"},
      {std::u16string(1000, u'n'), u"/nowhere/x1234", 23, "cata_error"},  // 1000 + 14 characters
      {u"frames", u"/nowhere/here", 19, "cata_error"},
      {u"frames", u"/proc", 20, "cata_error"},  // a folder no one can write to
      {u"dangling", u"", 21, "cata_warning"},   // a link to nowhere is an existing entry
  };
  for (const Case& c : cases) {
    sprocka::CSaveImgDlg dialog;
    std::u16string text;
    std::string icon;
    bool stillOpen = false;
    const int32_t result = Run(dialog, [&](qim::Window& w) {
      w.Find("cedt_name")->SetText(c.name);
      w.Find("cedt_path")->SetText(c.path.empty() ? folder_.u16string() : c.path);
      // Queued before OnOK, which opens the message box and waits for it to close.
      ExpectBox(&text, &icon);
      dialog.OnOK();
      // Read inside the action, because Run closes the dialog right after it; that closing is also
      // why the result is -1.
      stillOpen = dialog.GetWindow() != nullptr;
    });
    EXPECT_TRUE(stillOpen) << c.stringId;
    EXPECT_EQ(result, -1) << c.stringId;
    EXPECT_EQ(text, String(c.stringId)) << c.stringId;
    EXPECT_EQ(icon, c.icon) << c.stringId;
  }
}

TEST_F(SaveImgDlgTest, AcceptedNameIsMadeUniqueAndTheChoicesRemembered) {
  // Takes the name trip.JPG in advance, so the accepted path must move on to trip_1.JPG.
  std::ofstream(folder_ / "trip.JPG") << "x";
  sprocka::CSaveImgDlg dialog;
  const int32_t result = Run(dialog, [&](qim::Window& w) {
    w.Find("cedt_name")->SetText(u"trip");
    app_.Driver().ClickElement(w, "butn_ok");
  });
  EXPECT_EQ(result, 0);
  std::u16string path;
  int32_t type = 0, quality = 0;
  dialog.GetSaveParam(&path, &type, &quality);
  EXPECT_EQ(path, (folder_ / "trip_1.JPG").u16string());
  // Type 1 goes with a JPG path here, while GetTypeIndex gives 1 for TIFF in the next test, so the
  // two numbers must not be exchanged.
  EXPECT_EQ(type, 1);
  EXPECT_EQ(quality, 100);
  const auto saved = platform::mac::CopyPreferenceValue("LastSaveFolder", sprocka::kPreferenceDomain);
  ASSERT_TRUE(saved && saved->asString());
  EXPECT_EQ(*saved->asString(), folder_.string());
}

TEST_F(SaveImgDlgTest, TypeSwitchKeepsTheNameMadeUniqueForTiff) {
  std::ofstream(folder_ / "trip.TIF") << "x";
  sprocka::CSaveImgDlg dialog;
  std::u16string shown;
  Run(dialog, [&](qim::Window& w) {
    w.Find("cedt_name")->SetText(u"trip");
    qim::ComboBox* type = Combo(w, "comb_FileType");
    type->SetSel(1);
    // The handler is called directly with the changed event, so the test does not depend on SetSel
    // raising it.
    dialog.OnComboType(type, qim::kEventComboChanged, nullptr);
    shown = w.Find("cedt_name")->GetText();
  });
  EXPECT_EQ(dialog.GetTypeIndex(), 1);
  // The field shows the name without its extension. trip.TIF exists, so the switch to TIFF turns
  // trip into trip_1 before OK is pressed.
  EXPECT_EQ(shown, u"trip_1");
}

TEST_F(SaveImgDlgTest, LastTypeTiffSelectsItsItemAndProposesATiffName) {
  const auto tiff = platform::mac::PlistValue::Integer(1);
  SetPreference("LastSaveType", &tiff);
  const std::u16string base = String(15);
  // Takes the proposed name, string 15, in the TIFF form only. The _1 expected below therefore
  // shows that the remembered type was applied before the name was made unique.
  std::ofstream(folder_ / (qim::pc::ToUtf8(base) + ".TIF")) << "x";
  sprocka::CSaveImgDlg dialog;
  int32_t selected = -1;
  std::u16string shown, firstItem;
  Run(dialog, [&](qim::Window& w) {
    selected = Combo(w, "comb_FileType")->GetSel();
    firstItem = Combo(w, "comb_FileType")->GetItem(0);
    shown = w.Find("cedt_name")->GetText();
  });
  EXPECT_EQ(selected, 1);
  EXPECT_EQ(firstItem, String(16));
  EXPECT_EQ(shown, base + u"_1");
}

TEST_F(SaveImgDlgTest, QualityItemsGiveHundredDownToSeventy) {
  sprocka::CSaveImgDlg dialog;
  std::vector<int32_t> qualities;
  std::vector<std::u16string> items;
  Run(dialog, [&](qim::Window& w) {
    qim::ComboBox* combo = Combo(w, "comb_Quality");
    for (int32_t i = 0; i < combo->GetCount(); ++i) {
      items.push_back(combo->GetItem(i));
      combo->SetSel(i);
      // Each item is chosen in turn and reported by hand, then the quality is read back.
      dialog.OnComboQuality(combo, qim::kEventComboChanged, nullptr);
      qualities.push_back(dialog.GetQuality());
    }
  });
  // The steps are uneven, so the value cannot be worked out from the index: 100 - 10 * 3 would be
  // 70, but item 3 is 75.
  EXPECT_EQ(qualities, (std::vector<int32_t>{100, 90, 80, 75, 70}));
  EXPECT_EQ(items, (std::vector<std::u16string>{String(17), String(25), String(26), String(27), String(28)}));
}

TEST_F(SaveImgDlgTest, KeysAndRoleElementsEndTheDialog) {
  struct Case {
    const char* action;
    int32_t result;
  };
  // Escape and the two closing elements count as a cancel, 1, and only Return accepts with 0. None
  // gives the -1 of a window closed from outside.
  const Case cases[] = {{"Escape", 1}, {"butn_cancel", 1}, {"MF_butn_close", 1}, {"Return", 0}};
  for (const Case& c : cases) {
    sprocka::CSaveImgDlg dialog;
    // Copied into a string because == on two character pointers would compare addresses and not
    // the text.
    const std::string action = c.action;
    const int32_t result = Run(dialog, [&](qim::Window& w) {
      w.Find("cedt_name")->SetText(u"keys");
      if (action == "Escape")
        app_.Driver().Key(w, 27, 0x35);
      else if (action == "Return")
        app_.Driver().Key(w, 13, 0x24);
      else
        app_.Driver().ClickElement(w, action);
    });
    EXPECT_EQ(result, c.result) << c.action;
  }
}

TEST_F(SaveImgDlgTest, PathHelpers) {
  struct Case {
    const char16_t* path;
    const char16_t* name;
  };
  // The name starts after the last slash or backslash. A path with neither, even an empty one,
  // leaves the caller's buffer as it was.
  const Case cases[] = {
      {u"/a/b/c.jpg", u"c.jpg"}, {u"C:\\x\\y.tif", u"y.tif"}, {u"plain", u"before"}, {u"", u"before"}};
  for (const Case& c : cases) {
    char16_t name[64] = u"before";
    sprocka::CSaveImgDlg::SplitPathName(c.path, name);
    EXPECT_EQ(std::u16string(name), c.name) << std::string(c.path, c.path + std::char_traits<char16_t>::length(c.path));
  }
  EXPECT_EQ(sprocka::CSaveImgDlg::GetLastSaveDir(nullptr), nullptr);
  const auto missing = platform::mac::PlistValue::String("/nowhere/at/all");
  // A remembered folder that no longer exists is passed over in favour of the Pictures folder,
  // which is the one HomeFolder set up.
  SetPreference("LastSaveFolder", &missing);
  char16_t folder[sprocka::CSaveImgDlg::kNameChars] = {};
  EXPECT_EQ(std::u16string(sprocka::CSaveImgDlg::GetLastSaveDir(folder)), (TestHome() / "Pictures").u16string());
}

TEST_F(SaveImgDlgTest, BrowseTakesTheFolderShownOrStaysWithoutOne) {
  // The folder chooser loads its layout from the application's bundle, and the test's bundle needs
  // a copy for it to open.
  fs::copy_file(fs::path(QUILLORA_RESOURCES_UI) / "NavOpen.aui",
                app_.App().Bundle().Folder() / "Contents/Resources/UI/NavOpen.aui");
  fs::create_directories(folder_ / "trip");
  struct Case {
    const char* button;
    fs::path expected;
  };
  const Case cases[] = {{"butn_Ok", folder_ / "trip"}, {"butn_Cancel", folder_}};
  for (const Case& c : cases) {
    sprocka::CSaveImgDlg dialog;
    std::u16string shown;
    Run(dialog, [&](qim::Window& w) {
      // A second answer, queued while the first is running, for the chooser that OnBtnBrowser
      // opens below.
      app_.Driver().GetBackEnd().PushModalAnswer([&](qim::Window& nav) {
        // Gets from the toolkit's window to the dialog object behind it; the cast gives null if
        // some other kind of window was opened.
        auto* chooser = dynamic_cast<CNavDialog*>(CQUVQimWindow::FetchQimWindow(&nav));
        ASSERT_NE(chooser, nullptr);
        // The chooser moves to the trip folder in both cases, so the Cancel case shows that
        // looking at a folder does not take it.
        chooser->ShowFolder((folder_ / "trip").string());
        app_.Driver().ClickElement(nav, c.button);
      });
      dialog.OnBtnBrowser(w.Find("butn_Mopen"), qim::kEventClick, nullptr);
      shown = w.Find("cedt_path")->GetText();
    });
    EXPECT_EQ(dialog.GetFolder(), c.expected.u16string()) << c.button;
    EXPECT_EQ(shown, c.expected.u16string()) << c.button;
  }
}

TEST_F(SaveImgDlgTest, Snapshot) {
  sprocka::CSaveImgDlg dialog;
  int written = -1;
  Run(dialog, [&](qim::Window& w) {
    // A fixed path replaces the temporary folder, whose random name would make the picture differ
    // from run to run.
    w.Find("cedt_path")->SetText(u"/home/ada/Pictures");
    written = qim::render::SnapshotWindow(w, std::string(SPROCKA_SNAPSHOTS) + "/sprocka-save-frames.png");
  });
  EXPECT_EQ(written, 0);
}

}  // namespace
