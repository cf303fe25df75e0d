#include "qim/codecs/decode_beside_engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace qim::codecs {
namespace {

using Beside = DecodeBesideEngine<std::string*>;

// Photos of 300 bytes as handed over: the engine's budget is 100 for each reduced copy, 300 for
// the photo it works on and 600 for one decode (300 for one decoded in place).
constexpr uint64_t kPhoto = 300;

// Which photos were decoded off the engine's thread, and the first of them as it starts.
struct Recorder {
  const std::thread::id caller = std::this_thread::get_id();
  std::mutex mutex;
  std::set<std::string> ahead;
  std::string awaited;
  std::promise<void> awaitedStarted;
  std::atomic<bool> aDiscarded{false};
  std::promise<void> discardedA;

  Beside::Result Decode(const std::string& path) {
    if (std::this_thread::get_id() != caller) {
      std::lock_guard lock(mutex);
      if (ahead.insert(path).second && path == awaited) awaitedStarted.set_value();
    }
    return {new std::string(path), 0};
  }
};

Beside MakeBeside(Recorder& recorder) {
  return Beside([&recorder](const std::string& path) { return recorder.Decode(path); },
                [&recorder](std::string*& photo) {
                  const bool a = *photo == "a";
                  delete photo;
                  photo = nullptr;
                  // (It may be decoded and let go again once the engine's room is back.)
                  if (a && !recorder.aDiscarded.exchange(true)) recorder.discardedA.set_value();
                },
                [](std::string* const&) { return kPhoto; });
}

void TakeAndCheck(Beside& beside, const std::string& path, uint64_t engineHeldBefore) {
  Beside::Result photo = beside.Take(path);
  ASSERT_NE(photo.picture, nullptr) << path;
  EXPECT_EQ(*photo.picture, path);
  EXPECT_EQ(beside.EngineBytes(), engineHeldBefore + kPhoto) << "the photo handed over counts as the engine's";
  delete photo.picture;
}

// Once the engine holds its first photo beside `engineBlocks` of its own, the next photo is
// decoded ahead only while the engine leaves room for its decode: one copy of it when it is
// decoded in place, two otherwise.
struct RoomCase {
  uint64_t engineBlocks;
  bool inPlace;
  bool nextAhead;
};

class DecodeBesideEngineRoom : public testing::TestWithParam<RoomCase> {};

TEST_P(DecodeBesideEngineRoom, TheNextPhotoIsDecodedAheadOnlyInTheRoomLeft) {
  const RoomCase& c = GetParam();
  Recorder recorder;
  recorder.awaited = "b";
  {
    Beside beside = MakeBeside(recorder);
    beside.Allocating(c.engineBlocks);
    beside.Expect({"a", "b", "c"}, {kPhoto, kPhoto, kPhoto}, {c.inPlace, c.inPlace, c.inPlace});
    TakeAndCheck(beside, "a", c.engineBlocks);
    if (c.nextAhead) {
      ASSERT_EQ(recorder.awaitedStarted.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    }
    TakeAndCheck(beside, "b", c.engineBlocks + kPhoto);
    beside.Stop();
    std::lock_guard lock(recorder.mutex);
    EXPECT_EQ(recorder.ahead.count("b"), c.nextAhead ? 1u : 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(EngineBlocks, DecodeBesideEngineRoom,
                         testing::Values(RoomCase{0, false, true}, RoomCase{300, false, true},
                                         RoomCase{301, false, false}, RoomCase{5000, false, false},
                                         // The reduced copies and a second photo, as while matching.
                                         RoomCase{600, false, false}, RoomCase{600, true, true},
                                         RoomCase{601, true, false}));

// Photos decoded in place that fit beside the engine together are decoded at once, not one after
// the other: the engine's first pass asks for each photo and waits for its decode.
TEST(DecodeBesideEngine, PhotosThatFitTogetherAreDecodedAtOnce) {
  std::promise<void> aStarted, bStarted;
  std::shared_future<void> bStartedSeen = bStarted.get_future().share();
  std::atomic<bool> aSeen{false}, bSeen{false}, bWhileA{false};
  {
    // (Once taken, a photo may be decoded ahead again for the engine's next pass.)
    Beside beside(
        [&](const std::string& path) -> Beside::Result {
          if (path == "a" && !aSeen.exchange(true)) {
            aStarted.set_value();
            bWhileA = bStartedSeen.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
          } else if (path == "b" && !bSeen.exchange(true)) {
            bStarted.set_value();
          }
          return {new std::string(path), 0};
        },
        [](std::string*& photo) {
          delete photo;
          photo = nullptr;
        },
        [](std::string* const&) { return kPhoto; });
    beside.Expect({"a", "b", "c"}, {kPhoto, kPhoto, kPhoto}, {true, true, true});
    ASSERT_EQ(aStarted.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    TakeAndCheck(beside, "a", 0);
    TakeAndCheck(beside, "b", kPhoto);
    beside.Stop();
  }
  EXPECT_TRUE(bWhileA) << "the second photo waited for the first one's decode";
}

// A photo decoded ahead while there was room is freed when the engine is about to make a block
// that leaves none, before the block is made; what the engine frees gives the room back.
TEST(DecodeBesideEngine, APhotoReadyAheadMakesWayForTheEnginesNextBlock) {
  Recorder recorder;
  recorder.awaited = "a";
  Beside beside = MakeBeside(recorder);
  beside.Expect({"a", "b"}, {kPhoto, kPhoto});
  ASSERT_EQ(recorder.awaitedStarted.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
  // Ready or still being decoded: either way it is let go once it no longer fits.
  beside.Allocating(1000);
  ASSERT_EQ(recorder.discardedA.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(beside.EngineBytes(), 1000u);
  beside.Freed(1000);
  EXPECT_EQ(beside.EngineBytes(), 0u);
  beside.Stop();
}

}  // namespace
}  // namespace qim::codecs
