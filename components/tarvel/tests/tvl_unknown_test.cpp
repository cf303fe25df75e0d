/*
 * Checks identifiers, object creation, interface queries, reference counting and the smart pointer
 * on a small counted class. Thing bumps one global counter when built and another when destroyed,
 * and the tests read them to see that an object goes with its last reference and not before. A new
 * Thing has count 0, so a test that creates one directly calls AddRef before using it.
 */
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tarvel/tvl_class_factory.h"

namespace {

using namespace Tarvel;

constexpr TVL_GUID kClassThing = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr TVL_GUID kIidThing = {0x44444444, 0x5555, 0x6666, {8, 7, 6, 5, 4, 3, 2, 1}};
// Differs from kIidThing in the last byte alone, so a comparison that ignored the tail would
// accept it.
constexpr TVL_GUID kIidOther = {0x44444444, 0x5555, 0x6666, {8, 7, 6, 5, 4, 3, 2, 0}};

std::atomic<int> g_constructed{0};
std::atomic<int> g_destroyed{0};

class IThing : public ITvlUnknown {
public:
    virtual int32_t Answer() = 0;
};

// QueryInterface goes to the virtual DefaultQueryInterface, overridden here to offer IThing under
// kIidThing; counting is left to CTvlUnknown.
class Thing final : public IThing, public CTvlUnknown {
public:
    Thing() { ++g_constructed; }
    ~Thing() override { ++g_destroyed; }
    TvlResult AddRef() override { return DefaultAddRef(); }
    TvlResult Release() override { return DefaultRelease(); }
    TvlResult QueryInterface(const TVL_GUID& iid, void** out) override {
        return DefaultQueryInterface(iid, out);
    }
    int32_t Answer() override { return 42; }
    TvlResult DefaultQueryInterface(const TVL_GUID& iid, void** out) override {
        return AnswerQueryInterface<IThing>(this, kIidThing, iid, out);
    }
};

class TarvelObjects : public ::testing::Test {
protected:
    void SetUp() override { g_constructed = 0, g_destroyed = 0; }
    int Alive() const { return g_constructed - g_destroyed; }
};

TEST_F(TarvelObjects, IdentifiersCompareByTheirFourWords) {
    const unsigned char head[4] = {0xeb, 0xf6, 0x15, 0xfe};
    EXPECT_EQ(0, std::memcmp(&IID_ITvlUnknown, head, 4));
    for (int byte = 0; byte < 16; ++byte) {
        TVL_GUID changed = kIidThing;
        // Flips one bit in one byte of a fresh copy, so a comparison that skipped any part of the
        // 16 bytes would fail here.
        reinterpret_cast<unsigned char*>(&changed)[byte] ^= 0x80;
        EXPECT_FALSE(changed == kIidThing) << "byte " << byte;
    }
    const TVL_GUID copy = kIidThing;
    EXPECT_TRUE(copy == kIidThing);
}

TEST_F(TarvelObjects, ClassFactoryFollowsItsCreationOrder) {
    struct Case {
        const char* what;
        TVL_GUID classId, interfaceId;
        bool nullOut;
        TvlResult result;
        int constructed, alive;
    };
    // The constructed column separates two kinds of refusal: a wrong class id stops before
    // anything is built (0, 0), while an unknown interface or a null output is noticed after
    // construction, and the new object must then be destroyed (1, 0).
    const Case cases[] = {
        {"own class, own interface", kClassThing, kIidThing, false, TVL_S_OK, 1, 1},
        {"own class, base interface", kClassThing, IID_ITvlUnknown, false, TVL_S_OK, 1, 1},
        {"another class creates nothing", kIidThing, kIidThing, false, TVL_E_NOINTERFACE, 0, 0},
        {"unknown interface leaves nothing alive", kClassThing, kIidOther, false, TVL_E_NOINTERFACE,
         1, 0},
        {"null out leaves nothing alive", kClassThing, kIidThing, true, TVL_E_POINTER, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_constructed = 0, g_destroyed = 0;
        // Not null, so even a null written on failure would show.
        void* out = reinterpret_cast<void*>(1);
        const TvlResult result = CreateTvlObject<Thing>(kClassThing, c.classId, c.interfaceId,
                                                        c.nullOut ? nullptr : &out);
        EXPECT_EQ(c.result, result);
        EXPECT_EQ(c.constructed, g_constructed.load());
        EXPECT_EQ(c.alive, Alive());
        if (result == TVL_S_OK) {
            auto* thing = static_cast<IThing*>(out);
            EXPECT_EQ(42, thing->Answer());
            EXPECT_EQ(0, thing->Release()) << "the caller held the only reference";
            EXPECT_EQ(0, Alive());
        } else if (!c.nullOut) {
            EXPECT_EQ(reinterpret_cast<void*>(1), out) << "nothing written on failure";
        }
    }
}

TEST_F(TarvelObjects, QueryInterfaceChecksTheIdBeforeThePointer) {
    auto* thing = new Thing;
    thing->AddRef();
    // Both arguments are bad here and the id's error wins; the next call has a good id and so
    // reaches the pointer check.
    EXPECT_EQ(TVL_E_NOINTERFACE, thing->QueryInterface(kIidOther, nullptr));
    EXPECT_EQ(TVL_E_POINTER, thing->QueryInterface(kIidThing, nullptr));
    void* out = nullptr;
    EXPECT_EQ(TVL_S_OK, thing->QueryInterface(IID_ITvlUnknown, &out));
    EXPECT_EQ(static_cast<IThing*>(thing), out);
    // The successful query raised the count from 1 to 2; the refused ones added nothing.
    EXPECT_EQ(1, thing->Release());
    out = nullptr;
    // The qualified name bypasses Thing's override and runs the base version.
    EXPECT_EQ(TVL_E_NOINTERFACE, thing->CTvlUnknown::DefaultQueryInterface(kIidThing, &out));
    EXPECT_EQ(nullptr, out) << "the base answers nothing";
    EXPECT_EQ(0, thing->Release());
}

TEST_F(TarvelObjects, LastReleaseDestroysOnce) {
    auto* thing = new Thing;
    EXPECT_EQ(1, thing->AddRef());
    EXPECT_EQ(2, thing->AddRef());
    EXPECT_EQ(1, thing->Release());
    EXPECT_EQ(1, g_constructed.load());
    EXPECT_EQ(0, g_destroyed.load());
    EXPECT_EQ(0, thing->Release());
    EXPECT_EQ(1, g_destroyed.load());
}

// The count an object has now (probed with one extra reference).
int32_t CountOf(Thing* thing) {
    // AddRef returns the count including this probe, hence the minus 1. Needs a count of at least
    // 1, since on 0 the Release would destroy the object.
    const int32_t count = thing->AddRef() - 1;
    thing->Release();
    return count;
}

TEST_F(TarvelObjects, AutoPtrHoldsOneReference) {
    auto* a = new Thing;
    auto* b = new Thing;
    // The test's own references keep both objects alive after the holder lets go, so their counts
    // can still be read.
    a->AddRef();
    b->AddRef();
    {
        CTvlAutoPtr<Thing> holder;
        holder = a;
        EXPECT_EQ(2, CountOf(a));
        holder = a;  // the object already held: nothing changes
        EXPECT_EQ(2, CountOf(a));
        holder = b;
        EXPECT_EQ(1, CountOf(a)) << "the old object was released";
        EXPECT_EQ(2, CountOf(b));
        holder = nullptr;
        EXPECT_FALSE(holder);
        EXPECT_EQ(1, CountOf(b));
        holder = b;
    }
    EXPECT_EQ(1, CountOf(b)) << "the destructor released it";
    EXPECT_EQ(0, a->Release());
    EXPECT_EQ(0, b->Release());
    EXPECT_EQ(0, Alive());
}

TEST_F(TarvelObjects, CountsStayExactUnderEightThreads) {
    auto* thing = new Thing;
    // Keeps the count above 0 while the threads drop their references; otherwise the object could
    // be destroyed in mid-test.
    thing->AddRef();
    constexpr int kThreads = 8, kRounds = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([thing, t] {
            for (int i = 0; i < kRounds; ++i) {
                thing->AddRef();
                if (t % 2 == 0) thing->AddRef(), thing->Release();
                thing->Release();
            }
            for (int i = 0; i < t; ++i) thing->AddRef();  // each thread leaves t references
        });
    }
    for (auto& thread : threads) thread.join();
    // The threads leave 0 + 1 + ... + 7 = 28 references, plus the first one: 29. The AddRef below
    // makes 30, and the loop gives back all 30, the last of which destroys the object.
    const int32_t expected = 1 + (kThreads * (kThreads - 1)) / 2;
    EXPECT_EQ(expected + 1, thing->AddRef());
    EXPECT_EQ(0, g_destroyed.load());
    for (int32_t i = expected + 1; i > 0; --i) thing->Release();
    EXPECT_EQ(1, g_destroyed.load());
}

}  // namespace
