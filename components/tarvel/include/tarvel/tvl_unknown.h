// The reference-counted base of every component object.
//
// A component class derives first from its interface (whose first three slots are AddRef,
// Release and QueryInterface) and second from CTvlUnknown, forwards those slots to the
// Default* operations and overrides DefaultQueryInterface. The count starts at 0: whoever
// creates an object takes its first reference. Counts change under the object's own lock,
// so AddRef and Release may come from any thread; nothing else here is locked.
#pragma once

#include "qim/pc/critical_section.h"
#include "tarvel/tvl_guid.h"

namespace Tarvel {

class ITvlUnknown {
public:
    virtual TvlResult AddRef() = 0;
    virtual TvlResult Release() = 0;
    virtual TvlResult QueryInterface(const TVL_GUID& iid, void** out) = 0;

protected:
    ~ITvlUnknown() = default;
};

// A toolkit critical section held as one word.
class CTvlLock {
public:
    CTvlLock() { qim::pc::QimInitCriticalSection(&section_); }
    ~CTvlLock() { qim::pc::QimDeleteCriticalSection(&section_); }
    CTvlLock(const CTvlLock&) = delete;
    CTvlLock& operator=(const CTvlLock&) = delete;
    void Lock() { qim::pc::QimEnterCriticalSection(&section_); }
    void Unlock() { qim::pc::QimLeaveCriticalSection(&section_); }

private:
    qim::pc::QimCriticalSection section_ = nullptr;
};

template <class Lock>
class LockCounter {
public:
    int32_t increment() {
        lock_.Lock();
        const int32_t now = ++count_;
        lock_.Unlock();
        return now;
    }
    int32_t decrement() {
        lock_.Lock();
        const int32_t now = --count_;
        lock_.Unlock();
        return now;
    }

private:
    int32_t count_ = 0;
    Lock lock_;
};

class CTvlUnknown {
public:
    CTvlUnknown() = default;
    CTvlUnknown(const CTvlUnknown&) = delete;
    CTvlUnknown& operator=(const CTvlUnknown&) = delete;
    virtual ~CTvlUnknown() = default;

    virtual TvlResult DefaultAddRef() { return counter_.increment(); }
    // The release that reaches 0 destroys the object through its virtual destructor.
    virtual TvlResult DefaultRelease() {
        const int32_t now = counter_.decrement();
        if (now == 0) delete this;
        return now;
    }
    virtual TvlResult DefaultQueryInterface(const TVL_GUID&, void**) { return TVL_E_NOINTERFACE; }

private:
    LockCounter<CTvlLock> counter_;
};

// Slots 0 to 2 of a component class, forwarded to its CTvlUnknown part.
#define TVL_FORWARD_UNKNOWN                                                              \
    Tarvel::TvlResult AddRef() override {                                                \
        return DefaultAddRef();                                                          \
    }                                                                                    \
    Tarvel::TvlResult Release() override {                                               \
        return DefaultRelease();                                                         \
    }                                                                                    \
    Tarvel::TvlResult QueryInterface(const Tarvel::TVL_GUID& iid, void** out) override { \
        return DefaultQueryInterface(iid, out);                                          \
    }

// Holds at most one reference.
template <class T>
class CTvlAutoPtr {
public:
    CTvlAutoPtr() = default;
    CTvlAutoPtr(const CTvlAutoPtr&) = delete;
    CTvlAutoPtr& operator=(const CTvlAutoPtr&) = delete;
    ~CTvlAutoPtr() { *this = nullptr; }

    // Null releases and clears; another object replaces the held one and gets a reference of
    // its own; the object already held changes nothing.
    CTvlAutoPtr& operator=(T* object) {
        if (object == object_) return *this;
        if (object) object->AddRef();
        T* old = object_;
        object_ = object;
        if (old) old->Release();
        return *this;
    }
    T* get() const { return object_; }
    T* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    T* object_ = nullptr;
};

// The DefaultQueryInterface of a component class: `self` answers its own interface id and
// IID_ITvlUnknown, unknown ids fail before any null check.
template <class Interface>
TvlResult AnswerQueryInterface(Interface* self, const TVL_GUID& own, const TVL_GUID& iid,
                               void** out) {
    if (!(iid == own) && !(iid == IID_ITvlUnknown)) return TVL_E_NOINTERFACE;
    if (!self || !out) return TVL_E_POINTER;
    *out = self;
    self->AddRef();
    return TVL_S_OK;
}

}  // namespace Tarvel
