// PSCreateStitch, PSReleaseStitch, PSReleaseResultDIB.
#include <new>

#include "Host.h"
#include "StitchOptions.h"
#include "tessaro/tessaro.h"

namespace {

// Selector 1 means telephoto, except on a closed row, which gets a normal lens and the automatic
// method instead. 0 is a normal lens and any other value a wide-angle one; for these only the tile
// style changes the method.
void SetLensAndMethod(CStitchOptions* o, long lensSelector, long style) {
    if (lensSelector == 1) {
        const bool closedRow = style == STITCH_360;
        o->m_camera.m_lLens = closedRow ? LENS_NORMAL : LENS_TELEPHOTO;
        o->m_lMethod = closedRow ? METHOD_AUTO : METHOD_TELEPHOTO;
    } else {
        o->m_camera.m_lLens = lensSelector == 0 ? LENS_NORMAL : LENS_WIDEANGLE;
        o->m_lMethod = style == STITCH_TILE ? METHOD_WIDEANGLE : METHOD_AUTO;
    }
}

}  // namespace

extern "C" StitchHandle PSCreateStitch(tagStitchStyle style, tagStitchOutputSize size,
                                       long lensSelector, StitchCallbackTable* table) {
    if (!table) return nullptr;
    try {
        // Kept so that LoadImages can put the pointer back after a cancelled load.
        Host::m_pUserDataMemo = Host::m_pUserData;
        auto* options = new (std::nothrow) CStitchOptions;
        if (!options) return nullptr;
        if (!options->CreateTempDir()) {
            delete options;
            return nullptr;
        }
        options->m_matrix.m_lStyle = style;
        options->m_lOutputSize = size;
        Host::Store(*table);
        SetLensAndMethod(options, lensSelector, style);
        return options;
    } catch (...) {
        return nullptr;
    }
}

// A null handle is allowed, since deleting null does nothing.
extern "C" void PSReleaseStitch(StitchHandle h) {
    // Releases the image set, results, temporary files and the folder.
    delete h;
}

// Frees through the host's callback and clears the handle, so a repeated call does nothing.
extern "C" void PSReleaseResultDIB(StitchHandle h) {
    if (!h || !h->m_hResultDIB) return;
    Host::m_pfnMemFree(h->m_hResultDIB);
    h->m_hResultDIB = nullptr;
}
