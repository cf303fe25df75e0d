/*
 * Exports a picture as a page for the PTViewer applet, with a folder beside it that holds the
 * picture, the logo and the archive. WriteSources lays out the templates the export reads, Export
 * runs it and reports the cleaned name, and Filled builds the page text expected for a given
 * folder name. The folder takes its name from the cleaned page name, so page text, folder and
 * files must all agree. The remaining tests put obstacles in the way and check that the user's own
 * files survive and that whatever the failed export made is gone.
 */
#include "app/edit/webexport/ptviewer_export.h"

#include <gtest/gtest.h>

#include <functional>

#include "app/shell/imagefiles/image_files.h"
#include "export_fixture.h"
#include "platform/mac/atomic_file.h"

namespace {

using namespace export_test;

// The folder name goes in four times, the last inside an HTML comment. Here %% becomes % while %d
// and %x stay as they are, and Filled expects exactly that.
constexpr char kAppletPageTemplate[] =
    "<applet archive=\"%s/ptviewer.jar\" width=\"100%%\"><img src=\"%s/pano.jpg\"></applet>"
    "<img src=\"%s/quillora.GIF\"><!-- %s --> %d %x\n";

class ExportWritersPTViewer : public ExportFixture {
 protected:
  void SetUp() override { WriteSources(kAppletPageTemplate, true); }

  // Starts from an empty folder each time, so a call with a null page or without the archive
  // really takes that file away, although SetUp wrote it earlier. The logo is always written.
  void WriteSources(const char* page, bool withArchive) {
    const fs::path folder = LanguageFolder() / "PTView";
    fs::remove_all(folder);
    fs::create_directories(folder);
    if (page) shell_test::TestBundle::Write(folder / "ptviewer.html", page);
    shell_test::TestBundle::Write(folder / "quillora.GIF", "GIF89a logo");
    if (withArchive) shell_test::TestBundle::Write(folder / "ptviewer.jar", "PK archive");
  }
  int Export(const std::u16string& name, std::u16string* cleaned = nullptr) {
    ExportTarget target;
    target.folder = Out().string();
    target.name = name;
    const int result = ExportPTViewer(picture_.get(), &target);
    // ExportPTViewer changes the name inside the target, so the cleaned name can be read only
    // after the call.
    if (cleaned) *cleaned = target.name;
    return result;
  }
  std::string Read(const fs::path& path) const {
    std::string text;
    platform::mac::ReadWholeFile(path.string(), text);
    return text;
  }
  // Takes the folder name as it must appear in the page, already escaped and in the page's
  // character set, not as it is on disk.
  static std::string Filled(const std::string& folder) {
    return "<applet archive=\"" + folder + "/ptviewer.jar\" width=\"100%\"><img src=\"" + folder +
           "/pano.jpg\"></applet><img src=\"" + folder + "/quillora.GIF\"><!-- " + folder + " --> %d %x\n";
  }

  // The width of 640 also serves to recognise a freshly written pano.jpg in the tests below.
  qim::Ref<qim::Picture> picture_ = Gradient(640, 200);
};

// A plain slash and the full-width one, U+FF0F, both become "-", as a slash would otherwise split
// the name into folders. The folder is the cleaned name up to its last dot plus "_files":
// "a/b.HTML" gives "a-b.HTML" and "a-b_files". A name without a dot is used whole, and no
// extension is added to the page.
TEST_F(ExportWritersPTViewer, NamesAreCleanedAndTheFolderFollowsThem) {
  const struct {
    std::u16string name;
    std::u16string cleaned;
    const char* page;
    const char* folder;
  } cases[] = {
      {u"a/b.HTML", u"a-b.HTML", "a-b.HTML", "a-b_files"},
      {u"my.pano.HTML", u"my.pano.HTML", "my.pano.HTML", "my.pano_files"},
      {u"x\uFF0Fy/z.HTML", u"x-y-z.HTML", "x-y-z.HTML", "x-y-z_files"},
      {u"plain", u"plain", "plain", "plain_files"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    std::u16string cleaned;
    ASSERT_EQ(Export(c.name, &cleaned), 1);
    EXPECT_EQ(cleaned, c.cleaned);
    EXPECT_EQ(Read(Out() / c.page), Filled(c.folder));
    EXPECT_EQ(Listing(Out() / c.folder), (std::vector<std::string>{"pano.jpg", "ptviewer.jar", "quillora.GIF"}));
    EXPECT_EQ(Read(Out() / c.folder / "quillora.GIF"), "GIF89a logo");
  }
  const SIZE size = GetImgFileDimension((Out() / "a-b_files/pano.jpg").c_str());
  EXPECT_EQ(size.cx, 640);
  EXPECT_EQ(size.cy, 200);
}

// The archive is optional: the export still returns 1 and just leaves it out of the folder,
// whereas a missing page template is a failure.
TEST_F(ExportWritersPTViewer, AMissingArchiveIsSkipped) {
  WriteSources(kAppletPageTemplate, false);
  ASSERT_EQ(Export(u"pano.HTML"), 1);
  EXPECT_EQ(Listing(Out()),
            (std::vector<std::string>{"pano.HTML", "pano_files", "pano_files/pano.jpg", "pano_files/quillora.GIF"}));
}

TEST_F(ExportWritersPTViewer, TheFolderNameIsEscapedAndInShiftJisForAJapaneseUser) {
  // The page is found on disk under its raw name, while the folder name inside it is escaped,
  // including the apostrophe as &#39;.
  ASSERT_EQ(Export(u"<b>&'.HTML"), 1);
  EXPECT_EQ(Read(Out() / "<b>&'.HTML"), Filled("&lt;b&gt;&amp;&#39;_files"));
  // Set after the first export, so that one is still written for a user who is not Japanese. In
  // the second, only the two katakana change encoding; "_files" has the same bytes in both.
  setenv("LANG", "ja_JP.UTF-8", 1);
  ASSERT_EQ(Export(u"\u30D1\u30CE.HTML"), 1);
  EXPECT_EQ(Read(Out() / "\xE3\x83\x91\xE3\x83\x8E.HTML"), Filled("\x83\x70\x83\x6D_files"));
}

TEST_F(ExportWritersPTViewer, AnExistingFolderIsReusedAndKeepsItsOtherFiles) {
  fs::create_directories(Out() / "pano_files");
  shell_test::TestBundle::Write(Out() / "pano_files/notes.txt", "mine");
  // This is no JPEG, so a width of 640 at the end proves that the file was replaced, while the
  // notes beside it were kept.
  shell_test::TestBundle::Write(Out() / "pano_files/pano.jpg", "old picture");
  ASSERT_EQ(Export(u"pano.HTML"), 1);
  EXPECT_EQ(Read(Out() / "pano_files/notes.txt"), "mine");
  EXPECT_EQ(GetImgFileDimension((Out() / "pano_files/pano.jpg").c_str()).cx, 640);
}

// The file stands where the folder has to go. The export must give up with one message, without
// replacing the file and without leaving a page that points to a folder that does not exist.
TEST_F(ExportWritersPTViewer, AFileWithTheFoldersNameIsNeverDeleted) {
  shell_test::TestBundle::Write(Out() / "pano_files", "a file of the user's");
  EXPECT_EQ(Boxes(1, [&] { EXPECT_EQ(Export(u"pano.HTML"), 0); }).size(), 1u);
  EXPECT_EQ(Read(Out() / "pano_files"), "a file of the user's");
  EXPECT_EQ(Listing(Out()), (std::vector<std::string>{"pano_files"}));
}

// Each failure shows message 5 once, returns 0 and removes what this export made; what was
// there before stays.
TEST_F(ExportWritersPTViewer, FailuresAreToldAndLeaveNothingHalfMade) {
  struct Case {
    const char* what;
    std::function<void()> prepare;
    std::vector<std::string> left;
  };
  // A folder placed where a file has to go makes that write fail. In the last case the page is
  // what fails, so a pano_files folder made on the way must be gone again, while the folder named
  // pano.HTML was there before and stays.
  const Case cases[] = {
      {"a file carries the folder's name",
       [&] { shell_test::TestBundle::Write(Out() / "pano_files", "a file of the user's"); },
       {"pano_files"}},
      {"the picture cannot be written into the folder",
       [&] { fs::create_directories(Out() / "pano_files/pano.jpg"); },
       {"pano_files", "pano_files/pano.jpg"}},
      {"the page template is missing", [&] { WriteSources(nullptr, true); }, {}},
      {"no PTView folder", [&] { fs::remove_all(LanguageFolder() / "PTView"); }, {}},
      {"the page cannot be written", [&] { fs::create_directories(Out() / "pano.HTML"); }, {"pano.HTML"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Out());
    fs::create_directories(Out());
    // Has to come before prepare: two of the cases take the sources away, and they must neither
    // lose that change nor pass it on to the next case.
    WriteSources(kAppletPageTemplate, true);
    c.prepare();
    const auto boxes = Boxes(1, [&] { EXPECT_EQ(Export(u"pano.HTML"), 0); });
    ASSERT_EQ(boxes.size(), 1u);
    // The message names the page by its full path in quotes, whichever step failed.
    EXPECT_NE(boxes[0].find(u"/pano.HTML\""), std::u16string::npos);
    EXPECT_EQ(Listing(Out()), c.left);
  }
}

}  // namespace
