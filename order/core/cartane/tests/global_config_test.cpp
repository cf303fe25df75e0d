/*
 * Tests the order configuration against real folders and a bundle staged on disk. The fixture
 * gives each test its own temporary root, points the preference folders there through environment
 * variables and holds one reference to a new configuration. A test first stages a bundle with the
 * Info.plist keys it needs and then calls InitWith, because Init is what reads the keys and makes
 * the folders. After that the tests compare sites, URLs, paths and the client document with exact
 * values. The read-only case runs in a child process so that its mount does not reach the other
 * tests.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "order/cartane/global_config.h"
#include "order/common/xml_wrapper.h"
#include "platform/mac/bundle.h"
#include "private_disk.h"

namespace {

namespace fs = std::filesystem;
using namespace OrderProducts;

// Building a string from a null pointer is undefined, so null becomes a visible word that a failed
// comparison can print.
std::u16string Text(const char16_t* text) {
  return text ? std::u16string(text) : u"(null)";
}

// Test roots for the preference folders and a staged Cartane bundle whose
// Info.plist holds `keys`.
class ConfigFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "cartane-config-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, which is why it gets the string's own
    // writable buffer.
    root = mkdtemp(pattern.data());
    // Set before any Init, which looks the roots up. The user's order folders then appear below
    // root/config and the shared ones below root/local/Preferences.
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("QUILLORA_LOCAL_SUPPORT", (root / "local").c_str(), 1);
    // The shipped host, as a user's program sees it.
    unsetenv(kOrderHostVariable);
    config = new CGlobalConfig;
    // The object starts with a count of 0. This reference keeps it alive during the test, and the
    // Release in TearDown destroys it.
    config->AddRef();
  }
  void TearDown() override {
    config->Release();
    // With an error code remove_all does not throw, so a leftover folder cannot fail a test.
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  // Must come before InitWith. The keys go into the file as they are and have to be well-formed
  // XML already. A failed ASSERT in here ends this helper but not the test that called it.
  void StageBundle(const std::string& keys) {
    const fs::path contents = root / "Cartane.bundle" / "Contents";
    fs::create_directories(contents);
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // bundle is opened.
    std::ofstream(contents / "Info.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>\n"
        << "<key>CFBundleIdentifier</key><string>com.Zovanta.Cartane</string>\n"
        << keys << "</dict></plist>\n";
    ASSERT_TRUE(platform::mac::Bundle::Open((root / "Cartane.bundle").string()));
  }

  // Varies the two arguments the tests care about. The fixed ones come back in the folder names
  // and in the expected client document.
  uint32_t InitWith(const char16_t* subFolder, const char16_t* currency = u"USD") {
    return config->Init(u"", u"Quillora", subFolder, u"GM-1234", u"Quillora 5", u"5.0.1", u"en", currency);
  }

  std::u16string Local(const std::string& relative) { return (root / "local" / "Preferences" / relative).u16string(); }

  fs::path root;
  CGlobalConfig* config = nullptr;
};

// A plist without order keys makes each address come from the fallback in the key table.
TEST_F(ConfigFixture, EveryKeyHasItsDefault) {
  StageBundle("");
  ASSERT_EQ(InitWith(u"Prints"), 1u);
  struct Case {
    int32_t kind;
    std::u16string site;
    std::u16string url;
  };
  const std::u16string host = kDefaultOrderServerHost;
  // Kind 4 has no entry in the key table: it lies within the range, so it gives empty strings and
  // not null.
  const Case cases[] = {
      {1, host, u"/ovelt/catalogversion.aspx"}, {2, host, u"/ovelt/catalog.aspx"},
      {3, host, u"/ovelt/hosts.aspx"},          {4, u"", u""},
      {5, host, u"/ovelt/completeorder.aspx"},  {6, host, u"/ovelt/orderstatus.aspx"},
      {7, host, u"/ovelt/deleteorder.aspx"},    {8, host, u"/ovelt/fileuploader.aspx"},
      {9, host, u"/ovelt/webbilling.aspx"},     {10, host, u"/ovelt/filesize.aspx"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Text(config->GetReqSite(c.kind)), c.site) << c.kind;
    EXPECT_EQ(Text(config->GetReqUrl(c.kind)), c.url) << c.kind;
  }
  // The nearest values on both sides of the range 1 to 10, and a negative one.
  for (int32_t kind : {0, 11, -1}) {
    EXPECT_EQ(config->GetReqSite(kind), nullptr);
    EXPECT_EQ(config->GetReqUrl(kind), nullptr);
  }
  EXPECT_EQ(config->GetPort(), 443);
  EXPECT_EQ(Text(config->GetResFileList()), u"");
}

TEST_F(ConfigFixture, KeysFromTheBundleAreCutToTheirFields) {
  // Both values are longer than their fields: 40 characters against 32 for a site, and 301 with
  // the slash against 224 for a URL.
  const std::string longSite(40, 's');
  const std::string longUrl = "/" + std::string(300, 'u');
  StageBundle("<key>hostsite</key><string>" + longSite + "</string>\n" + "<key>hosturl</key><string>" + longUrl +
              "</string>\n" + "<key>uploadsite</key><string>https://upload.example.com</string>\n" +
              "<key>port</key><string>8443</string>\n" +
              "<key>resfilelist</key><string>frame.png;mask.png;</string>\n");
  ASSERT_EQ(InitWith(u""), 1u);
  EXPECT_EQ(Text(config->GetReqSite(eReqHosts)), std::u16string(31, u's'));
  // 223 characters and the terminator fill the field of 224.
  EXPECT_EQ(Text(config->GetReqUrl(eReqHosts)).size(), 223u);
  EXPECT_EQ(Text(config->GetReqSite(eReqFileUpload)), u"https://upload.example.com");
  EXPECT_EQ(config->GetPort(), 8443);
  EXPECT_EQ(Text(config->GetResFileList()), u"frame.png;mask.png;");
}

TEST_F(ConfigFixture, TheOrderHostVariableReplacesTheShippedHostOnly) {
  // The host site is the shipped host in another letter case and must still be replaced; the
  // upload site is a different host and must stay.
  StageBundle(
      "<key>hostsite</key><string>ORDERS.zovanta.com</string>\n"
      "<key>uploadsite</key><string>https://upload.example.com</string>\n");
  setenv(kOrderHostVariable, "127.0.0.1", 1);
  // The result is kept and checked after unsetenv, because a failing ASSERT would leave the test
  // with the variable still set.
  const uint32_t initialised = InitWith(u"");
  unsetenv(kOrderHostVariable);
  ASSERT_EQ(initialised, 1u);
  // Of these, the hosts entry comes from the bundle and the others from the fallback, so both ways
  // of getting the shipped host are covered.
  for (int32_t kind : {eReqCatalogVersion, eReqCatalog, eReqHosts, eReqOrderStatus, eReqWebBilling, eReqFileSize}) {
    EXPECT_EQ(Text(config->GetReqSite(kind)), u"127.0.0.1") << kind;
  }
  EXPECT_EQ(Text(config->GetReqSite(eReqFileUpload)), u"https://upload.example.com");
}

TEST_F(ConfigFixture, FoldersAreMadeUnderTheRoots) {
  StageBundle("");
  ASSERT_EQ(InitWith(u"Prints"), 1u);
  const fs::path user = root / "config" / "com.zovanta.Ovelt";
  EXPECT_EQ(Text(config->GetUserBaseFolder()), user.u16string());
  EXPECT_EQ(Text(config->GetUserOrderFolder()), (user / "Quillora" / "Prints").u16string());
  // The history path has no getter, so the folder itself is looked for on disk.
  EXPECT_TRUE(fs::is_directory(user / "Quillora" / "Prints" / "history"));
  EXPECT_EQ(Text(config->GetAllUsersOrderFolder()), Local("com.zovanta.Ovelt/Quillora/Prints"));
  EXPECT_EQ(Text(config->GetResourcesFolder()), Local("com.zovanta.Ovelt/Quillora/Prints/resources"));
  EXPECT_TRUE(fs::is_directory(Local("com.zovanta.Ovelt/Quillora/Prints/resources")));

  // Without a sub folder the app folder is the order folder.
  ASSERT_EQ(InitWith(u""), 1u);
  EXPECT_EQ(Text(config->GetUserOrderFolder()), (user / "Quillora").u16string());
  EXPECT_EQ(Text(config->GetAllUsersOrderFolder()), Local("com.zovanta.Ovelt/Quillora"));
  // Null must work like the empty string above.
  ASSERT_EQ(InitWith(nullptr), 1u);
  EXPECT_EQ(Text(config->GetUserOrderFolder()), (user / "Quillora").u16string());
}

// Each round takes a full set of good arguments and sets one of them to null, so a refusal can be
// due to that argument alone.
TEST_F(ConfigFixture, NullArgumentsChangeNothing) {
  StageBundle("");
  const char16_t* good[8] = {u"", u"Quillora", u"", u"GM", u"Title", u"1.0", u"en", u"USD"};
  for (int missing = 0; missing < 8; ++missing) {
    if (missing == 2) continue;  // the sub folder may be null
    const char16_t* args[8];
    std::copy(std::begin(good), std::end(good), args);
    args[missing] = nullptr;
    EXPECT_EQ(config->Init(args[0], args[1], args[2], args[3], args[4], args[5], args[6], args[7]), 0u) << missing;
  }
  // Init returned before its first write, so the object is still as constructed: no document, no
  // folder and empty sites.
  EXPECT_FALSE(config->GetClientInfoNode().IsValid());
  EXPECT_EQ(Text(config->GetUserOrderFolder()), u"");
  EXPECT_EQ(config->GetReqSite(eReqCatalog)[0], u'\0');
}

TEST_F(ConfigFixture, ClientInfoDocument) {
  StageBundle("");
  ASSERT_EQ(InitWith(u""), 1u);
  unsigned char* bytes = nullptr;
  int length = 0;
  // The dump starts from the node's document and not from the node, so the XML declaration is part
  // of the text. The comparison is exact and fixes the order of the elements too.
  ASSERT_EQ(XMLWrapper_DumpToMemory(config->GetClientInfoNode().GetNode()->doc, &bytes, &length, nullptr), 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), static_cast<std::size_t>(length)),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<clientinfo>\n"
            "  <gmid>GM-1234</gmid>\n"
            "  <softwaretitle>Quillora 5</softwaretitle>\n"
            "  <buildversion>5.0.1</buildversion>\n"
            "  <language>en</language>\n"
            "  <reqcurrency>USD</reqcurrency>\n"
            "  <region alluser=\"\"/>\n"
            "</clientinfo>\n");
  // The dump allocated this buffer, and it is handed back to the same wrapper.
  XMLWrapper_FreeMemory(bytes);
}

TEST_F(ConfigFixture, FileNamesCarryTheCurrency) {
  char16_t buffer[CGlobalConfig::kPathCapacity] = u"untouched";
  // A getter that returns 0 must leave the caller's buffer as it was, which the marker text shows.
  EXPECT_EQ(config->GetCatalogFile(buffer), 0);  // before Init: no folder, no currency
  EXPECT_EQ(Text(buffer), u"untouched");

  StageBundle("");
  ASSERT_EQ(InitWith(u""), 1u);
  const std::u16string folder = Local("com.zovanta.Ovelt/Quillora");
  struct Case {
    // A member function pointer lets one loop check the four getters, which differ in the file
    // name alone.
    int (CGlobalConfig::*get)(char16_t*) const;
    const char16_t* name;
  };
  const Case cases[] = {{&CGlobalConfig::GetCatalogFile, u"catalog.xml"},
                        {&CGlobalConfig::GetNewCatalogFile, u"catalognew.xml"},
                        {&CGlobalConfig::GetResVerFile, u"resversion.xml"},
                        {&CGlobalConfig::GetNewResVerFile, u"resversionnew.xml"}};
  for (const Case& c : cases) {
    ASSERT_EQ((config->*c.get)(buffer), 1);
    EXPECT_EQ(Text(buffer), folder + u"/USD" + c.name);
  }

  // Files computed after a change of currency carry the new prefix.
  config->SetCurrency(u"EUR");
  ASSERT_EQ(config->GetCatalogFile(buffer), 1);
  EXPECT_EQ(Text(buffer), folder + u"/EURcatalog.xml");
  // An empty code is ignored, unlike a malformed one, so EUR stays.
  config->SetCurrency(u"");
  EXPECT_EQ(Text(config->GetCurrency()), u"EUR");
}

TEST_F(ConfigFixture, CurrencyCodesOtherThanThreeLettersFallBack) {
  StageBundle("");
  // The code goes into file names, where this one would lead out of the order folder.
  ASSERT_EQ(InitWith(u"", u"../../x"), 1u);
  EXPECT_EQ(Text(config->GetCurrency()), u"USD");

  const std::u16string folder = Local("com.zovanta.Ovelt/Quillora");
  for (const char16_t* code : {u"../", u"US", u"EURO", u"U/D", u"\u20ACUR", u"US\u0000", u"..\\", u"gb p"}) {
    // Without this step USD would remain from the round before, and a SetCurrency that ignored bad
    // codes would pass as well.
    config->SetCurrency(u"JPY");
    config->SetCurrency(code);
    EXPECT_EQ(Text(config->GetCurrency()), u"USD") << std::string(code, code + 2).size();
    char16_t buffer[CGlobalConfig::kPathCapacity];
    ASSERT_EQ(config->GetResVerFile(buffer), 1);
    EXPECT_EQ(Text(buffer), folder + u"/USDresversion.xml");
    CQimStringW text;
    CPubXmlNode reqcurrency;
    // The client document must have followed the fallback, not just the file names.
    ASSERT_TRUE(config->GetClientInfoNode().GetFirstChildByName(u"reqcurrency", reqcurrency));
    reqcurrency.GetContentValue(text);
    EXPECT_EQ(Text(text), u"USD");
  }
  // Small letters are valid and are kept as given, not raised to capitals.
  config->SetCurrency(u"cad");
  EXPECT_EQ(Text(config->GetCurrency()), u"cad");
}

TEST_F(ConfigFixture, EndpointSetters) {
  StageBundle("");
  ASSERT_EQ(InitWith(u""), 1u);
  // Null and empty arguments must change nothing; the site is compared with the default right
  // after.
  config->SetWebHost(u"");
  config->SetUploadHost(nullptr);
  config->SetRegionDir(u"");
  EXPECT_EQ(Text(config->GetReqSite(eReqCatalog)), kDefaultOrderServerHost);

  config->SetWebHost(u"web.example.com");
  config->SetUploadHost(u"up.example.com");
  config->SetRegionDir(u"/uk");
  // The second call shows that prefixes add up, with the newest in front.
  config->SetRegionDir(u"/eu");
  struct Case {
    int32_t kind;
    std::u16string site;
    std::u16string url;
  };
  const std::u16string host = kDefaultOrderServerHost;
  // Kind 3 keeps its host and URL through all the setters, and kind 4 is left out because it has
  // no address.
  const Case cases[] = {
      {1, u"web.example.com", u"/eu/uk/ovelt/catalogversion.aspx"},
      {2, u"web.example.com", u"/eu/uk/ovelt/catalog.aspx"},
      {3, host, u"/ovelt/hosts.aspx"},
      {5, u"up.example.com", u"/eu/uk/ovelt/completeorder.aspx"},
      {6, u"web.example.com", u"/eu/uk/ovelt/orderstatus.aspx"},
      {7, u"web.example.com", u"/eu/uk/ovelt/deleteorder.aspx"},
      {8, u"up.example.com", u"/eu/uk/ovelt/fileuploader.aspx"},
      {9, u"web.example.com", u"/eu/uk/ovelt/webbilling.aspx"},
      {10, u"up.example.com", u"/eu/uk/ovelt/filesize.aspx"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Text(config->GetReqSite(c.kind)), c.site) << c.kind;
    EXPECT_EQ(Text(config->GetReqUrl(c.kind)), c.url) << c.kind;
  }

  // A prefix that no longer fits is cut, the URL stays terminated.
  config->SetRegionDir(std::u16string(300, u'r').c_str());
  // The 300 characters of the prefix fill the field alone, so nothing of the old URL is left after
  // the cut.
  EXPECT_EQ(Text(config->GetReqUrl(eReqCatalog)), std::u16string(223, u'r'));
}

// A home that takes no writes: the folder is named as read-only, not left to a later step
// that would only say the catalog could not be read.
TEST_F(ConfigFixture, AReadOnlyHomeIsNamedAsSuch) {
  StageBundle("");
  const fs::path home = root / "config";
  fs::create_directories(home);
  // Where private mounts are not allowed, the case is skipped and not counted as failed.
  if (!platform::mac::testing::PrivateDisksAvailable(home.string())) GTEST_SKIP() << "no private mounts here";
  // In a child process, whose read-only disk goes with it.
  const auto initOnReadOnlyHome = [&] {
    // Each step returns a number of its own, which becomes the child's exit code and tells which
    // one failed: 10 the mount, 1 Init, 2 a folder path that was set after all, 3 the wrong text.
    if (!platform::mac::testing::MountPrivateDisk(home.string(), 4096, true)) return 10;
    // Init is expected to return 1 here: a folder that cannot be made is reported through
    // FolderProblem, not through the result.
    if (InitWith(u"Prints") != 1) return 1;
    if (*config->GetUserOrderFolder()) return 2;
    const std::string wanted = "the order data folder " + (home / "com.zovanta.Ovelt").string() + " is read-only";
    return config->FolderProblem() == wanted ? 0 : 3;
  };
  // Two things are checked: the exit code 0 and the child's error output, which must hold the line
  // Init logs. _Exit ends the child without running exit handlers.
  EXPECT_EXIT(std::_Exit(initOnReadOnlyHome()), ::testing::ExitedWithCode(0),
              "order data: the order data folder .*/config/com.zovanta.Ovelt is read-only");
}

// The counterpart of the case above: with writable folders the problem text stays empty.
TEST_F(ConfigFixture, AWritableHomeHasNoFolderProblem) {
  StageBundle("");
  ASSERT_EQ(InitWith(u"Prints"), 1u);
  EXPECT_EQ(config->FolderProblem(), "");
}

}  // namespace
