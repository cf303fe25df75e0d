// How a component bundle hands out its objects to an outside host, which looks the two
// exports up by name:
//   long MyDllGetClassObject(const TVL_GUID& classId, const TVL_GUID& interfaceId, void** out)
//   long MyDllCanUnloadNow()
#pragma once

#include <new>

#include "tarvel/tvl_unknown.h"

#define TVL_BUNDLE_EXPORT extern "C" __attribute__((visibility("default")))

namespace Tarvel {

using MyDllGetClassObjectProc = TvlResult (*)(const TVL_GUID& classId, const TVL_GUID& interfaceId,
                                              void** out);
using MyDllCanUnloadNowProc = TvlResult (*)();

// Creates a T for the class `classId` when it names `ownClass`: the new object takes a
// reference, answers the interface, and lets its own reference go, so on success the caller
// holds the only one and on failure nothing is left alive. Nothing is thrown.
template <class T>
TvlResult CreateTvlObject(const TVL_GUID& ownClass, const TVL_GUID& classId,
                          const TVL_GUID& interfaceId, void** out) {
    if (!(classId == ownClass)) return TVL_E_NOINTERFACE;
    T* object = nullptr;
    try {
        object = new (std::nothrow) T();
    } catch (...) {
        object = nullptr;
    }
    if (!object) return TVL_E_FAIL;
    object->AddRef();
    const TvlResult result = object->QueryInterface(interfaceId, out);
    object->Release();
    return result;
}

}  // namespace Tarvel
