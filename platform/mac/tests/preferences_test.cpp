/*
 * Stores settings through PreferenceDomain objects in scratch folders and checks both what they
 * answer and what is on disk. A domain reads its file when it is built, answers from memory, and
 * writes when a value is set. A second object on the same folder therefore plays the part of a
 * restart or of another program. The later tests make the file or folder unusable, change it from
 * outside, or reach it through the functions for the whole process.
 */
#include "platform/mac/preferences.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>

using namespace platform::mac;
using namespace platform::mac::testing;

namespace {

// The domain name is also the file name, with ".plist" added. Several tests spell that file name
// out, so the two must change together.
const char* const kDomain = "com.zovanta.quv5";

// Returns bare names, not paths; callers put the folder in front.
std::vector<std::string> DamagedCopies(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& name : FolderEntries(folder))
        if (name.find(".damaged-") != std::string::npos) names.push_back(name);
    return names;
}

}  // namespace

TEST(Preferences, ValuesOfEveryKindSurviveARestart) {
    ScratchFolder scratch;
    // Nothing here creates this folder, so the first write has to.
    const std::string folder = scratch / "config";
    // Covers a negative number, text outside ASCII with an "&" that XML must escape, and values
    // nested in an array and a dictionary.
    const struct {
        const char* key;
        PlistValue value;
    } cases[] = {
        {"lastoutputsize", PlistValue::Integer(-7)},
        {"LastExportQuality", PlistValue::Integer(90)},
        {"DefaultExportPath", PlistValue::String("/home/zoë/Bilder/パノラマ & more")},
        {"AppleLanguages",
         PlistValue::MakeArray({PlistValue::String("ja"), PlistValue::String("en")})},
        {"Window", PlistValue::MakeDictionary(
                       {{"x", PlistValue::Integer(10)}, {"maximised", PlistValue::Boolean(true)}})},
    };
    {
        // This object is gone at the closing brace, so the next one can get the values only from
        // disk.
        PreferenceDomain before(kDomain, folder);
        for (const auto& c : cases) EXPECT_TRUE(before.setValue(c.key, &c.value)) << c.key;
    }
    PreferenceDomain after(kDomain, folder);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const auto read = after.value(c.key);
        ASSERT_TRUE(read);
        EXPECT_EQ(*read, c.value);
    }
    EXPECT_FALSE(after.value("needshowdaytips"));
    struct stat st {};
    ASSERT_EQ(::stat(after.path().c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(after.path(), folder + "/com.zovanta.quv5.plist");
}

TEST(Preferences, ASettingsFileThatIsAFifoNeitherBlocksNorIsReplaced) {
    ScratchFolder scratch;
    const std::string path = scratch / "com.zovanta.quv5.plist";
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    // Opening a FIFO to read normally waits for a writer, and none comes here. The work runs on
    // its own thread so that the test can notice such a wait. The result is true only when the
    // read finds nothing and the write is refused.
    auto opened = std::async(std::launch::async, [&] {
        PreferenceDomain domain(kDomain, scratch.path());
        const PlistValue one = PlistValue::Integer(1);
        return !domain.value("bShowTips") && !domain.setValue("bShowTips", &one);
    });
    // The thread must be freed before going on, because get() below would wait for it without
    // limit. Opening and closing the writing end lets a blocked reader continue.
    if (opened.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // Release the reader that blocked on the FIFO, so the test ends.
        ::close(::open(path.c_str(), O_WRONLY | O_NONBLOCK));
        ADD_FAILURE() << "opening the settings blocked on a FIFO";
    }
    EXPECT_TRUE(opened.get());
    struct stat st {};
    // lstat looks at the path itself; a write that renamed a new file over it would leave a
    // regular file here.
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(Preferences, NullRemovesTheKeyOnDiskToo) {
    ScratchFolder scratch;
    PreferenceDomain domain(kDomain, scratch.path());
    const PlistValue one = PlistValue::Integer(1);
    ASSERT_TRUE(domain.setValue("bShowTips", &one));
    ASSERT_TRUE(domain.setValue("bShowTips", nullptr));
    EXPECT_FALSE(domain.value("bShowTips"));
    // The new object has only the file to go by, so this shows that the key left the disk and not
    // just memory.
    EXPECT_FALSE(PreferenceDomain(kDomain, scratch.path()).value("bShowTips"));
    // Removing a key that was never there counts as success.
    EXPECT_TRUE(domain.setValue("never-set", nullptr));
}

namespace {

// Every write replaces the file by a new one: its inode tells whether a change was written.
ino_t PreferenceFileInode(const std::string& path) {
    struct stat st {};
    // 0 stands for a file that is not there.
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

}  // namespace

TEST(Preferences, AChangeIsWrittenOnlyWhenTheFileDoesNotHoldItAlready) {
    const PlistValue one = PlistValue::Integer(1), two = PlistValue::Integer(2);
    // In the last case the domain still remembers 1 while the file holds 2. Setting 1 must write,
    // so the new value has to be compared with the file and not with the domain's memory.
    const struct {
        const char* label;
        const char* key;
        const PlistValue* value;
        bool otherProcessWritesTwo;  // another program stores 2 for "bShowTips" first
        bool written;
    } cases[] = {
        {"the same value again", "bShowTips", &one, false, false},
        {"another value", "bShowTips", &two, false, true},
        {"a key that is not there removed", "absent", nullptr, false, false},
        {"a key that is there removed", "bShowTips", nullptr, false, true},
        {"the value the file held before another program changed it", "bShowTips", &one, true,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ScratchFolder scratch;
        PreferenceDomain domain(kDomain, scratch.path());
        ASSERT_TRUE(domain.setValue("bShowTips", &one));
        if (c.otherProcessWritesTwo) {
            ASSERT_TRUE(PreferenceDomain(kDomain, scratch.path()).setValue("bShowTips", &two));
        }
        // Taken right before the single change being tested: the number of a replaced file may be
        // used again, so two writes in between could end on the same one.
        const ino_t before = PreferenceFileInode(domain.path());
        EXPECT_TRUE(domain.setValue(c.key, c.value));
        // The inequality is the answer to "was it written", and must match the table in both
        // directions.
        EXPECT_EQ(PreferenceFileInode(domain.path()) != before, c.written);
        const auto stored = PreferenceDomain(kDomain, scratch.path()).value(c.key);
        EXPECT_EQ(stored.has_value(), c.value != nullptr);
        if (stored && c.value) {
            EXPECT_EQ(*stored, *c.value);
        }
    }
}

TEST(Preferences, AValueWhoseWriteFailedIsWrittenWhenSetAgain) {
    ScratchFolder scratch;
    // A plain file where the folder should be makes the write fail without depending on
    // permissions.
    WriteText(scratch / "config", "a file where the folder should be");
    PreferenceDomain domain(kDomain, scratch / "config");
    const PlistValue value = PlistValue::Integer(5);
    EXPECT_FALSE(domain.setValue("LastExportType", &value));
    ASSERT_EQ(::unlink((scratch / "config").c_str()), 0);
    // The same value as before, which the failed write may have left in memory. It must still
    // reach the disk, so the value in memory alone cannot be a reason to skip the write.
    EXPECT_TRUE(domain.setValue("LastExportType", &value));
    EXPECT_EQ(*PreferenceDomain(kDomain, scratch / "config").value("LastExportType"), value);
}

TEST(Preferences, SeveralChangesGoInOneWrite) {
    ScratchFolder scratch;
    PreferenceDomain domain(kDomain, scratch.path());
    const PlistValue one = PlistValue::Integer(1), path = PlistValue::String("/photos/a.jpg");
    // Stored beforehand so that the removal in the list below has something to remove.
    ASSERT_TRUE(domain.setValue("MONITOR_DROG_MODEL", &one));
    // Each change holds a pointer to its value, and null means remove. The values have to live
    // until setValues has returned.
    const PreferenceChange changes[] = {
        {"MONITOR_DROG_FILE0", &path}, {"MONITOR_DROG_NUM", &one}, {"MONITOR_DROG_MODEL", nullptr}};
    ASSERT_TRUE(domain.setValues(changes));
    PreferenceDomain fresh(kDomain, scratch.path());
    EXPECT_EQ(*fresh.value("MONITOR_DROG_FILE0"), path);
    EXPECT_EQ(*fresh.value("MONITOR_DROG_NUM"), one);
    EXPECT_FALSE(fresh.value("MONITOR_DROG_MODEL"));
}

TEST(Preferences, DamagedFileIsMovedAsideAndTheDomainStartsFromDefaults) {
    const struct {
        const char* label;
        // A std::string, since the binary case begins with a zero byte at which a C string would
        // end. Its length is given as 10: three control bytes and the seven letters of "garbage".
        std::string content;
    } cases[] = {
        {"truncated XML",
         "<?xml version=\"1.0\"?><plist><dict><key>lastoutputsize</key><integer>3"},
        {"binary junk", std::string("\0\x01\x02garbage", 10)},
        {"no dictionary at the top", "<plist><array><integer>1</integer></array></plist>"},
        {"empty file", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ScratchFolder scratch;
        WriteText(scratch / "com.zovanta.quv5.plist", c.content);
        // A healthy file of another domain in the same folder, which has to come through
        // untouched.
        WriteText(scratch / "com.zovanta.Sprocka.plist",
                  PlistText("<key>Mute</key><integer>1</integer>\n"));

        PreferenceDomain domain(kDomain, scratch.path());
        EXPECT_FALSE(domain.value("lastoutputsize"));
        const auto damaged = DamagedCopies(scratch.path());
        // Asserted rather than expected, because the next line uses the first element.
        ASSERT_EQ(damaged.size(), 1u);
        EXPECT_EQ(ReadText(scratch / damaged[0]), c.content);  // kept for whoever wants it back

        const PlistValue size = PlistValue::Integer(2);
        // With the damaged file moved away its name is free again, and setting a value makes a new
        // file there.
        EXPECT_TRUE(domain.setValue("lastoutputsize", &size));
        EXPECT_EQ(*PreferenceDomain(kDomain, scratch.path()).value("lastoutputsize"), size);
        EXPECT_EQ(*PreferenceDomain("com.zovanta.Sprocka", scratch.path()).value("Mute"),
                  PlistValue::Integer(1));
    }
}

TEST(Preferences, SecondDamageKeepsTheFirstDamagedCopy) {
    ScratchFolder scratch;
    WriteText(scratch / "com.zovanta.quv5.plist", "first");
    { PreferenceDomain domain(kDomain, scratch.path()); }
    // The first copy is still in the folder, so this one has to be moved to a different name or it
    // would overwrite it.
    WriteText(scratch / "com.zovanta.quv5.plist", "second");
    { PreferenceDomain domain(kDomain, scratch.path()); }
    auto damaged = DamagedCopies(scratch.path());
    ASSERT_EQ(damaged.size(), 2u);
    std::vector<std::string> contents{ReadText(scratch / damaged[0]),
                                      ReadText(scratch / damaged[1])};
    // Folder entries come in no order that tells which damage was first, so the contents are
    // sorted before comparing.
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, (std::vector<std::string>{"first", "second"}));
}

TEST(Preferences, ChangesOfTwoProcessesAreBothKept) {
    ScratchFolder scratch;
    PreferenceDomain first(kDomain, scratch.path());
    // Both objects are built before either writes, so neither knows of the other's key. The second
    // write has to add to what the file holds by then; writing out only its own memory would lose
    // DayTipsIndex.
    PreferenceDomain second(kDomain, scratch.path());  // as another program would hold it
    const PlistValue a = PlistValue::Integer(1), b = PlistValue::Integer(2);
    ASSERT_TRUE(first.setValue("DayTipsIndex", &a));
    ASSERT_TRUE(second.setValue("MONITOR_DROG_NUM", &b));
    PreferenceDomain fresh(kDomain, scratch.path());
    EXPECT_EQ(*fresh.value("DayTipsIndex"), a);
    EXPECT_EQ(*fresh.value("MONITOR_DROG_NUM"), b);
    EXPECT_FALSE(first.value("MONITOR_DROG_NUM"));  // read from memory until synchronised
    first.synchronize();
    EXPECT_EQ(*first.value("MONITOR_DROG_NUM"), b);
}

TEST(Preferences, RefusedValuesAndUnusableDomainsChangeNothing) {
    ScratchFolder scratch;
    PreferenceDomain domain(kDomain, scratch.path());
    const PlistValue kept = PlistValue::String("/home/user/Pictures");
    ASSERT_TRUE(domain.setValue("lastopenfolder", &kept));
    const std::string before = ReadText(domain.path());
    // XML 1.0 has no way to hold the character 7, so this text could not be read back from the
    // file.
    const PlistValue control = PlistValue::String("bad\x07name");
    EXPECT_FALSE(domain.setValue("lastsavefolder", &control));
    // A refused value is not kept in memory either, unlike one whose write failed.
    EXPECT_FALSE(domain.value("lastsavefolder"));
    EXPECT_EQ(ReadText(domain.path()), before);

    // These names are empty, climb out of the folder, add a level or make a hidden file.
    // "../escape" under inner would end up as escape.plist in the scratch folder, which is why
    // that path is checked below.
    for (const char* name : {"", "..", "../escape", "a/b", ".hidden"}) {
        SCOPED_TRACE(name);
        PreferenceDomain bad(name, scratch / "inner");
        EXPECT_FALSE(bad.setValue("k", &kept));
    }
    EXPECT_FALSE(PathExists(scratch / "inner"));
    EXPECT_FALSE(PathExists(scratch / "escape.plist"));
}

TEST(Preferences, FailedWriteIsReportedAndTheValueStaysForThisRun) {
    ScratchFolder scratch;
    WriteText(scratch / "blocker", "a file where the folder should be");
    // The path leads through a plain file, so the folder can never be made.
    PreferenceDomain domain(kDomain, scratch / "blocker/config");
    const PlistValue value = PlistValue::Integer(5);
    EXPECT_FALSE(domain.setValue("LastExportType", &value));
    // The caller was told of the failure, yet the domain goes on answering 5 from memory.
    EXPECT_EQ(*domain.value("LastExportType"), value);
}

TEST(Preferences, ProcessDomainsLiveInTheUserPreferencesFolder) {
    ScratchFolder scratch;
    // Set before the first call, so that the process-wide functions work in the scratch folder and
    // not in the user's real settings.
    ScopedEnv config("XDG_CONFIG_HOME", scratch / "config");
    const PlistValue value = PlistValue::String("/tmp/x");
    ASSERT_TRUE(SetPreferenceValue("lastsavefolder", &value, "com.zovanta.test"));
    EXPECT_EQ(*CopyPreferenceValue("lastsavefolder", "com.zovanta.test"), value);
    PlistValue onDisk;
    // Reads the file directly, so a value held only in memory would not pass.
    ASSERT_EQ(ReadPropertyListFile(scratch / "config/com.zovanta.test.plist", onDisk),
              PlistError::None);
    EXPECT_EQ(*onDisk.find("lastsavefolder"), value);
    // Changes the file behind the loaded domain; the synchronisation that follows has to replace
    // the value in memory.
    WriteText(scratch / "config/com.zovanta.test.plist",
              PlistText("<key>lastsavefolder</key><string>/elsewhere</string>\n"));
    SynchronizePreferences("com.zovanta.test");
    EXPECT_EQ(*CopyPreferenceValue("lastsavefolder", "com.zovanta.test"),
              PlistValue::String("/elsewhere"));
    EXPECT_FALSE(CopyPreferenceValue("absent", "com.zovanta.test"));
}
