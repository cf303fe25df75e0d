/*
 * Tests the loading of .aui files, the element trees built from them, the events that user actions
 * cause, and the file manager's name lookup. The sample layout fixture loads a layout and a string
 * table from the test data and builds a fresh tree for each test. The error tests feed short texts
 * to the loader and compare the reported file, line and message. The file manager tests write
 * their own small files into a temporary folder and remove it afterwards.
 */
#include "qim/aui.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "event_recorder.h"
#include "qim/button.h"
#include "qim/combo_box.h"
#include "qim/file_manager.h"
#include "qim/global_values.h"
#include "qim/input.h"
#include "qim/progress_bar.h"
#include "qim/radio.h"
#include "qim/scroll_bar.h"
#include "qim/splitter.h"
#include "qim/text_controls.h"

namespace qim {
namespace {

using testing_support::EventRecorder;
using testing_support::RecordedEvent;
namespace fs = std::filesystem;

const std::string kDataDir = QIM_CORE_TEST_DATA;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Puts the element's name into the failure message, so a missing name in the sample file is easy
// to find.
template <class T>
T* FindAs(Panel& root, const char* name) {
  auto* e = root.FindAs<T>(name);
  EXPECT_NE(e, nullptr) << name;
  return e;
}

class QimSampleLayout : public ::testing::Test {
 protected:
  void SetUp() override {
    LoadError error;
    layout = AuiResource::LoadFile(kDataDir + "/sample.aui", &error);
    // A fatal failure in SetUp keeps the test body from running, so the tests can use layout,
    // strings and root without checking them.
    ASSERT_TRUE(layout) << error.ToString();
    strings = AuiResource::LoadFile(kDataDir + "/strings.aui", &error);
    ASSERT_TRUE(strings) << error.ToString();
    root = layout->CreateLayout(strings.get());
    ASSERT_TRUE(root);
  }
  // Capture and focus are global and outlast the fixture's tree, so they are cleared to keep one
  // test from affecting the next.
  void TearDown() override {
    SetCapture(nullptr);
    SetFocus(nullptr);
  }
  Ref<AuiResource> layout, strings;
  Ref<Panel> root;
  EventRecorder rec;
};

// The expected numbers and texts repeat what sample.aui and strings.aui hold, so a change to
// either data file needs a matching change here.
TEST_F(QimSampleLayout, BuildsEveryKindWithItsAttributes) {
  EXPECT_EQ(root->GetName(), "cata_root");
  EXPECT_EQ(root->GetSize(), (Size{400, 300}));
  EXPECT_EQ(root->GetClientSize(), (Margins{2, 2, 2, 2}));

  // The bar stretches into the margins; its far-anchored button moves with the shrink.
  auto* bar = FindAs<Panel>(*root, "cata_bar");
  // The root is 400 wide with margins of 2, which leaves the bar 396, from 2 to 398.
  EXPECT_EQ(Rect::FromPosSize(bar->GetLocalPos(), bar->GetSize()), (Rect{2, 0, 398, 30}));
  auto* ok = FindAs<Button>(*root, "butn_ok");
  EXPECT_EQ(ok->GetLocalPos(), (Point{296, 3}));
  // GetPos adds the bar's left edge of 2 to the local 296.
  EXPECT_EQ(ok->GetPos(), (Point{298, 3}));
  EXPECT_EQ(ok->GetText(), u"OK");
  EXPECT_EQ(ok->GetTip(), u"Confirm");  // tip-id from the file's own strings

  auto* check = FindAs<CheckBox>(*root, "chck");
  EXPECT_TRUE(check->GetCheck());
  EXPECT_EQ(check->GetTip(), u"Hide the tree");

  auto* group = FindAs<RadioGroup>(*root, "radg_stitch");
  EXPECT_EQ(group->GetSelectedName(), "rado_auto");
  // The radio button sits inside the group, so only the search with true, which goes below the
  // direct children, finds it.
  EXPECT_EQ(root->Find("rado_360", false), nullptr);
  EXPECT_NE(root->Find("rado_360", true), nullptr);

  auto* combo = FindAs<ComboBox>(*root, "comb_zoom");
  EXPECT_EQ(combo->GetCount(), 3);
  EXPECT_EQ(combo->GetSel(), 1);
  // The combo shows the text of its selected item, here the second of three, as the index counts
  // from 0.
  EXPECT_EQ(combo->GetText(), u"1/4 size");

  auto* edit = FindAs<EditBox>(*root, "cedt_text");
  EXPECT_EQ(edit->GetLimit(), 5);
  EXPECT_EQ(edit->GetText(), u"abc");

  auto* slider = FindAs<Slider>(*root, "Srcl_Thumb");
  EXPECT_EQ(slider->Lowest(), -100);
  EXPECT_EQ(slider->Highest(), 100);
  auto* scroll = FindAs<ScrollBar>(*root, "vscrl");
  EXPECT_TRUE(scroll->IsVertical());
  EXPECT_EQ(scroll->GetKind(), kKindScrollBar);

  auto* status = FindAs<StaticText>(*root, "status_bar");
  EXPECT_EQ(status->GetText(), u"Ready \u2014 pick photos");  // text-id from the string table
  EXPECT_TRUE(status->HasEllipsis());

  auto* progress = FindAs<ProgressBar>(*root, "hscrl_process");
  EXPECT_EQ(progress->GetMax(), 50);
  EXPECT_EQ(progress->GetProgressPos(), 10);
  EXPECT_EQ(progress->GetStep(), 5);

  auto* hidden = FindAs<Panel>(*root, "cata_hidden");
  // Visibility and enabling are separate states; DisabledSubtreesTakeNoInput relies on both being
  // off here.
  EXPECT_FALSE(hidden->IsVisible());
  EXPECT_FALSE(hidden->IsEnabled());

  auto* split = FindAs<Splitter>(*root, "splt_splt");
  // Comparing pointers proves that the pane names were resolved to elements of this very tree.
  EXPECT_EQ(split->GetPane1(), root->Find("cata_tree", true));
  EXPECT_EQ(split->GetPane2(), root->Find("hcata_thumb", true));
  EXPECT_EQ(split->GetPane1()->GetSizeLimits().minWidth, 60);
}

TEST_F(QimSampleLayout, EachLayoutIsANewTree) {
  Ref<Panel> second = layout->CreateLayout(strings.get());
  EXPECT_NE(second.get(), root.get());
  auto* split = FindAs<Splitter>(*second, "splt_splt");
  // The splitter must point into its own tree; a pane shared with the first tree would let one
  // window resize the other.
  EXPECT_EQ(split->GetPane1(), second->Find("cata_tree", true));
  // Changing the check box in one tree and reading it in the other shows that the two share no
  // state.
  FindAs<CheckBox>(*root, "chck")->SetCheck(false);
  EXPECT_TRUE(FindAs<CheckBox>(*second, "chck")->GetCheck());
  // Without the table, ids it alone knows leave the text empty.
  Ref<Panel> bare = layout->CreateLayout();
  EXPECT_EQ(FindAs<StaticText>(*bare, "status_bar")->GetText(), u"");
  // The tip still resolves without the table because its string is in the layout file itself.
  EXPECT_EQ(FindAs<Button>(*bare, "butn_ok")->GetTip(), u"Confirm");
}

// Drives the controls as a user would and compares the whole event sequence, so a missing, extra
// or reordered event fails. Only the named controls are watched: the click on rado_360 shows up as
// an event of its group.
TEST_F(QimSampleLayout, UserActionsReachTheCallbacksWithTheirCodesAndData) {
  for (const char* name : {"butn_ok", "chck", "radg_stitch", "comb_zoom", "Srcl_Thumb", "cedt_text"}) {
    rec.Watch(root->Find(name, true));
  }
  // Takes the middle of the window rectangle, so a click hits the element wherever the layout
  // placed it.
  auto centre = [&](const char* name) {
    Rect r = root->Find(name, true)->GetWindowRect();
    return Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  };
  auto click = [&](const char* name) {
    PostMouse(*root, kInputPress, centre(name));
    PostMouse(*root, kInputRelease, centre(name));
  };

  click("butn_ok");
  click("chck");
  click("rado_360");
  click("comb_zoom");
  // The click before this only opens the list. Choosing an item then closes it, and the closing is
  // reported ahead of the choice.
  FindAs<ComboBox>(*root, "comb_zoom")->ChooseItem(2);
  const Point slider = root->Find("Srcl_Thumb", true)->GetPos();
  // With PosAt, the expected 50 fits a slider 201 wide: (150 * 200 + 100) / 200 is 150, counted
  // from -100.
  PostMouse(*root, kInputPress, {slider.x + 150, slider.y + 8});
  // Released at the same point, so the position does not change, yet kEventScrollSet must still
  // arrive.
  PostMouse(*root, kInputRelease, {slider.x + 150, slider.y + 8});
  FindAs<Slider>(*root, "Srcl_Thumb")->StepLines(1);
  click("cedt_text");
  // The click gives the box focus but does not place the caret, so it is set behind "abc" for the
  // typed letter to be appended. The limit of 5 leaves room for it.
  FindAs<EditBox>(*root, "cedt_text")->SetSelection(3, 3);
  FindAs<EditBox>(*root, "cedt_text")->Type(u"d");

  // Mouse notifications are filtered out, which leaves the events with a meaning of their own. The
  // numbers are the data sent along, such as the item index or the scroll position.
  EXPECT_EQ(rec.WithoutMouse(), (std::vector<RecordedEvent>{
                                    {"butn_ok", kEventButtonPressed},
                                    {"butn_ok", kEventClick},
                                    {"chck", kEventButtonPressed},
                                    {"chck", kEventClick},
                                    {"radg_stitch", kEventRadioChanged, 0, 0, "rado_360"},
                                    {"comb_zoom", kEventComboListOpened},
                                    {"comb_zoom", kEventComboListClosed},
                                    {"comb_zoom", kEventComboChosen, 2},
                                    {"comb_zoom", kEventComboChanged, 2},
                                    {"Srcl_Thumb", kEventScrollTrack, 50},
                                    {"Srcl_Thumb", kEventScrollSet, 50},
                                    {"Srcl_Thumb", kEventScrollStep, 51},
                                    {"cedt_text", kEventTextChanged},
                                }));
  // The box starts checked in the sample, so one click clears it.
  EXPECT_FALSE(FindAs<CheckBox>(*root, "chck")->GetCheck());
  EXPECT_EQ(GetFocus(), root->Find("cedt_text", true));
  EXPECT_EQ(FindAs<EditBox>(*root, "cedt_text")->GetText(), u"abcd");
}

TEST_F(QimSampleLayout, DisabledSubtreesTakeNoInput) {
  rec.Watch(root->Find("cata_hidden", true));
  // Shown first, so that being disabled is the only reason left for the press to be ignored.
  root->Find("cata_hidden", true)->Show(true);
  const Point p = root->Find("cata_hidden", true)->GetPos();
  // One pixel inside the corner, so the press lands in the panel and not on its edge.
  PostMouse(*root, kInputPress, {p.x + 1, p.y + 1});
  EXPECT_TRUE(rec.events.empty());
}

TEST(QimStrings, ResolveByIdAndLeaveTheBufferAloneForMissingIds) {
  LoadError error;
  auto table = AuiResource::LoadFile(kDataDir + "/strings.aui", &error);
  ASSERT_TRUE(table) << error.ToString();
  EXPECT_FALSE(table->HasLayout());
  // A file with strings alone loads without error but has no tree to build.
  EXPECT_FALSE(table->CreateLayout());
  EXPECT_EQ(table->StringCount(), 4);

  struct Case {
    int32_t id;
    bool found;
    std::u16string buffer;  // after QIM_TEXT_GET into a 32-character buffer pre-filled with "old"
  };
  // Id 20 exists with an empty text, so it empties the buffer, while an unknown id leaves "old" in
  // place. The two cases must stay distinct.
  const Case cases[] = {{1, true, u"Quillora"},
                        {15, true, u"%d photos selected"},
                        {20, true, u""},
                        {2, false, u"old"},
                        {-1, false, u"old"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // The old content shows whether the buffer was written at all.
    char16_t buffer[32] = u"old";
    const StaticText* text = table->GetString(c.id);
    EXPECT_EQ(text != nullptr, c.found);
    if (text) text->GetText(buffer, 32);
    EXPECT_EQ(std::u16string(buffer), c.buffer);
  }
}

// One faulty input with the line the loader must name and a piece of the message it must give.
struct BadFile {
  const char* what;
  std::string xml;
  int32_t line;
  const char* messagePart;
};

TEST(QimAuiErrors, MalformedFilesNameFileLineAndFault) {
  const std::string head = "<?xml version=\"1.0\"?>\n<aui>\n<layout>\n";
  const BadFile cases[] = {
      {"not xml", "nonsense", 1, "XML"},
      {"unclosed", head + "<panel name=\"a\">\n</layout>\n</aui>\n", 7, "XML"},
      {"wrong root", "<layouts/>", 1, "root element must be <aui>"},
      {"empty aui", "<aui/>", 1, "neither"},
      {"unknown section", "<aui>\n<menus/>\n</aui>", 2, "unknown section <menus>"},
      {"unknown element", head + "<panel>\n<buton name=\"b\"/>\n</panel>\n</layout></aui>", 5,
       "unknown element <buton>"},
      {"unknown attribute", head + "<panel widht=\"3\"/>\n</layout></aui>", 4, "unknown attribute \"widht\""},
      {"bad number", head + "<panel width=\"12px\"/>\n</layout></aui>", 4, "\"width\" needs a 32-bit integer"},
      {"huge number", head + "<panel width=\"99999999999\"/>\n</layout></aui>", 4, "32-bit integer"},
      {"negative size", head + "<panel height=\"-1\"/>\n</layout></aui>", 4, "cannot be negative"},
      {"bad boolean", head + "<panel visible=\"yes\"/>\n</layout></aui>", 4, "true or false"},
      {"bad margins", head + "<panel margins=\"1 2 3\"/>\n</layout></aui>", 4, "needs 4 integers"},
      {"too many margins", head + "<panel margins=\"1 2 3 4 5\"/>\n</layout></aui>", 4, "needs 4 integers"},
      {"bad anchor", head + "<panel>\n<button anchor=\"7\"/>\n</panel>\n</layout></aui>", 5, "anchor modes"},
      {"anchored root", head + "<panel anchor=\"3\"/>\n</layout></aui>", 4, "root element cannot be anchored"},
      {"leaf root", head + "<button/>\n</layout></aui>", 4, "must be a <panel>"},
      {"two roots", head + "<panel/><panel/>\n</layout></aui>", 3, "exactly one root"},
      {"child of a leaf", head + "<panel>\n<button>\n<check/>\n</button>\n</panel>\n</layout></aui>", 6,
       "<button> cannot hold <check>"},
      {"stray text", head + "<panel>\nhello\n</panel>\n</layout></aui>", 4, "unexpected text"},
      {"text and id", head + "<panel text=\"a\" text-id=\"2\"/>\n</layout></aui>", 4, "not both"},
      {"negative tip id", head + "<panel tip-id=\"-2\"/>\n</layout></aui>", 4, "string id -2 is negative"},
      {"missing pane",
       head + "<panel>\n<panel name=\"p1\"/>\n<splitter pane1=\"p1\" pane2=\"p9\"/>\n</panel>\n</layout></aui>", 6,
       "pane \"p9\" is not in the layout"},
      {"splitter as its own pane",
       head +
           "<panel>\n<panel name=\"p1\"/>\n<splitter name=\"s\" pane1=\"s\" pane2=\"p1\"/>\n</panel>\n</layout></aui>",
       6, "pane \"s\" holds the splitter"},
      {"pane holding the splitter",
       head + "<panel>\n<panel name=\"r\">\n<panel name=\"p1\"/>\n<splitter pane1=\"p1\" "
              "pane2=\"r\"/>\n</panel>\n</panel>\n</layout></aui>",
       7, "pane \"r\" holds the splitter"},
      {"unknown sign", head + "<panel>\n<icon shape=\"hand\"/>\n</panel>\n</layout></aui>", 5, "shape \"hand\" is not"},
      {"half a splitter", head + "<panel>\n<splitter pane1=\"p1\"/>\n</panel>\n</layout></aui>", 5,
       "both pane1 and pane2"},
      {"bad selection", head + "<panel>\n<combo selected=\"2\"><item>a</item></combo>\n</panel>\n</layout></aui>", 5,
       "selected item 2"},
      {"foreign item", head + "<panel>\n<combo>\n<entry/>\n</combo>\n</panel>\n</layout></aui>", 6, "only <item>"},
      {"string without id", "<aui>\n<strings>\n<string>x</string>\n</strings>\n</aui>", 3, "needs an id"},
      {"duplicate id", "<aui><strings>\n<string id=\"4\">a</string>\n<string id=\"4\">b</string>\n</strings></aui>", 3,
       "appears twice"},
      {"markup in a string", "<aui><strings>\n<string id=\"4\">a<b/></string>\n</strings></aui>", 2, "text only"},
      {"second layout", head + "<panel/>\n</layout>\n<layout><panel/></layout>\n</aui>", 6, "more than one <layout>"},
      {"version", "<aui version=\"2\"><strings/></aui>", 1, "unsupported version"},
  };
  for (const BadFile& c : cases) {
    SCOPED_TRACE(c.what);
    LoadError error;
    EXPECT_FALSE(AuiResource::LoadText(c.xml, "bad.aui", &error));
    EXPECT_EQ(error.file, "bad.aui");
    EXPECT_EQ(error.line, c.line);
    // Only a part of the message is compared, so its wording can change around that part.
    EXPECT_NE(error.message.find(c.messagePart), std::string::npos) << error.message;
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // text begins with file, line and a colon, such as "bad.aui:4: ".
    EXPECT_EQ(error.ToString().rfind("bad.aui:" + std::to_string(c.line) + ": ", 0), 0u) << error.ToString();
  }
}

// The fault lies with the file and not with a place in it, so the line stays 0 and ToString leaves
// it out.
TEST(QimAuiErrors, UnreadableFilesAreReportedWithoutALine) {
  struct Case {
    std::string path;
    const char* message;
  };
  const Case cases[] = {
      {kDataDir + "/none.aui", "no such file"},
      {kDataDir, "not a regular file"},
  };
  for (const Case& c : cases) {
    LoadError error;
    EXPECT_FALSE(AuiResource::LoadFile(c.path, &error));
    EXPECT_EQ(error.line, 0);
    EXPECT_EQ(error.ToString(), c.path + ": " + c.message);
  }
}

// One text names an outside file and the other nests entities. The second would grow to only 240
// characters, so it is the declaration that must be refused, not the size.
TEST(QimAuiErrors, DocumentTypeDeclarationsAreRefused) {
  // Entities could pull another file's contents into a string or expand without bound.
  const std::string cases[] = {
      "<?xml version=\"1.0\"?>\n<!DOCTYPE aui [<!ENTITY x SYSTEM \"file:///etc/hostname\">]>\n"
      "<aui><strings><string id=\"1\">&x;</string></strings></aui>",
      "<!DOCTYPE aui [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>\n"
      "<aui><strings><string id=\"1\">&b;&b;&b;</string></strings></aui>",
  };
  for (const std::string& xml : cases) {
    LoadError error;
    EXPECT_FALSE(AuiResource::LoadText(xml, "dtd.aui", &error));
    EXPECT_NE(error.message.find("document type declarations"), std::string::npos) << error.ToString();
  }
}

// Damages the sample in two ways, by cutting it short and by overwriting bytes. A refused text
// must come with a message.
TEST(QimAuiErrors, TruncatedAndScrambledFilesFailCleanly) {
  const std::string sample = ReadAll(kDataDir + "/sample.aui");
  // An empty sample would let the loop over the cuts pass without checking anything.
  ASSERT_FALSE(sample.empty());
  // Every cut that is not the whole file is refused with a reason; none crashes.
  for (size_t cut = 0; cut < sample.size(); cut += 7) {
    LoadError error;
    EXPECT_FALSE(AuiResource::LoadText(sample.substr(0, cut), "cut.aui", &error)) << cut;
    EXPECT_FALSE(error.message.empty()) << cut;
  }
  // A fixed seed gives the same 300 texts on every run, so a failure can be repeated.
  std::mt19937 random(1234);
  static const char kNoise[] = "<>/=\"& \n\0\xFFpanelbuttonitem";
  // The length is passed because the noise contains a zero byte, at which a plain C string would
  // end. The 1 taken off is the literal's own terminator.
  const std::string noise(kNoise, sizeof kNoise - 1);
  for (int round = 0; round < 300; ++round) {
    std::string scrambled = sample;
    // Between 1 and 8 bytes are overwritten; the length of the text stays the same.
    const int changes = 1 + int(random() % 8);
    for (int i = 0; i < changes; ++i) scrambled[random() % scrambled.size()] = noise[random() % noise.size()];
    LoadError error;
    Ref<AuiResource> r = AuiResource::LoadText(scrambled, "noise.aui", &error);
    // Some changes leave a valid file, for instance inside a text, so both outcomes are accepted.
    if (r) {
      if (r->HasLayout()) r->CreateLayout();  // what loads must also build
    } else {
      EXPECT_FALSE(error.message.empty());
      EXPECT_EQ(error.file, "noise.aui");
    }
  }
}

class QimFileManager : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time out of each other's folder.
    dir = fs::path(testing::TempDir()) / ("qim_files_" + std::to_string(::getpid()));
    fs::create_directories(dir / "UI");
    fs::create_directories(dir / "other");
    Write(dir / "UI" / "stringRes.aui", "<aui><strings><string id=\"1\">App</string></strings></aui>");
    // Two files share the name cropMask.aui but hold differently named panels, so the name of the
    // built root tells which folder was used.
    Write(dir / "UI" / "cropMask.aui", "<aui><layout><panel name=\"cata_mask\"/></layout></aui>");
    Write(dir / "other" / "cropMask.aui", "<aui><layout><panel name=\"other_mask\"/></layout></aui>");
    // Left unclosed on purpose, for the test of load errors.
    Write(dir / "other" / "broken.aui", "<aui><layout>");
  }
  void TearDown() override { fs::remove_all(dir); }
  static void Write(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }

  fs::path dir;
  // Made anew for each test, so no pushed file or folder carries over.
  Ref<FileManager> files = MakeRef<FileManager>();
};

TEST_F(QimFileManager, NamesResolveAgainstTheLastPushedFileFirst) {
  // A file that does not exist is refused and not pushed, so the count stays 0.
  EXPECT_FALSE(files->AddAui((dir / "UI" / "missing.aui").string()));
  EXPECT_EQ(files->PushedCount(), 0);
  // The file exists on disk, but with nothing pushed and no folder set there is nowhere to look
  // for it.
  EXPECT_EQ(files->Open("stringRes.aui"), nullptr);
  EXPECT_NE(files->LastError().message.find("no layout file"), std::string::npos);

  ASSERT_TRUE(files->AddAui((dir / "UI" / "stringRes.aui").string()));
  Ref<AuiResource> strings = files->Open("stringRes.aui");
  ASSERT_TRUE(strings);
  EXPECT_EQ(strings->GetString(1)->GetText(), u"App");
  // A sibling of a pushed file resolves too.
  Ref<AuiResource> mask = files->Open("cropMask.aui");
  ASSERT_TRUE(mask);
  EXPECT_TRUE(mask->CreateLayout()->GetName() == "cata_mask");

  ASSERT_TRUE(files->AddAui((dir / "other" / "cropMask.aui").string()));
  // The newest push is searched first, so the file in "other" hides the one of the same name in
  // "UI".
  EXPECT_EQ(files->Open("cropMask.aui")->CreateLayout()->GetName(), "other_mask");
  // Despite its name, Clear takes off only the last pushed file, after which the one in "UI" is
  // found again.
  files->Clear();
  EXPECT_EQ(files->Open("cropMask.aui")->CreateLayout()->GetName(), "cata_mask");
  files->Clear();
  files->Clear();  // nothing left to pop
  EXPECT_EQ(files->PushedCount(), 0);
  // With every push taken off, the siblings cannot be reached any more either.
  EXPECT_EQ(files->Open("cropMask.aui"), nullptr);

  // A set folder is enough for a name to resolve, with nothing pushed.
  files->SetFolder((dir / "other").string());
  EXPECT_EQ(files->Open("cropMask.aui")->CreateLayout()->GetName(), "other_mask");
}

TEST_F(QimFileManager, DirectPathsAndBrokenFiles) {
  // A full path opens with or without the leading "$M\".
  const std::string direct = "$M\\" + (dir / "UI" / "cropMask.aui").string();
  ASSERT_TRUE(files->Open(direct));
  ASSERT_TRUE(files->Open((dir / "UI" / "cropMask.aui").string()));
  EXPECT_EQ(files->Resolve(""), "");

  files->SetFolder((dir / "other").string());
  EXPECT_FALSE(files->Open("broken.aui"));
  // The error carries the full resolved path, not the short name passed to Open.
  EXPECT_EQ(files->LastError().file, (dir / "other" / "broken.aui").string());
  EXPECT_EQ(files->LastError().line, 1);
  // stringRes.aui is only in "UI". Opening a file there by its full path earlier did not add that
  // folder to the search.
  EXPECT_TRUE(files->Open("stringRes.aui") == nullptr);
}

}  // namespace
}  // namespace qim
