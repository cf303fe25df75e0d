/*
 * Checks named locks between processes, between threads of one process, and against lock files
 * that cannot be opened. A helper program, driven through pipes, holds a lock from outside so that
 * the file lock itself is tested and not just the in-process flag. The later tests put folders,
 * links, unreadable files or a read-only disk in the way, and require that this is reported as a
 * failure to open with a reason, while a lock that is merely held gives no reason.
 */
#include "qim/pc/named_lock.h"

#include "private_disk.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

using namespace qim::pc;
using platform::mac::testing::ScratchFolder;

// Passed to posix_spawn so that the child runs with this process's environment.
extern char** environ;

namespace {

// The lock holder program in another process, talked to through its stdin and stdout.
class LockHolder {
 public:
  LockHolder(const std::string& folder, const std::string& name) {
    int toChild[2], fromChild[2];
    // Close-on-exec keeps the child from inheriting our ends. With a copy of its own stdin's write
    // end it would never see end of input.
    if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicates on 0 and 1 do not carry the close-on-exec flag, so these two survive into the
    // program.
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    std::string program = QIM_LOCK_HOLDER;
    char* argv[] = {program.data(), const_cast<char*>(folder.c_str()), const_cast<char*>(name.c_str()), nullptr};
    if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    in_ = toChild[1];
    out_ = fromChild[0];
  }
  // Closing the child's stdin comes first: a holder that was never told to let go sees end of
  // input and exits, and waitpid can return instead of hanging.
  ~LockHolder() {
    if (in_ >= 0) ::close(in_);
    if (out_ >= 0) ::close(out_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  std::string ReadLine() {
    std::string line;
    char c;
    while (::read(out_, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }
  // The holder waits for a newline, so this alone makes it unlock.
  void LetGo() { (void)!::write(in_, "\n", 1); }
  bool started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
};

}  // namespace

TEST(QimNamedLock, AnotherProcessHoldingTheLockMakesUsWait) {
  ScratchFolder scratch;
  LockHolder holder(scratch.path(), "Zovanta_History_Ovelt_2008_03_09");
  ASSERT_TRUE(holder.started());
  // Reading this line blocks until the child really has the lock; without it the checks below
  // would race with its start.
  ASSERT_EQ(holder.ReadLine(), "locked");

  QimNamedLock lock(scratch.path(), "Zovanta_History_Ovelt_2008_03_09");
  // No lock object in this process holds the name, so the attempt gets as far as flock, which
  // refuses without blocking.
  EXPECT_FALSE(lock.TryLock());
  EXPECT_FALSE(lock.CannotOpen());  // held, which is no fault of the file
  EXPECT_EQ(lock.why(), "");
  std::atomic<bool> acquired{false};
  std::thread waiter([&] {
    EXPECT_TRUE(lock.Lock());
    acquired = true;
  });
  // Gives the waiter time to block, so that a lock wrongly granted would show in the flag.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_FALSE(acquired.load());  // still waiting for the other process
  holder.LetGo();
  // Printed after the holder's Unlock, so the lock is free from here on.
  EXPECT_EQ(holder.ReadLine(), "released");
  waiter.join();
  EXPECT_TRUE(acquired.load());
  EXPECT_TRUE(lock.IsHeld());
  lock.Unlock();
  EXPECT_FALSE(lock.IsHeld());
}

TEST(QimNamedLock, ExcludesThreadsOfOneProcessAndLetsGoOnDestruction) {
  ScratchFolder scratch;
  QimNamedLock first(scratch.path(), "Zovanta_ProdRes_Ovelt_2008_05_11");
  ASSERT_TRUE(first.Lock());
  EXPECT_FALSE(first.Lock());  // not re-entrant: a second take is refused, not a deadlock
  {
    QimNamedLock second(scratch.path(), "Zovanta_ProdRes_Ovelt_2008_05_11");
    // Both objects have the same path and so share one held flag; the refusal comes from that
    // flag, before the file is opened. Destroying second then releases nothing, as it never held
    // the lock.
    std::thread([&] { EXPECT_FALSE(second.TryLock()); }).join();
  }
  first.Unlock();
  {
    QimNamedLock third(scratch.path(), "Zovanta_ProdRes_Ovelt_2008_05_11");
    // There is no Unlock call on purpose: the destructor has to release the lock for fourth to get
    // it.
    EXPECT_TRUE(third.TryLock());
  }  // released here
  QimNamedLock fourth(scratch.path(), "Zovanta_ProdRes_Ovelt_2008_05_11");
  EXPECT_TRUE(fourth.TryLock());
}

TEST(QimNamedLock, NamesThatAreNoPlainFileNameAreRefused) {
  ScratchFolder scratch;
  // The link's target does not exist, so following it on creation would make a new file there.
  ASSERT_EQ(::symlink((scratch / "elsewhere").c_str(), (scratch / "planted.lock").c_str()), 0);
  const struct {
    std::string folder, name;
  } cases[] = {
      {scratch.path(), ""}, {scratch.path(), ".."},        {scratch.path(), "../escape"}, {scratch.path(), "a/b"},
      {"", "name"},         {scratch / "missing", "name"}, {scratch.path(), "planted"},  // a link in place of the lock
                                                                                         // file
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder + " | " + c.name);
    QimNamedLock lock(c.folder, c.name);
    // Bad names and the empty folder are rejected in the constructor; the missing folder and the
    // planted link fail when the file is opened. The caller sees the same result for both.
    EXPECT_FALSE(lock.Lock());
    EXPECT_FALSE(lock.TryLock());
    EXPECT_TRUE(lock.CannotOpen());
  }
  // The planted link must not have been followed.
  EXPECT_FALSE(platform::mac::testing::PathExists(scratch / "elsewhere"));
}

// Whatever stands in place of the lock file is told as such, with its path, and never taken
// for another holder: a caller that waits for a holder would wait for nothing.
TEST(QimNamedLock, ALockFileThatCannotBeOpenedIsToldApartFromAHeldOne) {
  ScratchFolder scratch;
  const std::string folder = scratch.path();
  const std::string gone = scratch / "gone";
  const struct {
    const char* what;
    std::string folder;
    std::function<void(const std::string& lockFile)> plant;
    std::string why;
  } cases[] = {
      {"a folder", folder, [](const std::string& file) { ASSERT_EQ(::mkdir(file.c_str(), 0700), 0); },
       "a folder is in place of the lock file"},
      {"a dangling link", folder, [&](const std::string& file) { ASSERT_EQ(::symlink(gone.c_str(), file.c_str()), 0); },
       "a symbolic link is in place of the lock file"},
      {"a link to a file", folder,
       [&](const std::string& file) {
         // Closing a failed open's -1 also fails, so the single check covers both calls.
         ASSERT_EQ(::close(::open((scratch / "other").c_str(), O_CREAT | O_WRONLY, 0600)), 0);
         ASSERT_EQ(::symlink((scratch / "other").c_str(), file.c_str()), 0);
       },
       "a symbolic link is in place of the lock file"},
      {"a folder that is gone", gone, [](const std::string&) {}, "No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The case's index in the table gives each its own lock file, such as case-0.lock, so what one
    // plants cannot affect the next.
    const std::string name = std::string("case-") + std::to_string(&c - cases);
    const std::string file = c.folder + "/" + name + ".lock";
    c.plant(file);
    QimNamedLock lock(c.folder, name);
    EXPECT_FALSE(lock.TryLock());
    EXPECT_TRUE(lock.CannotOpen());
    EXPECT_EQ(lock.why(), c.why);
    EXPECT_FALSE(lock.Lock());  // refused at once, not a wait for a holder that is not there
    // The second attempt clears the reason and works it out again, so it must arrive at the same
    // text.
    EXPECT_EQ(lock.why(), c.why);
    EXPECT_EQ(lock.path(), file);
  }
  // Neither the dangling link nor the missing folder may have been created by trying to lock.
  EXPECT_FALSE(platform::mac::testing::PathExists(gone));
}

TEST(QimNamedLock, ALockFileOfAnotherUserIsNotHeldButUnreadable) {
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser opens a file whatever its permissions";
  ScratchFolder scratch;
  const std::string file = scratch / "theirs.lock";
  ASSERT_EQ(::close(::open(file.c_str(), O_CREAT | O_WRONLY, 0600)), 0);
  ASSERT_EQ(::chmod(file.c_str(), 0), 0);  // as a file of another user is to us
  QimNamedLock lock(scratch.path(), "theirs");
  EXPECT_FALSE(lock.TryLock());
  EXPECT_TRUE(lock.CannotOpen());
  EXPECT_EQ(lock.why(), "Permission denied");
}

TEST(QimNamedLock, ALockInAReadOnlyFolderIsNotHeldButUnwritable) {
  ScratchFolder scratch;
  if (!platform::mac::testing::PrivateDisksAvailable(scratch.path())) GTEST_SKIP() << "no private mounts here";
  // In a child process, whose read-only disk goes with it.
  const auto lockOnReadOnlyDisk = [&] {
    // The exit codes tell the failures apart: 10 for a disk that could not be mounted, 1 for a
    // lock that was granted, 2 for a wrong report.
    if (!platform::mac::testing::MountPrivateDisk(scratch.path(), 4096, true)) return 10;
    QimNamedLock lock(scratch.path(), "Zovanta_History_Ovelt_2008_03_09");
    if (lock.TryLock() || lock.Lock()) return 1;
    return lock.CannotOpen() && lock.why() == "Read-only file system" ? 0 : 2;
  };
  // _Exit ends the child at once, without running the exit handlers and static destructors it
  // shares with the test program.
  EXPECT_EXIT(std::_Exit(lockOnReadOnlyDisk()), ::testing::ExitedWithCode(0), "");
}
