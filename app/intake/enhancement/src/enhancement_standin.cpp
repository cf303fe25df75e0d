// Stands in for the enhancement library: every call succeeds and no pixel changes. The calls
// are recorded (enhancement_standin.h) so callers can be tested against the interface.
#include "app/intake/enhancement_standin.h"

#include <new>
#include <utility>

#include <mutex>

// The interface only declares this type; defining it here gives ZCE_EXP_Init a size to allocate.
struct ZceExpState {
    int unused = 0;
};

namespace {

std::mutex g_callsMutex;
std::vector<ZceStandInCall> g_calls;

// Copies the image record but not the pixels, so firstRow in a recorded call may point to memory
// the caller has since freed. Callers refuse bad arguments before they get here, so refused calls
// leave no entry.
int Record(const char* function, MHandle pool, const ZceImage* image, int level = 0) {
    std::lock_guard lock(g_callsMutex);
    g_calls.push_back({function, pool != nullptr, image ? *image : ZceImage{}, level});
    return kZceOk;
}

}  // namespace

std::vector<ZceStandInCall> TakeZceStandInCalls() {
    std::lock_guard lock(g_callsMutex);
    // The list is emptied under the same lock, so no call is lost or returned twice.
    return std::exchange(g_calls, {});
}

int ZCE_EXP_Init(MHandle pool, ZceExpState** state) {
    if (!state) return kZceBadArgument;
    void* block = MMemAlloc(pool, sizeof(ZceExpState));
    // On failure *state keeps its old value and nothing is recorded.
    if (!block) return kZceNoMemory;
    *state = new (block) ZceExpState;
    return Record("ZCE_EXP_Init", pool, nullptr);
}

int ZCE_EXP_Uninit(MHandle pool, ZceExpState* state) {
    MMemFree(pool, state);
    return Record("ZCE_EXP_Uninit", pool, nullptr);
}

int ZCE_PreExpEffectImage(MHandle pool, ZceExpState* state, ZceImage* image) {
    if (!state || !image) return kZceBadArgument;
    return Record("ZCE_PreExpEffectImage", pool, image);
}

int ZCE_Analysis(MHandle pool, ZceExpState* state) {
    if (!state) return kZceBadArgument;
    // The 0 from Record tells the caller to apply the correction, so ZCE_RunExpEffectImage is
    // expected next.
    return Record("ZCE_Analysis", pool, nullptr);
}

int ZCE_RunExpEffectImage(MHandle pool, ZceExpState* state, ZceImage* image) {
    if (!state || !image) return kZceBadArgument;
    return Record("ZCE_RunExpEffectImage", pool, image);
}

int ZCE_RunSharpnessEffectImage(MHandle pool, int /*reserved*/, int level, ZceImage* image) {
    // A null image is not refused here; it is recorded as a cleared one.
    return Record("ZCE_RunSharpnessEffectImage", pool, image, level);
}
