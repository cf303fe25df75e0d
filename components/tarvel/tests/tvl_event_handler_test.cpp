/*
 * Checks the handler's comparison, notification and queries against small listener classes whose
 * return values tell which member ran. Handlers are created on the heap through Held, which takes
 * the first reference, and each test ends by giving that reference back. The listeners live on the
 * test's stack and are still there when the handlers bound to them are released.
 */
#include <gtest/gtest.h>

#include "tarvel/tvl_event_handler.h"

namespace {

using namespace Tarvel;

// Records the arguments of the last OnFirst call and counts the calls. The results 7 and 8, and 9
// in the override below, differ so that a returned value identifies the member.
struct Listener {
    virtual ~Listener() = default;
    virtual TvlResult OnFirst(unsigned int code, int32_t value, ITvlEventParam* param) {
        calls++, lastCode = code, lastValue = value, lastParam = param;
        return 7;
    }
    TvlResult OnSecond(unsigned int, int32_t, ITvlEventParam*) { return 8; }
    int calls = 0;
    unsigned int lastCode = 0;
    int32_t lastValue = 0;
    ITvlEventParam* lastParam = nullptr;
};

struct DerivedListener : Listener {
    TvlResult OnFirst(unsigned int, int32_t, ITvlEventParam*) override { return 9; }
};

struct OtherClass {
    TvlResult On(unsigned int, int32_t, ITvlEventParam*) { return 0; }
};

// An event handler of another framework.
class ForeignHandler final : public ITvlEventHandler {
public:
    // No count is kept, because the test places this object on the stack and nothing may delete
    // it.
    TvlResult AddRef() override { return 1; }
    TvlResult Release() override { return 1; }
    TvlResult QueryInterface(const TVL_GUID&, void**) override { return TVL_E_NOINTERFACE; }
    TvlResult GetID(unsigned long*) const override { return 0; }
    TvlResult IsValid(int*) const override { return 0; }
    TvlResult IsFunctor(int*) const override { return 0; }
    TvlResult Notify(unsigned int, int32_t, ITvlEventParam*) const override { return 0; }
    TvlResult Compare(const ITvlEventHandler*, int*) override { return 0; }
};

// Handlers made as a source's clients make them: count 0, then the creator's reference.
CTvlEvetnHandler* Held(CTvlEvetnHandler* handler) {
    // Raises the count from 0 to 1, so the creator's own Release is the one that returns 0.
    handler->AddRef();
    return handler;
}

TEST(TarvelEventHandler, CompareLooksAtTheBoundObjectOnly) {
    Listener one, two;
    OtherClass other;
    CTvlEvetnHandler* base = Held(new CTvlEvetnHandler(&Listener::OnFirst, &one, 133));
    ForeignHandler foreign;
    struct Case {
        const char* what;
        const ITvlEventHandler* other;
        bool nullEqual;
        TvlResult result;
        int equal;
    };
    CTvlEvetnHandler* sameObjectOtherMember =
        Held(new CTvlEvetnHandler(&Listener::OnSecond, &one, 32));
    CTvlEvetnHandler* otherObject = Held(new CTvlEvetnHandler(&Listener::OnFirst, &two, 133));
    CTvlEvetnHandler* otherClass = Held(new CTvlEvetnHandler(&OtherClass::On, &other, 133));
    CTvlEvetnHandler* noInvoker = Held(new CTvlEvetnHandler(133));
    // Two handlers on one object are equal even when member and event id differ, so neither of
    // those takes part in the comparison. Rows with -1 expect no write at all.
    const Case cases[] = {
        {"two members of one object, other event ids", sameObjectOtherMember, false, TVL_S_OK, 1},
        {"itself", base, false, TVL_S_OK, 1},
        {"the same member on another object", otherObject, false, TVL_S_OK, 0},
        {"a member of another class", otherClass, false, TVL_S_OK, 0},
        {"a handler without an invoker", noInvoker, false, TVL_S_OK, 0},
        {"a handler of another framework", &foreign, false, TVL_E_POINTER, -1},
        {"no other handler", nullptr, false, TVL_E_POINTER, -1},
        {"nowhere to write", sameObjectOtherMember, true, TVL_E_POINTER, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Compare writes 0 or 1, so a remaining -1 shows that a refused call left the output
        // alone.
        int equal = -1;
        EXPECT_EQ(c.result, base->Compare(c.other, c.nullEqual ? nullptr : &equal));
        EXPECT_EQ(c.equal, equal);
    }
    // Back at the creator's reference here; had Compare kept one, Release would return 1 instead
    // of 0. The foreign handler is on the stack and is left out.
    for (CTvlEvetnHandler* h : {sameObjectOtherMember, otherObject, otherClass, noInvoker}) {
        EXPECT_EQ(0, h->Release()) << "Compare gave back the reference it took";
    }
    EXPECT_EQ(0, base->Release());
}

TEST(TarvelEventHandler, NotifyCallsTheBoundMember) {
    Listener listener;
    DerivedListener derived;
    CTvlEvetnHandler* plain = Held(new CTvlEvetnHandler(&Listener::OnFirst, &listener, 40));
    // The cast gives the object the type the member pointer names; the call through that pointer
    // is still virtual and returns 9 from the override.
    CTvlEvetnHandler* overridden =
        Held(new CTvlEvetnHandler(&Listener::OnFirst, static_cast<Listener*>(&derived), 40));
    CTvlEvetnHandler* empty = Held(new CTvlEvetnHandler(40));
    // A made-up address: it is passed along and compared, never dereferenced.
    auto* param = reinterpret_cast<ITvlEventParam*>(0x1234);

    EXPECT_EQ(7, plain->Notify(5u, -3, param));
    EXPECT_EQ(1, listener.calls);
    EXPECT_EQ(5u, listener.lastCode);
    EXPECT_EQ(-3, listener.lastValue);
    EXPECT_EQ(param, listener.lastParam);
    EXPECT_EQ(9, overridden->Notify(0, 0, nullptr))
        << "a virtual member runs the object's override";
    EXPECT_EQ(TVL_E_NOFUNCTOR, empty->Notify(1, 1, nullptr));
    // Still 1: the calls on the other two handlers did not reach this listener.
    EXPECT_EQ(1, listener.calls);

    for (auto* h : {plain, overridden, empty}) h->Release();
}

TEST(TarvelEventHandler, QueriesAnswerOrRefuseNullPointers) {
    Listener listener;
    CTvlEvetnHandler* bound = Held(new CTvlEvetnHandler(&Listener::OnFirst, &listener, 133));
    CTvlEvetnHandler* empty = Held(new CTvlEvetnHandler(32));
    struct Case {
        CTvlEvetnHandler* handler;
        unsigned long id;
        int valid;
    };
    for (const Case& c : {Case{bound, 133, 1}, Case{empty, 32, 0}}) {
        unsigned long id = 0;
        // Start at -1, which is neither answer, so the checks below fail if a query reports
        // success without writing.
        int valid = -1, functor = -1;
        EXPECT_EQ(TVL_S_OK, c.handler->GetID(&id));
        EXPECT_EQ(c.id, id);
        EXPECT_EQ(TVL_S_OK, c.handler->IsValid(&valid));
        EXPECT_EQ(c.valid, valid);
        EXPECT_EQ(TVL_S_OK, c.handler->IsFunctor(&functor));
        EXPECT_EQ(0, functor) << "member handlers are no functors";
        // Both handlers refuse null, so the pointer check does not depend on an invoker being
        // bound.
        EXPECT_EQ(TVL_E_POINTER, c.handler->GetID(nullptr));
        EXPECT_EQ(TVL_E_POINTER, c.handler->IsValid(nullptr));
        EXPECT_EQ(TVL_E_POINTER, c.handler->IsFunctor(nullptr));
        void* out = nullptr;
        EXPECT_EQ(TVL_E_NOINTERFACE, c.handler->QueryInterface(IID_ITvlUnknown, &out));
        EXPECT_EQ(nullptr, out);
    }
    bound->Release();
    empty->Release();
}

}  // namespace
