// The bundle's two exports.
#include "kinemo_user.h"
#include "tarvel/tvl_class_factory.h"

TVL_BUNDLE_EXPORT Tarvel::TvlResult MyDllGetClassObject(const Tarvel::TVL_GUID& classId,
                                                        const Tarvel::TVL_GUID& interfaceId,
                                                        void** out) {
    // Class and interface share one identifier, so a host that wants IPlaudo passes the same value
    // twice; the first argument is the class id that classId is compared with.
    return Tarvel::CreateTvlObject<plaudo::CTvlKinemoUser>(plaudo::CLSID_Plaudo, classId,
                                                           interfaceId, out);
}

TVL_BUNDLE_EXPORT Tarvel::TvlResult MyDllCanUnloadNow() {
    return 0;
}
