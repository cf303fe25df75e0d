// Row-band state of the 3 x 3 filters.
//
// A filter is fed an image in bands of source rows. Each source row is filtered
// horizontally once into a ring of intermediate rows; the vertical pass combines the three
// rows around an output row, the first and last rows repeated at the image's edges. The
// state keeps the two source rows before a band, so the output of a band lags one row:
//   - a band flagged kCmBandFirst starts the image and its output starts at row 0;
//   - any other band's output starts one row above its first source row;
//   - the band flagged kCmBandLast ends the image and its output runs through the last row.
// So a band of n rows gives n - 1 rows when first, n + 1 when last, n in between, and n
// when it is the whole image; the caller's destination points at the first output row.
#pragma once

#include <cstdint>

#include "kernel/cm_types.h"

namespace murella {

enum CmBandFlag : int {
    kCmBandMiddle = 0,
    kCmBandFirst = 1,
    kCmBandLast = 2,
    kCmBandWhole = kCmBandFirst | kCmBandLast,
};

// Data type codes of the filter state.
enum CmFilterDataType : int {
    kCmFilter8u = 1,
    kCmFilter16s = 4,
    kCmFilter32s = 7,
    kCmFilter32f = 9,
};

// 3-tap kernels, kept in the low bytes of the kind word (horizontal, then vertical).
enum CmKernel3 : int {
    kCmKernelSmooth = 1,      // 1, 2, 1
    kCmKernelDifference = 2,  // -1, 0, 1
    kCmKernelBox = 3,         // 1, 1, 1
};
constexpr int CmKernelKind(int horizontal, int vertical) {
    return horizontal | (vertical << 8);
}
constexpr int CmHorizontalKernel(int kind) {
    return kind & 0xFF;
}
constexpr int CmVerticalKernel(int kind) {
    return (kind >> 8) & 0xFF;
}

inline constexpr int kCmRingRows = 4;  // three rows of the window and the one coming in

struct CmFilterState {
    CmSize kernelSize;
    CmPoint anchor;
    int32_t dataType;
    int32_t channels;
    int32_t maxWidth;
    int32_t kernelKind;
    int32_t rowBytes;  // of one ring row
    // Ring rows (kCmRingRows of them) and one extra row for a running total, one block.
    uint8_t* ring;
    // The vertical window: ring slots of the rows above, at and below the next output row.
    int32_t window[3];
    int32_t windowRows;
    int32_t nextSlot;
};

// One aligned block holding the state and its ring, each ring row `elementBytes` x channels
// x maxWidth bytes. 0; -2 null out; -1 width or kernel size below 1; -14 unknown data type;
// -102 channels outside 1 to 4; -11 anchor outside the kernel; -3 no memory.
int icmFilterInitAlloc(int maxWidth, int dataType, int channels, CmSize kernelSize, CmPoint anchor,
                       int kernelKind, int elementBytes, CmFilterState** state);
// Frees the state and clears the pointer; null is ignored.
void icmFilterFree(CmFilterState** state);

// Ring row of a slot, and the slot the next incoming source row goes to.
inline uint8_t* icmRingRow(CmFilterState* state, int slot) {
    return state->ring + slot * state->rowBytes;
}
// The running-total row after the ring.
inline uint8_t* icmTotalRow(CmFilterState* state) {
    return icmRingRow(state, kCmRingRows);
}

// Starts an image: the window is empty.
void icmRingStart(CmFilterState* state);
// A ring slot not in the window, for the next horizontally filtered row.
int icmRingTake(CmFilterState* state);
// Pushes a slot as the window's new bottom row; returns the slot that left the window
// (-1 when it was not yet full). The window is full, and one output row ready, at 3 rows.
int icmRingPush(CmFilterState* state, int slot);

}  // namespace murella
