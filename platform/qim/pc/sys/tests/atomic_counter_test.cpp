/*
 * Checks that both counter functions return the old value, also below zero, and that concurrent
 * updates add up.
 */
#include "qim/pc/atomic_counter.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace qim::pc;

TEST(AtomicCounter, ReturnsThePreviousValue) {
  std::int32_t value = 1;
  EXPECT_EQ(IncrementAtomic(&value), 1);
  EXPECT_EQ(value, 2);
  EXPECT_EQ(DecrementAtomic(&value), 2);
  EXPECT_EQ(DecrementAtomic(&value), 1);
  EXPECT_EQ(value, 0);
  value = -1;  // shared buffers carry a negative count
  EXPECT_EQ(DecrementAtomic(&value), -1);
  EXPECT_EQ(value, -2);
}

TEST(AtomicCounter, NoCountIsLostBetweenThreads) {
  std::int32_t value = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&value, t] {
      // Four threads add 20000 and four subtract 20000, which cancels out; the 1000 further
      // increments of each of the 8 threads leave 8000.
      for (int i = 0; i < 20000; ++i) (t % 2 ? DecrementAtomic : IncrementAtomic)(&value);
      for (int i = 0; i < 1000; ++i) IncrementAtomic(&value);
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(value, 8000);
}
