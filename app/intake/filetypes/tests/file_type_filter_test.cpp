/*
 * Tests the filter list against a real string table, which the fixture writes into a scratch
 * bundle and loads through the application's resource code. GetAt is the only view of the list, so
 * the tests find its end by asking for the entry behind the last one and expecting a single space.
 */
#include "app/intake/filetypes/file_type_filter.h"

#include "test_support.h"

#include "app/shell/framework/qim_app.h"
#include "app/shell/framework/string_res.h"
#include "platform/mac/bundle.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

using platform::mac::testing::ScratchFolder;
using platform::mac::testing::WriteText;

namespace {

// The application object over a bundle whose string table holds the filters below.
class FilterStrings : public ::testing::Test {
 protected:
  // The order matters: the files must exist before the bundle folder is set, and the application
  // must be running before InitRes loads the strings. TearDown undoes the steps in reverse.
  void SetUp() override {
    WriteText(scratch_ / "Quillora.app/Contents/Resources/UI/filters.aui",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<aui version=\"1\"><strings>"
              "<string id=\"1\">JPEG files|*.jpg;*.jpeg|TIFF files|*.tif;*.tiff|All photos</string>"
              "<string id=\"2\">a||b|</string>"
              "<string id=\"3\">single</string>"
              "<string id=\"4\">" +
                  std::string(1100, 'x') +
                  "|y</string>"
                  "</strings></aui>\n");
    WriteText(scratch_ / "Quillora.app/Contents/Info.plist", "");
    platform::mac::SetMainBundleFolder(scratch_ / "Quillora.app");
    QimAppEnvironment environment;
    std::snprintf(environment.uiFolder, sizeof environment.uiFolder, "Contents/Resources/UI");
    app_ = std::make_unique<CQUVQimApp>(&environment);
    app_->InitInstance();
    InitRes("filters.aui");
  }
  void TearDown() override {
    ReleaseRes();
    app_->ExitInstance();
    platform::mac::SetMainBundleFolder("");
  }

  // Declared before the application so that the folder is destroyed after it.
  ScratchFolder scratch_;
  std::unique_ptr<CQUVQimApp> app_;
};

TEST_F(FilterStrings, EntriesSplitAtEveryBar) {
  // String 4 has 1100 characters before its bar. The cut at 1024 removes the bar as well, which
  // leaves one entry and no "y".
  const struct {
    int id;
    std::vector<std::u16string> entries;
  } cases[] = {
      {1, {u"JPEG files", u"*.jpg;*.jpeg", u"TIFF files", u"*.tif;*.tiff", u"All photos"}},
      {2, {u"a", u"", u"b", u""}},
      {3, {u"single"}},
      {4, {std::u16string(1024, u'x')}},  // the text is read up to 1024 characters
      {99, {}},                           // no such string
      {0, {}},
      {-3, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const CFileTypeFilter filter(c.id);
    for (unsigned i = 0; i < c.entries.size(); ++i) EXPECT_EQ(filter.GetAt(i), c.entries[i]) << i;
    // Also shows that the list holds no more entries than expected; for the empty cases it is the
    // first entry that is asked for.
    EXPECT_EQ(filter.GetAt(unsigned(c.entries.size())), u" ");  // one past the end
    EXPECT_EQ(filter.GetAt(~0u), u" ");
  }
}

TEST_F(FilterStrings, LoadReplacesTheList) {
  CFileTypeFilter filter(1);
  // Goes from five entries to one, so a space at index 1 proves that the old entries are gone.
  filter.Load(3);
  EXPECT_EQ(filter.GetAt(0), u"single");
  EXPECT_EQ(filter.GetAt(1), u" ");
  filter.Load(0);
  EXPECT_EQ(filter.GetAt(0), u" ");
}

}  // namespace
