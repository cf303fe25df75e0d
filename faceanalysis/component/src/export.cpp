// The bundle's class-factory exports.
#include <new>

#include "mienor_component.h"
#include "tarvel/tvl_class_factory.h"

TVL_BUNDLE_EXPORT Tarvel::TvlResult MyDllGetClassObject(const Tarvel::TVL_GUID& classId,
                                                        const Tarvel::TVL_GUID& interfaceId,
                                                        void** out) {
    using namespace Tarvel;
    if (!(classId == CLSID_TvlMienor)) return TVL_E_NOINTERFACE;
    CMienor* mienor = new (std::nothrow) CMienor;
    if (!mienor) return TVL_E_FAIL;
    if (!mienor->IsUsable()) {
        delete mienor;
        return TVL_E_FAIL;
    }
    // The host ends up with the only reference, or with nothing alive.
    mienor->AddRef();
    const TvlResult result = mienor->QueryInterface(interfaceId, out);
    mienor->Release();
    return result;
}

// Hosts rely on this answer: the bundle is never unloaded.
TVL_BUNDLE_EXPORT Tarvel::TvlResult MyDllCanUnloadNow() {
    return Tarvel::TVL_E_NOINTERFACE;
}
