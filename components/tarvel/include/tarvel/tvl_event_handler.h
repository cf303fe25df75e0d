// Event handlers: a member function of an object bound to an event id, handed to an event
// source as a reference-counted object. The source calls Notify; to remove a handler it
// looks for an equal one with Compare, which compares the bound objects only (two member
// handlers on one object are equal, whatever their event ids or functions).
#pragma once

#include <typeinfo>

#include "tarvel/tvl_unknown.h"

namespace Tarvel {

// Passed through from the event source to the handler untouched.
class ITvlEventParam {
protected:
    ~ITvlEventParam() = default;
};

class ITvlEventHandler {
public:
    virtual TvlResult AddRef() = 0;
    virtual TvlResult Release() = 0;
    virtual TvlResult QueryInterface(const TVL_GUID& iid, void** out) = 0;
    virtual TvlResult GetID(unsigned long* id) const = 0;
    virtual TvlResult IsValid(int* valid) const = 0;
    virtual TvlResult IsFunctor(int* isFunctor) const = 0;
    virtual TvlResult Notify(unsigned int code, int32_t value, ITvlEventParam* param) const = 0;
    virtual TvlResult Compare(const ITvlEventHandler* other, int* equal) = 0;

protected:
    ~ITvlEventHandler() = default;
};

class invoker {
public:
    virtual ~invoker() = default;
    virtual TvlResult operator()(unsigned int code, int32_t value, ITvlEventParam* param) const = 0;
    virtual bool is_functor() const = 0;
    virtual bool operator==(const invoker& other) const = 0;
};

// A member function and the object it runs on; owns neither.
template <class T>
class mem_functor final : public invoker {
public:
    using Member = TvlResult (T::*)(unsigned int, int32_t, ITvlEventParam*);
    mem_functor(Member member, T* object) : member_(member), object_(object) {}

    TvlResult operator()(unsigned int code, int32_t value, ITvlEventParam* param) const override {
        return (object_->*member_)(code, value, param);
    }
    bool is_functor() const override { return false; }
    // Equal when the other is a member functor of the same class bound to the same object;
    // the member functions are not compared.
    bool operator==(const invoker& other) const override {
        if (other.is_functor()) return false;
        const auto* same = dynamic_cast<const mem_functor*>(&other);
        return same && same->object_ == object_;
    }

private:
    Member member_;
    T* object_;
};

class CTvlEvetnHandler final : public ITvlEventHandler, public CTvlUnknown {
public:
    // Created with a count of 0, like every Tarvel object.
    template <class T>
    CTvlEvetnHandler(typename mem_functor<T>::Member member, T* object, unsigned long eventId)
        : invoker_(new mem_functor<T>(member, object)), eventId_(eventId) {}
    // A handler without an invoker: it is not valid and cannot notify.
    explicit CTvlEvetnHandler(unsigned long eventId) : eventId_(eventId) {}
    ~CTvlEvetnHandler() override { delete invoker_; }

    TvlResult AddRef() override { return DefaultAddRef(); }
    TvlResult Release() override { return DefaultRelease(); }
    // A handler answers no interface, IID_ITvlUnknown included.
    TvlResult QueryInterface(const TVL_GUID&, void**) override { return TVL_E_NOINTERFACE; }
    TvlResult GetID(unsigned long* id) const override;
    TvlResult IsValid(int* valid) const override;
    TvlResult IsFunctor(int* isFunctor) const override;
    TvlResult Notify(unsigned int code, int32_t value, ITvlEventParam* param) const override;
    TvlResult Compare(const ITvlEventHandler* other, int* equal) override;

private:
    invoker* invoker_ = nullptr;
    unsigned long eventId_;
};

}  // namespace Tarvel
