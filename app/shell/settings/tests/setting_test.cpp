/*
 * Runs CSetting against real property lists in a scratch folder. Each test makes a ScratchUser
 * before its CSetting, so that the preferences file, the Pictures folder and the main bundle all
 * lie in that folder when the settings are read. Stored values are checked through the getters
 * and, in several tests, in the preferences file itself, so that the key names on disk are held
 * fixed too. Values of the bundle come from the Info.plist body given to ScratchUser, or from a
 * second bundle that a test writes and switches to.
 */
#include "app/shell/settings/setting.h"

#include "settings_fixture.h"

#include "platform/mac/property_list.h"
#include "qim/pc/utf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include <unistd.h>

using namespace quillora::settings_testing;

namespace {

// Matches on the middle of the name only, so callers count the copies and rely on nothing else in
// the name. The list is empty when no file was moved aside.
std::vector<std::string> DamagedCopies(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& name : platform::mac::testing::FolderEntries(folder))
    if (name.find(".damaged-") != std::string::npos) names.push_back(name);
  return names;
}

}  // namespace

TEST(Setting, EveryNumberKeyHasItsDefaultAndKeepsWhatIsSet) {
  ScratchUser user;
  CSetting setting;
  const struct {
    const char* key;
    std::function<long()> get;
    std::function<long(long)> set;
    // What the getter gives while the key is not stored: 1 for the two tips switches, 100 for the
    // export quality, 0 for the others.
    long absent;
  } cases[] = {
      {"lastoutputsize", [&] { return setting.GetLastOutSize(); }, [&](long v) { return setting.SetLastOutSize(v); },
       0},
      {"DayTipsIndex", [&] { return setting.GetDayTipsIndex(); }, [&](long v) { return setting.SetDayTipsIndex(v); },
       0},
      {"needshowdaytips", [&] { return setting.GetShowDayTips(); }, [&](long v) { return setting.SetShowDayTips(v); },
       1},
      {"bShowTips", [&] { return setting.GetShowTips(); }, [&](long v) { return setting.SetShowTips(v); }, 1},
      {"MONITOR_DROG_NUM", [&] { return setting.GetDrogNum(); }, [&](long v) { return setting.SetDrogNum(v); }, 0},
      {"MONITOR_DROG_MODEL", [&] { return setting.GetDrogStitchMode(); },
       [&](long v) { return setting.SetDrogStitchMode(v); }, 0},
      {"LastExportQuality", [&] { return setting.GetLastExportQuality(); },
       [&](long v) { return setting.SetLastExportQuality(v); }, 100},
      {"LastExportType", [&] { return setting.GetLastExportType(); },
       [&](long v) { return setting.SetLastExportType(v); }, 0},
  };
  // All defaults are read before the first set, since the check after this loop needs a
  // preferences file that was never written.
  for (const auto& c : cases) EXPECT_EQ(c.get(), c.absent) << c.key;
  EXPECT_FALSE(PathExists(user.preferencesFile()));  // reading writes nothing
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    // The default plus 7 cannot be mistaken for the default. It also shows that values are stored
    // as given: a quality of 107 and a tips switch of 8 come back unchanged, neither clamped nor
    // cut down to 0 or 1.
    EXPECT_EQ(c.set(c.absent + 7), 1);
    EXPECT_EQ(c.get(), c.absent + 7);
    // Searches the text of the file, because a getter and setter that agreed on a differently
    // spelled key would pass the checks above and still lose the values people have already
    // stored.
    EXPECT_NE(ReadText(user.preferencesFile()).find(std::string("<key>") + c.key + "</key>"), std::string::npos);
  }
}

TEST(Setting, InfoPlistSwitchesAndTheirDefaults) {
  const struct {
    const char* label;
    // Goes inside the Info.plist's dictionary; a key left out of it must give the default. The
    // last row relies on both rules: integers 0 and 1 count as switches, and the keys it omits
    // fall back to false, false and 40.
    std::string info;
    bool manualFrame, warning, raw, torva;
    int groupMax;
  } cases[] = {
      {"no switches at all", "", true, false, false, false, 40},
      {"shipped values",
       "<key>SupportManualFrame</key><true/><key>EnableWarning</key><false/><key>IsSupportRAW</key><false/>"
       "<key>IsSupportTorva</key><false/><key>Groupmaximages</key><integer>40</integer>",
       true, false, false, false, 40},
      {"every switch turned",
       "<key>SupportManualFrame</key><false/><key>EnableWarning</key><true/><key>IsSupportRAW</key><true/>"
       "<key>IsSupportTorva</key><true/><key>Groupmaximages</key><integer>12</integer>",
       false, true, true, true, 12},
      {"numbers as switches",
       "<key>SupportManualFrame</key><integer>0</integer><key>IsSupportRAW</key><integer>1</integer>", false, false,
       true, false, 40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // A fresh user and CSetting for each row, because a CSetting keeps the switches it has read
    // and would carry them into the next row.
    ScratchUser user(c.info);
    CSetting setting;
    EXPECT_EQ(setting.SupportManualFrame(), c.manualFrame);
    EXPECT_EQ(setting.IsEnableWarning(), c.warning);
    EXPECT_EQ(setting.IsSupportRAW(), c.raw);
    EXPECT_EQ(setting.IsSupportTorva(), c.torva);
    EXPECT_EQ(setting.GetGooupMaxImages(), c.groupMax);
    // The sharpness is 10 in every row, whatever the switches say.
    EXPECT_EQ(setting.GetSharpnessValue(), 10);
  }
}

TEST(Setting, SwitchesAreReadOnceButTheGroupMaximumAtEveryCall) {
  ScratchUser user("<key>IsSupportRAW</key><false/><key>Groupmaximages</key><integer>30</integer>");
  CSetting setting;
  // Both values are asked for before the bundle changes, so the switch has certainly been read by
  // then.
  EXPECT_FALSE(setting.IsSupportRAW());
  EXPECT_EQ(setting.GetGooupMaxImages(), 30);
  // The second bundle reverses the switch and lowers the maximum from 30 to 8, so each answer
  // below shows which bundle it came from.
  WriteText(user / "Other.app/Contents/Info.plist",
            PlistText("<key>IsSupportRAW</key><true/><key>Groupmaximages</key><integer>8</integer>"));
  platform::mac::SetMainBundleFolder(user / "Other.app");
  EXPECT_FALSE(setting.IsSupportRAW());
  // The file filter goes by the kept switch as well, so the two answers about RAW cannot disagree
  // within one CSetting.
  EXPECT_FALSE(setting.IsSupportOpenFile("img.NEF"));
  EXPECT_EQ(setting.GetGooupMaxImages(), 8);
}

TEST(Setting, WhichNamesArePhotos) {
  const struct {
    const char* path;
    // Only the ending after the last dot of the file name counts, in either case: "photo.jpg.txt"
    // and the bare "jpg" fail, and so does a dot in a folder's name. None of these files is
    // created, so the answer rests on the name alone.
    bool withoutRaw, withRaw;
  } cases[] = {
      {"photo.JPG", true, true},
      {"Photo.Tiff", true, true},
      {"/home/ana/trip/IMG_0001.jpeg", true, true},
      {"scan.tif", true, true},
      {"photo.jpg.txt", false, false},
      {"jpg", false, false},
      {"/photos.jpg/readme", false, false},
      {"img.NEF", false, true},
      {"img.nef", false, true},
      {"img.MOS", false, true},
      {"img.RW2", false, false},  // classified as a photo, but not listed in folders
      {"clip.mp4", false, false},
      {"", false, false},
      {"bad\xff.jpg", false, false},  // a name that cannot be read
  };
  for (const bool raw : {false, true}) {
    ScratchUser user(raw ? "<key>IsSupportRAW</key><true/>" : "");
    CSetting setting;
    for (const auto& c : cases)
      EXPECT_EQ(setting.IsSupportOpenFile(c.path), raw ? c.withRaw : c.withoutRaw) << c.path << " raw " << raw;
    EXPECT_FALSE(setting.IsSupportOpenFile(nullptr));
  }
}

TEST(Setting, FolderGettersFallBackToPictures) {
  ScratchUser user;
  CSetting setting;
  const std::string kept = user / "Trips/2026";
  WriteText(kept + "/a.jpg", "x");
  const std::string deleted = user / "Gone";
  WriteText(deleted + "/b.jpg", "x");
  setting.SetLastOpenDir(kept.c_str());
  setting.SetLastSaveDir(deleted.c_str());
  // rmdir removes only an empty folder, so the file goes first. The path was stored while the
  // folder existed and stays stored; the getter has to notice at reading time that it is gone.
  std::remove((deleted + "/b.jpg").c_str());
  ::rmdir(deleted.c_str());

  const struct {
    const char* label;
    std::function<char*(char*, unsigned long)> get;
    std::string expected;
  } cases[] = {
      {"stored and present", [&](char* b, unsigned long n) { return setting.GetLastOpenDir(b, n); }, kept},
      {"stored and deleted", [&](char* b, unsigned long n) { return setting.GetLastSaveDir(b, n); }, user.pictures()},
      {"never stored", [&](char* b, unsigned long n) { return setting.GetLastOpenTreeDir(b, n); }, user.pictures()},
      {"export path never stored", [&](char* b, unsigned long n) { return setting.GetDefautExportPath(b, n); },
       user.pictures()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    char buffer[1024] = "";
    EXPECT_EQ(c.get(buffer, sizeof buffer), buffer);
    EXPECT_EQ(std::string(buffer), c.expected);
    // A null buffer gives null even with a size that would be large enough.
    EXPECT_EQ(c.get(nullptr, 1024), nullptr);
  }
  EXPECT_TRUE(PathExists(user.pictures()));  // made when it was missing
}

TEST(Setting, FolderGettersHonourTheBufferSize) {
  ScratchUser user;
  CSetting setting;
  const std::string longer = user.pictures() + "/a much longer folder name than Pictures";
  WriteText(longer + "/a.jpg", "x");
  setting.SetLastOpenDir(longer.c_str());
  const struct {
    const char* label;
    // Counts the terminator: a path of 30 characters fits in 31 and fails in 30. When the stored
    // folder does not fit, the getter tries Pictures before it gives up.
    unsigned long size;
    // A label for the path wanted, not the path itself; the last check of the loop turns it into
    // one.
    const char* expected;  // null: the getter fails
  } cases[] = {
      {"room for the stored folder", static_cast<unsigned long>(longer.size() + 1), "stored"},
      {"room for Pictures only", static_cast<unsigned long>(user.pictures().size() + 1), "pictures"},
      {"room for neither", static_cast<unsigned long>(user.pictures().size()), nullptr},
      {"no room at all", 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Filled with a marker and larger than any size passed in, so that a write beyond the stated
    // size shows up as a changed byte instead of damaging memory.
    std::string buffer(2048, '#');
    char* result = setting.GetLastOpenDir(buffer.data(), c.size);
    if (!c.expected) {
      EXPECT_EQ(result, nullptr);
      // A failing getter leaves an empty string where there is room for one. With size 0 even the
      // first byte belongs to the caller and must keep its marker.
      EXPECT_EQ(buffer[0], c.size > 0 ? '\0' : '#');
      EXPECT_EQ(buffer[c.size], '#');  // nothing past the buffer's end
      continue;
    }
    ASSERT_EQ(result, buffer.data());
    EXPECT_EQ(std::string(result), std::string(c.expected) == "stored" ? longer : user.pictures());
  }
}

TEST(Setting, DroppedFilesByIndex) {
  ScratchUser user;
  CSetting setting;
  setting.SetDrogFile(0, "/photos/a.jpg");
  // Leaves indices 1 to 11 unset: each index has a key of its own, with the number in decimal at
  // its end, and needs no neighbours.
  setting.SetDrogFile(12, "/photos/b.jpg");
  char buffer[1024] = "unchanged";
  EXPECT_EQ(std::string(setting.GetDrogFile(0, buffer)), "/photos/a.jpg");  // handed out though gone
  EXPECT_EQ(std::string(setting.GetDrogFile(12, buffer)), "/photos/b.jpg");
  // The call before left a path in the buffer; a known text shows that an index never stored
  // leaves the buffer as it was.
  std::strcpy(buffer, "unchanged");
  EXPECT_EQ(std::string(setting.GetDrogFile(3, buffer)), "unchanged");
  EXPECT_EQ(setting.GetDrogFile(0, nullptr), nullptr);
  EXPECT_NE(ReadText(user.preferencesFile()).find("<key>MONITOR_DROG_FILE12</key>"), std::string::npos);
}

TEST(Setting, ADropIsStoredAndTakenWhole) {
  ScratchUser user;
  CSetting setting;
  // Not the default 0, so that a drop which reset or dropped the mode would be seen in the file
  // below.
  setting.SetDrogStitchMode(2);
  setting.SetDroppedFiles({"/photos/a.jpg", "/photos/b.jpg"});
  platform::mac::PlistValue stored;
  // Reads the file directly instead of asking the CSetting, which proves what is on disk. It has
  // to be an ASSERT, as the lines after it dereference what find returns.
  ASSERT_EQ(platform::mac::ReadPropertyListFile(user.preferencesFile(), stored), platform::mac::PlistError::None);
  EXPECT_EQ(*stored.find("MONITOR_DROG_NUM"), platform::mac::PlistValue::Integer(2));
  EXPECT_EQ(*stored.find("MONITOR_DROG_FILE0"), platform::mac::PlistValue::String("/photos/a.jpg"));
  EXPECT_EQ(*stored.find("MONITOR_DROG_FILE1"), platform::mac::PlistValue::String("/photos/b.jpg"));
  EXPECT_EQ(*stored.find("MONITOR_DROG_MODEL"), platform::mac::PlistValue::Integer(2));  // left as set

  // Clearing writes zeros for the count and the mode; it does not remove their keys.
  setting.ClearDrop();
  ASSERT_EQ(platform::mac::ReadPropertyListFile(user.preferencesFile(), stored), platform::mac::PlistError::None);
  EXPECT_EQ(*stored.find("MONITOR_DROG_NUM"), platform::mac::PlistValue::Integer(0));
  EXPECT_EQ(*stored.find("MONITOR_DROG_MODEL"), platform::mac::PlistValue::Integer(0));
  EXPECT_EQ(setting.GetDrogNum(), 0);

  // A name the settings file cannot carry is left out, the others stored in its place.
  EXPECT_EQ(setting.SetDroppedFiles({"/photos/bell\x07.jpg", "/photos/c.jpg"}), 1);
  // The count is of names stored, not names given: of the two, the one with a control character,
  // which XML 1.0 cannot hold, is dropped, and c.jpg moves up to index 0.
  EXPECT_EQ(setting.GetDrogNum(), 1);
  char buffer[1024] = {};
  EXPECT_EQ(std::string(setting.GetDrogFile(0, buffer)), "/photos/c.jpg");

  // An empty drop is a valid one: it takes the count from 1 back to 0.
  EXPECT_EQ(setting.SetDroppedFiles({}), 0);
  EXPECT_EQ(setting.GetDrogNum(), 0);
}

TEST(Setting, DefaultSaveNameSkipsNamesInUse) {
  const struct {
    const char* label;
    std::vector<std::string> present;
    // Endings separated by a bar. A name is free only when it exists with none of them: Result.tif
    // blocks Result, Result1.jpg then blocks Result1, and Result2 is left. The answer carries no
    // ending.
    const char16_t* extensions;
    std::u16string expected;
  } cases[] = {
      {"empty folder", {}, u".jpg|.tif", u"Result"},
      {"Result.tif present", {"Result.tif"}, u".jpg|.tif", u"Result1"},
      {"Result1.jpg present too", {"Result.tif", "Result1.jpg"}, u".jpg|.tif", u"Result2"},
      {"other extensions do not count", {"Result.bmp", "Result1.png"}, u".jpg|.tif", u"Result"},
      {"one extension", {"Result.jpg", "Result1.jpg", "Result2.jpg"}, u".jpg", u"Result3"},
      {"case is the file system's", {"Result.JPG"}, u".jpg", u"Result"},
      {"empty extension list", {"Result.jpg"}, u"", u"Result"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchUser user;
    // Makes the folder exist even in the row that puts no files into it.
    WriteText(user / "out/.keep", "");
    for (const auto& name : c.present) WriteText(user / ("out/" + name), "x");
    CSetting setting;
    // The row with Result.JPG expects Result to be free, so it needs a file system that tells
    // upper and lower case apart.
    EXPECT_EQ(setting.BuildDefSaveFileName((user / "out").c_str(), u"Result", c.extensions), c.expected);
  }
}

TEST(Setting, PartnerAddressAndVersion) {
  {
    ScratchUser user("<key>CFBundleVersion</key><string>5.0.3</string>");
    CSetting setting;
    // Starts with text in it, so that an empty result proves the buffer was written and not just
    // left alone.
    char16_t address[64] = u"old";
    EXPECT_EQ(setting.GetWendroURL(address, 64), 0);
    EXPECT_EQ(std::u16string(address), u"");  // no partner site built in
    EXPECT_EQ(std::u16string(setting.GetExeVersion()), u"5.0.3");
    char16_t version[16] = u"";
    EXPECT_EQ(setting.GetExeVersion(version, 16), version);
    EXPECT_EQ(std::u16string(version), u"5.0.3");
  }
  // The block above ends first because ScratchUser's destructor clears the main bundle folder; run
  // later, it would undo the folder set here.
  ScratchUser user("<key>Wendro</key><string>https://prints.example.org/order</string>");
  CSetting setting;
  char16_t address[64] = u"";
  setting.GetWendroURL(address, 64);
  EXPECT_EQ(std::u16string(address), u"https://prints.example.org/order");
  // The address has 32 characters and needs 33 places with its terminator: 64 are enough, 8 are
  // not.
  char16_t small[8] = u"old";
  setting.GetWendroURL(small, 8);
  EXPECT_EQ(std::u16string(small), u"");  // never a cut address
  EXPECT_EQ(std::u16string(setting.GetExeVersion()), u"");
}

TEST(Setting, DamagedPreferencesAreMovedAsideAndTheNextSetWritesAGoodFile) {
  ScratchUser user;
  // Breaks off inside the integer. Nothing is rescued from such a file: the getter below gives the
  // default 0, not 3.
  WriteText(user.preferencesFile(), "<?xml version=\"1.0\"?><plist><dict><key>lastoutputsize</key><integer>3");
  CSetting setting;
  EXPECT_EQ(setting.GetLastOutSize(), 0);
  EXPECT_EQ(setting.GetLastExportQuality(), 100);
  // Two getters have run by now, yet there is one copy: the first read moves the file and later
  // ones find nothing to move.
  EXPECT_EQ(DamagedCopies(user / "config").size(), 1u);
  EXPECT_FALSE(PathExists(user.preferencesFile()));

  EXPECT_EQ(setting.SetLastExportQuality(80), 1);
  platform::mac::PlistValue written;
  // A successful parse shows that the new file is complete and not an addition to the damaged
  // text.
  ASSERT_EQ(platform::mac::ReadPropertyListFile(user.preferencesFile(), written), platform::mac::PlistError::None);
  ASSERT_TRUE(written.find("LastExportQuality"));
  EXPECT_EQ(*written.find("LastExportQuality")->asInteger(), 80);
  EXPECT_EQ(DamagedCopies(user / "config").size(), 1u);
}

TEST(Setting, ShippedInfoPlistStagesEverySwitchWithItsDefault) {
  ScratchUser user;
  const std::string shipped = ReadText(QUILLORA_SHIPPED_INFO_PLIST);
  // The keys are looked for in the text because the values checked below equal the built-in
  // defaults: with a key missing from the shipped file, the getters would still pass.
  for (const char* key : {"SupportManualFrame", "EnableWarning", "IsSupportRAW", "IsSupportTorva", "Groupmaximages",
                          "Wendro", "CFBundleVersion"})
    EXPECT_NE(shipped.find(std::string("<key>") + key + "</key>"), std::string::npos) << key;
  WriteText(user / "Shipped.app/Contents/Info.plist", shipped);
  // Replaces the bundle ScratchUser has set, and does so before the CSetting is made, so that its
  // switches come from the shipped file.
  platform::mac::SetMainBundleFolder(user / "Shipped.app");
  CSetting setting;
  EXPECT_TRUE(setting.SupportManualFrame());
  EXPECT_FALSE(setting.IsEnableWarning());
  EXPECT_FALSE(setting.IsSupportRAW());
  EXPECT_FALSE(setting.IsSupportTorva());
  EXPECT_EQ(setting.GetGooupMaxImages(), 40);
  char16_t address[16] = u"old";
  setting.GetWendroURL(address, 16);
  EXPECT_EQ(std::u16string(address), u"");
  // Asks only for some version, so that raising the number does not break the test.
  EXPECT_NE(std::u16string(setting.GetExeVersion()), u"");
}
