// The auto-fill store: the site file's bytes, damaged files, identity rules,
// card and password fields, secret values, file mode and site switching.
#include "order/autofill/data_autofill.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "order/autofill/secret_value.h"
#include "order_server/scratch_dir.h"
#include "qim/pc/utf.h"

namespace OrderProducts {
namespace {

// The length is spelled out because the text starts with a zero byte and would otherwise come out
// empty: 4 + 4 bytes, then 7 letters and a zero make 16.
const std::string kHeader("\0\0\0\0\x08\0\0\0ZOVANTA\0", 16);

// Little-endian words and UTF-16LE texts with their zero unit.
std::string Word(uint32_t value) {
  std::string out;
  // Lowest byte first: 400 is 0x190 and becomes 90 01 00 00.
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((value >> shift) & 0xFF);
  return out;
}
// Holds for ASCII only, where the high byte of each unit is zero.
std::string Utf16(const std::string& ascii) {
  std::string out;
  for (char c : ascii) out += std::string{c, '\0'};
  return out + std::string(2, '\0');
}
// The length counts bytes and includes the zero unit: "Ada" gives 2 * 3 + 2 = 8, an empty text 2.
// A length of 0 is therefore not a valid text, which one of the damaged files relies on.
std::string Text(const std::string& ascii) {
  return Word(static_cast<uint32_t>(2 * ascii.size() + 2)) + Utf16(ascii);
}
// Carries no count of entries; those that follow belong to this page until the next page tag.
std::string Page(const std::string& name) {
  return Word(2) + Text(name);
}
// The size after the tag covers the four texts with their length words: "input", "text", "a", "1"
// take 16 + 14 + 8 + 8 = 46 bytes.
std::string Entry(const std::string& main, const std::string& sub, const std::string& name, const std::string& value) {
  const std::string body = Text(main) + Text(sub) + Text(name) + Text(value);
  return Word(3) + Word(static_cast<uint32_t>(body.size())) + body;
}

// A null value skips SetValue altogether, which is how a test gets an entry that has no value
// rather than an empty one.
std::unique_ptr<CDataAutoFill> NewEntry(const char16_t* main, const char16_t* sub, const char16_t* name,
                                        const char16_t* value) {
  auto entry = std::make_unique<CDataAutoFill>();
  entry->SetMainType(main);
  entry->SetSubType(sub);
  entry->SetName(name);
  if (value) entry->SetValue(value);
  return entry;
}

// A null text becomes a visible word, so a failed comparison prints it instead of reading through
// the pointer.
std::string U8(const char16_t* text) {
  return text ? qim::pc::ToUtf8(text) : "<null>";
}

// Gives each test a scratch folder of its own, along with raw access to the site files in it, so
// that the bytes can be checked without going through the store's own reader.
class AutoFillStore : public ::testing::Test {
 protected:
  std::string SiteFile(const std::string& site) const { return folder_ / (site + ".dat"); }
  // A file that does not exist reads as an empty string; the site switching test uses that to show
  // nothing was written yet.
  std::string ReadFile(const std::string& path) const {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  void WriteFile(const std::string& path, const std::string& bytes) const {
    // The unnamed stream is closed at the end of the statement, so the bytes are in the file
    // before a Load follows.
    std::ofstream(path, std::ios::binary) << bytes;
  }
  CDataSite Site(const char16_t* name) const { return CDataSite(name, folder_.Path()); }

  ordersrv::ScratchDir folder_;
};

// Pins the exact bytes: pages in the order they were added, each followed by its entries. Texts
// that were never set are written as empty ones, and a page without entries still gets its record.
TEST_F(AutoFillStore, SavedSiteHasTheFileFormat) {
  CDataSite site = Site(u"shop.example.com");
  auto billing = std::make_unique<CDataUri>(u"/checkout/billing.aspx");
  billing->InsertAutoFillObject(NewEntry(u"input", u"text", u"firstname", u"Ada"));
  billing->InsertAutoFillObject(NewEntry(u"select", u"", u"country", u"US"));
  auto* entry = new CDataAutoFill;  // main type, sub type and name never set
  entry->SetValue(u"x&y");
  billing->InsertAutoFillObject(std::unique_ptr<CDataAutoFill>(entry));
  site.InsertUriObject(std::move(billing));
  site.InsertUriObject(std::make_unique<CDataUri>(u"/pay"));
  ASSERT_EQ(site.Save(), 1);
  EXPECT_EQ(ReadFile(SiteFile("shop.example.com")),
            kHeader + Page("/checkout/billing.aspx") + Entry("input", "text", "firstname", "Ada") +
                Entry("select", "", "country", "US") + Entry("", "", "", "x&y") + Page("/pay"));

  // A site without pages is a valid file too, made of the header alone.
  CDataSite empty = Site(u"empty.example");
  ASSERT_EQ(empty.Save(), 1);
  EXPECT_EQ(ReadFile(SiteFile("empty.example")), kHeader);
}

TEST_F(AutoFillStore, FileIsPrivateToTheUser) {
  CDataSite site = Site(u"a.example");
  ASSERT_EQ(site.Save(), 1);
  struct stat info {};
  ASSERT_EQ(::stat(SiteFile("a.example").c_str(), &info), 0);
  // The mask leaves out the file type bits that st_mode also holds.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(AutoFillStore, AnExistingStoreFolderIsMadePrivate) {
  const std::string preferences = folder_ / "preferences";
  const std::string store = preferences + "/com.zovanta.webautofill";
  ASSERT_EQ(::mkdir(preferences.c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(store.c_str(), 0755), 0);
  // mkdir's mode is narrowed by the process's umask, chmod's is not; this makes sure the folder
  // really starts open to everyone.
  ASSERT_EQ(::chmod(store.c_str(), 0777), 0);
  const char* kept = std::getenv("XDG_CONFIG_HOME");
  // Copied before setenv, which may invalidate the pointer from getenv. The pointer itself still
  // tells a variable that was unset from one that was empty, and the two are restored differently.
  const std::string keptValue = kept ? kept : "";
  ::setenv("XDG_CONFIG_HOME", preferences.c_str(), 1);
  // Created while the variable points into the scratch folder, so the user's real preferences are
  // not touched.
  CDataMgr manager;
  EXPECT_EQ(manager.GetDataDirectory(), store);
  if (kept)
    ::setenv("XDG_CONFIG_HOME", keptValue.c_str(), 1);
  else
    ::unsetenv("XDG_CONFIG_HOME");
  struct stat info {};
  ASSERT_EQ(::stat(store.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(AutoFillStore, SavedSiteLoadsBack) {
  {
    // Lives in a block of its own, so what is found afterwards must have come from the file and
    // not from this object.
    CDataSite site = Site(u"a.example");
    auto page = std::make_unique<CDataUri>(u"/Pay");
    // The umlaut takes one UTF-16 unit and the emoji two, so both kinds of character make the
    // round trip.
    page->InsertAutoFillObject(NewEntry(u"input", u"text", u"City", u"Z\u00FCrich \U0001F600"));
    site.InsertUriObject(std::move(page));
    ASSERT_EQ(site.Save(), 1);
  }
  CDataSite site = Site(u"a.example");
  ASSERT_EQ(site.Load(), 1);
  // Pages and entries are found without regard to case.
  CDataUri* page = site.GetDataUriByName(u"/pay");
  ASSERT_NE(page, nullptr);
  CDataAutoFill* entry = page->GetDataAutoFillByIdentity(u"INPUT", u"Text", u"city");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(U8(entry->GetValue()), "Z\u00FCrich \U0001F600");
  // Neither a null nor an empty sub type acts as a wildcard for "text".
  EXPECT_EQ(page->GetDataAutoFillByIdentity(u"input", nullptr, u"city"), nullptr);
  EXPECT_EQ(page->GetDataAutoFillByIdentity(u"input", u"", u"city"), nullptr);
}

TEST_F(AutoFillStore, DamagedFilesKeepWhatWasReadBefore) {
  // A sound page placed ahead of the damage in most cases, to see whether it survives.
  const std::string good = Page("/one") + Entry("input", "text", "a", "1");
  // 46 bytes of valid texts, so the case that announces 200 runs past the end of the file.
  const std::string entryBody = Text("input") + Text("text") + Text("b") + Text("2");
  // loaded is the result of Load, pages what the site holds afterwards. A page whose entry is
  // damaged is not kept, so the "/two" cases expect 1. A cut inside the tag that follows an entry
  // costs the page before it as well and expects 0. Unknown whole tags end the reading without
  // counting as damage.
  const struct {
    const char* what;
    std::string bytes;
    int loaded;
    std::size_t pages;
  } cases[] = {
      {"only the header", kHeader, 1, 0},
      {"wrong header", std::string("\0\0\0\0\x09\0\0\0ZOVANTA\0", 16) + good, 0, 0},
      {"shorter than the header", kHeader.substr(0, 10), 0, 0},
      {"fifth word 7 ends the pages", kHeader + Word(7) + good, 1, 0},
      {"tag after the pages", kHeader + good + Word(9), 1, 1},
      {"page name of odd length", kHeader + good + Word(2) + Word(5) + "ab\0\0\0", 0, 1},
      {"page name without zero end", kHeader + good + Word(2) + Word(4) + "abcd", 0, 1},
      {"page name past the end", kHeader + good + Word(2) + Word(400) + Utf16("x"), 0, 1},
      {"entry longer than the file", kHeader + good + Page("/two") + Word(3) + Word(200) + entryBody, 0, 1},
      {"text length past the entry",
       kHeader + good + Page("/two") + Word(3) + Word(static_cast<uint32_t>(entryBody.size())) + Word(0xFFFFFFF0) +
           entryBody.substr(4),
       0, 1},
      {"entry too short for its lengths", kHeader + good + Page("/two") + Word(3) + Word(6) + Word(2) + "\0\0", 0, 1},
      {"truncated in a length", kHeader + good + Page("/two") + Word(3) + Word(16 + 8) + Word(2), 0, 1},
      {"cut inside the first page's tag", kHeader + std::string("\2\0", 2), 0, 0},
      {"cut inside the tag after an entry", kHeader + good + std::string("\3\0\0", 3), 0, 0},
      {"zero length text", kHeader + good + Page("/two") + Word(3) + Word(16) + Word(0) + Word(0) + Word(0) + Word(0),
       0, 1},
  };
  // Looks for the copies by prefix, since the rest of their name is not fixed here.
  const auto damagedCopies = [this] {
    std::vector<std::string> copies;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.Path()))
      if (entry.path().filename().string().rfind("damaged.dat.damaged-", 0) == 0) copies.push_back(entry.path());
    return copies;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the copies of the case before, so the count below belongs to this one.
    for (const std::string& copy : damagedCopies()) std::filesystem::remove(copy);
    WriteFile(SiteFile("damaged"), c.bytes);
    CDataSite site = Site(u"damaged");
    EXPECT_EQ(site.Load(), c.loaded);
    EXPECT_EQ(site.PageCount(), c.pages);
    // A damaged file is kept as it was; the save writes what was read beside it.
    site.Save();
    const std::vector<std::string> copies = damagedCopies();
    // Asserted rather than expected, because the next check reads copies[0].
    ASSERT_EQ(copies.size(), c.loaded ? 0u : 1u);
    if (!c.loaded) {
      EXPECT_EQ(ReadFile(copies[0]), c.bytes);
    }
    if (c.pages > 0) {
      // The page count alone would not show that the entry inside came through.
      CDataAutoFill* kept = site.GetDataUriByName(u"/one")->GetDataAutoFillByIdentity(u"input", u"text", u"a");
      ASSERT_NE(kept, nullptr);
      EXPECT_EQ(U8(kept->GetValue()), "1");
    }
  }
  // A site with no file gives 0 just as a damaged one does, so the result alone does not tell them
  // apart.
  CDataSite missing = Site(u"missing");
  EXPECT_EQ(missing.Load(), 0);
}

TEST(SensitiveFields, CardNumbersSecurityCodesAndPasswordsAreRecognised) {
  // The plain names are near misses: "shipping" and "spinner" contain "pin", "company" contains
  // "pan", and those short marks count only as whole names. "card_number" is caught because
  // folding drops the underscore and leaves "cardnumber", which contains "cardnum".
  const struct {
    const char16_t* sub;
    const char16_t* name;
    bool sensitive;
  } cases[] = {
      {u"text", u"creditnum", true},
      {u"text", u"cvv2Number", true},
      {u"password", u"login", true},
      {u"PASSWORD", u"x", true},
      {u"text", u"card_number", true},
      {u"text", u"CardNo", true},
      {u"text", u"cc-number", true},
      {u"text", u"cc-csc", true},
      {u"text", u"CVC", true},
      {u"text", u"securityCode", true},
      {u"text", u"user_password2", true},
      {u"text", u"pin", true},
      {u"text", u"creditCardNumber", true},
      {u"text", u"firstname", false},
      {u"text", u"city", false},
      {u"text", u"zip", false},
      {u"text", u"shipping", false},
      {u"", u"country", false},
      {u"text", u"spinner", false},
      {u"text", u"company", false},
  };
  // The main type is the same throughout, as IsSensitiveField does not look at it.
  for (const auto& c : cases)
    EXPECT_EQ(IsSensitiveField(u"input", c.sub, c.name), c.sensitive) << U8(c.sub) << " " << U8(c.name);
}

TEST_F(AutoFillStore, CardAndPasswordFieldsAreNeverStored) {
  CDataSite site = Site(u"pay.example");
  auto page = std::make_unique<CDataUri>(u"/billing");
  // Refused by name before any saving; the password field next to it is refused by its sub type,
  // since "pw" is not a marked name.
  EXPECT_EQ(page->InsertAutoFillObject(NewEntry(u"input", u"text", u"creditnum", u"4111111111111111")), 0);
  EXPECT_EQ(page->InsertAutoFillObject(NewEntry(u"input", u"password", u"pw", u"hunter2")), 0);
  EXPECT_EQ(page->InsertAutoFillObject(NewEntry(u"input", u"text", u"name", u"Ada")), 1);
  // Renamed after it joined: still left out of the file.
  EXPECT_EQ(page->InsertAutoFillObject(NewEntry(u"input", u"text", u"later", u"737")), 1);
  // A rename goes past the check made on insertion, so Save has to test the fields again.
  page->GetDataAutoFillByIdentity(u"input", u"text", u"later")->SetName(u"cvv2Number");
  site.InsertUriObject(std::move(page));
  ASSERT_EQ(site.Save(), 1);
  const std::string bytes = ReadFile(SiteFile("pay.example"));
  EXPECT_EQ(bytes, kHeader + Page("/billing") + Entry("input", "text", "name", "Ada"));

  // A file that holds such fields from elsewhere: they are dropped on reading.
  WriteFile(SiteFile("old.example"), kHeader + Page("/billing") + Entry("input", "text", "CreditNum", "4111") +
                                         Entry("input", "text", "name", "Ada"));
  CDataSite old = Site(u"old.example");
  // Dropping such a field is not damage: Load still reports success and keeps the other entry.
  ASSERT_EQ(old.Load(), 1);
  EXPECT_EQ(old.GetDataUriByName(u"/billing")->EntryCount(), 1u);
}

// A value as it would stand in the site file.
std::string Utf16Bytes(std::u16string_view text) {
  std::string out;
  // Low byte first, with no length and no closing zero, so the result can be searched for anywhere
  // in the file.
  for (char16_t unit : text) out += std::string{static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
  return out;
}

TEST_F(AutoFillStore, NoSecretIsStoredHoweverItIsWritten) {
  // The same few numbers in many spellings: superscript, circled, full-width and other scripts'
  // digits, different separators, words around them, further digits typed on. 41111111111111111229
  // is the 16-digit 4111111111111111 followed by 1229. Each must be caught by its value, as these
  // field names are not marked ones.
  const struct {
    const char16_t* field;
    const char16_t* value;
  } secrets[] = {
      // Spellings a store once kept.
      {u"note", u"⁴¹¹¹ ¹¹¹¹ ¹¹¹¹ ¹¹¹¹"},
      {u"note", u"₄₁₁₁₁₁₁₁₁₁₁₁₁₁₁₁"},
      {u"note", u"④①①① ①①①① ①①①① ①①①①"},
      {u"note", u"五五〇〇 〇〇〇〇 〇〇〇〇 〇〇〇四"},
      {u"details", u"41111111111111111229"},     // the expiry typed on
      {u"details", u"41111111111111111229737"},  // and the security code
      {u"details", u"00004111111111111111"},
      {u"account", u"IBAN GB82 WEST 1234 5698 7654 32"},
      {u"account", u"IBAN:GB82WEST12345698765432"},
      {u"id", u"SSN 078-05-1120"},
      {u"id", u"SSN: 078051120"},
      {u"id", u"078.05.1120"},
      {u"id", u"078–05–1120"},
      {u"id", u"078/05/1120"},
      {u"id", u"078_05_1120"},
      {u"id", u"078\t05\t1120"},
      {u"id", u"078-05-1120."},
      // Spellings always refused.
      {u"note", u"4111111111111111"},
      {u"note", u"4111 1111 1111 1111"},
      {u"note", u"5500-0000-0000-0004"},
      {u"note", u"4222222222222"},
      {u"note", u"4111.1111.1111.1111"},
      {u"note", u"4111/1111/1111/1111"},
      {u"note", u"４１１１１１１１１１１１１１１１"},
      {u"note", u"٤١١١ ١١١١ ١١١١ ١١١١"},
      {u"note", u"𝟒𝟏𝟏𝟏𝟏𝟏𝟏𝟏𝟏𝟏𝟏𝟏𝟏𝟏𝟏𝟏"},
      {u"details", u"Visa 4111 1111 1111 1111"},
      {u"details", u"4111 1111 1111 1111, 12/29"},
      {u"account", u"GB82 WEST 1234 5698 7654 32"},
      {u"account", u"GB82WEST12345698765432"},
      {u"account", u"ＧＢ８２ WEST 1234.5698.7654.32"},
      {u"id", u"078-05-1120"},
      {u"id", u"078 05 1120"},
      {u"id", u"０７８-０５-１１２０"},
  };
  CDataSite site = Site(u"pay.example");
  auto page = std::make_unique<CDataUri>(u"/billing");
  for (const auto& s : secrets) {
    // The check-out page does not remember it, nor does the store take it...
    EXPECT_TRUE(IsSecretValue(s.value, false, s.field)) << U8(s.value);
    EXPECT_EQ(page->InsertAutoFillObject(NewEntry(u"input", u"text", s.field, s.value)), 0) << U8(s.value);
    // ...nor write it when a field it took is given it later.
    auto kept = NewEntry(u"input", u"text", u"later", u"Ann");
    // Kept because the page owns the entry after the move, and the entry has to be changed from
    // outside once it has been accepted.
    CDataAutoFill* entry = kept.get();
    ASSERT_EQ(page->InsertAutoFillObject(std::move(kept)), 1);
    // Also frees the identity "later" for the next round's insertion.
    entry->SetName(s.field);
    entry->SetValue(s.value);
  }
  site.InsertUriObject(std::move(page));
  ASSERT_EQ(site.Save(), 1);
  const std::string bytes = ReadFile(SiteFile("pay.example"));
  // The page record remains, without a single entry.
  EXPECT_EQ(bytes, kHeader + Page("/billing"));
  // Repeats the check by raw bytes, so a failure names the value that got through.
  for (const auto& s : secrets) EXPECT_EQ(bytes.find(Utf16Bytes(s.value)), std::string::npos) << U8(s.value);
}

TEST_F(AutoFillStore, PlainFieldsAreKept) {
  // The other side of the rule, with values close to the refused ones: 123456789 has nine digits
  // like 078051120, the tracking number is 30 digits long, and the city's address contains
  // characters that also serve as numerals.
  const struct {
    const char16_t* field;
    const char16_t* value;
  } plain[] = {
      {u"firstname", u"Ann"},
      {u"name", u"Ann Adams"},
      {u"zip", u"90210"},
      {u"zip4", u"94103-1234"},
      {u"postcode", u"SW1A 1AA"},
      {u"reference", u"ORD-2026-004417"},
      {u"order", u"123456789"},
      {u"ordernumber", u"5001"},
      {u"phone", u"+1 (415) 555-0123"},
      {u"mobile", u"+48 601 234 567"},
      {u"tel", u"03-1234-5678"},
      {u"street", u"221B Baker Street"},
      {u"address", u"Flat 12, Oak Road 15, London"},
      {u"city", u"東京都千代田区一ツ橋二丁目三番一号"},
      {u"email", u"ann.adams@example.com"},
      {u"date", u"2026-05-17"},
      {u"expires", u"12/29"},
      {u"company", u"Zovanta 2000"},
      {u"quantity", u"3"},
      {u"tracking", u"123456789012345678901234567890"},
  };
  CDataSite site = Site(u"shop.example");
  auto page = std::make_unique<CDataUri>(u"/billing");
  for (const auto& p : plain) {
    EXPECT_FALSE(IsSecretValue(p.value, false, p.field)) << U8(p.value);
    EXPECT_EQ(page->InsertAutoFillObject(NewEntry(u"input", u"text", p.field, p.value)), 1) << U8(p.value);
  }
  site.InsertUriObject(std::move(page));
  ASSERT_EQ(site.Save(), 1);

  // A second object, so the values compared below were read from the file.
  CDataSite again = Site(u"shop.example");
  ASSERT_EQ(again.Load(), 1);
  const CDataUri* loaded = again.GetDataUriByName(u"/billing");
  ASSERT_NE(loaded, nullptr);
  for (const auto& p : plain) {
    const CDataAutoFill* entry = loaded->GetDataAutoFillByIdentity(u"input", u"text", p.field);
    ASSERT_NE(entry, nullptr) << U8(p.value);
    // The view compares the texts; two bare pointers would compare addresses.
    EXPECT_EQ(std::u16string_view(entry->GetValue()), p.value);
  }
}

// Loading leaves the secrets out and still returns 1; the save that follows then rewrites the file
// without them.
TEST_F(AutoFillStore, ASecretKeptByAnEarlierVersionIsDroppedOnReading) {
  WriteFile(SiteFile("old.example"),
            kHeader + Page("/billing") + Entry("input", "text", "details", "41111111111111111229") +
                Entry("input", "text", "id", "SSN 078-05-1120") + Entry("input", "text", "name", "Ada"));
  CDataSite old = Site(u"old.example");
  ASSERT_EQ(old.Load(), 1);
  EXPECT_EQ(old.GetDataUriByName(u"/billing")->EntryCount(), 1u);
  ASSERT_EQ(old.Save(), 1);
  EXPECT_EQ(ReadFile(SiteFile("old.example")), kHeader + Page("/billing") + Entry("input", "text", "name", "Ada"));
}

TEST_F(AutoFillStore, AnEntryWithoutValueLeavesNoFile) {
  // Puts a valid file in place first, so the test shows that the failed save takes it away and
  // does not merely fail to create one.
  WriteFile(SiteFile("v.example"), kHeader);
  CDataSite site = Site(u"v.example");
  auto page = std::make_unique<CDataUri>(u"/p");
  page->InsertAutoFillObject(NewEntry(u"input", u"text", u"name", nullptr));
  site.InsertUriObject(std::move(page));
  EXPECT_EQ(site.Save(), 0);
  struct stat info {};
  EXPECT_NE(::stat(SiteFile("v.example").c_str(), &info), 0);
}

TEST_F(AutoFillStore, SiteNamesStayInsideTheStore) {
  const std::string outside = folder_ / "outside";
  // A name with a slash could lead out of the folder and an empty one names no file; both get an
  // empty path, and Save refuses to work without one.
  for (const char16_t* name : {u"../outside", u"a/b", u""}) {
    CDataSite site(name, folder_ / "store");
    EXPECT_EQ(site.FilePath(), "") << U8(name);
    EXPECT_EQ(site.Save(), 0);
  }
  EXPECT_EQ(CDataSite(u"a.example", "").Save(), 0);  // no store folder
  // A name of 2000 letters is turned down the same way, by an empty path.
  EXPECT_EQ(CDataSite(std::u16string(2000, u'a').c_str(), folder_.Path()).FilePath(), "");
}

TEST_F(AutoFillStore, SwitchingSitesSavesTheOldOneFirst) {
  CDataMgr store(folder_.Path());
  // Nothing is loaded yet, so there is nothing to unload.
  EXPECT_EQ(store.UnloadSiteData(), 0);
  CDataSite* a = store.LoadSiteData(u"a.example");
  ASSERT_NE(a, nullptr);
  auto page = std::make_unique<CDataUri>(u"/p");
  page->InsertAutoFillObject(NewEntry(u"input", u"text", u"name", u"Ada"));
  a->InsertUriObject(std::move(page));
  // Site names are compared without regard to case; the same object comes back, and the empty read
  // after it shows that asking again does not write the file.
  EXPECT_EQ(store.LoadSiteData(u"A.EXAMPLE"), a);  // the same site stays
  EXPECT_EQ(ReadFile(SiteFile("a.example")), "");

  // b's file is a.example's content once a was written: b is read after a is saved.
  ::symlink(SiteFile("a.example").c_str(), SiteFile("b.example").c_str());
  // Reads through the link to a.example's file. Were b read before a is saved, the link would lead
  // nowhere and "/p" would be missing.
  CDataSite* b = store.LoadSiteData(u"b.example");
  ASSERT_NE(b, nullptr);
  ASSERT_NE(b->GetDataUriByName(u"/p"), nullptr);
  EXPECT_EQ(store.UnloadSiteData(), 1);
  // A null name loads no site.
  EXPECT_EQ(store.LoadSiteData(nullptr), nullptr);
}

}  // namespace
}  // namespace OrderProducts
