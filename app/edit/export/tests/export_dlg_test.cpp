// The export dialog on a headless back end: its lists, the size-edit repairs, the ordered
// confirmation checks with their messages and focus, Browse answered by the test driver's
// path, and the folder access probe.
#include "app/edit/export/export_dlg.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "app/shell/framework/drive_hooks.h"
#include "app/shell/framework/string_res.h"
#include "app/shell/framework/write_failure.h"
#include "app/shell/navdialogs/nav_dialog.h"
#include "platform/mac/write_errors.h"
#include "qim/global_values.h"
#include "scratch_home.h"
#include "shell_test_bundle.h"

namespace {

namespace fs = std::filesystem;

// Runs `body` while the dialog is up, in place of the user.
class DrivenExportDlg : public CExportDlg {
 public:
  std::function<void(DrivenExportDlg&)> body;
  // Replaces the modal loop: `body` runs straight through on the created dialog, which is closed
  // right after, so its controls may be used only inside `body`. A body that never ends the dialog
  // counts as cancelled and gives 1.
  int32_t DoModal() override {
    if (GetWindow()) GetWindow()->Show(true);
    if (body) body(*this);
    const int32_t code = ended_ ? endCode_ : 1;
    Close();
    return code;
  }
  // Only notes the code, so the window stays up and `body` can go on checking after OnOK.
  void EndDialog(int32_t code) override {
    ended_ = true;
    endCode_ = code;
  }
  qim::Element* Find(const char* name) { return GetRootPanel()->Find(name, true); }
  qim::ComboBox* Combo(const char* name) { return GetRootPanel()->FindAs<qim::ComboBox>(name); }
  // The focus is set before the text because OnEditSize ignores changes in a field that does not
  // have it.
  void Type(const char* name, const std::u16string& text) {
    qim::Element* edit = Find(name);
    qim::SetFocus(edit);
    edit->SetText(text);
  }
  bool ended_ = false;
  int32_t endCode_ = -1;
};

class ExportDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = std::make_unique<shell_test::TestApp>();
    // The dialogs load their layouts from the test app's bundle, so both files have to be there
    // before a dialog is created.
    const fs::path ui = app_->Bundle().Folder() / "Contents/Resources/UI";
    for (const char* name : {"Export.aui", "NavOpen.aui"})
      fs::copy_file(fs::path(QUILLORA_RESOURCES_UI) / name, ui / name, fs::copy_options::overwrite_existing);
    folder_ = home_ / "out";
    fs::create_directories(folder_);
    picture_ = qim::Ref<qim::Picture>(qim::Picture::Create(400, 200));
    std::strcpy(param_.folder, folder_.c_str());
  }
  void TearDown() override { app_.reset(); }

  // The dialog run with `body`; the text of each message box shown is collected.
  int32_t Run(std::function<void(DrivenExportDlg&)> body, int32_t noViewer = 0) {
    // Each run has a new dialog but shares the fixture's param_, so a run starts from whatever the
    // one before left in the record.
    DrivenExportDlg dialog;
    dialog.body = std::move(body);
    return dialog.ShowDialog(nullptr, noViewer, picture_.get(), &param_);
  }
  // Answers the next message box, keeping its text.
  void ExpectBox(std::u16string* text) {
    // Has to be queued before the box opens, and `text` must still exist when it does. If no box
    // appears, `text` stays as it was.
    app_->Driver().GetBackEnd().PushModalAnswer([text](qim::Window& w) {
      *text = w.Find("view_text")->GetText();
      w.Close();
    });
  }

  shell_test::ScratchHome scratch_;
  // Initialised from scratch_, which therefore has to be declared first.
  const fs::path home_ = scratch_.Path();
  fs::path folder_;
  std::unique_ptr<shell_test::TestApp> app_;
  qim::Ref<qim::Picture> picture_;
  tagSaveParam param_;
};

TEST_F(ExportDlgTest, ListsFollowTheFlagAndTheRememberedChoices) {
  struct Case {
    int32_t noViewer, format, quality;
    int32_t formats, selectedFormat, selectedQuality;
    bool qualityShown;
  };
  // The third number of a row is the remembered quality and the sixth its place in the list: 90 is
  // item 1, 70 is item 4. Format 2 is not JPEG, so the quality controls are hidden though their
  // selection is still made.
  const Case cases[] = {
      {0, 0, 90, 7, 0, 1, true},
      {0, 2, 70, 7, 2, 4, false},
      // A remembered viewer format that is not offered opens on JPEG.
      {1, 5, 100, 4, 0, 0, true},
      // A quality not in the list leaves the first item selected; the remembered value stays.
      {0, 0, 85, 7, 0, 0, true},
  };
  for (const Case& c : cases) {
    param_.format = c.format;
    param_.quality = c.quality;
    Run(
        [&](DrivenExportDlg& d) {
          EXPECT_EQ(d.Combo("comb_size1")->GetCount(), c.formats);
          EXPECT_EQ(d.Combo("comb_size1")->GetSel(), c.selectedFormat);
          EXPECT_EQ(d.Combo("comb_size11")->GetSel(), c.selectedQuality);
          EXPECT_EQ(d.Find("comb_size11")->IsVisible(), c.qualityShown);
          EXPECT_EQ(d.Find("view121")->IsVisible(), c.qualityShown);
          EXPECT_EQ(d.Find("cedt_text2")->GetText(), u"400");
          EXPECT_EQ(d.Find("cedt_text3")->GetText(), u"200");
          EXPECT_EQ(qim::GetFocus(), d.Find("cedt_text"));
        },
        c.noViewer);
    // Opening the dialog must not change the remembered quality, even where the list shows another
    // one, as for 85.
    EXPECT_EQ(param_.quality, c.quality);
  }
}

TEST_F(ExportDlgTest, ProposedNameSkipsTakenOnes) {
  // Only the presence of the file counts, not what is in it.
  std::ofstream(folder_ / "Panorama.JPG") << "x";
  Run([](DrivenExportDlg& d) { EXPECT_EQ(d.Find("cedt_text")->GetText(), u"Panorama1"); });
}

TEST(ExportListFillTest, ItemsEndAtTheTwoCharacterSeparator) {
  qim::Ref<qim::ComboBox> list = qim::MakeRef<qim::ComboBox>();
  // Longer than the limit of 99, so the third item must come back cut. The text after the last
  // separator must not become a fourth item.
  const std::u16string longItem(120, u'x');
  CExportDlg::AddExtStr(list.get(), u"One\\0Two\\0" + longItem + u"\\0left over");
  ASSERT_EQ(list->GetCount(), 3);
  EXPECT_EQ(list->GetItem(0), u"One");
  EXPECT_EQ(list->GetItem(1), u"Two");
  EXPECT_EQ(list->GetItem(2).size(), 99u);
  EXPECT_EQ(list->GetSel(), 0);
}

TEST_F(ExportDlgTest, SizeEditsKeepTheAspectAndRepairBadEntries) {
  struct Case {
    const char* edit;
    std::u16string typed, width, height;
  };
  // The picture is 400 x 200.
  const Case cases[] = {
      {"cedt_text3", u"100", u"200", u"100"}, {"cedt_text2", u"101", u"101", u"51"},
      {"cedt_text3", u"0", u"2", u"1"},       {"cedt_text2", u"0", u"1", u"200"},
      {"cedt_text3", u"300", u"400", u"200"}, {"cedt_text3", u"5x", u"400", u"1"},
      {"cedt_text2", u"", u"", u""},          {"cedt_text3", u"", u"", u""},
  };
  // Every row opens a new dialog and so starts again from 400 x 200. Height 100 gives width 400 *
  // 100 / 200 = 200; height 300 is brought back to 200; "5x" turns the height into 1 and leaves
  // the width alone.
  for (const Case& c : cases) {
    Run([&](DrivenExportDlg& d) {
      d.Type(c.edit, c.typed);
      EXPECT_EQ(d.Find("cedt_text2")->GetText(), c.width)
          << c.edit << " " << std::string(c.typed.begin(), c.typed.end());
      EXPECT_EQ(d.Find("cedt_text3")->GetText(), c.height)
          << c.edit << " " << std::string(c.typed.begin(), c.typed.end());
    });
  }
}

TEST_F(ExportDlgTest, ChecksRunInOrderWithTheirMessageAndFocus) {
  std::ofstream(folder_ / "taken.JPG") << "x";
  const fs::path missing = home_ / "missing";
  struct Case {
    std::u16string width, height, name;
    int32_t format;
    std::string folder;
    int32_t message;  // 0: accepted
    const char* focus;
  };
  const std::string ok = folder_.string();
  // A refused row passes every check ahead of the one it names, which pins down the order. The
  // second row breaks two rules, size and empty name, and must report the size. The name of 251
  // characters is the longest accepted, as ".JPG" brings it to 255.
  const Case cases[] = {
      {u"0", u"200", u"pano", 0, ok, kMsgExportBadSize, "cedt_text2"},
      {u"40a", u"20", u"", 0, ok, kMsgExportBadSize, "cedt_text2"},  // before the empty name
      {u"100", u"200", u"pano", 4, ok, kMsgExportViewerPortrait, nullptr},
      {u"400", u"200", u"", 0, ok, kMsgExportNoName, "cedt_text"},
      {u"400", u"200", u".pano", 0, ok, kMsgExportBadName, "cedt_text"},
      {u"400", u"200", u"   ", 0, ok, kMsgExportBadName, "cedt_text"},
      {u"400", u"200", u"a:b", 0, ok, kMsgExportBadName, "cedt_text"},
      {u"400", u"200", u"a/b", 0, ok, kMsgExportBadName, "cedt_text"},
      {u"400", u"200", std::u16string(u"a\0b", 3), 0, ok, kMsgExportBadName, "cedt_text"},
      {u"400", u"200", std::u16string(252, u'n'), 0, ok, kMsgExportTooLong, "cedt_text"},  // 256 with ".JPG"
      {u"400", u"200", std::u16string(1015 - ok.size(), u'n'), 0, ok, kMsgExportTooLong, "cedt_text"},
      {u"400", u"200", u"pano", 0, missing.string(), kMsgExportNoAccess, nullptr},
      {u"400", u"200", u"taken", 0, ok, kMsgExportExists, nullptr},
      {u"400", u"200", std::u16string(251, u'n'), 0, ok, 0, nullptr},
      {u"400", u"200", u"pano.jpg", 0, ok, 0, nullptr},
  };
  for (const Case& c : cases) {
    // Cut to 12 characters so that the rows with very long names stay readable in a failure.
    const std::string label = std::string(c.name.begin(), c.name.begin() + std::min<size_t>(c.name.size(), 12));
    // Set before the run, because the dialog reads folder and format when it is created.
    std::strcpy(param_.folder, c.folder.c_str());
    param_.format = c.format;
    std::u16string shown;
    // Neither 0 nor 1, so a body that never ran cannot pass for a result.
    int32_t accepted = -1;
    const int32_t code = Run([&](DrivenExportDlg& d) {
      // Set as the edits hold them, without the typing rules.
      qim::SetFocus(nullptr);
      d.Find("cedt_text2")->SetText(c.width);
      d.Find("cedt_text3")->SetText(c.height);
      d.Find("cedt_text")->SetText(c.name);
      // Queued only where a message is expected; accepted rows must get by without any box.
      if (c.message) ExpectBox(&shown);
      accepted = d.ProcessOK();
      if (c.focus) {
        EXPECT_EQ(qim::GetFocus(), d.Find(c.focus)) << label;
      }
      // Repeats the checks and ends the dialog with 0. The second pass succeeds because ProcessOK
      // creates no picture file. For a refused row it would raise a second box with no answer
      // waiting.
      if (accepted) d.OnOK();
    });
    EXPECT_EQ(accepted, c.message ? 0 : 1) << label;
    EXPECT_EQ(code, c.message ? 1 : 0) << label;
    std::u16string expected = c.message ? ResString(c.message) : u"";
    if (c.message == kMsgExportExists) {
      const std::string path = (folder_ / "taken.JPG").string();
      // Widening byte by byte is right only while the scratch path is plain ASCII.
      expected.replace(expected.find(u"%s"), 2, std::u16string(path.begin(), path.end()));
    } else if (c.message == kMsgExportNoAccess) {
      // The picture is named, not its folder, with why it cannot be saved there.
      expected = WriteFailureText(kMsgExportNoAccess, c.folder + "/pano.JPG", platform::mac::kWriteFolderMissing);
    }
    EXPECT_EQ(shown, expected) << label;
  }
}

// The proposed name opens selected in the focused field: typing a name replaces it.
TEST_F(ExportDlgTest, TypingReplacesTheProposedName) {
  param_.format = 0;
  // The second round makes the dialog offer a numbered name, which typing must replace just as
  // fully as the plain one.
  for (const bool taken : {false, true}) {
    SCOPED_TRACE(taken ? "Panorama.JPG taken" : "Panorama free");
    if (taken) std::ofstream(folder_ / "Panorama.JPG") << "x";
    Run([this](DrivenExportDlg& d) {
      // Goes to the window and not to a named field, so it arrives in the name field only if the
      // dialog put the focus there.
      app_->Driver().Type(*d.GetWindow(), u"river");
      d.OnOK();
    });
    // Confirming writes no file, so river.JPG does not exist to be refused in the second round.
    EXPECT_EQ(std::u16string(param_.name), u"river.JPG");
  }
}

TEST_F(ExportDlgTest, ConfirmedChoicesLandInTheParameters) {
  param_.format = 0;
  const int32_t code = Run([](DrivenExportDlg& d) {
    // Item 2 is quality 80. It is chosen while the format is still JPEG, and has to survive the
    // change to TIFF, which hides the list.
    d.Combo("comb_size11")->ChooseItem(2);
    d.Combo("comb_size1")->ChooseItem(1);
    EXPECT_FALSE(d.Find("comb_size11")->IsVisible());
    // Half the height of the 400 x 200 picture, so the width must follow to 200 and `resize` be
    // set.
    d.Type("cedt_text3", u"100");
    d.Find("cedt_text")->SetText(u"pano.jpg");
    d.OnOK();
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(param_.format, 1);
  EXPECT_EQ(param_.quality, 80);
  // The typed extension is kept as part of the name and the one of the chosen format is added
  // after it.
  EXPECT_EQ(std::u16string(param_.name), u"pano.jpg.TIF");
  EXPECT_EQ(param_.resize, 1);
  EXPECT_EQ(param_.width, 200);
  EXPECT_EQ(param_.height, 100);
}

TEST_F(ExportDlgTest, ReturnWaitsWhileAListIsOpenAndEscapeCancels) {
  const int32_t code = Run([](DrivenExportDlg& d) {
    // A valid name, so that nothing but the open list can keep Return from confirming.
    d.Find("cedt_text")->SetText(u"pano");
    d.Combo("comb_size1")->OpenList();
    int32_t handled = 0;
    d.ProcessMessage(1, 13, 0, handled);
    EXPECT_EQ(handled, 0);
    EXPECT_FALSE(d.ended_);
    d.Combo("comb_size1")->CloseList();
    // With the list closed the dialog takes keys again, and Escape ends it with 1.
    d.ProcessMessage(1, 27, 0, handled);
    EXPECT_EQ(handled, 1);
  });
  EXPECT_EQ(code, 1);
}

TEST_F(ExportDlgTest, BrowseTakesTheFolderTheDriverGives) {
  ConnectNavDialogDriveHooks();
  const fs::path other = home_ / "other place";
  fs::create_directories(other);
  std::string why;
  // The path is handed over ahead of the dialog, so Browse gets its answer without waiting for a
  // user. The space in the folder name must come through unchanged.
  ASSERT_TRUE(GetDriveHooks().answerFile(other.string(), &why)) << why;
  Run([&](DrivenExportDlg& d) {
    d.OnBtnBrowser();
    EXPECT_EQ(d.Find("cedt_text1")->GetText(), other.u16string());
  });
  EXPECT_EQ(std::string(param_.folder), other.string());
}

TEST_F(ExportDlgTest, AccessProbeNeverTouchesTheUsersFiles) {
  const fs::path file = folder_ / "plain.txt";
  std::ofstream(file) << "x";
  // Stands for a user's file with an unusual name; the probe must neither replace nor remove it.
  std::ofstream(folder_ / ".##SS") << "mine";
  const fs::path locked = home_ / "locked";
  fs::create_directories(locked);
  ::chmod(locked.c_str(), 0500);
  struct Case {
    const char* path;
    int32_t expected;
  };
  const std::string ok = folder_.string(), missing = (home_ / "none").string(), plain = file.string();
  const std::string readOnly = locked.string();
  // No path gives 0, a missing folder and a plain file give -1, and a writable folder gives 1.
  const Case cases[] = {
      {nullptr, 0}, {"", 0}, {missing.c_str(), -1}, {plain.c_str(), -1}, {ok.c_str(), 1},
  };
  for (const Case& c : cases) EXPECT_EQ(CExportDlg::PathAccessRight(c.path), c.expected) << (c.path ? c.path : "null");
  // Root may write anywhere; otherwise a read-only folder is refused.
  if (::geteuid() != 0) {
    EXPECT_EQ(CExportDlg::PathAccessRight(readOnly.c_str()), -1);
  }
  ::chmod(locked.c_str(), 0700);
  std::ifstream kept(folder_ / ".##SS");
  std::string content;
  kept >> content;
  EXPECT_EQ(content, "mine");
  size_t entries = 0;
  // Just plain.txt and .##SS; a probe file left behind would make it three. The locked folder lies
  // beside this one and is not counted.
  for (const auto& entry : fs::directory_iterator(folder_)) (void)entry, ++entries;
  EXPECT_EQ(entries, 2u);
}

TEST(ExportNameRulesTest, DigitsAndNames) {
  // Empty text counts as digits here; the dialog catches an empty size by other tests.
  EXPECT_EQ(CExportDlg::IsAllDigital(u""), 1);
  EXPECT_EQ(CExportDlg::IsAllDigital(u"0123"), 1);
  EXPECT_EQ(CExportDlg::IsAllDigital(u"12 "), 0);
  EXPECT_EQ(CExportDlg::IsValidName(u"pano 1"), 1);
  // Only a dot in first place is refused, so a space before it makes the name acceptable.
  EXPECT_EQ(CExportDlg::IsValidName(u" .x"), 1);
}

}  // namespace
