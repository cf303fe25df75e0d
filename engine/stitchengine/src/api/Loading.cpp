// PSLoadImages, PSAppendImages, PSDeleteImages, PSAdjustOrder.
#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "AutoOrder.h"
#include "Host.h"
#include "ImageSet.h"
#include "StitchOptions.h"
#include "Boundary.h"
#include "tessaro/tessaro.h"

namespace {

// Null when memory for the array runs out, which the callers turn into StitchErrArgument.
std::unique_ptr<CStitchElement[]> MakeElements(long n) {
    return std::unique_ptr<CStitchElement[]>(new (std::nothrow) CStitchElement[n]);
}

// Replaces the whole set. The old elements are released first, so a failed load does not bring
// them back. The level plan has to come before the pyramids, which are built up to m_lTopLevel.
long LoadImages(CStitchOptions* o, long n, unsigned char paths[][1024], tagPOINT* sizes) {
    ReleaseElementMemory(o);
    auto elements = MakeElements(n);
    if (!elements) return StitchErrArgument;
    for (long i = 0; i < n; ++i) CopyPathSlot(elements[i].m_szPath, paths[i]);
    CStitchMatrix& m = o->m_matrix;
    m.SetElements(std::move(elements), n);
    m.m_lCount = n;
    // A tile set starts as one row; the ordering chooses its grid later.
    m.m_lCols = m.m_lStyle == STITCH_VERTICAL ? 1 : n;
    m.m_lRows = m.m_lStyle == STITCH_VERTICAL ? n : 1;

    o->CalcPyramidLayer(n, sizes);
    const long r = m.BuildAllPyramids(1, o->m_lTopLevel, o->m_lOutputSize);
    if (r == 0) {
        Host::m_pUserDataMemo = nullptr;
        // The caller's value is scaled by the larger of the two maxima over 36: 18 with a maximum
        // of 3000 becomes 1500.
        if (o->m_camera.m_lLens == LENS_WIDEANGLE) {
            // 0 stays 0: an unknown focal length is left to calibration.
            o->m_camera.m_dFocalLength = o->m_camera.m_dFocalLength / 36.0 *
                                         std::max(CStitchPyramid::m_lMaxW, CStitchPyramid::m_lMaxH);
        }
        if (o->m_camera.m_lLens == LENS_TELEPHOTO) o->m_bTelephoto = 1;
        return 0;
    }
    Host::ShowProgress(100);
    // Only a cancelled load puts back the user data saved by PSCreateStitch; a successful load
    // clears the memo, so later cancellations restore nothing.
    if (r == StitchCancelled && Host::m_pUserDataMemo) {
        Host::m_pUserData = Host::m_pUserDataMemo;
        Host::m_pUserDataMemo = nullptr;
    }
    return r;
}

// Moves the old elements into a larger array and builds pyramids for the new ones only. m_lCount
// grows after the last pyramid is built, so after a failure the new elements sit behind the used
// ones, where the next append or delete drops them.
long AppendImages(CStitchOptions* o, long n, unsigned char paths[][1024]) {
    CStitchMatrix& m = o->m_matrix;
    const long oldCount = m.m_lCount;
    auto elements = MakeElements(oldCount + n);
    if (!elements) return StitchErrArgument;
    for (long i = 0; i < oldCount; ++i) {
        elements[i] = std::move(m.m_pElements[i]);
        elements[i].m_bExist = elements[i].m_bInUse = 1;
    }
    for (long i = 0; i < n; ++i) CopyPathSlot(elements[oldCount + i].m_szPath, paths[i]);
    // Elements behind the used ones (dropped by a stitch) go with the old array.
    for (long i = oldCount; i < m.m_lLength; ++i) DeleteMemoryForOneElement(o, &m.m_pElements[i]);
    m.SetElements(std::move(elements), oldCount + n);

    if (Host::ShowProgress(0)) return StitchCancelled;
    for (long i = 0; i < n; ++i) {
        // Each image gets an equal slice of the progress: for three images 0 to 33, 33 to 66 and
        // 66 to 100.
        const long a = static_cast<long>(i * 100.0 / n);
        const long b = static_cast<long>((i + 1) * 100.0 / n);
        long r = Host::ShowProgress(a) ? StitchCancelled : 0;
        if (r == 0)
            r = m.m_pElements[oldCount + i].BuildPyramid(o->m_lTopLevel, o->m_lOutputSize, a, b);
        if (r != 0) {
            // The grid keeps the old images only; the new ones give back what they hold.
            for (long k = oldCount; k < oldCount + n; ++k)
                DeleteMemoryForOneElement(o, &m.m_pElements[k]);
            return r;
        }
    }
    m.m_lCount = oldCount + n;
    ShapeGridForCount(o);
    Host::ShowProgress(100);
    return 0;
}

// All indices are checked before anything changes, so a bad one leaves the set as it was. A
// repeated index is refused because kept is computed from n: with 5 images and indices 1 and 3,
// kept is 3 and elements 0, 2 and 4 move up in order.
long DeleteImages(CStitchOptions* o, long n, const long* indices) {
    CStitchMatrix& m = o->m_matrix;
    if (n < 0 || n > m.m_lCount) return StitchErrInput;
    std::vector<bool> removed(static_cast<size_t>(m.m_lCount), false);
    for (long k = 0; k < n; ++k) {
        const long i = indices[k];
        if (i < 0 || i >= m.m_lCount || removed[static_cast<size_t>(i)]) return StitchErrInput;
        removed[static_cast<size_t>(i)] = true;
    }
    const long kept = m.m_lCount - n;
    std::unique_ptr<CStitchElement[]> elements;
    if (kept > 0) {
        // Allocated before any element is released, so running out of memory here also leaves the
        // set untouched.
        elements = MakeElements(kept);
        if (!elements) return StitchErrArgument;
    }
    long next = 0;
    for (long i = 0; i < m.m_lCount; ++i) {
        if (removed[static_cast<size_t>(i)])
            DeleteMemoryForOneElement(o, &m.m_pElements[i]);
        else
            elements[next++] = std::move(m.m_pElements[i]);
    }
    for (long i = m.m_lCount; i < m.m_lLength; ++i) DeleteMemoryForOneElement(o, &m.m_pElements[i]);
    // With kept at 0 this hands over a null array of length 0.
    m.SetElements(std::move(elements), kept);
    m.m_lCount = kept;
    // An empty grid keeps its old columns and rows.
    if (kept > 0) ShapeGridForCount(o);
    return 0;
}

// Settles one position after another, searching only behind it so that settled ones stay put. With
// A, B, C wanted as C, A, B, first A and C change places, giving C, B, A, then B and A do. A path
// that matches no later image leaves its position as it is and reports no error. paths must hold
// m_lCount slots.
long AdjustOrder(CStitchOptions* o, unsigned char paths[][1024]) {
    CStitchMatrix& m = o->m_matrix;
    for (long i = 0; i < m.m_lCount; ++i) {
        PathSlot wanted;
        CopyPathSlot(wanted, paths[i]);
        if (PSPathCompare(m.m_pElements[i].m_szPath, wanted)) continue;
        for (long j = i + 1; j < m.m_lCount; ++j) {
            if (PSPathCompare(m.m_pElements[j].m_szPath, wanted)) {
                CAutoOrder::PermuteElementParam(&m.m_pElements[i], &m.m_pElements[j]);
                break;
            }
        }
    }
    return 0;
}

}  // namespace

extern "C" long PSLoadImages(StitchHandle h, long n, unsigned char paths[][1024], tagPOINT* sizes) {
    if (!h || !paths || !sizes || n <= 0) return StitchErrInput;
    return GuardEntryPoint([&] { return LoadImages(h, n, paths, sizes); });
}

// An n of 0 is accepted here, unlike in PSLoadImages.
extern "C" long PSAppendImages(StitchHandle h, long n, unsigned char paths[][1024],
                               tagPOINT* sizes) {
    // Appending needs the level plan of a loaded set.
    if (!h || !paths || !sizes || n < 0 || h->m_lTopLevel < 0) return StitchErrInput;
    return GuardEntryPoint([&] { return AppendImages(h, n, paths); });
}

extern "C" long PSDeleteImages(StitchHandle h, long n, long* indices) {
    if (!h || !indices) return StitchErrInput;
    return GuardEntryPoint([&] { return DeleteImages(h, n, indices); });
}

extern "C" long PSAdjustOrder(StitchHandle h, unsigned char paths[][1024]) {
    if (!h || !paths) return StitchErrArgument;
    return GuardEntryPoint([&] { return AdjustOrder(h, paths); });
}
