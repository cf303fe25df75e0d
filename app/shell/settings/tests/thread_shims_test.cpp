/*
 * Checks the critical section and thread shims with real threads: several run the same routine on
 * one shared section, and a plain counter and an overlap flag show whether it kept them apart.
 * Calls lacking a needed pointer must be refused.
 */
#include "app/shell/settings/thread_shims.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

struct Shared {
  ZovCriticalSection section = nullptr;
  // The section alone guards the plain total. The flags are atomic because they must stay readable
  // even if the section fails to keep threads apart.
  long total = 0;
  std::atomic<bool> inside{false};
  std::atomic<bool> overlapped{false};
};

// Adds to the total while holding the section twice, as the thumbnail cache re-enters it.
void* AddNested(void* argument) {
  auto* shared = static_cast<Shared*>(argument);
  for (int i = 0; i < 2000; ++i) {
    Zov_EnterCriticalSection(&shared->section);
    Zov_EnterCriticalSection(&shared->section);
    // exchange gives the old value: true means another thread is between here and the reset below.
    if (shared->inside.exchange(true)) shared->overlapped = true;
    ++shared->total;
    shared->inside = false;
    Zov_LeaveCriticalSection(&shared->section);
    Zov_LeaveCriticalSection(&shared->section);
  }
  return nullptr;
}

TEST(ThreadShims, SectionsAreReentrantAndExclusiveAcrossThreads) {
  Shared shared;
  ASSERT_TRUE(Zov_InitializeCriticalSection(&shared.section));
  ASSERT_NE(shared.section, nullptr);
  pthread_t threads[4];
  for (auto& thread : threads) ASSERT_TRUE(Zov_CreateThread(&AddNested, &shared, &thread));
  // This thread joins in as the fifth, hence 5 * 2000 below.
  AddNested(&shared);
  for (auto& thread : threads) ASSERT_EQ(::pthread_join(thread, nullptr), 0);
  EXPECT_EQ(shared.total, 5 * 2000);
  EXPECT_FALSE(shared.overlapped);
  Zov_DeleteCriticalSection(&shared.section);
  EXPECT_EQ(shared.section, nullptr);
  Zov_DeleteCriticalSection(&shared.section);  // deleting twice is harmless
}

TEST(ThreadShims, ThreadsNeedARoutineAndAPlaceForTheirIdentifier) {
  pthread_t thread;
  EXPECT_FALSE(Zov_CreateThread(nullptr, nullptr, &thread));
  // The routine would dereference its null argument, so the refusal has to come before any thread
  // starts.
  EXPECT_FALSE(Zov_CreateThread(&AddNested, nullptr, nullptr));
  EXPECT_FALSE(Zov_InitializeCriticalSection(nullptr));
}

}  // namespace
