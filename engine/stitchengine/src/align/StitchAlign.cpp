/*
 * Aligns the images of a grid from coarse to fine. StartUpCoarseAlign gives each neighbouring pair
 * one offset as its only point twin and, for tiles, reconciles these offsets. Run then goes down
 * level by level through matching, focal length calibration where needed and motion estimation,
 * all working on the same options object, and finishes with the colour stage. Offsets are in
 * pixels of one level, so changing the start level means rescaling them.
 */
#include "StitchAlign.h"

#include <algorithm>
#include <cstdlib>

#include "CameraCalibration.h"
#include "CoarseAlign.h"
#include "CoarseColorCorrection.h"
#include "Host.h"
#include "LockedLayer.h"
#include "MotionEstimation.h"
#include "StitchMatch.h"

namespace {

// Coarse offset of a pair: the first twin's m_ptThis.
tagPOINT& ShiftOf(CStitchElement* e, unsigned long bRight) {
    // Returned by reference so that callers can rewrite the offset in place.
    return (bRight ? e->m_twinRight : e->m_twinDown).m_twin[0].m_ptThis;
}

}  // namespace

bool CStitchAlign::CalibratesFocalLength() const {
    const CameraSettings& camera = m_pOptions->m_camera;
    if (camera.m_lLens == LENS_NORMAL) return true;
    // A wide-angle lens without a focal length from the caller is measured
    // like a normal one rather than used as 0.
    return camera.m_lLens == LENS_WIDEANGLE && !(camera.m_dFocalLength > 0.0);
}

long CStitchAlign::Run() {
    if (Host::ShowProgress(0)) return StitchCancelled;
    long start = m_pOptions->m_lTopLevel;
    const long work = m_pOptions->m_lWorkLevel;
    unsigned long tooSmall = 0;
    if (const long r = StartUpCoarseAlign(start, tooSmall); r != 0) return r;
    // StartUpCoarseAlign has already doubled the offsets for this finer start, so the two must
    // change together.
    if (tooSmall) start = std::max(start - 1, work);

    CStitchMatch match(m_pOptions);
    CCameraCalibration calibration(m_pOptions);
    CMotionEstimation motion(m_pOptions);

    // Each finer level gets three times the progress share of the one before: three levels weigh
    // 1, 3 and 9, so step is 60 / 13 and the progress moves from 20 to about 24, 38 and 80.
    float sum = 0.0f;
    for (long k = 0, weight = 1; k <= start - work; ++k, weight *= 3)
        sum += static_cast<float>(weight);
    const float step = 60.0f / sum;
    float cur = 20.0f;
    float mult = 1.0f;
    for (long level = start; level >= work; --level) {
        const long from = static_cast<long>(cur);
        cur = cur + mult * step;
        const long to = static_cast<long>(cur);
        if (const long r = match.Run(level, level == start ? 1 : 0, from, to); r != 0) return r;
        if (CalibratesFocalLength()) {
            CameraSettings settings;
            if (const long r = calibration.Run(level, &settings); r != 0) return r;
            // Stored only after success, and before motion estimation runs on the same options.
            m_pOptions->m_camera = settings;
        }
        if (const long r = motion.Run(level); r != 0) return r;
        mult = 3.0f * mult;
    }

    CCoarseColorCorrection colour(m_pOptions);
    // One level coarser than the working level, or the working level itself when it is already the
    // top.
    if (const long r = colour.Run(std::min(work + 1, m_pOptions->m_lTopLevel), 0); r != 0) return r;
    return Host::ShowProgress(100) ? StitchCancelled : 0;
}

long CStitchAlign::StartUpCoarseAlign(long level, unsigned long& flag) {
    CStitchMatrix& m = m_pOptions->m_matrix;
    const long cols = m.m_lCols, rows = m.m_lRows;
    long n = 1;
    // Number of pairs, used only to spread the progress from 0 to 20: a 2 x 2 tile grid has 4
    // pairs, reported at 0, 5, 10 and 15.
    switch (m.m_lStyle) {
        case STITCH_HORIZONTAL:
            n = cols - 1;
            break;
        case STITCH_VERTICAL:
            n = rows - 1;
            break;
        case STITCH_360:
            n = cols;
            break;
        case STITCH_TILE:
            n = (rows - 1) * cols + rows * (cols - 1);
            break;
        default:
            break;
    }
    long k = 0;
    const auto align = [&](long ca, long ra, long cb, long rb, unsigned long bRight) -> long {
        const long percent = n > 0 ? 20 * k / n : 0;
        ++k;
        if (Host::ShowProgress(percent)) return StitchCancelled;
        CStitchElement* a = m.GetElement(ca, ra);
        CStitchElement* b = m.GetElement(cb, rb);
        // A circle of one image has no pair to align.
        if (!a || !b || a == b) return 0;
        CLockedLayer first, second;
        if (first.Open(a, level) != 0 || second.Open(b, level) != 0) return StitchErrInput;
        return CoarseAlign(first.Image(), second.Image(), bRight, a, flag);
    };
    for (long r = 0; r < rows; ++r)
        for (long c = 0; c + 1 < cols; ++c)
            if (const long res = align(c, r, c + 1, r, 1); res != 0) return res;
    for (long c = 0; c < cols; ++c)
        for (long r = 0; r + 1 < rows; ++r)
            if (const long res = align(c, r, c, r + 1, 0); res != 0) return res;
    if (m.m_lStyle == STITCH_360)
        if (const long res = align(cols - 1, 0, 0, 0, 1); res != 0) return res;
    // Comes before the doubling below, so its tolerance of 4 pixels applies on the level where the
    // offsets were measured.
    if (m.m_lStyle == STITCH_TILE) ModifyShiftsForTile();

    // With no finer level to move to, the flag is withdrawn and the offsets stay as measured.
    if (m_pOptions->m_lTopLevel == m_pOptions->m_lWorkLevel && flag) {
        flag = 0;
        return 0;
    }
    if (flag) {
        // Matching starts one level finer: the offsets follow.
        const auto twice = [&](long ca, long ra, long cb, long rb, unsigned long bRight) {
            CStitchElement* a = m.GetElement(ca, ra);
            if (!a || !m.GetElement(cb, rb)) return;
            tagPOINT& s = ShiftOf(a, bRight);
            s.x *= 2;
            s.y *= 2;
        };
        for (long r = 0; r < rows; ++r)
            for (long c = 0; c + 1 < cols; ++c) twice(c, r, c + 1, r, 1);
        for (long c = 0; c < cols; ++c)
            for (long r = 0; r + 1 < rows; ++r) twice(c, r, c, r + 1, 0);
        if (m.m_lStyle == STITCH_360) twice(cols - 1, 0, 0, 0, 1);
    }
    return Host::ShowProgress(20) ? StitchCancelled : 0;
}

long CStitchAlign::CoarseAlign(CImage* first, CImage* second, unsigned long bRight,
                               CStitchElement* element, unsigned long& flag) {
    // Search range for the offset: along the join from 0 to nearly the full side, across it a
    // tenth either way but at least 10. For a 200 x 100 image with a right neighbour that is x
    // from 0 to 192 and y from -10 to 10.
    const long w = first->Width(), h = first->Height();
    tagRECT range;
    if (bRight)
        range = tagRECT{static_cast<int32_t>(std::min(w / 10, 0L)),
                        static_cast<int32_t>(std::min(-h / 10, -10L)),
                        static_cast<int32_t>(std::max(w - 8, 9 * w / 10)),
                        static_cast<int32_t>(std::max(h / 10, 10L))};
    else
        range = tagRECT{static_cast<int32_t>(std::min(-w / 10, -10L)),
                        static_cast<int32_t>(std::min(h / 10, 0L)),
                        static_cast<int32_t>(std::max(w / 10, 10L)),
                        static_cast<int32_t>(std::max(h - 8, 9 * h / 10))};
    long dx = 0, dy = 0;
    double angle = 0.0, score = 0.0;
    CCoarseAlign coarse(first, second, m_pOptions->m_camera.m_lLens == LENS_TELEPHOTO);
    if (const long r = coarse.Run(dx, dy, angle, range, score); r != 0) return r;

    PointTwinList& list = bRight ? element->m_twinRight : element->m_twinDown;
    // The offset is kept as a single twin: point (dx, dy) of the first image meets (0, 0) of the
    // second.
    list.m_lCount = 1;
    list.m_twin[0] =
        PointTwin{tagPOINT{static_cast<int32_t>(dx), static_cast<int32_t>(dy)}, tagPOINT{0, 0}};
    (bRight ? element->m_dAngleRight : element->m_dAngleDown) = angle;
    (bRight ? element->m_dScoreRight : element->m_dScoreDown) = score;
    // What is left of the first image beyond the offset is the overlap. The flag is never cleared
    // here, so one narrow pair marks the whole set.
    if ((bRight ? w - dx : h - dy) <= 13) flag = 1;
    return 0;
}

// In a block with A and B above C, the lower right image is reached through B or through C. When
// the two sums differ by more than 4 pixels, the path with the higher total score stands and the
// weaker link of the other is recomputed. Take A right (100, 2), B down (1, 80), A down (0, 80)
// and C right (90, 0): the sums are (101, 82) and (90, 80). If the first path wins and C's link is
// the weaker, it becomes (101, 2).
void CStitchAlign::ModifyShiftsForTile() {
    CStitchMatrix& m = m_pOptions->m_matrix;
    for (long r = 1; r < m.m_lRows; ++r)
        for (long c = 1; c < m.m_lCols; ++c) {
            CStitchElement* A = m.GetElement(c - 1, r - 1);
            CStitchElement* B = m.GetElement(c, r - 1);
            CStitchElement* C = m.GetElement(c - 1, r);
            if (!A || !B || !C) continue;
            tagPOINT& RA = ShiftOf(A, 1);
            tagPOINT& DA = ShiftOf(A, 0);
            tagPOINT& DB = ShiftOf(B, 0);
            tagPOINT& RC = ShiftOf(C, 1);
            const tagPOINT path1{RA.x + DB.x, RA.y + DB.y};
            const tagPOINT path2{DA.x + RC.x, DA.y + RC.y};
            if (std::abs(path1.x - path2.x) <= 4 && std::abs(path1.y - path2.y) <= 4) continue;
            if (A->m_dScoreRight + B->m_dScoreDown > A->m_dScoreDown + C->m_dScoreRight) {
                if (C->m_dScoreRight > A->m_dScoreDown)
                    DA = tagPOINT{path1.x - RC.x, path1.y - RC.y};
                else
                    RC = tagPOINT{path1.x - DA.x, path1.y - DA.y};
            } else {
                if (B->m_dScoreDown > A->m_dScoreRight)
                    RA = tagPOINT{path2.x - DB.x, path2.y - DB.y};
                else
                    DB = tagPOINT{path2.x - RA.x, path2.y - RA.y};
            }
        }
}
