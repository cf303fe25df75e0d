/*
 * Runs the Flash export end to end against templates written for the test, then checks the page,
 * the movie and what is left in the output folder. Export hands the picture and an ExportTarget to
 * ExportFlash, which takes its page and movie from those templates, so a test that needs other
 * templates rewrites them before exporting. Boxes runs a piece of code and gives back the messages
 * shown meanwhile, so a result and its message are checked together. Failed and cancelled exports
 * are judged mainly by what they leave: no new file, no temporary JPEG, and an earlier movie
 * unchanged.
 */
#include "app/edit/webexport/flash_export.h"

#include <gtest/gtest.h>

#include "app/edit/webexport/web_resources.h"
#include "app/shell/settings/setting.h"
#include "export_fixture.h"
#include "platform/mac/atomic_file.h"
#include "platform/mac/folders.h"
#include "platform/mac/preferences.h"
#include "qim/window/application.h"

namespace {

using namespace export_test;
using namespace swf_test;

// Both %s receive the name without its extension, so "pano.HTML" gives a page that embeds
// pano.swf.
constexpr char kPageTemplate[] = "<html><body><embed src=\"%s.swf\"><p>%s</p></body></html>\n";

class ExportWritersFlash : public ExportFixture {
 protected:
  void SetUp() override { WriteFlashTemplates(MakeTemplate({}), kPageTemplate); }

  int Export(const std::u16string& name, qim::Picture* picture) {
    ExportTarget target;
    target.folder = Out().string();
    target.name = name;
    return ExportFlash(picture, &target);
  }
  std::string Page(const char* name) const {
    std::string text;
    platform::mac::ReadWholeFile((Out() / name).string(), text);
    return text;
  }
  // Looks in the temporary items folder itself, because a listing of Out() need not cover it.
  static bool TemporaryJpegLeft() { return fs::exists(platform::mac::TemporaryItemsFolder() + "/TempQUV.JPG"); }
};

TEST_F(ExportWritersFlash, WritesThePageAndAMovieOfThePicture) {
  const auto picture = Gradient(1200, 400);
  std::vector<std::u16string> boxes = Boxes(0, [&] { EXPECT_EQ(Export(u"pano.HTML", picture.get()), 1); });
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(Listing(Out()), (std::vector<std::string>{"pano.HTML", "pano.swf"}));
  EXPECT_EQ(Page("pano.HTML"), "<html><body><embed src=\"pano.swf\"><p>pano</p></body></html>\n");
  EXPECT_FALSE(TemporaryJpegLeft());
  // Readable by others, as a published page is.
  EXPECT_EQ(fs::status(Out() / "pano.swf").permissions() & fs::perms::others_read, fs::perms::others_read);

  const std::vector<uint8_t> movie = ReadFile((Out() / "pano.swf").string());
  // Guards the fixed offsets read below; a short file ends the test here instead of being read
  // past its end.
  ASSERT_GT(movie.size(), 100u);
  EXPECT_EQ(movie[0], 'F');
  // Bytes 4 to 7 of the header hold the length of the whole file, low byte first, so the length
  // must be set after everything else is known.
  EXPECT_EQ(uint32_t(movie[4] | movie[5] << 8 | movie[6] << 16 | movie[7] << 24), movie.size());
  const std::vector<Tag> tags = ReadTags(movie);
  ASSERT_GE(tags.size(), 3u);
  // A tag word holds the tag code above its low six bits. Code 21 is a JPEG with its own tables,
  // and 63 in the low bits says that a 32-bit length follows, which a picture of this size needs.
  EXPECT_EQ(tags[1].word, 21 * 64 + 63);
  // The tag's body opens with the two-byte character id, so the JPEG itself, with its FF D8
  // marker, starts two bytes in.
  const size_t jpeg = tags[1].body + 2;
  EXPECT_EQ(movie[jpeg], 0xFF);
  EXPECT_EQ(movie[jpeg + 1], 0xD8);
  EXPECT_EQ(JpegSize(movie, jpeg, tags[1].body + tags[1].length), std::make_pair(1200, 400));
  // The shape follows the JPEG it is filled with. A 1200 x 400 picture shown 320 pixels high is
  // 960 wide, and at 20 twips a screen pixel that makes 19200 x 6400.
  const Shape shape = ReadShape(movie.data() + tags[2].body);
  EXPECT_EQ(shape.bounds.xmax, 19200);  // 320 pixels high: 16 twips a pixel
  EXPECT_EQ(shape.bounds.ymax, 6400);
}

// Only the text in the page is escaped. The movie on disk keeps the raw name, which is what a
// browser asks for once it has decoded the src attribute.
TEST_F(ExportWritersFlash, TheNameIsEscapedInThePage) {
  const auto picture = Gradient(300, 100);
  ASSERT_EQ(Export(u"a<b&c\".HTML", picture.get()), 1);
  EXPECT_TRUE(fs::exists(Out() / "a<b&c\".swf"));
  EXPECT_EQ(Page("a<b&c\".HTML"),
            "<html><body><embed src=\"a&lt;b&amp;c&quot;.swf\"><p>a&lt;b&amp;c&quot;</p></body></html>\n");
}

TEST_F(ExportWritersFlash, AJapaneseUserGetsTheNameInShiftJis) {
  const platform::mac::PlistValue ja = platform::mac::PlistValue::MakeArray({platform::mac::PlistValue::String("ja")});
  // The language must be set before the export, since it decides the bytes of the page text. File
  // names stay UTF-8 either way: each of the four katakana takes three bytes on disk and two in
  // the page.
  platform::mac::SetPreferenceValue("AppleLanguages", &ja, kQuilloraPreferenceDomain);
  const auto picture = Gradient(300, 100);
  ASSERT_EQ(Export(u"\u30D1\u30CE\u30E9\u30DE.HTML", picture.get()), 1);
  EXPECT_TRUE(fs::exists(Out() / "\xE3\x83\x91\xE3\x83\x8E\xE3\x83\xA9\xE3\x83\x9E.swf"));
  EXPECT_EQ(Page("\xE3\x83\x91\xE3\x83\x8E\xE3\x83\xA9\xE3\x83\x9E.HTML"),
            "<html><body><embed src=\"\x83\x70\x83\x6D\x83\x89\x83\x7D.swf\"><p>\x83\x70\x83\x6D\x83\x89\x83\x7D"
            "</p></body></html>\n");
}

TEST_F(ExportWritersFlash, PageTextBeyondFourKilobytesIsCut) {
  // The cut applies to the template, before the name goes in. Of its first 4096 bytes "%s|" takes
  // 3, which leaves 4093 x; a cut after filling would leave 4094, as "p" is one byte shorter than
  // "%s".
  std::string longPage = "%s|" + std::string(5000, 'x');
  WriteFlashTemplates(MakeTemplate({}), longPage);
  const auto picture = Gradient(300, 100);
  ASSERT_EQ(Export(u"p.HTML", picture.get()), 1);
  EXPECT_EQ(Page("p.HTML"), "p|" + std::string(4096 - 3, 'x'));
}

// A failed export leaves nothing it made behind, and what was there before stays as it was.
TEST_F(ExportWritersFlash, FailuresLeaveNothingHalfMade) {
  const auto picture = Gradient(300, 100);
  struct Case {
    const char* what;
    std::vector<uint8_t> movieTemplate;
    const char* pageTemplate;  // null: none
  };
  // A leading 'C' marks a compressed movie, which the export refuses as a template. The two page
  // cases differ on disk: one has no file, the other a file of no length.
  const Case cases[] = {
      {"compressed movie template", MakeTemplate({'C'}), kPageTemplate},
      {"movie template without a shape after the JPEG", MakeTemplate({'F', 21, 5, false, true}), kPageTemplate},
      {"page template missing", MakeTemplate({}), nullptr},
      {"page template empty", MakeTemplate({}), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from an empty folder, so the exact listing below cannot be upset by the
    // case before.
    fs::remove_all(Out());
    fs::create_directories(Out());
    // A null template is first written as an empty file and then removed, so the missing and the
    // empty case share the rest of the loop.
    WriteFlashTemplates(c.movieTemplate, c.pageTemplate ? c.pageTemplate : "");
    if (!c.pageTemplate) fs::remove(LanguageFolder() / "FLASH/Template0.dat");
    // A movie of that name from before survives a failed export untouched.
    ASSERT_TRUE(platform::mac::WriteFileAtomically((Out() / "old.swf").string(), "earlier movie"));
    // The new name shows that nothing is created, the old one that an existing movie is not
    // replaced. Neither failure shows a message, unlike a page that cannot be written.
    EXPECT_TRUE(Boxes(0, [&] {
                  EXPECT_EQ(Export(u"new.HTML", picture.get()), 0);
                  EXPECT_EQ(Export(u"old.HTML", picture.get()), 0);
                }).empty());
    EXPECT_EQ(Listing(Out()), (std::vector<std::string>{"old.swf"}));
    std::string old;
    platform::mac::ReadWholeFile((Out() / "old.swf").string(), old);
    EXPECT_EQ(old, "earlier movie");
    EXPECT_FALSE(TemporaryJpegLeft());
  }
}

// Escape pending while the picture is saved stops the movie: no message, nothing left, and
// the relay shows no more progress once cancelled.
TEST_F(ExportWritersFlash, AUserCancelStopsTheMovieQuietly) {
  qim::WindowEvent escape;
  escape.type = qim::WindowEvent::Type::kKey;
  escape.kind = qim::kKeyDown;
  // 27 is the Escape character.
  escape.character = 27;
  qim::Application::Get().PostEvent(escape);
  ExportProgressRelay& relay = FlashProgressRelay();
  // The relay is reached through a function and outlives a single export, so an earlier cancel has
  // to be cleared before this one is tried.
  relay.Clear();
  ExportProgressRelay::ShowProgressFunc(10, &relay);
  EXPECT_TRUE(ExportProgressRelay::AbortProc(&relay));
  // Empties the event queue. The relay is not cleared here, so the cancel it already holds is what
  // stops ExportSwf below.
  qim::Application::Get().ProcessPendingEvents();

  const auto picture = Gradient(600, 200);
  const std::string movie = (Out() / "pano.swf").string();
  char movieTemplate[1024];
  ASSERT_EQ(GetTemplatePath("Template1.dat", movieTemplate), 1);
  // Calls the movie writer directly, without ExportFlash, so no page is involved and the empty
  // listing speaks for the movie alone.
  EXPECT_TRUE(Boxes(0, [&] { EXPECT_EQ(ExportSwf(movie.c_str(), movieTemplate, picture.get()), 0); }).empty());
  EXPECT_TRUE(Listing(Out()).empty());
  EXPECT_FALSE(TemporaryJpegLeft());
  // Clearing drops the cancel, and the check after it shows that no Escape is still waiting to
  // cancel the next export.
  relay.Clear();
  EXPECT_FALSE(ExportProgressRelay::AbortProc(&relay));
}

TEST_F(ExportWritersFlash, APageThatCannotBeMadeIsTold) {
  const auto picture = Gradient(300, 100);
  ExportTarget target;
  // This folder is never created, so writing into it must fail; the empty listing at the end shows
  // that the export does not create it either.
  target.folder = (Out() / "missing folder").string();
  target.name = u"pano.HTML";
  const auto boxes = Boxes(1, [&] { EXPECT_EQ(ExportFlash(picture.get(), &target), 0); });
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find(u"/pano.HTML\""), std::u16string::npos);
  EXPECT_TRUE(Listing(Out()).empty());
}

}  // namespace
