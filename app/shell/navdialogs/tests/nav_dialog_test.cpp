/*
 * Runs the navigation dialogs against a real folder of small files and checks what they list, show
 * and reply. A test queues a callback with PushModalAnswer and then calls RunNavDialog; the
 * callback plays the user while the dialog is open, clicking files, typing names and ending the
 * dialog. What it sees is mostly copied into locals of the test and compared after the run,
 * together with the reply record. The last test ends a dialog through the drive hooks instead of a
 * callback.
 */
#include "app/shell/navdialogs/nav_dialog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "app/shell/framework/drive_hooks.h"
#include "app/shell/framework/layout_utils.h"
#include "qim/album/album.h"
#include "qim/codecs/image_writer.h"
#include "qim/combo_box.h"
#include "qim/global_values.h"
#include "qim/input.h"
#include "qim/scroll_bar.h"
#include "qim/window/window_events.h"
#include "shell_test_bundle.h"

namespace {

namespace fs = std::filesystem;

// Tests choose formats by their place here: 0 for all, 1 for JPEG, 2 for TIFF. Row 0 is of
// kNavAnyType, so choosing it lists whatever the JPEG or TIFF row matches.
const tagNavFormat kTable[] = {
    {u"All", kNavAnyType, u""},
    {u"JPEG", 0x4A504547, u".JPG|.JPEG"},
    {u"TIFF", 0x54494646, u".TIF|.TIFF"},
};

void WriteJpeg(const fs::path& path, int32_t width, int32_t height) {
  // A flat grey picture of three bytes a pixel without row padding, so a 64 pixel row takes 192
  // bytes.
  std::vector<uint8_t> pixels(size_t(width) * height * 3, 128);
  qim::codecs::ImageView view{pixels.data(), width, height, width * 3, 24};
  qim::codecs::EncodeOptions options;
  // A failed assertion returns from this helper only; the test that called it goes on.
  ASSERT_EQ(qim::codecs::EncodeImageFile(path.string(), view, options), 0);
}

// Gives each test a fresh photos folder beside the app bundle. Under format 0 the dialogs list
// A.JPEG, b.jpg and c.tif as items 0, 1 and 2, and the tests click by these positions. A file
// added to SetUp that matches a format would shift them. notes.txt matches no format and
// .hidden.jpg is expected to stay out of the list.
class NavDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"NavOpen.aui", "NavSave.aui"}) {
      fs::copy_file(fs::path(QUILLORA_RESOURCES_UI) / name, app_.Bundle().Folder() / "Contents/Resources/UI" / name);
    }
    folder_ = app_.Bundle().Folder().parent_path() / "photos";
    fs::create_directories(folder_ / "Trip");
    WriteJpeg(folder_ / "b.jpg", 64, 48);
    WriteJpeg(folder_ / "A.JPEG", 40, 40);
    std::ofstream(folder_ / "notes.txt") << "x";
    // Only the name makes this a TIFF: it is listed by its extension but has no picture to
    // preview.
    std::ofstream(folder_ / "c.tif") << "x";
    std::ofstream(folder_ / ".hidden.jpg") << "x";
  }
  qim::ComboBox* Combo(qim::Window& w, const char* name) { return static_cast<qim::ComboBox*>(w.Find(name)); }
  // A click on the file listed at `index`, with the modifiers held, as the window routes it.
  static void ClickFile(qim::Window& w, int32_t index, int32_t modifiers = 0) {
    auto* list = static_cast<qim::Album*>(w.Find("albm_files"));
    ASSERT_NE(list->GetItem(index), nullptr);
    const qim::Rect r = list->GetItem(index)->GetWindowRect();
    const qim::Point centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    // The modifier state is global to the toolkit, so it is set just for this click and cleared
    // below; otherwise a later plain click would still count as a shift or control click.
    qim::SetKeyModifiers(modifiers);
    qim::PostMouse(*list->GetRoot(), qim::kInputPress, centre);
    qim::PostMouse(*list->GetRoot(), qim::kInputRelease, centre);
    qim::SetKeyModifiers(0);
  }

  shell_test::TestApp app_;
  fs::path folder_;
};

TEST_F(NavDialogTest, OpenListsTheFormatsFilesAndRepliesWithTheChoice) {
  CNavDialog dialog;
  dialog.InitNavDialog(nullptr, u"Open a panorama", 0x64);
  dialog.ResetNavFormat(kTable, 3, 0);
  std::vector<std::u16string> all, jpegOnly;
  std::u16string title, folders;
  // Queued before the dialog runs, because RunNavDialog returns only when the dialog has ended.
  // The callback writes to the test's locals by reference, so these must live until then.
  app_.Driver().GetBackEnd().PushModalAnswer([&](qim::Window& w) {
    title = w.Find("view_title")->GetText();
    folders = Combo(w, "comb_folders")->GetItem(0);
    all = dialog.GetListedFiles();
    // Picking JPEG filters the list again: c.tif drops out, while b.jpg stays at position 1 for
    // the click below.
    Combo(w, "comb_format")->ChooseItem(1);
    jpegOnly = dialog.GetListedFiles();
    ClickFile(w, 1);  // b.jpg
    dialog.OnOK();
  });
  ASSERT_TRUE(dialog.RunNavDialog(kNavTypeOpen, folder_.c_str()));
  EXPECT_EQ(title, u"Open a panorama");
  EXPECT_EQ(folders, u"Trip");
  EXPECT_EQ(all, (std::vector<std::u16string>{u"A.JPEG", u"b.jpg", u"c.tif"}));
  EXPECT_EQ(jpegOnly, (std::vector<std::u16string>{u"A.JPEG", u"b.jpg"}));
  NavReplyRecord reply;
  ASSERT_TRUE(dialog.GetNavReply(&reply));
  std::string path;
  ASSERT_TRUE(CNavDialog::GetFSRefFromNavReply(&reply, &path));
  // The reply names the folder in its resolved form, so the expected path is made canonical before
  // comparing.
  EXPECT_EQ(fs::path(path), fs::canonical(folder_ / "b.jpg"));
  dialog.ReleaseNavDialog();
}

// Shift and Control clicks choose several files only where the dialog allows it; the reply
// holds them in the order chosen. The folder lists A.JPEG, b.jpg, c.tif.
TEST_F(NavDialogTest, OpenChoosesSeveralFilesWhereAllowed) {
  struct Click {
    int32_t file, modifiers;
  };
  struct Case {
    const char* what;
    // The cases with 0x20E4 expect several files to be possible; those with 0x64 expect each click
    // to replace the choice, whatever modifier is held.
    unsigned long flags;
    std::vector<Click> clicks;
    // The text expected in the name field: a single name stands bare, while several are each put
    // in double quotes with a space between.
    std::u16string field;
    std::vector<std::u16string> chosen;
  };
  constexpr int32_t kCtrl = qim::kModifierControl, kShift = qim::kModifierShift, kCmd = qim::kModifierCommand;
  const Case cases[] = {
      {"control clicks keep the order of choosing",
       0x20E4,
       {{2, 0}, {0, kCtrl}, {1, kCmd}},
       u"\"c.tif\" \"A.JPEG\" \"b.jpg\"",
       {u"c.tif", u"A.JPEG", u"b.jpg"}},
      {"a shift click takes the range",
       0x20E4,
       {{0, 0}, {2, kShift}},
       u"\"A.JPEG\" \"b.jpg\" \"c.tif\"",
       {u"A.JPEG", u"b.jpg", u"c.tif"}},
      {"a control click takes one back", 0x20E4, {{0, 0}, {1, kCtrl}, {0, kCtrl}}, u"b.jpg", {u"b.jpg"}},
      {"a plain click starts again", 0x20E4, {{0, 0}, {1, kCtrl}, {2, 0}}, u"c.tif", {u"c.tif"}},
      {"one file only: shift", 0x64, {{0, 0}, {2, kShift}}, u"c.tif", {u"c.tif"}},
      {"one file only: control", 0x64, {{0, 0}, {1, kCtrl}}, u"b.jpg", {u"b.jpg"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new dialog for each case, so no selection or reply carries over from the one before.
    CNavDialog dialog;
    dialog.InitNavDialog(nullptr, nullptr, c.flags);
    dialog.ResetNavFormat(kTable, 3, 0);
    std::u16string field;
    std::vector<int32_t> selected;
    app_.Driver().GetBackEnd().PushModalAnswer([&](qim::Window& w) {
      for (const Click& click : c.clicks) ClickFile(w, click.file, click.modifiers);
      // Field and selection are read before OnOK, which may end the dialog.
      field = w.Find("cedt_name")->GetText();
      selected = static_cast<qim::Album*>(w.Find("albm_files"))->GetSelItems();
      dialog.OnOK();
    });
    ASSERT_TRUE(dialog.RunNavDialog(kNavTypeOpen, folder_.c_str()));
    EXPECT_EQ(field, c.field);
    EXPECT_EQ(selected.size(), c.chosen.size()) << "the list shows what is chosen";
    NavReplyRecord reply;
    ASSERT_TRUE(dialog.GetNavReply(&reply));
    EXPECT_EQ(reply.names, c.chosen);
    // The single name of the reply is the first file chosen, not the first in the list: c.tif in
    // the first case.
    EXPECT_EQ(reply.name, c.chosen.front());
    std::vector<std::string> expected;
    for (const std::u16string& name : c.chosen) expected.push_back((folder_ / fs::path(name)).string());
    EXPECT_EQ(CNavDialog::GetFSRefsFromNavReply(&reply), expected);
    dialog.ReleaseNavDialog();
  }
}

// A name typed over the chosen files counts alone; a chosen file that went meanwhile keeps the
// dialog open.
TEST_F(NavDialogTest, TypedNameOrMissingFileOverridesTheChosenFiles) {
  CNavDialog dialog;
  dialog.InitNavDialog(nullptr, nullptr, kNavAllowMultipleFiles);
  dialog.ResetNavFormat(kTable, 3, 0);
  bool stillOpen = false;
  app_.Driver().GetBackEnd().PushModalAnswer([&](qim::Window& w) {
    ClickFile(w, 0);
    // The shift click extends from item 0 to item 2, so all three files are chosen when b.jpg is
    // deleted.
    ClickFile(w, 2, qim::kModifierShift);
    fs::remove(folder_ / "b.jpg");
    dialog.OnOK();
    // One missing file is enough to refuse the whole choice, even though A.JPEG and c.tif are
    // still there.
    stillOpen = w.Exists();
    // Replacing the text drops the earlier choice, so the reply below holds c.tif alone.
    w.Find("cedt_name")->SetText(u"c.tif");
    dialog.OnOK();
  });
  ASSERT_TRUE(dialog.RunNavDialog(kNavTypeOpen, folder_.c_str()));
  EXPECT_TRUE(stillOpen);
  NavReplyRecord reply;
  ASSERT_TRUE(dialog.GetNavReply(&reply));
  EXPECT_EQ(reply.names, std::vector<std::u16string>{u"c.tif"});
}

// The name field's limit is for typing: many chosen files still fit in it and all come back.
TEST_F(NavDialogTest, ManyChosenFilesAreNotCutByTheNameLimit) {
  const fs::path many = folder_ / "Trip";
  std::vector<std::u16string> names;
  // Twelve names of 24 letters and a 4 character extension. Quoted they take 30 characters each,
  // and with 11 spaces between them 371, well over the 255 checked below. They are made in
  // alphabetical order, so the list can be compared with the reply as it stands.
  for (char c = 'a'; c <= 'l'; ++c) {
    names.push_back(std::u16string(24, char16_t(c)) + u".jpg");
    std::ofstream(many / fs::path(names.back())) << "x";
  }
  CNavDialog dialog;
  dialog.InitNavDialog(nullptr, nullptr, kNavAllowMultipleFiles);
  dialog.ResetNavFormat(kTable, 3, 0);
  size_t shown = 0;
  app_.Driver().GetBackEnd().PushModalAnswer([&](qim::Window& w) {
    auto* list = static_cast<qim::Album*>(w.Find("albm_files"));
    ClickFile(w, 0);
    // The last file is below the list's view: scrolled to first, as the scroll bar does.
    list->ScrollTo(list->GetCount() * list->GetItemHeight());
    // The range starts at the file clicked before scrolling, so scrolling must not lose that
    // selection.
    ClickFile(w, list->GetCount() - 1, qim::kModifierShift);
    shown = w.Find("cedt_name")->GetText().size();
    dialog.OnOK();
  });
  ASSERT_TRUE(dialog.RunNavDialog(kNavTypeOpen, many.c_str()));
  EXPECT_GT(shown, 255u);
  NavReplyRecord reply;
  ASSERT_TRUE(dialog.GetNavReply(&reply));
  EXPECT_EQ(reply.names, names);
}

TEST_F(NavDialogTest, OpenRefusesMissingNamesAndCancelGivesNoReply) {
  CNavDialog dialog;
  dialog.ResetNavFormat(kTable, 3, 0);
  bool stillOpen = false;
  app_.Driver().GetBackEnd().PushModalAnswer([&](qim::Window& w) {
    w.Find("cedt_name")->SetText(u"missing.jpg");
    dialog.OnOK();
    stillOpen = w.Exists();
    // A name that leads out of the folder is no way to reach a file either: the fixture's b.jpg
    // lies in the folder itself, not in its parent.
    w.Find("cedt_name")->SetText(u"../b.jpg");
    dialog.OnOK();
    w.Close();
  });
  // True says that the dialog ran, not that something was chosen; only GetNavReply tells the two
  // apart.
  ASSERT_TRUE(dialog.RunNavDialog(kNavTypeOpen, folder_.c_str()));
  EXPECT_TRUE(stillOpen);
  NavReplyRecord reply;
  EXPECT_FALSE(dialog.GetNavReply(&reply));
  // A type outside the known ones is turned down before any dialog opens, so no modal answer is
  // queued for it.
  EXPECT_FALSE(dialog.RunNavDialog(NAV_TYPE(7), nullptr));
}

// Each control of the save dialog does its own part: the folder pop-up opens the folder, the
// up button goes to the parent, the file pop-up names its file.
TEST_F(NavDialogTest, FolderUpAndFileControlsEachDoTheirOwnPart) {
  CNavSaveDialog dialog;
  dialog.SetDefaultSaveName(u"pano.jpg");
  dialog.ResetNavFormat(kTable, 3, 1);
  struct Step {
    const char* control;
    std::function<void(qim::Window&)> use;
    fs::path folder;
    std::u16string name;
  };
  // GetFolder gives the resolved path, so the expected folders are built from the canonical one.
  const fs::path photos = fs::canonical(folder_);
  // The steps build on each other and must keep this order: the first enters Trip, the second
  // comes back to photos, and only there is item 1 of the file pop-up b.jpg. The first two also
  // check that changing folder leaves the save name alone.
  const Step steps[] = {
      {"comb_folders", [this](qim::Window& w) { Combo(w, "comb_folders")->ChooseItem(0); }, photos / "Trip",
       u"pano.jpg"},
      {"butn_up", [](qim::Window& w) { qim::PostClick(*w.Find("butn_up")); }, photos, u"pano.jpg"},
      {"comb_files", [this](qim::Window& w) { Combo(w, "comb_files")->ChooseItem(1); }, photos, u"b.jpg"},
  };
  app_.Driver().GetBackEnd().PushModalAnswer([&](qim::Window& w) {
    for (const Step& step : steps) {
      SCOPED_TRACE(step.control);
      step.use(w);
      EXPECT_EQ(fs::path(dialog.GetFolder()), step.folder);
      EXPECT_EQ(w.Find("cedt_name")->GetText(), step.name);
    }
    // The expectations have all run inside the callback, so cancelling loses nothing and no reply
    // is read.
    dialog.OnCancel();
  });
  dialog.RunNavDialog(kNavTypeSave, folder_.c_str());
}

TEST_F(NavDialogTest, SaveNameFollowsTheFormatAndTheQualityGroupShowsForJpeg) {
  CNavSaveImage dialog;
  dialog.SetDefaultSaveName(u"pano.jpg");
  dialog.ResetNavFormat(kTable, 3, 1);
  std::vector<std::u16string> names;
  std::vector<bool> qualityShown;
  int32_t pageStep = 0, lineStep = 0;
  app_.Driver().GetBackEnd().PushModalAnswer([&](qim::Window& w) {
    names.push_back(w.Find("cedt_name")->GetText());
    qualityShown.push_back(w.Find("usep_quality")->IsVisible());
    // TIFF renames the file to pano.TIF and hides the quality group. Going back to JPEG below
    // gives pano.JPG, not the first pano.jpg, because the format's first extension is used as the
    // table spells it.
    Combo(w, "comb_format")->ChooseItem(2);
    names.push_back(w.Find("cedt_name")->GetText());
    qualityShown.push_back(w.Find("usep_quality")->IsVisible());
    Scr_GetStep(w.Find("scrl_quality"), lineStep, pageStep);
    Combo(w, "comb_format")->ChooseItem(1);
    names.push_back(w.Find("cedt_name")->GetText());
    auto* slider = static_cast<qim::ScrollBar*>(w.Find("scrl_quality"));
    // The slider is moved rather than the dialog called, so the new value has to arrive through
    // the slider's callback. From 100, one page of 10 and two lines of 1 down give 88.
    slider->StepPages(-1);
    slider->StepLines(-2);
    dialog.OnOK();
  });
  ASSERT_TRUE(dialog.RunNavDialog(kNavTypeSave, folder_.c_str()));
  EXPECT_EQ(names, (std::vector<std::u16string>{u"pano.jpg", u"pano.TIF", u"pano.JPG"}));
  EXPECT_EQ(qualityShown, (std::vector<bool>{true, false}));
  EXPECT_EQ(lineStep, 1);
  EXPECT_EQ(pageStep, 10);
  EXPECT_EQ(dialog.GetQuality(), 88);
  EXPECT_EQ(dialog.GetNavSaveFormat(), 1);
  NavReplyRecord reply;
  ASSERT_TRUE(dialog.GetNavReply(&reply));
  EXPECT_EQ(reply.name, u"pano.JPG");
  // No pano.JPG exists in the folder, so the save would not replace anything.
  EXPECT_FALSE(reply.replacing);
}

// The name opens focused with all but its extension selected: what is typed replaces it.
TEST_F(NavDialogTest, TypingInTheSaveDialogReplacesTheNameAndKeepsItsExtension) {
  struct Case {
    const char16_t* name;
    const char16_t* typed;
  };
  // The selection ends at the last dot, so archive.tar.gz keeps only .gz. The dot in front of
  // .profile starts no extension, and typing replaces that name whole. A typed name without an
  // extension comes back as typed, although JPEG is the chosen format.
  const Case cases[] = {
      {u"Panorama.JPG", u"river.JPG"}, {u"Panorama", u"river"}, {u"archive.tar.gz", u"river.gz"},
      {u".profile", u"river"},         {u"", u"river"},
  };
  for (const Case& c : cases) {
    CNavSaveDialog dialog;
    dialog.SetDefaultSaveName(c.name);
    dialog.ResetNavFormat(kTable, 3, 1);
    app_.Driver().GetBackEnd().PushModalAnswer([&](qim::Window& w) {
      // The test sets no focus itself: the letters reach the name field only if the dialog has
      // focused it on opening.
      app_.Driver().Type(w, u"river");
      dialog.OnOK();
    });
    ASSERT_TRUE(dialog.RunNavDialog(kNavTypeSave, folder_.c_str()));
    NavReplyRecord reply;
    ASSERT_TRUE(dialog.GetNavReply(&reply));
    EXPECT_EQ(reply.name, c.typed) << std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name));
  }
}

TEST_F(NavDialogTest, PreviewIsBuiltOncePerFile) {
  CNavOpenImage dialog;
  dialog.ResetNavFormat(kTable, 3, 0);
  std::string previewed;
  bool shown = false;
  qim::Size size;
  app_.Driver().GetBackEnd().PushModalAnswer([&](qim::Window& w) {
    ClickFile(w, 1);
    // The second click on the same file must reuse the preview, which is why the build count stays
    // at 1.
    ClickFile(w, 1);
    // Taken before c.tif is clicked, since that click clears the previewed file.
    previewed = dialog.GetPreviewedFile();
    shown = w.Find("imgc_preview")->IsVisible();
    size = w.Find("imgc_preview")->GetSize();
    ClickFile(w, 2);  // not an image: the preview goes
    w.Close();
  });
  ASSERT_TRUE(dialog.RunNavDialog(kNavTypeOpen, folder_.c_str()));
  EXPECT_EQ(fs::path(previewed).filename(), "b.jpg");
  EXPECT_EQ(dialog.GetPreviewBuilds(), 1);
  EXPECT_TRUE(shown);
  EXPECT_EQ(size, (qim::Size{64, 48}));  // fits the group: never enlarged
  EXPECT_EQ(dialog.GetPreviewedFile(), "");
}

// The plain open dialog previews the chosen picture (without the image variant's switch), takes
// full paths typed as the name, a folder's by showing it, and Escape cancels it.
TEST_F(NavDialogTest, PlainOpenPreviewsTakesTypedFullPathsAndEscapeCancels) {
  CNavDialog dialog;
  dialog.ResetNavFormat(kTable, 3, 0);
  // The starting values are the opposite of what is expected, so a callback that never ran would
  // fail the checks. The "?" below serves the same end for the cleared name field.
  bool groupShown = false, switchShown = true;
  std::string previewed, folderTyped;
  std::u16string nameAfterFolder = u"?";
  app_.Driver().GetBackEnd().PushModalAnswer([&](qim::Window& w) {
    groupShown = w.Find("usgp_preview")->IsVisible();
    switchShown = w.Find("chck_preview")->IsVisible();
    ClickFile(w, 1);
    previewed = dialog.GetPreviewedFile();
    // Trip/.. leads back to photos, so the dialog has to resolve the path before showing it as its
    // folder.
    w.Find("cedt_name")->SetText((folder_ / "Trip" / "..").u16string());
    dialog.OnOK();  // still open, showing that folder
    folderTyped = dialog.GetFolder();
    nameAfterFolder = w.Find("cedt_name")->GetText();
    // Moves the dialog into Trip first, so the full path typed next must bring its own folder: the
    // reply has to name photos.
    w.Find("cedt_name")->SetText((folder_ / "Trip").u16string());
    dialog.OnOK();
    w.Find("cedt_name")->SetText((folder_ / "b.jpg").u16string());
    dialog.OnOK();
  });
  ASSERT_TRUE(dialog.RunNavDialog(kNavTypeOpen, folder_.c_str()));
  EXPECT_TRUE(groupShown);
  EXPECT_FALSE(switchShown);
  EXPECT_EQ(fs::path(previewed).filename(), "b.jpg");
  EXPECT_EQ(fs::path(folderTyped), fs::weakly_canonical(folder_));
  EXPECT_EQ(nameAfterFolder, u"");
  NavReplyRecord reply;
  ASSERT_TRUE(dialog.GetNavReply(&reply));
  EXPECT_EQ(fs::path(reply.folder), fs::weakly_canonical(folder_));
  EXPECT_EQ(reply.name, u"b.jpg");

  CNavDialog cancelled;
  app_.Driver().GetBackEnd().PushModalAnswer([&](qim::Window& w) {
    w.Find("cedt_name")->SetText(u"b.jpg");
    // A good name is in the field, so only Escape can be the reason that no reply follows.
    w.DeliverKey(qim::kKeyDown, qim::kCharEscape, qim::kKeyCodeEscape, 0);
  });
  ASSERT_TRUE(cancelled.RunNavDialog(kNavTypeOpen, folder_.c_str()));
  EXPECT_FALSE(cancelled.GetNavReply(&reply));
}

// Return carries on from the name field and from anywhere without a focused button (Open is
// the default); on a focused button it presses that one.
TEST_F(NavDialogTest, ReturnOpensTheTypedNameUnlessAnotherButtonHasTheFocus) {
  struct Case {
    const char* focused;
    bool replied;
  };
  // The same Return key gives a reply in the first two cases, but on the Cancel button it presses
  // Cancel, and the typed name is dropped.
  const Case cases[] = {{"cedt_name", true}, {"", true}, {"butn_Cancel", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(*c.focused ? c.focused : "nothing focused");
    CNavDialog dialog;
    dialog.ResetNavFormat(kTable, 3, 0);
    app_.Driver().GetBackEnd().PushModalAnswer([&](qim::Window& w) {
      w.Find("cedt_name")->SetText(u"b.jpg");
      // The focus is set after the text and just before the key, so the case alone decides where
      // Return goes. A case that names no control clears the focus.
      qim::SetFocus(*c.focused ? w.Find(c.focused) : nullptr);
      app_.Driver().Key(w, qim::kCharReturn, qim::kKeyCodeReturn);
    });
    ASSERT_TRUE(dialog.RunNavDialog(kNavTypeOpen, folder_.c_str()));
    NavReplyRecord reply;
    EXPECT_EQ(dialog.GetNavReply(&reply), c.replied);
    if (c.replied) {
      EXPECT_EQ(reply.name, u"b.jpg");
    }
  }
}

TEST_F(NavDialogTest, DrivenAnswerEndsTheNextDialog) {
  // Has to come first, as it connects the dialogs to the hooks that the test calls.
  ConnectNavDialogDriveHooks();
  std::string why;
  // Only a full path is accepted; a refused one gives a reason and is not queued, as the count of
  // 1 after the next answer shows.
  EXPECT_FALSE(GetDriveHooks().answerFile("relative.jpg", &why));
  EXPECT_FALSE(why.empty());
  // new.TIF does not exist, which is no obstacle for a save dialog.
  ASSERT_TRUE(GetDriveHooks().answerFile((folder_ / "new.TIF").string(), &why));
  EXPECT_EQ(GetDriveHooks().unusedFileAnswers(), 1u);
  CNavSaveDialog dialog;
  dialog.ResetNavFormat(kTable, 3, 2);
  // No modal callback is queued here: the waiting answer ends the dialog and is used up by it. No
  // start folder is given either, so the folder in the reply comes from the answer's path.
  ASSERT_TRUE(dialog.RunNavDialog(kNavTypeSave, nullptr));
  EXPECT_EQ(GetDriveHooks().unusedFileAnswers(), 0u);
  NavReplyRecord reply;
  ASSERT_TRUE(dialog.GetNavReply(&reply));
  EXPECT_EQ(reply.name, u"new.TIF");
  EXPECT_EQ(fs::path(reply.folder), fs::canonical(folder_));
}

}  // namespace
