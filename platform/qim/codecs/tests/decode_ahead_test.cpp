#include "qim/codecs/decode_ahead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace qim::codecs {
namespace {

using Ahead = DecodeAhead<std::string*>;

// Pictures are heap strings holding their path: a picture lost, freed twice or handed to the
// wrong request shows under the address sanitizer or in the comparison.
struct Ledger {
  std::atomic<int> decoded{0}, discarded{0};
  std::atomic<int> live{0}, mostLive{0};

  Ahead::Result Decode(const std::string& path) {
    ++decoded;
    const int now = ++live;
    for (int seen = mostLive; now > seen && !mostLive.compare_exchange_weak(seen, now);) {
    }
    if (path.find("broken") != std::string::npos) return {nullptr, -21};
    return {new std::string(path), 0};
  }
  void Discard(std::string*& picture) {
    ++discarded;
    --live;
    delete picture;
    picture = nullptr;
  }
};

std::unique_ptr<Ahead> MakeAhead(Ledger& ledger, unsigned threads) {
  return std::make_unique<Ahead>([&ledger](const std::string& path) { return ledger.Decode(path); },
                                 [&ledger](std::string*& picture) { ledger.Discard(picture); }, threads);
}

std::vector<Ahead::Expected> Photos(const std::vector<std::string>& paths) {
  std::vector<Ahead::Expected> photos;
  for (const std::string& path : paths) photos.push_back({path, 100});
  return photos;
}

struct RequestCase {
  const char* name;
  std::vector<std::string> expected;
  std::vector<std::string> asked;  // in the order the caller asks
  unsigned threads;
  uint64_t budget;
};

void PrintTo(const RequestCase& c, std::ostream* os) {
  *os << c.name;
}

class DecodeAheadRequests : public testing::TestWithParam<RequestCase> {};

TEST_P(DecodeAheadRequests, EveryRequestGetsItsOwnPictureAndNothingIsLost) {
  const RequestCase& c = GetParam();
  Ledger ledger;
  {
    auto ahead = MakeAhead(ledger, c.threads);
    ahead->Expect(Photos(c.expected), c.budget);
    for (const std::string& path : c.asked) {
      Ahead::Result result = ahead->Take(path);
      if (path.find("broken") != std::string::npos) {
        EXPECT_EQ(result.error, -21);
        EXPECT_EQ(result.picture, nullptr);
        ledger.Discard(result.picture);
        continue;
      }
      ASSERT_EQ(result.error, 0) << path;
      ASSERT_NE(result.picture, nullptr) << path;
      EXPECT_EQ(*result.picture, path);
      ledger.Discard(result.picture);
    }
    ahead->Expect({});
  }
  EXPECT_EQ(ledger.live, 0);
  EXPECT_EQ(ledger.decoded, ledger.discarded);
  // The pictures ahead, one being taken and one each thread may finish after the window moved.
  EXPECT_LE(ledger.mostLive, int(c.budget / 100) + 1 + int(c.threads)) << "budget exceeded";
}

INSTANTIATE_TEST_SUITE_P(
    Orders, DecodeAheadRequests,
    testing::Values(RequestCase{"in order", {"a", "b", "c", "d", "e"}, {"a", "b", "c", "d", "e"}, 3, 300},
                    RequestCase{"twice round", {"a", "b", "c"}, {"a", "b", "c", "a", "b", "c"}, 2, 300},
                    RequestCase{"another order again",
                                {"a", "b", "c", "d", "e"},
                                {"a", "b", "c", "d", "e", "b", "a", "e", "d", "b", "a", "e", "d"},
                                3,
                                400},
                    RequestCase{"a path nobody expected", {"a", "b"}, {"a", "z", "b"}, 2, 200},
                    RequestCase{"a budget below one picture", {"a", "b", "c"}, {"a", "b", "c"}, 3, 50},
                    RequestCase{"the same path twice in the list", {"a", "a", "b"}, {"a", "a", "b"}, 2, 300},
                    RequestCase{"a picture that cannot be decoded", {"a", "broken", "c"}, {"a", "broken", "c"}, 2, 300},
                    RequestCase{"no threads", {"a", "b"}, {"b", "a"}, 0, 200}),
    [](const testing::TestParamInfo<RequestCase>& info) {
      std::string name = info.param.name;
      for (char& ch : name)
        if (ch == ' ') ch = '_';
      return name;
    });

// Pictures ready when the caller stops expecting them are freed once, by the helper.
TEST(DecodeAhead, PicturesNobodyTookAreFreedOnce) {
  Ledger ledger;
  {
    auto ahead = MakeAhead(ledger, 3);
    ahead->Expect(Photos({"a", "b", "c", "d"}), 400);
    Ahead::Result first = ahead->Take("a");
    ASSERT_NE(first.picture, nullptr);
    ledger.Discard(first.picture);
    ahead->Expect(Photos({"c", "x"}), 400);  // "c" may be kept, the rest goes
  }
  EXPECT_EQ(ledger.live, 0);
  EXPECT_EQ(ledger.decoded, ledger.discarded);
}

// A host names its photos before its engine asks and again when it does, and the engine asks for
// a photo still being decoded: that decode fills the entry the request waits on, neither thrown
// away with the old list nor dropped from the window that moved on to the next photos (either
// way the caller would decode it again itself).
TEST(DecodeAhead, APictureNamedAgainWhileBeingDecodedIsDecodedOnce) {
  Ledger ledger;
  std::latch started(1), release(1);
  std::atomic<int> decodesOfA{0};
  {
    Ahead ahead(
        [&](const std::string& path) {
          if (path == "a") {
            ++decodesOfA;
            started.count_down();
            release.wait();
          }
          return ledger.Decode(path);
        },
        [&](std::string*& picture) { ledger.Discard(picture); }, 1);
    ahead.Expect(Photos({"a", "b"}), 200);
    started.wait();
    ahead.Expect(Photos({"a", "b", "c"}), 200);
    release.count_down();
    for (const std::string path : {"a", "b", "c"}) {
      Ahead::Result result = ahead.Take(path);
      ASSERT_NE(result.picture, nullptr) << path;
      EXPECT_EQ(*result.picture, path);
      ledger.Discard(result.picture);
      // (Later decodes of "a" are for the next pass the helper expects.)
      if (path == "a") {
        EXPECT_EQ(decodesOfA, 1);
      }
    }
    ahead.Expect({});
  }
  EXPECT_EQ(ledger.live, 0);
  EXPECT_EQ(ledger.decoded, ledger.discarded);
}

// While the caller holds the whole budget elsewhere nothing is decoded ahead: each request is
// decoded on the caller's thread. Once it lets go, the next request sets the helper going again.
TEST(DecodeAhead, NothingIsDecodedAheadWhileTheCallerHoldsTheBudget) {
  Ledger ledger;
  std::atomic<uint64_t> heldElsewhere{200};
  const std::thread::id caller = std::this_thread::get_id();
  std::mutex aheadMutex;
  std::set<std::string> decodedAhead;
  std::promise<void> cStarted;
  {
    Ahead ahead(
        [&](const std::string& path) {
          if (std::this_thread::get_id() != caller) {
            std::lock_guard lock(aheadMutex);
            if (decodedAhead.insert(path).second && path == "c") cStarted.set_value();
          }
          return ledger.Decode(path);
        },
        [&](std::string*& picture) { ledger.Discard(picture); }, 2, [&] { return heldElsewhere.load(); });
    ahead.Expect(Photos({"a", "b", "c"}), 100);  // one picture
    for (const std::string path : {"a", "b"}) {
      if (path == "b") heldElsewhere = 0;
      Ahead::Result result = ahead.Take(path);
      ASSERT_NE(result.picture, nullptr) << path;
      ledger.Discard(result.picture);
    }
    ASSERT_EQ(cStarted.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    {
      std::lock_guard lock(aheadMutex);
      EXPECT_EQ(decodedAhead, std::set<std::string>{"c"}) << "decoded ahead while held, or beyond the budget";
    }
    Ahead::Result c = ahead.Take("c");
    ASSERT_NE(c.picture, nullptr);
    EXPECT_EQ(*c.picture, "c");
    ledger.Discard(c.picture);
    ahead.Expect({});
  }
  EXPECT_EQ(ledger.live, 0);
  EXPECT_EQ(ledger.decoded, ledger.discarded);
}

// A picture decoded ahead while there was room is let go as soon as the caller says it is about
// to hold the room elsewhere, not when it next asks: otherwise both are held at once.
TEST(DecodeAhead, APictureReadyAheadIsFreedWhenTheCallerNeedsItsRoom) {
  Ledger ledger;
  std::atomic<uint64_t> heldElsewhere{0};
  std::promise<void> aDecoded, aDiscarded;
  {
    Ahead ahead(
        [&](const std::string& path) {
          Ahead::Result result = ledger.Decode(path);
          if (path == "a") aDecoded.set_value();
          return result;
        },
        [&](std::string*& picture) {
          const bool a = picture && *picture == "a";
          ledger.Discard(picture);
          if (a) aDiscarded.set_value();
        },
        1, [&] { return heldElsewhere.load(); });
    ahead.Expect(Photos({"a", "b"}), 100);  // one picture
    ASSERT_EQ(aDecoded.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    heldElsewhere = 100;
    ahead.Refit();
    EXPECT_EQ(aDiscarded.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(ledger.live, 0);
    ahead.Expect({});
  }
  EXPECT_EQ(ledger.decoded, ledger.discarded);
}

}  // namespace
}  // namespace qim::codecs
