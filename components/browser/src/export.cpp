// The bundle's exports, looked up by name by the media service.
#include "browser_objects.h"
#include "tarvel/tvl_class_factory.h"

TVL_BUNDLE_EXPORT Tarvel::TvlResult MyDllGetClassObject(const Tarvel::TVL_GUID& classId,
                                                        const Tarvel::TVL_GUID& interfaceId,
                                                        void** out) {
    return Tarvel::CreateTvlObject<browser::BrowserComponent>(Tarvel::CLSID_TvlBrowserComponent,
                                                              classId, interfaceId, out);
}

// 0 (S_OK) when no component is alive, so the host may unload the bundle; 1 otherwise.
TVL_BUNDLE_EXPORT Tarvel::TvlResult MyDllCanUnloadNow() {
    return browser::BrowserComponent::Instances() == 0 ? 0 : 1;
}
