/*
 * Checks the preference and info-list functions against a scratch user's files, in this process,
 * from a separately started probe, and on small disks that refuse writes. The probe shows what
 * really reached the disk, since a value read back here could come from memory. Path tests fill
 * their buffers with known text first, which tells an untouched buffer from a written one. The
 * disk scenario runs in a child process and reports through its exit code.
 */
#include "app/shell/settings/profile_shims.h"

#include "settings_fixture.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <utility>
#include <vector>

#include "platform/mac/atomic_file.h"
#include "platform/mac/write_errors.h"
#include "private_disk.h"
#include "qim/pc/utf.h"

// Handed to the probe so that it runs with the same environment as this test.
extern char** environ;

using namespace quillora::settings_testing;
namespace mac = platform::mac;

namespace {

const char* const kDomain = "com.zovanta.quv5";

// What the probe program prints for the key, read from a process of its own.
std::string ReadFromFreshProcess(const std::string& key) {
  int out[2];
  if (::pipe(out) != 0) return "pipe failed";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The probe's standard output becomes the write end of the pipe.
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  const std::string program = QUILLORA_SETTINGS_PROBE;
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(key.c_str()), const_cast<char*>(kDomain),
                  nullptr};
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  std::string text;
  char chunk[64];
  // Reading ends when no write end is open any more, so the parent has to close its own copy
  // first; otherwise this loop would wait for ever.
  for (ssize_t n; (n = ::read(out[0], chunk, sizeof chunk)) > 0;) text.append(chunk, std::size_t(n));
  ::close(out[0]);
  // Tested this late so that both pipe ends are closed on this path too.
  if (spawned != 0) return "spawn failed";
  int status = 0;
  ::waitpid(pid, &status, 0);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

}  // namespace

// The last row is one above the largest 32-bit signed number. Its write still returns 1, yet the
// value is not stored: this process gets the default 99 and the probe prints "absent".
TEST(ProfileShims, NumbersReadBackAtOnceAndFromAFreshProcess) {
  ScratchUser user;
  const struct {
    const char* key;
    long written;
    const char* freshProcessReads;
  } cases[] = {
      {"lastoutputsize", 7, "7"},
      {"DayTipsIndex", -3, "-3"},
      {"LastExportQuality", 2147483647L, "2147483647"},
      {"MONITOR_DROG_NUM", 2147483648L, "absent"},  // no 32-bit number: not stored
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(Zov_WritePrivateProfileInt(c.key, c.written, kDomain), 1);
    const bool stored = std::string(c.freshProcessReads) != "absent";
    EXPECT_EQ(Zov_GetPrivateProfileInt(c.key, 99, kDomain), stored ? c.written : 99);
    EXPECT_EQ(ReadFromFreshProcess(c.key), c.freshProcessReads);
  }
}

TEST(ProfileShims, MissingOrForeignValuesGiveTheDefault) {
  ScratchUser user;
  // Text stored under a key that is read as a number must give the caller's default, just like a
  // missing key.
  const mac::PlistValue text = mac::PlistValue::String("seven");
  ASSERT_TRUE(Mac_SetPreferenceValue("bShowTips", &text, kDomain));
  EXPECT_EQ(Zov_GetPrivateProfileInt("bShowTips", 1, kDomain), 1);
  EXPECT_EQ(Zov_GetPrivateProfileInt("never-written", -5, kDomain), -5);
  EXPECT_FALSE(Zov_GetPrivateProfileString("never-written", kDomain));

  EXPECT_TRUE(Zov_WritePrivateProfileString("title", u"Panorama \u00e9t\u00e9", kDomain));
  EXPECT_EQ(Zov_GetPrivateProfileString("title", kDomain), u"Panorama \u00e9t\u00e9");
  // Half a surrogate pair has no valid UTF-8 form. The write must fail and leave the earlier title
  // in place, which the next read confirms.
  const char16_t unpaired[] = {u'a', char16_t(0xD800), 0};
  EXPECT_FALSE(Zov_WritePrivateProfileString("title", unpaired, kDomain));
  EXPECT_EQ(Zov_GetPrivateProfileString("title", kDomain), u"Panorama \u00e9t\u00e9");
  // Writing null removes the key, so the raw lookup afterwards finds nothing.
  EXPECT_TRUE(Zov_WritePrivateProfileString("title", nullptr, kDomain));
  EXPECT_FALSE(Mac_GetPreferenceValue("title", kDomain));
}

TEST(ProfileShims, StoredPathOfADeletedFolderIsFalseButStillHandedOut) {
  ScratchUser user;
  const std::string folder = user / "holiday photos";
  WriteText(folder + "/a.jpg", "x");
  ASSERT_TRUE(Zov_WritePrivateProfilePath("lastopenfolder", folder.c_str(), kDomain));

  char narrow[1024] = "untouched";
  EXPECT_TRUE(Zov_GetPrivateProfilePath("lastopenfolder", narrow, kDomain));
  EXPECT_EQ(std::string(narrow), folder);

  // rmdir removes empty folders only, so the file has to go first.
  std::remove((folder + "/a.jpg").c_str());
  ASSERT_EQ(::rmdir(folder.c_str()), 0);
  // Resetting the text proves that the failing call below writes the path itself and that it is
  // not left over from the call before.
  std::strcpy(narrow, "untouched");
  EXPECT_FALSE(Zov_GetPrivateProfilePath("lastopenfolder", narrow, kDomain));
  EXPECT_EQ(std::string(narrow), folder);

  char16_t wide[1024] = u"untouched";
  EXPECT_FALSE(Zov_GetPrivateProfilePath("lastopenfolder", wide, kDomain, 1024));
  EXPECT_EQ(std::u16string(wide), qim::pc::ToUtf16(folder));
}

TEST(ProfileShims, PathGettersNeverHandOutACutPath) {
  ScratchUser user;
  const std::u16string path = qim::pc::ToUtf16(user / "Bilder \u00e9t\u00e9");
  ASSERT_TRUE(Zov_WritePrivateProfilePath("lastsavefolder", path.c_str(), kDomain));
  // Puts the folder on disk; without it the getter would return false even with enough room.
  WriteText(qim::pc::ToUtf8(path) + "/keep", "x");
  const std::size_t units = path.size();
  const std::size_t bytes = qim::pc::ToUtf8(path).size();
  const struct {
    const char* label;
    unsigned long wideSize;
    std::size_t narrowSize;
    bool fits;
  } cases[] = {
      {"room for the zero", static_cast<unsigned long>(units + 1), bytes + 1, true},
      {"one short", static_cast<unsigned long>(units), bytes, false},
      {"tiny buffer", 4, 4, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::u16string wide(1100, u'#');
    EXPECT_EQ(Zov_GetPrivateProfilePath("lastsavefolder", wide.data(), kDomain, c.wideSize), c.fits);
    // A refused read must leave the buffer as it was, so all 1100 marks are still there, with no
    // shortened path at the front.
    EXPECT_EQ(std::u16string(wide.c_str()), c.fits ? path : std::u16string(1100, u'#'));
    std::string narrow(1100, '#');
    EXPECT_EQ(Zov_GetPrivateProfilePath("lastsavefolder", narrow.data(), kDomain, c.narrowSize), c.fits);
    EXPECT_EQ(std::string(narrow.c_str()), c.fits ? qim::pc::ToUtf8(path) : std::string(1100, '#'));
  }
}

// Booleans read as 1 and 0. Text, a number beyond 32 bits and a missing key all give the default,
// here -1, which no stored row uses.
TEST(ProfileShims, InfoListNumbers) {
  ScratchUser user(
      "<key>Groupmaximages</key><integer>25</integer>\n"
      "<key>IsSupportRAW</key><true/>\n"
      "<key>EnableWarning</key><false/>\n"
      "<key>Wendro</key><string>https://example.org/</string>\n"
      "<key>Huge</key><integer>99999999999</integer>\n");
  const struct {
    const char* key;
    long expected;
  } cases[] = {
      {"Groupmaximages", 25}, {"IsSupportRAW", 1}, {"EnableWarning", 0}, {"Wendro", -1},  // text is no number
      {"Huge", -1},           {"Missing", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(GetProfileIntFromInfoList(c.key, -1), c.expected) << c.key;
}

namespace {

// Settings written onto a small disk of their own (in a child process): a read-only disk
// first, then a disk with room that fills, then room again, then full again. 0 when each
// lasting failure was told once, naming the file and the reason, and nothing else was told.
int WriteSettingsOnSmallDisk(const std::string& folder, const std::string& file) {
  // Results 10 and 11 mean that a disk could not be mounted; 1 to 7 name the check that failed.
  if (!platform::mac::testing::MountPrivateDisk(folder, 1 << 20, true)) return 10;
  std::vector<std::pair<std::string, int>> told;
  // The handler holds a reference to the local list, so it is taken off again before the normal
  // return. The early returns can leave it, because the caller ends the process at once.
  SetPreferenceWriteFailedHandler([&](const std::string& path, int code) { told.emplace_back(path, code); });
  Zov_WritePrivateProfileInt("lastoutputsize", 1, kDomain);
  Zov_WritePrivateProfileInt("DayTipsIndex", 2, kDomain);  // the same cause: not told again
  if (told != std::vector<std::pair<std::string, int>>{{file, mac::kWriteReadOnlyDisk}}) return 1;
  if (Zov_GetPrivateProfileInt("DayTipsIndex", 0, kDomain) != 2) return 2;  // kept for this run

  if (!platform::mac::testing::MountPrivateDisk(folder, 8192)) return 11;
  if (!Zov_WritePrivateProfileString("lastopenfolder", u"/photos", kDomain)) return 3;
  // Writes blocks of 1024 bytes until the stream fails, which leaves no room for another block.
  const auto fill = [&] {
    std::ofstream filler(folder + "/filler", std::ios::binary);
    const std::string block(1024, 'x');
    while (filler.write(block.data(), std::streamsize(block.size()))) {
    }
  };
  fill();
  told.clear();
  if (Zov_WritePrivateProfileString("lastopenfolder", u"/more photos", kDomain)) return 4;
  Zov_WritePrivateProfileInt("lastoutputsize", 3, kDomain);
  if (told != std::vector<std::pair<std::string, int>>{{file, mac::kWriteDiskFull}}) return 5;
  ::unlink((folder + "/filler").c_str());
  if (!Zov_WritePrivateProfileString("lastopenfolder", u"/photos", kDomain)) return 6;
  fill();
  Zov_WritePrivateProfileInt("lastoutputsize", 4, kDomain);  // a new failure after a success
  // The list was last cleared before the first full-disk failure, so two entries mean one for that
  // and one for this. The successful write in between is what allows the same reason to be told
  // again.
  if (told.size() != 2 || told.back().second != mac::kWriteDiskFull) return 7;
  SetPreferenceWriteFailedHandler(nullptr);
  return 0;
}

}  // namespace

TEST(ProfileShims, FailedWritesAreToldOnceWithTheFileAndTheReason) {
  ScratchUser user;
  const std::string folder = user / "config";
  ASSERT_TRUE(platform::mac::MakeFolders(folder));
  if (!platform::mac::testing::PrivateDisksAvailable(folder)) GTEST_SKIP() << "no private mounts here";
  // The child ends straight from the result, without exit handlers, so the private mounts and the
  // handler stay out of the test process.
  EXPECT_EXIT(std::_Exit(WriteSettingsOnSmallDisk(folder, user.preferencesFile())), ::testing::ExitedWithCode(0), "");
}
