/*
 * Exercises the thread, mutex and critical-section calls with real threads, checking wait results,
 * exit codes and ownership. Small routines serve as thread bodies whose return value or exception
 * shows up in the code read by QimWaitThread. The lock tests take a lock on the test's own thread,
 * probe it from a std::thread and join that thread before the lock is closed. To show that
 * something has not happened yet they use short timeouts or sleeps, so these checks depend on
 * timing.
 */
#include "qim/pc/critical_section.h"
#include "qim/pc/event.h"
#include "qim/pc/mutex.h"
#include "qim/pc/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

using namespace qim::pc;

namespace {

long ReturnArgument(void* argument) {
  return static_cast<long>(reinterpret_cast<std::intptr_t>(argument));
}

// Returns 7 only when the wait ends by the event being signaled, so a test that reads 7 knows the
// routine was released and its wait did not fail.
long WaitForEvent(void* event) {
  return QimWaitEvent(static_cast<QimEvent>(event), kQimInfinite) == kQimWaitSignaled ? 7 : 0;
}

long Throw(void*) {
  throw std::runtime_error("escapes");
}

}  // namespace

TEST(QimThread, RunsTheRoutineAndReportsItsResult) {
  QimThread thread = QimCreateThread(ReturnArgument, reinterpret_cast<void*>(std::intptr_t{42}), 0, 0);
  ASSERT_NE(thread, nullptr);
  long code = 0;
  EXPECT_EQ(QimWaitThread(thread, kQimInfinite, &code), kQimWaitSignaled);
  EXPECT_EQ(code, 42);
  QimCloseThreadRef(thread);
}

// The routine blocks until QimSetEvent, so the first wait has to time out. Reading 7 after the
// refused termination shows that the thread still reached its normal return.
TEST(QimThread, WaitTimesOutWhileTheThreadRunsAndTerminationIsRefused) {
  QimEvent go = QimCreateEvent(true, false);
  QimThread thread = QimCreateThread(WaitForEvent, go, 256 * 1024, 0);
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(QimWaitThread(thread, 30), kQimWaitTimeout);
  EXPECT_FALSE(QimTerminateThread(thread, 0));
  QimSetEvent(go);
  long code = 0;
  EXPECT_EQ(QimWaitThread(thread, 2000, &code), kQimWaitSignaled);
  EXPECT_EQ(code, 7);
  QimCloseThreadRef(thread);
  QimCloseEvent(go);
}

TEST(QimThread, HandleMayBeClosedWhileTheThreadStillRuns) {
  // Static, so the captureless routine can reach it and it still exists if the thread outlives
  // this function, as it could when polling gives up after 3000 sleeps of 10 ms, about 30 s.
  static std::atomic<int> finished{0};
  QimThread thread = QimCreateThread(
      [](void*) -> long {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        ++finished;
        return 0;
      },
      nullptr);
  ASSERT_NE(thread, nullptr);
  QimCloseThreadRef(thread);
  for (int i = 0; i < 3000 && finished.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(finished.load(), 1);
}

TEST(QimThread, AnExceptionEndsOnlyTheThread) {
  QimThread thread = QimCreateThread(Throw, nullptr);
  long code = 0;
  EXPECT_EQ(QimWaitThread(thread, 2000, &code), kQimWaitSignaled);
  EXPECT_EQ(code, -1);
  QimCloseThreadRef(thread);
  EXPECT_EQ(QimCreateThread(nullptr, nullptr), nullptr);
  EXPECT_EQ(QimWaitThread(nullptr, 0), kQimWaitFailed);
}

// The hold count goes 1, 2, then 1 after the first release, so the second probing thread still
// times out. The next release brings it to 0, and the third thread gets the mutex at once.
TEST(QimMutex, OwnerReentersOthersWaitAndOnlyTheOwnerReleases) {
  QimMutex mutex = QimCreateMutex();
  ASSERT_EQ(QimWaitMutex(mutex, 0), kQimWaitSignaled);
  ASSERT_EQ(QimWaitMutex(mutex, 0), kQimWaitSignaled);  // re-entered by its owner
  std::thread([mutex] {
    EXPECT_EQ(QimWaitMutex(mutex, 30), kQimWaitTimeout);
    EXPECT_FALSE(QimReleaseMutex(mutex));  // not the owner
  }).join();
  EXPECT_TRUE(QimReleaseMutex(mutex));
  std::thread([mutex] { EXPECT_EQ(QimWaitMutex(mutex, 0), kQimWaitTimeout); }).join();  // one level still held
  EXPECT_TRUE(QimReleaseMutex(mutex));
  EXPECT_FALSE(QimReleaseMutex(mutex));  // nothing left to release
  std::thread([mutex] {
    EXPECT_EQ(QimWaitMutex(mutex, 0), kQimWaitSignaled);
    EXPECT_TRUE(QimReleaseMutex(mutex));
  }).join();
  QimCloseMutex(mutex);
}

TEST(QimMutex, WaiterGetsTheMutexWhenTheOwnerLetsGo) {
  QimMutex mutex = QimCreateMutex();
  QimWaitMutex(mutex, kQimInfinite);
  std::atomic<bool> taken{false};
  std::thread waiter([&] {
    EXPECT_EQ(QimWaitMutex(mutex, kQimInfinite), kQimWaitSignaled);
    taken = true;
    QimReleaseMutex(mutex);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(taken.load());
  QimReleaseMutex(mutex);
  waiter.join();
  EXPECT_TRUE(taken.load());
  QimCloseMutex(mutex);
}

TEST(QimCriticalSection, ReenteredByItsThreadAndExclusiveForOthers) {
  QimCriticalSection section = nullptr;
  ASSERT_TRUE(QimInitCriticalSection(&section));
  ASSERT_NE(section, nullptr);
  QimEnterCriticalSection(&section);
  QimEnterCriticalSection(&section);  // the thumbnail cache does this
  std::atomic<bool> entered{false};
  // Starts while the section is held twice, so the first leave below must not let it in.
  std::thread other([&] {
    QimEnterCriticalSection(&section);
    entered = true;
    QimLeaveCriticalSection(&section);
  });
  QimLeaveCriticalSection(&section);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(entered.load());  // still held once
  QimLeaveCriticalSection(&section);
  other.join();
  EXPECT_TRUE(entered.load());
  QimDeleteCriticalSection(&section);
  EXPECT_EQ(section, nullptr);
  QimEnterCriticalSection(&section);  // harmless on a deleted section
  EXPECT_FALSE(QimInitCriticalSection(nullptr));
}
