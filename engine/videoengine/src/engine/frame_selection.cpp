#include "engine/frame_selection.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "Host.h"
#include "engine/grey_halving.h"
#include "kernel/cm_memory.h"
#include "platform/mac/movable_handle.h"
#include "tracker/camera_tracker.h"

namespace {

constexpr uint32_t kFrameHeaderBytes = 40;
constexpr long kLargestWorkingSide = 239;  // halve while half the shorter side exceeds it
constexpr int kDarkValue = 7;

uint32_t ReadU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t ReadU16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

// The frame's size when the locked block is a 24-bit DIB with a 40-byte header whose rows
// all lie inside the block.
bool DibFrameSize(const uint8_t* dib, uint64_t blockBytes, long& width, long& height) {
    if (blockBytes < kFrameHeaderBytes || ReadU32(dib) != kFrameHeaderBytes ||
        ReadU16(dib + 14) != 24)
        return false;
    const int32_t w = int32_t(ReadU32(dib + 4)), h = int32_t(ReadU32(dib + 8));
    if (w <= 0 || h <= 0) return false;
    if (DibRowBytes(w) * uint64_t(h) > blockBytes - kFrameHeaderBytes) return false;
    width = w;
    height = h;
    return true;
}

// Locks a frame for the call and unlocks it once.
class LockedFrame {
public:
    explicit LockedFrame(DIBHandle h)
        : h_(h), data_(reinterpret_cast<uint8_t*>(Host::m_pfnMemLock(h))) {}
    ~LockedFrame() { Unlock(); }
    const uint8_t* data() const { return data_; }
    void Unlock() {
        if (data_) Host::m_pfnMemUnlock(h_);
        data_ = nullptr;
    }

private:
    DIBHandle h_;
    uint8_t* data_;
};

}  // namespace

WorkingFrame::~WorkingFrame() {
    murella::cmFree(&pixels);
}

long IsCoDirection(long a, long b) {
    return (a < 0 && b < 0) || (a > 0 && b > 0) ? 1 : 0;
}

void CalcOpticalFlowLayer(CVideoStitchOptions* o, long width, long height) {
    long k = 0;
    long m = std::min(width, height) >> 1;
    while (m > kLargestWorkingSide) {
        m >>= 1;
        ++k;
    }
    o->m_lZoomLevel = k;
}

namespace {

// One output row of the down-scaling: each pixel's f x f block to its rounded mean colour and
// that to grey, while the row is in the cache. Halving takes the processor's byte shuffles where
// it has them; the other pixels sum f input rows first, in a pass that vectorises, then f pixels
// along the row. `Sum` holds f x f bytes plus the rounding; a constant `shift` (2k) keeps the
// sums of halving in 16-bit lanes. Returns the row's dark pixels.
template <typename Sum, typename Shift>
uint64_t GreyZoomRow(const uint8_t* in, uint64_t inStep, long f, Shift shift, long ow, Sum* rowSums,
                     uint8_t* grey) {
    uint64_t dark = 0;
    const long done = f == 2 ? GreyHalving(in, in + inStep, ow, grey, dark) : 0;
    in += 3 * f * done;
    grey += done;
    const size_t values = size_t((ow - done) * f * 3);
    const uint8_t* second = in + inStep;
    for (size_t i = 0; i < values; ++i) rowSums[i] = Sum(in[i] + second[i]);
    for (long j = 2; j < f; ++j) {
        const uint8_t* next = in + uint64_t(j) * inStep;
        for (size_t i = 0; i < values; ++i) rowSums[i] = Sum(rowSums[i] + next[i]);
    }
    const Sum* block = rowSums;
    for (long x = 0; x < ow - done; ++x, block += 3 * f) {
        Sum blue = 2, green = 2, red = 2;
        for (long i = 0; i < f; ++i) {
            blue = Sum(blue + block[3 * i]);
            green = Sum(green + block[3 * i + 1]);
            red = Sum(red + block[3 * i + 2]);
        }
        const unsigned b = blue >> shift, g = green >> shift, r = red >> shift;
        grey[x] = CM_Grey(r, g, b);
        dark += (b <= kDarkValue) & (g <= kDarkValue) & (r <= kDarkValue);
    }
    return dark;
}

template <typename Sum, typename Shift>
long Zoom(Shift shift, long width, long height, const uint8_t* pixels, WorkingFrame& out) {
    const int k = shift / 2;
    const long f = 1L << k;
    const long ow = (width >> k) & ~1L, oh = (height >> k) & ~1L;
    const uint64_t inStep = DibRowBytes(width), outStep = GreyRowBytes(ow);
    auto* result = static_cast<uint8_t*>(murella::cmAlloc(outStep * uint64_t(oh)));
    auto* rowSums = static_cast<Sum*>(murella::cmAlloc(size_t(ow * f * 3) * sizeof(Sum)));
    if (!result || !rowSums) {
        murella::cmFree(&result);
        murella::cmFree(&rowSums);
        return StitchErrArgument;
    }
    // The rows' padding is cleared: the tracker copies whole rows.
    uint64_t dark = 0;
    for (long r = 0; ow > 0 && r < oh; ++r) {
        uint8_t* row = result + uint64_t(r) * outStep;
        dark += GreyZoomRow(pixels + uint64_t(r * f) * inStep, inStep, f, shift, ow, rowSums, row);
        std::memset(row + ow, 0, size_t(outStep) - size_t(ow));
    }
    murella::cmFree(&rowSums);
    out.width = ow;
    out.height = oh;
    // A frame is black when more than 99 % of its pixels are dark.
    const uint64_t all = uint64_t(ow) * uint64_t(oh);
    const uint64_t notBlack = all - uint64_t(0.99 * double(ow) * double(oh));
    if (all - dark < notBlack) {
        murella::cmFree(&result);  // black: no picture
        return 0;
    }
    out.pixels = result;
    return 0;
}

}  // namespace

long ZoomImageByN2xN2(const CVideoStitchOptions* o, long width, long height, const uint8_t* pixels,
                      WorkingFrame& out) {
    // Up to 16 x 16 bytes and the rounding fit 16 bits.
    using std::integral_constant;
    switch (o->m_lZoomLevel) {
        case 1:
            return Zoom<uint16_t>(integral_constant<int, 2>{}, width, height, pixels, out);
        case 2:
            return Zoom<uint16_t>(integral_constant<int, 4>{}, width, height, pixels, out);
        case 3:
            return Zoom<uint16_t>(integral_constant<int, 6>{}, width, height, pixels, out);
        case 4:
            return Zoom<uint16_t>(integral_constant<int, 8>{}, width, height, pixels, out);
        default:
            return Zoom<uint32_t>(int(2 * o->m_lZoomLevel), width, height, pixels, out);
    }
}

bool GreyOfEvenSize(long width, long height, const uint8_t* pixels, WorkingFrame& out) {
    const long w = width & ~1L, h = height & ~1L;
    const uint64_t inStep = DibRowBytes(width), outStep = GreyRowBytes(w);
    auto* result = static_cast<uint8_t*>(murella::cmAlloc(outStep * uint64_t(h)));
    if (!result) return false;
    for (long r = 0; r < h; ++r) {
        const uint8_t* in = pixels + uint64_t(r) * inStep;
        uint8_t* grey = result + uint64_t(r) * outStep;
        for (long x = 0; x < w; ++x) grey[x] = CM_Grey(in[3 * x + 2], in[3 * x + 1], in[3 * x]);
        std::memset(grey + w, 0, size_t(outStep) - size_t(w));
    }
    out.pixels = result;
    out.width = w;
    out.height = h;
    return true;
}

namespace {

// Keeps a frame at a regular step of the pan along one axis.
struct Axis {
    long& total;
    long& keep;
    long& start;
    long& low;
    long& high;
    long threshold;
};

void KeepAt(CVideoStitchOptions* o, Axis a, long* keptCount, unsigned long* kept) {
    const long index = a.total < 0 ? ++o->m_lNegIndex : --o->m_lPosIndex;
    o->m_vecKeptIndex.push_back(index);
    ++*keptCount;
    *kept = 1;
    o->m_lKeepMoveX = o->m_lKeepMoveY = 0;
    if (a.total < a.low) a.low = a.total;
    if (a.total > a.high) a.high = a.total;
}

// Steps 12 and 13: a candidate along one axis.
void Candidate(CVideoStitchOptions* o, Axis a, bool horizontal, long* keptCount,
               unsigned long* kept, tagVideoDirection* direction) {
    const tagVideoDirection reversed =
        horizontal ? VIDEO_HORIZONTAL_REVERSED : VIDEO_VERTICAL_REVERSED;
    if (*keptCount == 1) {
        *direction = horizontal ? (a.start < 0 ? VIDEO_LEFT_TO_RIGHT : VIDEO_RIGHT_TO_LEFT)
                                : (a.start < 0 ? VIDEO_BOTTOM_TO_TOP : VIDEO_TOP_TO_BOTTOM);
        o->m_matrix.m_lStyle = horizontal ? STITCH_HORIZONTAL : STITCH_VERTICAL;
    } else if (!IsCoDirection(a.total, a.start) && !o->m_bReversal) {
        *direction = reversed;
        o->m_bReversal = 1;
    }
    if (!IsCoDirection(a.total, a.keep)) return;
    const bool covered = *direction == reversed &&
                         ((a.total < 0 && (a.total > a.low || a.low - a.total < a.threshold)) ||
                          (a.total > 0 && (a.total < a.high || a.total - a.high < a.threshold)));
    if (covered) {
        o->m_lKeepMoveX = o->m_lKeepMoveY = 0;
        return;
    }
    KeepAt(o, a, keptCount, kept);
}

// The regular steps keep a frame only once the content has moved a whole step, so the end of
// a pan (up to a step of it) would be missing from the mosaic. The last frame is kept when it
// lies beyond every kept frame by more than a 32nd of the frame along the pan's axis, on the
// pan's side (either side once the pan has reversed, whose order comes from the indices).
void KeepPanEnd(CVideoStitchOptions* o, Axis horizontalAxis, Axis verticalAxis, long width,
                long height, long* keptCount, unsigned long* kept, tagVideoDirection* direction) {
    const bool horizontal = *keptCount == 1
                                ? std::labs(o->m_lKeepMoveX) > std::labs(o->m_lKeepMoveY)
                                : o->m_matrix.m_lStyle == STITCH_HORIZONTAL;
    const Axis a = horizontal ? horizontalAxis : verticalAxis;
    const long least = (horizontal ? width : height) / 32;
    if (a.total >= a.low - least && a.total <= a.high + least) return;
    const bool reversed =
        *direction == VIDEO_HORIZONTAL_REVERSED || *direction == VIDEO_VERTICAL_REVERSED;
    if (!reversed && !IsCoDirection(a.total, a.start)) return;
    if (*keptCount == 1) {
        *direction = horizontal ? (a.start < 0 ? VIDEO_LEFT_TO_RIGHT : VIDEO_RIGHT_TO_LEFT)
                                : (a.start < 0 ? VIDEO_BOTTOM_TO_TOP : VIDEO_TOP_TO_BOTTOM);
        o->m_matrix.m_lStyle = horizontal ? STITCH_HORIZONTAL : STITCH_VERTICAL;
    }
    KeepAt(o, a, keptCount, kept);
}

}  // namespace

long OpticalFlowRun(CVideoStitchOptions* o, DIBHandle frame, unsigned long keepMore,
                    long* keptCount, unsigned long* kept, tagVideoDirection* direction,
                    bool lastFrame) {
    *kept = 0;
    LockedFrame locked(frame);
    if (!locked.data()) return StitchErrFailed;
    long width = 0, height = 0;
    if (!DibFrameSize(locked.data(), platform::mac::GetHandleSize(frame), width, height))
        return StitchErrArgument;
    const uint8_t* pixels = locked.data() + kFrameHeaderBytes;

    if (*keptCount == 0) CalcOpticalFlowLayer(o, width, height);
    WorkingFrame grey;
    if (o->m_lZoomLevel > 0) {
        if (ZoomImageByN2xN2(o, width, height, pixels, grey) != 0) return StitchErrArgument;
        if (!grey.pixels) return 0;  // black: neither tracked nor kept
    } else if (!GreyOfEvenSize(width, height, pixels, grey)) {
        return StitchErrArgument;
    }
    locked.Unlock();
    width = grey.width;
    height = grey.height;
    if (o->m_hTracker) {
        // A frame of another size than the tracker's would be read past its end or short of
        // it: a tracking failure.
        const murella::CmSize size = CM_TrackerSize(o->m_hTracker);
        if (size.width != width || size.height != height) {
            ZMCM_DestroyTracker(&o->m_hTracker);
            return murella::kCmSizeMismatch;
        }
    } else {
        // The grey frame is the tracker's luma plane: it is read in place.
        const long rc = ZMCM_CreateTracker(&o->m_hTracker, width, height, ZMCM_FORMAT_YUV_PLANAR);
        if (rc != 0) return rc;
    }
    long dx = 0, dy = 0;
    const long rc = ZMCM_GlobalMatching(o->m_hTracker, grey.pixels, &dx, &dy);
    if (rc != 0) {
        ZMCM_DestroyTracker(&o->m_hTracker);
        return rc;
    }

    if (*keptCount == 0) {
        o->m_bReversal = 0;
        o->m_lStartMoveX = o->m_lStartMoveY = o->m_lTotalMoveX = o->m_lTotalMoveY = 0;
        o->m_lKeepMoveX = o->m_lKeepMoveY = 0;
        o->m_lMinX = o->m_lMinY = o->m_lMaxX = o->m_lMaxY = 0;
        o->m_lNegIndex = o->m_lPosIndex = 0;
        // A new run starts a new list, so that ordering after it sees only its frames.
        o->m_vecKeptIndex.clear();
        o->m_vecKeptIndex.push_back(0);
        *keptCount = 1;
        *kept = 1;
        *direction = VIDEO_DIRECTION_NONE;
        return 0;
    }
    if (*keptCount == 1) {
        o->m_lStartMoveX += dx;
        o->m_lStartMoveY += dy;
    }
    o->m_lKeepMoveX += dx;
    o->m_lKeepMoveY += dy;
    o->m_lTotalMoveX += dx;
    o->m_lTotalMoveY += dy;
    const long ax = std::labs(o->m_lKeepMoveX), ay = std::labs(o->m_lKeepMoveY);
    const long tx = o->m_lZoomLevel > 0 ? width / 3 : width / 2;
    const long ty = o->m_lZoomLevel > 0 ? height / 3 : height / 2;
    const Axis horizontal{o->m_lTotalMoveX, o->m_lKeepMoveX, o->m_lStartMoveX,
                          o->m_lMinX,       o->m_lMaxX,      tx};
    const Axis vertical{o->m_lTotalMoveY, o->m_lKeepMoveY, o->m_lStartMoveY,
                        o->m_lMinY,       o->m_lMaxY,      ty};

    if (dx != 0 || dy != 0) {
        if (ax > ay && ax > tx && std::labs(o->m_lTotalMoveX) > tx) {
            Candidate(o, horizontal, true, keptCount, kept, direction);
        } else if (ax < ay && ay > ty && std::labs(o->m_lTotalMoveY) > ty) {
            Candidate(o, vertical, false, keptCount, kept, direction);
        }
    }
    if (lastFrame && !*kept)
        KeepPanEnd(o, horizontal, vertical, width, height, keptCount, kept, direction);
    if (!keepMore || *kept) return 0;

    // Keep more: every frame that has moved a fifth of the step along the pan.
    bool keep = *keptCount == 1;
    if (!keep) {
        if (*direction == VIDEO_HORIZONTAL_REVERSED || *direction == VIDEO_VERTICAL_REVERSED)
            return 0;
        keep = (ax > ay && ax > tx / 5 && IsCoDirection(o->m_lStartMoveX, o->m_lKeepMoveX)) ||
               (ax < ay && ay > ty / 5 && IsCoDirection(o->m_lStartMoveY, o->m_lKeepMoveY));
    } else if (ax > ay) {
        *direction = o->m_lStartMoveX < 0 ? VIDEO_LEFT_TO_RIGHT : VIDEO_RIGHT_TO_LEFT;
        o->m_matrix.m_lStyle = STITCH_HORIZONTAL;
    } else {
        *direction = o->m_lStartMoveY < 0 ? VIDEO_BOTTOM_TO_TOP : VIDEO_TOP_TO_BOTTOM;
        o->m_matrix.m_lStyle = STITCH_VERTICAL;
    }
    if (keep) {
        ++*keptCount;
        *kept = 1;
    }
    return 0;
}
