// The print and page-setup dialogs on a headless back end, answered as a user would: the
// destination list, confirming and the ways of cancelling, "PDF file" with and without a file
// from the save dialog, and page setup through the print plug-in changing the layouts offered.
#include "app/edit/print/print_dialogs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "app/edit/print/page_layout.h"
#include "app/shell/framework/drive_hooks.h"
#include "app/shell/navdialogs/nav_dialog.h"
#include "qim/radio.h"
#include "qim/window/window_events.h"
#include "shell_test_bundle.h"

namespace app::edit::print {
namespace {

namespace fs = std::filesystem;
using namespace platform::mac;

// The function-local static connects the hooks once per process, although SetUp calls this for
// each test.
void ConnectNavAnswers() {
  static const bool connected = [] {
    ConnectNavDialogDriveHooks();
    return true;
  }();
  (void)connected;
}

// Holds the three records the dialogs read and change, so a test can compare them before and
// after. Dialogs run modally inside Run, which is why answers have to be queued beforehand; they
// are used up in the order they were queued.
class PrintDialogsTest : public ::testing::Test {
 public:
  void SetUp() override {
    // Inches: the measurement setting comes from the locale.
    if (const char* all = std::getenv("LC_ALL")) savedLocale_ = all;
    // Has to precede the application and its dialogs, whose size texts are expected in inches.
    setenv("LC_ALL", "en_US.UTF-8", 1);
    app_ = std::make_unique<shell_test::TestApp>();
    const fs::path ui = app_->Bundle().Folder() / "Contents/Resources/UI";
    // The staged bundle needs these layouts in its UI folder before a dialog is opened;
    // overwriting lets an existing copy be replaced.
    for (const char* name : {"Print.aui", "PageSetup.aui", "NavSave.aui"})
      fs::copy_file(fs::path(QUILLORA_RESOURCES_UI) / name, ui / name, fs::copy_options::overwrite_existing);
    ConnectNavAnswers();
    session_.printers = {u"Office", u"Studio", kPdfFileDestination};
    // Index 1 is Studio. Starting away from the first entry shows that a dialog selects the
    // current destination and not merely the top of the list.
    session_.currentPrinter = 1;
    settings_.firstPage = 1;
    settings_.lastPage = 2;
    format_.paper = *FindPaper("A4");
    format_.orientation = kPMLandscape;
  }
  void TearDown() override {
    // The application goes first, while the locale it was started under is still in place.
    app_.reset();
    // An empty string stands for a variable that was not set, so it is removed again instead of
    // being set to nothing.
    if (savedLocale_.empty())
      unsetenv("LC_ALL");
    else
      setenv("LC_ALL", savedLocale_.c_str(), 1);
  }

  // The next modal dialog is handed to `act` while it is up.
  void Answer(std::function<void(qim::Window&)> act) { app_->Driver().GetBackEnd().PushModalAnswer(std::move(act)); }
  // The assertion only leaves this helper; the caller goes on after a failed click.
  void Click(qim::Window& w, const char* name) { ASSERT_TRUE(app_->Driver().ClickElement(w, name)) << name; }
  OSStatus RunPrint() {
    PrintDialog dialog;
    return dialog.Run(nullptr, &session_, &settings_, &format_);
  }

  std::string savedLocale_;
  std::unique_ptr<shell_test::TestApp> app_;
  PMPrintSessionRecord session_;
  PMPrintSettingsRecord settings_;
  PMPageFormatRecord format_;
};

TEST_F(PrintDialogsTest, PrintDialogShowsDestinationsSheetsAndPaper) {
  Answer([&](qim::Window& w) {
    auto* list = w.FindAs<qim::ComboBox>("comb_printer");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetCount(), 3);
    EXPECT_EQ(list->GetItem(2), u"PDF file");
    EXPECT_EQ(list->GetSel(), 1) << "the current destination";
    // Pages 1 to 2 of the settings make two sheets.
    EXPECT_EQ(w.Find("view_pages")->GetText(), u"2");
    // In landscape the long side is named first: 841.89 / 72 = 11.69 and 595.28 / 72 = 8.27.
    EXPECT_EQ(w.Find("view_paper")->GetText(), u"A4, 11.69 x 8.27 in");
    Click(w, "butn_Cancel");
  });
  EXPECT_EQ(RunPrint(), kPMCancel);
}

TEST_F(PrintDialogsTest, PrintDialogConfirmsOnlyThroughOkOrReturn) {
  // Each case picks an entry, ends the dialog in one way and names the destination that must be
  // current afterwards. Picking entry 0 and cancelling has to leave 1, so the choice may reach the
  // session only on confirming.
  struct Case {
    const char* name;
    int32_t choose;  // -1: keep the selection
    std::function<void(PrintDialogsTest&, qim::Window&)> end;
    OSStatus result;
    int32_t current;  // afterwards
  };
  const auto click = [](const char* button) {
    // The button name is captured by value because the returned function is called long after this
    // one has returned.
    return [button](PrintDialogsTest& t, qim::Window& w) { t.Click(w, button); };
  };
  const auto key = [](uint8_t character, uint8_t code) {
    return [character, code](PrintDialogsTest& t, qim::Window& w) { t.app_->Driver().Key(w, character, code); };
  };
  const Case cases[] = {
      {"ok", -1, click("butn_Ok"), kPMNoError, 1},
      {"another printer, ok", 0, click("butn_Ok"), kPMNoError, 0},
      {"another printer, cancel", 0, click("butn_Cancel"), kPMCancel, 1},
      {"close box", 0, click("butn_Close"), kPMCancel, 1},
      {"escape", 0, key(27, qim::kKeyCodeEscape), kPMCancel, 1},
      {"return", 0, key(13, qim::kKeyCodeReturn), kPMNoError, 0},
  };
  for (const Case& c : cases) {
    // A confirmed case leaves its choice in the session, which the whole loop shares, so each case
    // starts from 1 again.
    session_.currentPrinter = 1;
    // Capturing the case by reference works because the answer runs inside RunPrint below, within
    // the same pass of the loop.
    Answer([&](qim::Window& w) {
      if (c.choose >= 0) w.FindAs<qim::ComboBox>("comb_printer")->ChooseItem(c.choose);
      c.end(*this, w);
    });
    EXPECT_EQ(RunPrint(), c.result) << c.name;
    EXPECT_EQ(session_.currentPrinter, c.current) << c.name;
    EXPECT_TRUE(settings_.outputFile.empty()) << c.name;
    // An answer left over would mean the dialog did not open, and it would be given to the next
    // case's dialog.
    EXPECT_EQ(app_->Driver().PendingAnswers(), 0u) << c.name;
  }
}

TEST_F(PrintDialogsTest, PdfFileAsksForTheFileAndNoFileIsACancel) {
  const std::string path = (app_->Bundle().Folder().parent_path() / "poster.pdf").string();
  // Entry 2 is the PDF destination. Confirming it opens a second dialog, so each use needs a
  // further answer queued for the save dialog.
  const auto choosePdf = [&](qim::Window& w) {
    w.FindAs<qim::ComboBox>("comb_printer")->ChooseItem(2);
    Click(w, "butn_Ok");
  };

  // The save dialog is cancelled: nothing is chosen and nothing changes.
  Answer(choosePdf);
  Answer([&](qim::Window& w) {
    EXPECT_NE(w.Find("cedt_name"), nullptr) << "the save dialog";
    Click(w, "butn_Cancel");
  });
  EXPECT_EQ(RunPrint(), kPMCancel);
  EXPECT_EQ(session_.currentPrinter, 1);
  EXPECT_TRUE(settings_.outputFile.empty());

  // A file given: the PDF destination becomes current with that file.
  Answer(choosePdf);
  // Answers the save dialog with a path through the drive hooks instead of a function acting on
  // its window.
  ASSERT_TRUE(GetDriveHooks().answerFile(path, nullptr));
  EXPECT_EQ(RunPrint(), kPMNoError);
  EXPECT_EQ(session_.currentPrinter, 2);
  EXPECT_EQ(settings_.outputFile, path);
  // Shows that the path was taken by a save dialog and not passed over.
  EXPECT_EQ(GetDriveHooks().unusedFileAnswers(), 0u);
}

TEST_F(PrintDialogsTest, AnExistingPdfIsReplacedOnlyWhenTheUserSaysSo) {
  // The file is written before the dialogs run, since it is its presence that brings up the
  // question about replacing it.
  const std::string path = (app_->Bundle().Folder().parent_path() / "earlier.pdf").string();
  { std::ofstream(path) << "an earlier printout"; }
  const auto choosePdf = [&](qim::Window& w) {
    w.FindAs<qim::ComboBox>("comb_printer")->ChooseItem(2);
    Click(w, "butn_Ok");
  };
  const auto answerQuestion = [&](const char* button) {
    // The button is captured by value: the parameter is gone by the time the dialog opens, whereas
    // the test's own locals are still there.
    Answer([&, button](qim::Window& w) {
      // The name field exists only in the save dialog, so its absence tells the two apart.
      EXPECT_EQ(w.Find("cedt_name"), nullptr) << "the question, not the save dialog";
      Click(w, button);
    });
  };

  // No: the save dialog comes back; cancelling it prints nothing.
  Answer(choosePdf);
  ASSERT_TRUE(GetDriveHooks().answerFile(path, nullptr));
  // The sequence is print dialog, save dialog with the path, this question, then the save dialog
  // once more. Without the last answer queued below, the reopened dialog would have none.
  answerQuestion("butn_no");
  Answer([&](qim::Window& w) { Click(w, "butn_Cancel"); });
  EXPECT_EQ(RunPrint(), kPMCancel);
  EXPECT_TRUE(settings_.outputFile.empty());

  // Yes: the file becomes the printout's.
  Answer(choosePdf);
  ASSERT_TRUE(GetDriveHooks().answerFile(path, nullptr));
  answerQuestion("butn_yes");
  EXPECT_EQ(RunPrint(), kPMNoError);
  EXPECT_EQ(settings_.outputFile, path);
  EXPECT_EQ(app_->Driver().PendingAnswers(), 0u);
}

TEST_F(PrintDialogsTest, PageSetupSetsPaperAndOrientationOnlyWhenConfirmed) {
  // The paper is an index into the list of five: 2 is Letter and 4 is Tabloid. The cancelled case
  // changes both paper and orientation first, so A4 landscape afterwards proves that neither was
  // written early.
  struct Case {
    const char* name;
    int32_t paper;
    const char* orientation;
    const char* end;
    std::string paperAfter;
    int32_t orientationAfter;
  };
  const Case cases[] = {
      {"letter portrait", 2, "rado_portrait", "butn_Ok", "Letter", kPMPortrait},
      {"tabloid landscape", 4, "rado_landscape", "butn_Ok", "Tabloid", kPMLandscape},
      {"cancelled", 1, "rado_portrait", "butn_Cancel", "A4", kPMLandscape},
  };
  for (const Case& c : cases) {
    // Earlier cases change the record, and the checks inside the dialog expect A4 landscape as the
    // starting point.
    format_.paper = *FindPaper("A4");
    format_.orientation = kPMLandscape;
    Answer([&](qim::Window& w) {
      auto* papers = w.FindAs<qim::ComboBox>("comb_paper");
      ASSERT_NE(papers, nullptr);
      ASSERT_EQ(papers->GetCount(), 5);
      // The list gives the short side first even though the format is landscape, unlike the paper
      // line of the print dialog.
      EXPECT_EQ(papers->GetItem(0), u"A4  8.27 x 11.69 in");
      EXPECT_EQ(papers->GetSel(), 0);
      EXPECT_EQ(w.FindAs<qim::RadioGroup>("radg_orientation")->GetSelectedName(), "rado_landscape");
      papers->ChooseItem(c.paper);
      Click(w, c.orientation);
      Click(w, c.end);
    });
    PageSetupDialog dialog;
    // The std::string makes this a comparison of text; two const char pointers would be compared
    // by address.
    EXPECT_EQ(dialog.Run(nullptr, &format_), std::string(c.end) == "butn_Ok" ? kPMNoError : kPMCancel) << c.name;
    EXPECT_EQ(format_.paper.name, c.paperAfter) << c.name;
    EXPECT_EQ(format_.orientation, c.orientationAfter) << c.name;
  }
}

// Through the real print plug-in: the host set by entry 6 answers entries 11 and 12.
class PrintPlugInDialogsTest : public PrintDialogsTest {
 protected:
  // The order matters: the instance must exist before the host can be set on it, and pageFormat is
  // null until TakePrintInfo has run, so the orientation comes last.
  void SetUp() override {
    PrintDialogsTest::SetUp();
    ASSERT_EQ(printer_.LoadPlugIn(PRINT_BUNDLE), 1);
    ASSERT_NE(printer_.Instance(), nullptr);
    const PrintDialogHost host = PrintDialogs();
    printer_.Ops()->SetDialogHost(printer_.Instance(), &host);
    printer_.TakePrintInfo();
    PMSetOrientation(printer_.pageFormat, kPMLandscape, false);
  }
  void TearDown() override {
    // Releases the print objects while the application still exists. The pointers are null
    // afterwards, so the destructor of printer_ finds nothing left to release.
    printer_.ClearPrintInfo();
    PrintDialogsTest::TearDown();
  }
  // The layouts a wide panorama is offered on the current page format.
  PageLayoutTable Layouts() {
    PMResolution resolution;
    PMRect page;
    PMGetResolution(printer_.pageFormat, &resolution);
    PMGetAdjustedPageRect(printer_.pageFormat, &page);
    // A picture of 6000 x 1000; the page's sides are cut to whole units.
    const PageGeometry g{6000,
                         1000,
                         int32_t(resolution.hRes),
                         int32_t(resolution.vRes),
                         int32_t(page.right - page.left),
                         int32_t(page.bottom - page.top)};
    return MakePageLayouts(g, GetLayoutInitInfo(g, CalMaxDpi(g)));
  }
  static std::vector<PageLayout> Entries(const PageLayoutTable& table) {
    std::vector<PageLayout> entries;
    for (int32_t i = 0; i < table.Count(); ++i) entries.push_back(table.At(i));
    return entries;
  }
  CPrintPlugin printer_;
};

TEST_F(PrintPlugInDialogsTest, PageSetupToPortraitChangesTheLayoutsOffered) {
  const std::vector<PageLayout> landscape = Entries(Layouts());
  // A scale other than 100 is set on purpose, so that the check below can see page setup put it
  // back.
  PMSetScale(printer_.pageFormat, 50);
  Answer([&](qim::Window& w) {
    Click(w, "rado_portrait");
    Click(w, "butn_Ok");
  });
  // RunPageSetup gives 1 for confirmed and 0 for cancelled, unlike PrintSetup, which hands on the
  // dialog's own status.
  ASSERT_EQ(RunPageSetup(printer_), 1);
  int32_t orientation = 0;
  double scale = 0;
  PMGetOrientation(printer_.pageFormat, &orientation);
  PMGetScale(printer_.pageFormat, &scale);
  EXPECT_EQ(orientation, kPMPortrait);
  EXPECT_EQ(scale, 100) << "the print step prints at the scale of its own size steps";
  const std::vector<PageLayout> portrait = Entries(Layouts());
  EXPECT_NE(portrait, landscape);

  // Cancelled: the page format stays as it was.
  Answer([&](qim::Window& w) {
    Click(w, "rado_landscape");
    Click(w, "butn_Cancel");
  });
  EXPECT_EQ(RunPageSetup(printer_), 0);
  // Landscape was clicked before cancelling; had it been kept, the table would differ from the
  // portrait one.
  EXPECT_EQ(Entries(Layouts()), portrait);
}

TEST_F(PrintPlugInDialogsTest, PrintDialogCancelPrintsNothing) {
  Answer([&](qim::Window& w) { Click(w, "butn_Cancel"); });
  EXPECT_EQ(printer_.PrintSetup(), kPMCancel);
  // Confirmed without a file for "PDF file" (no printer here): the save dialog's cancel.
  if (printer_.Session()->currentPrinter + 1 == int32_t(printer_.Session()->printers.size())) {
    Answer([&](qim::Window& w) { Click(w, "butn_Ok"); });
    Answer([&](qim::Window& w) { Click(w, "butn_Cancel"); });
    EXPECT_EQ(printer_.PrintSetup(), kPMCancel);
    EXPECT_TRUE(printer_.printSettings->outputFile.empty());
  }
}

}  // namespace
}  // namespace app::edit::print
