/*
 * Allocates the state of a row-band filter and tracks which ring slots form its vertical window;
 * the pixel arithmetic is left to the filter. For each source row the filter takes a slot, fills
 * it, then pushes it, and icmRingStart must come before the first row of a new image.
 */
#include "kernel/cm_filter_state.h"

#include "kernel/cm_memory.h"

namespace murella {

namespace {

constexpr uint64_t kRowAlignment = 32;

}  // namespace

int icmFilterInitAlloc(int maxWidth, int dataType, int channels, CmSize kernelSize, CmPoint anchor,
                       int kernelKind, int elementBytes, CmFilterState** state) {
    if (!state) return kCmNullPointer;
    *state = nullptr;
    if (maxWidth < 1 || kernelSize.width < 1 || kernelSize.height < 1 || elementBytes < 1)
        return kCmBadSize;
    if (dataType != kCmFilter8u && dataType != kCmFilter16s && dataType != kCmFilter32s &&
        dataType != kCmFilter32f)
        return kCmUnsupported;
    if (channels < 1 || channels > kCmMaxChannels) return kCmBadChannelCount;
    if (anchor.x < 0 || anchor.x >= kernelSize.width || anchor.y < 0 ||
        anchor.y >= kernelSize.height)
        return kCmBadParameter;
    // Rounds a row up to a multiple of 32 bytes: 5 pixels of 3 channels of 4 bytes are 60, stored
    // as 64.
    const uint64_t rowBytes =
        (uint64_t(maxWidth) * uint64_t(channels) * uint64_t(elementBytes) + kRowAlignment - 1) &
        ~(kRowAlignment - 1);
    const uint64_t header = (sizeof(CmFilterState) + kRowAlignment - 1) & ~(kRowAlignment - 1);
    if (rowBytes > INT32_MAX) return kCmNoMemory;
    // State, ring and total row share this block, so freeing the state frees them all.
    auto* block = static_cast<uint8_t*>(cmAlloc(header + rowBytes * (kCmRingRows + 1)));
    if (!block) return kCmNoMemory;
    auto* s = reinterpret_cast<CmFilterState*>(block);
    *s = {};
    s->kernelSize = kernelSize;
    s->anchor = anchor;
    s->dataType = dataType;
    s->channels = channels;
    s->maxWidth = maxWidth;
    s->kernelKind = kernelKind;
    s->rowBytes = static_cast<int32_t>(rowBytes);
    s->ring = block + header;
    icmRingStart(s);
    *state = s;
    return kCmOk;
}

void icmFilterFree(CmFilterState** state) {
    if (state) cmFree(state);
}

// Old slot numbers stay in the window but are not read while windowRows is 0; the total row is not
// cleared here, so the filter must do that.
void icmRingStart(CmFilterState* state) {
    state->windowRows = 0;
    state->nextSlot = 0;
}

int icmRingTake(CmFilterState* state) {
    // The window holds at most three slots, so of four slots taken in turn the next is free.
    const int slot = state->nextSlot;
    state->nextSlot = (slot + 1) % kCmRingRows;
    return slot;
}

// Pushing 3 onto {0, 1, 2} returns 0 and leaves {1, 2, 3}. The returned slot's row is still
// intact, so it can be subtracted before the next take reuses it. A slot may be pushed twice to
// repeat an edge row.
int icmRingPush(CmFilterState* state, int slot) {
    int leaving = -1;
    if (state->windowRows == 3) {
        leaving = state->window[0];
        state->window[0] = state->window[1];
        state->window[1] = state->window[2];
        state->windowRows = 2;
    }
    state->window[state->windowRows++] = slot;
    return leaving;
}

}  // namespace murella
