/*
 * Checks how profile strings, layout paths, string tables and layouts are found in bundles and
 * loaded. The fixture stages two bundles in a temporary folder and opens them, after which the
 * tests look them up by identifier or build path expressions to their files. Output buffers are
 * filled with marker text beforehand, so that a missing terminator or an unwanted write shows up.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "order/common/aui_loading.h"
#include "order/common/profile_string.h"
#include "order/common/string_loader.h"
#include "platform/mac/bundle.h"
#include "xml_test_support.h"

namespace {

namespace fs = std::filesystem;
using order_test::TempFolder;

// The ids have gaps on purpose: the tests ask for 4 and 99 to see what an absent string gives.
constexpr char kStrings[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<aui><strings>
  <string id="1">Unknown</string>
  <string id="3">Submitted</string>
  <string id="12">Waiting for the transaction id</string>
</strings></aui>
)";

constexpr char kMessageBox[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<aui><layout>
  <panel name="cata_root" width="300" height="120">
    <text name="view_msg" x="10" y="10" width="280" height="60"/>
    <button name="butn_Ok" x="200" y="80" width="80" height="24" text="OK"/>
  </panel>
</layout></aui>
)";

void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  // The temporary stream closes at the end of the statement, so the file is complete when the
  // function returns.
  std::ofstream(path, std::ios::binary) << text;
}

// The values serve the profile string cases: port is an integer, catalogsite is longer than the
// space offered, and pair ends in a character that takes two UTF-16 units.
std::string InfoPlist(const std::string& identifier) {
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>CFBundleIdentifier</key><string>)" +
         identifier + R"(</string>
  <key>hosturl</key><string>/ovelt/hosts.aspx</string>
  <key>port</key><integer>443</integer>
  <key>catalogsite</key><string>orders.example.com.with.a.very.long.name</string>
  <key>pair</key><string>ab&#x1F600;</string>
</dict></plist>
)";
}

// Two staged bundles: the order core's own identifier and another one.
class OrderResources : public ::testing::Test {
 protected:
  void SetUp() override {
    other = folder.path() / "Other.bundle";
    own = folder.path() / "Cartane.bundle";
    Write(other / "Contents/Info.plist", InfoPlist("com.test.OrderResources"));
    Write(other / "Contents/Resources/UI/opMessageBox.aui", kMessageBox);
    Write(other / "Contents/Resources/UI/opres.aui", kStrings);
    Write(own / "Contents/Info.plist", InfoPlist("com.Zovanta.Cartane"));
    Write(own / "Contents/Resources/UI/opCheckout.aui", kMessageBox);
    // The files must be in place before this, since opening reads a bundle already on disk.
    ASSERT_TRUE(platform::mac::Bundle::Open(other.string()));
    ASSERT_TRUE(platform::mac::Bundle::Open(own.string()));
  }

  // The canonical path resolves symbolic links, which temporary folders on macOS often contain;
  // the path tests compare whole strings. The file must exist, or canonical throws.
  std::u16string Expression(const fs::path& file) { return u"$M\\" + fs::canonical(file).u16string(); }

  TempFolder folder;
  fs::path other, own;
};

TEST_F(OrderResources, ProfileStringsComeFromTheNamedBundle) {
  struct Case {
    const char16_t* key;
    int32_t max;
    int found;
    std::u16string expected;
  };
  // The limit counts characters without the terminator: 31 keeps exactly
  // "orders.example.com.with.a.very." and the zero goes into the 32nd place. For pair, "ab" plus
  // the surrogate pair is 4 units, so a limit of 3 drops the pair whole.
  const Case cases[] = {
      {u"hosturl", 223, 1, u"/ovelt/hosts.aspx"},
      {u"missing", 223, 0, u"fallback"},
      {u"port", 7, 0, u"fallback"},                                 // not a string: the default, cut to fit
      {u"catalogsite", 31, 1, u"orders.example.com.with.a.very."},  // cut, always terminated
      {u"pair", 3, 1, u"ab"},                                       // never half a surrogate pair
  };
  for (const Case& c : cases) {
    char16_t out[256];
    std::fill(std::begin(out), std::end(out), u'#');
    EXPECT_EQ(LoadProfileString(nullptr, c.key, u"fallback", out, c.max, u"com.test.OrderResources"), c.found);
    // The expected text is cut in the same way: "fallback" with a limit of 7 becomes "fallbac".
    EXPECT_EQ(std::u16string(out), c.expected.substr(0, static_cast<std::size_t>(c.max)));
  }

  char16_t out[16];
  // An unknown bundle behaves like a missing key: the result is 0 and the default is copied.
  EXPECT_EQ(LoadProfileString(nullptr, u"hosturl", u"none", out, 15, u"com.test.NoSuchBundle"), 0);
  EXPECT_EQ(std::u16string(out), u"none");
}

TEST_F(OrderResources, LayoutPathsInTheBundleUiFolder) {
  char16_t out[1024] = {};
  GetAuiPath(u"opMessageBox", out, u"com.test.OrderResources", 1024);
  EXPECT_EQ(std::u16string(out), Expression(other / "Contents/Resources/UI/opMessageBox.aui"));

  // Without a bundle identifier the order core's own bundle is searched.
  char16_t own_path[1024] = {};
  GetAuiPath(u"opCheckout", own_path, nullptr, 1024);
  EXPECT_EQ(std::u16string(own_path), Expression(own / "Contents/Resources/UI/opCheckout.aui"));

  // opCheckout is staged only in Cartane.bundle, so under this identifier neither name has a file
  // and the buffer must keep its old text.
  for (const char16_t* name : {u"opMissing", u"opCheckout"}) {
    char16_t untouched[8] = u"keep";
    GetAuiPath(name, untouched, u"com.test.OrderResources", 8);  // missing, or too long for the buffer
    EXPECT_EQ(std::u16string(untouched), u"keep");
  }
}

TEST_F(OrderResources, LoaderCachesEachFileOnce) {
  const std::u16string strings = Expression(other / "Contents/Resources/UI/opres.aui");
  const std::u16string layout = Expression(other / "Contents/Resources/UI/opMessageBox.aui");
  CQimAuiLoader loader;
  qim::AuiResource* first = loader.LoadResAuiFile(strings.c_str());
  ASSERT_NE(first, nullptr);
  // Getting the same pointer back shows that the second call did not build a new resource.
  EXPECT_EQ(loader.LoadResAuiFile(strings.c_str()), first);
  qim::Panel* panel = loader.LoadAuiFile(layout.c_str());
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(loader.LoadAuiFile(layout.c_str()), panel);

  EXPECT_EQ(std::u16string(loader.LoadString(strings.c_str(), 3)), u"Submitted");
  // An absent id and an absent file both give an empty string, not an error.
  EXPECT_EQ(loader.LoadString(strings.c_str(), 4).GetLength(), 0);
  EXPECT_EQ(loader.LoadString(u"$M\\/no/such/file.aui", 3).GetLength(), 0);
  EXPECT_EQ(loader.LoadResAuiFile(nullptr), nullptr);
  loader.Clear();
}

TEST_F(OrderResources, StringHelperCopiesOnlyWhatFits) {
  const std::u16string path = Expression(other / "Contents/Resources/UI/opres.aui");
  qim::Ref<qim::AuiResource> resource = qim::Ref<qim::AuiResource>::Adopt(CreateAUI(path.c_str()));
  ASSERT_TRUE(resource);
  CQimLoadStringHelper helper;
  uint32_t size = 0;
  EXPECT_EQ(helper.LoadString(12, nullptr, &size), 0);  // no resource yet
  helper.SetResAui(resource.get());

  // A null buffer asks for the length alone, which is 30 without the terminator.
  ASSERT_EQ(helper.LoadString(12, nullptr, &size), 1);
  EXPECT_EQ(size, 30u);
  char16_t buffer[64];
  std::fill(std::begin(buffer), std::end(buffer), u'#');
  // The text needs 31 places with its terminator, so 30 is refused and nothing is copied.
  uint32_t tooSmall = 30;
  EXPECT_EQ(helper.LoadString(12, buffer, &tooSmall), 0);
  EXPECT_EQ(buffer[0], u'#');
  // The size goes in as the capacity, 31, and comes back as the length, 30.
  uint32_t exact = 31;
  ASSERT_EQ(helper.LoadString(12, buffer, &exact), 1);
  EXPECT_EQ(std::u16string(buffer), u"Waiting for the transaction id");
  EXPECT_EQ(exact, 30u);
  EXPECT_EQ(helper.LoadString(99, buffer, &exact), 0);
  EXPECT_EQ(helper.LoadString(12, buffer, nullptr), 0);
}

TEST_F(OrderResources, LayoutsLoadThroughPathExpressions) {
  const std::u16string path = Expression(other / "Contents/Resources/UI/opMessageBox.aui");
  // Adopt takes over the reference that CreateLayout returns, so the test has no release call of
  // its own.
  qim::Ref<qim::Panel> root = qim::Ref<qim::Panel>::Adopt(CreateLayout(path.c_str()));
  ASSERT_TRUE(root);
  EXPECT_EQ(CreateAUI(nullptr), nullptr);
  EXPECT_EQ(CreateLayout(u"$M\\/no/such/layout.aui"), nullptr);
  // A string table has no layout.
  const std::u16string strings = Expression(other / "Contents/Resources/UI/opres.aui");
  EXPECT_EQ(CreateLayout(strings.c_str()), nullptr);
}

}  // namespace
