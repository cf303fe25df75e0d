// PSFineTune and PSFineTuneEx: the user's point pairs replace the twins of
// one pair of neighbours; focal length, rotations and the blend are redone,
// and every change is undone when any of them fails.
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <vector>

#include "CameraCalibration.h"
#include "Host.h"
#include "MotionEstimation.h"
#include "StitchBlend.h"
#include "StitchOptions.h"
#include "Boundary.h"
#include "StitchOutputs.h"
#include "tessaro/tessaro.h"

namespace {

// In working-level pixels, because the points are scaled down before the test.
constexpr long kMaxDistanceDifference = 300;

// The pair's twins, the camera and every link of the grid before a fine-tune.
struct FineTuneDataMemo {
    PointTwinList m_twin{};
    CameraSettings m_camera;
    std::vector<CStitchTransform> m_ptfLinks;  // right then down link of every element
};

// Links are copied for the whole grid, because motion estimation is run on the grid and not on the
// edited pair alone.
void BackupForFineTune(const CStitchOptions& o, const PointTwinList& twins,
                       FineTuneDataMemo& memo) {
    memo.m_twin = twins;
    memo.m_camera = o.m_camera;
    const CStitchMatrix& m = o.m_matrix;
    memo.m_ptfLinks.clear();
    for (long i = 0; i < m.m_lLength; ++i) {
        memo.m_ptfLinks.push_back(m.m_pElements[i].m_tfRight);
        memo.m_ptfLinks.push_back(m.m_pElements[i].m_tfDown);
    }
}

// Relies on the order of the backup: element i owns entries 2i and 2i + 1. The size test keeps the
// loop inside the memo if the grid holds more elements than were saved.
void ReturnOriginData(CStitchOptions& o, PointTwinList& twins, const FineTuneDataMemo& memo) {
    twins = memo.m_twin;
    o.m_camera = memo.m_camera;
    CStitchMatrix& m = o.m_matrix;
    for (long i = 0; i < m.m_lLength && 2 * i + 1 < static_cast<long>(memo.m_ptfLinks.size());
         ++i) {
        m.m_pElements[i].m_tfRight = memo.m_ptfLinks[2 * i];
        m.m_pElements[i].m_tfDown = memo.m_ptfLinks[2 * i + 1];
    }
}

// Truncated to whole pixels. The subtraction is done in 64 bits, since two 32-bit coordinates can
// lie further apart than 32 bits can hold.
long Distance(tagPOINT a, tagPOINT b) {
    const int64_t dx = int64_t{a.x} - b.x, dy = int64_t{a.y} - b.y;
    return static_cast<long>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
}

// Floor division by 2^level, so negative coordinates round down too.
int32_t ToLevel(int32_t v, long level) {
    // At level 1, -5 becomes -3, where a division would give -2.
    return static_cast<int32_t>(static_cast<int64_t>(v) >> level);
}

// 1 when the distances between the first three points differ from those
// between their partners by more than the limit.
long IsPositionOffsetTooFar(const tagPOINT* p) {
    // Points alternate between the image, p[2i], and its neighbour, p[2i + 1], so six entries are
    // read. Comparing distances lets a common shift pass and catches a change of shape: two points
    // 400 apart whose partners are 750 apart differ by 350 and are refused.
    const auto differs = [&](int i, int j) {
        return std::labs(Distance(p[2 * i + 1], p[2 * j + 1]) - Distance(p[2 * i], p[2 * j])) >
               kMaxDistanceDifference;
    };
    return differs(0, 1) || differs(1, 2) || differs(0, 2) ? 1 : 0;
}

// The cell and the points are checked before the grid is touched, so the early returns need no
// undo. After the backup the order matters: new twins, focal length, motion estimation, then the
// blend, which runs only if motion estimation succeeded. The points are scaled in place, so the
// caller's array holds working-level coordinates afterwards.
long FineTune(CStitchOptions* o, tagPOINT* pairs, long n, tagPOINT cell, unsigned long bRight,
              DIBHandle* result, tagRECT** overlaps, long* overlapCount,
              unsigned short*** dividingPaths, long* dividingPathCount, tagRECT* crop) {
    CStitchMatrix& m = o->m_matrix;
    CStitchElement* e = m.GetElement(cell.x, cell.y);
    // On a circle the last column's right neighbour is column 0: with 8 columns, column 7 leads to
    // (7 + 1) % 8 = 0.
    const long neighbourCol =
        bRight ? (m.m_lStyle == STITCH_360 ? (cell.x + 1) % m.m_lCols : cell.x + 1) : cell.x;
    if (!e || !m.GetElement(neighbourCol, bRight ? cell.y : cell.y + 1)) return StitchErrInput;
    for (long i = 0; i < 2 * n; ++i) {
        pairs[i].x = ToLevel(pairs[i].x, o->m_lWorkLevel);
        pairs[i].y = ToLevel(pairs[i].y, o->m_lWorkLevel);
    }
    if (IsPositionOffsetTooFar(pairs)) return StitchErrFailed;

    PointTwinList& twins = bRight ? e->m_twinRight : e->m_twinDown;
    FineTuneDataMemo memo;
    BackupForFineTune(*o, twins, memo);
    twins.m_lCount = n;
    for (long i = 0; i < n; ++i) twins.m_twin[i] = PointTwin{pairs[2 * i], pairs[2 * i + 1]};
    if (o->m_camera.m_lLens == LENS_NORMAL) {
        CameraSettings settings;
        CCameraCalibration(o).Run(o->m_lWorkLevel, &settings);
        o->m_camera = settings;
    }
    long r = CMotionEstimation(o).Run(o->m_lWorkLevel);
    if (r == 0) {
        CStitchBlend blend(o, o->m_lWorkLevel);
        r = blend.Run(1);
    }
    if (r != 0) {
        // twins refers to the element's own list, so the restore reaches the grid itself.
        ReturnOriginData(*o, twins, memo);
        Host::ShowProgress(100);
        return r;
    }
    DeliverResults(o, false, m.m_lCols, m.m_lRows, nullptr, nullptr, nullptr, result, overlaps,
                   overlapCount, dividingPaths, dividingPathCount, crop);
    return 0;
}

}  // namespace

// Works with exactly three pairs, so pairs must hold six points.
extern "C" long PSFineTune(StitchHandle h, tagPOINT* pairs, tagPOINT cell, unsigned long bRight,
                           DIBHandle* result, tagRECT** overlaps, long* overlapCount,
                           unsigned short*** dividingPaths, long* dividingPathCount,
                           tagRECT* crop) {
    if (!h || !pairs || !result) return StitchErrArgument;
    return GuardEntryPoint([&] {
        return FineTune(h, pairs, 3, cell, bRight, result, overlaps, overlapCount, dividingPaths,
                        dividingPathCount, crop);
    });
}

extern "C" long PSFineTuneEx(StitchHandle h, tagPOINT* pairs, long n, tagPOINT cell,
                             unsigned long bRight, DIBHandle* result, tagRECT** overlaps,
                             long* overlapCount, unsigned short*** dividingPaths,
                             long* dividingPathCount, tagRECT* crop) {
    // The distance test reads three pairs, so fewer cannot be accepted; the upper limit is checked
    // here because FineTune fills the fixed-size twin list without testing n.
    if (!h || !pairs || !result || n < 3 || n > PointTwinList::kCapacity) return StitchErrArgument;
    return GuardEntryPoint([&] {
        return FineTune(h, pairs, n, cell, bRight, result, overlaps, overlapCount, dividingPaths,
                        dividingPathCount, crop);
    });
}
