/*
 * Places a second image on a first by scoring every integer shift of a range, then trying small
 * turns only around the promising shifts. The constructor prepares planes for both images, the
 * correlation and the turned copies of the second image; Run searches only when all of that
 * succeeded. Each GetImageCorrel overload walks the overlap of one placement and feeds pixel pairs
 * to ScorePair, whose integer sums ScoreOf turns into an average. Run keeps tables of score,
 * strong-pair count and angle per shift, raises them with the turned scores, and finally picks a
 * peak by score and strong-pair count together.
 */
#include "CoarseAlign.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>
#include <vector>

#include "ParallelFor.h"

namespace {

constexpr int kMismatch = -256;  // one pixel of the pair strong, the other weak
// On the final scale this is 384 / 256 = 1.5, summed over the three channels.
constexpr int kStrongPair = 384;
constexpr double kScoreScale = 0.00390625;

// The average is truncated to an integer before scaling: a sum of 1000 over 3 pairs gives 333,
// then 1.30078125. A placement without a single counted pair scores 0, which ranks above every
// negative score.
double ScoreOf(long long sum, long long counted) {
    return counted == 0 ? 0.0 : static_cast<double>(sum / counted) * kScoreScale;
}

}  // namespace

CCoarseAlign::CCoarseAlign(CImage* first, CImage* second, bool telephoto)
    : m_bTelephoto(telephoto) {
    m_pBufFirst.reset(new (std::nothrow) CAlignDataBuffer(first));
    m_pBufSecond.reset(new (std::nothrow) CAlignDataBuffer(second));
    m_pCorrelation.reset(new (std::nothrow) CCorrelation);
    // Each && guards the dereference after it, and InitRotateImages comes last because it reads
    // the planes of the second buffer.
    m_bReady = m_pBufFirst && m_pBufFirst->Ok() && m_pBufSecond && m_pBufSecond->Ok() &&
               m_pCorrelation && m_pCorrelation->Ok() && InitRotateImages();
}

CCoarseAlign::~CCoarseAlign() {
    ClearRotateImages();
}

// As an example, k = 3 with sign = 1 fills slot 5 with -3 degrees. A failed allocation stops the
// loop with the later slots empty; m_bReady then stays false, so Run returns before it would use
// them.
bool CCoarseAlign::InitRotateImages() {
    m_ppRotate.reset(new (std::nothrow) std::unique_ptr<CRotateImage>[kRotations]);
    if (!m_ppRotate) return false;
    const CAlignDataBuffer& b = *m_pBufSecond;
    for (int k = 1; k <= kRotations / 2; ++k) {
        for (int sign = 0; sign < 2; ++sign) {
            const double angle = (sign == 0 ? k : -k) * std::numbers::pi / 180.0;
            auto& slot = m_ppRotate[2 * k - 2 + sign];
            slot.reset(new (std::nothrow)
                           CRotateImage(b.m_pbyGrad.get(), b.m_psCorrel.get(), b.m_nWidth,
                                        b.m_nHeight, angle, b.m_nGradThreshold));
            if (!slot || !slot->Ok()) return false;
        }
    }
    return true;
}

void CCoarseAlign::ClearRotateImages() {
    m_ppRotate.reset();
}

// Pairs that are weak on both sides are not counted, so flat areas neither raise nor dilute the
// average. A mismatch adds -256, which is -1 on the final scale.
void CCoarseAlign::ScorePair(bool strongA, bool strongB, const short* a, const short* b,
                             long long& sum, long long& counted, int& strong) const {
    if (!strongA && !strongB) return;
    ++counted;
    if (strongA != strongB) {
        sum += kMismatch;
        return;
    }
    const int s = m_pCorrelation->Score(a[0], b[0]) + m_pCorrelation->Score(a[1], b[1]) +
                  m_pCorrelation->Score(a[2], b[2]);
    sum += s;
    if (s > kStrongPair) ++strong;
}

// Pixel (x, y) of a meets pixel (x - dx, y - dy) of b. With both widths 100 and dx = 5, x runs
// from 6 to 98 and meets columns 1 to 93 of b. Images that do not overlap leave the loops empty
// and score 0.
double CCoarseAlign::GetImageCorrel(CAlignDataBuffer* a, CAlignDataBuffer* b, int dx, int dy,
                                    int& strong) {
    // Counted in a local: a count kept behind the reference would be stored
    // and reloaded at every pixel, since the planes' bytes may alias it.
    int strongPairs = 0;
    long long sum = 0, counted = 0;
    // The one-pixel border of both images is left out.
    const int x0 = std::max(1, 1 + dx), x1 = std::min(a->m_nWidth - 2, b->m_nWidth - 2 + dx);
    const int y0 = std::max(1, 1 + dy), y1 = std::min(a->m_nHeight - 2, b->m_nHeight - 2 + dy);
    for (int y = y0; y <= y1; ++y) {
        const long rowA = static_cast<long>(y) * a->m_nWidth;
        // Taking dx off here lets the inner loop index b with the x of a: rowB + x is column x -
        // dx of row y - dy.
        const long rowB = static_cast<long>(y - dy) * b->m_nWidth - dx;
        for (int x = x0; x <= x1; ++x) {
            const bool strongA = a->m_pbyGrad[rowA + x] > a->m_nGradThreshold;
            const bool strongB = b->m_pbyGrad[rowB + x] > b->m_nGradThreshold;
            ScorePair(strongA, strongB, &a->m_psCorrel[3 * (rowA + x)],
                      &b->m_psCorrel[3 * (rowB + x)], sum, counted, strongPairs);
        }
    }
    strong = strongPairs;
    return ScoreOf(sum, counted);
}

// Positions are measured from the centre of a, and m_dMinX and m_dMinY shift them to the first
// column and row of the turned plane. Its pixels marked kOutside are skipped, not counted as weak.
// Unlike the overload above, this one leaves out no border.
double CCoarseAlign::GetImageCorrel(CAlignDataBuffer* a, CRotateImage* r, int dx, int dy,
                                    int& strong) {
    int strongPairs = 0;  // a local, as above
    long long sum = 0, counted = 0;
    const double halfW = (a->m_nWidth - 1) / 2.0, halfH = (a->m_nHeight - 1) / 2.0;
    // The cast cuts towards zero: halfW = 50, dx = 0 and m_dMinX = -52.5 give offset 2, so column
    // x of a meets column x + 2. One offset holds for every row, which is what allows whole runs
    // of pixels to be loaded.
    const int offset = static_cast<int>(-(halfW + dx + r->m_dMinX));
    // Byte compares are signed: values and thresholds shifted by 128.
    const bool vectorScan = a->m_nGradThreshold >= 0 && a->m_nGradThreshold <= 255 &&
                            r->m_nGradThreshold >= 0 && r->m_nGradThreshold <= 255;
    // Flipping the top bit maps 0..255 to -128..127 in the same order: a value of 200 becomes 72,
    // a threshold of 100 becomes -28, and 72 > -28 still holds. A threshold outside 0..255 would
    // not fit into a byte, so such a pair goes through the scalar loop.
    const __m128i bias = _mm_set1_epi8(static_cast<char>(0x80));
    const __m128i limitA = _mm_set1_epi8(static_cast<char>(a->m_nGradThreshold - 128));
    const __m128i limitR = _mm_set1_epi8(static_cast<char>(r->m_nGradThreshold - 128));
    const __m128i outsideValue = _mm_set1_epi8(static_cast<char>(CRotateImage::kOutside));
    for (int y = 0; y < a->m_nHeight; ++y) {
        const int ry = static_cast<int>(y - halfH - dy - r->m_dMinY);
        if (ry < 0 || ry >= r->m_nHeight) continue;
        const long rowA = static_cast<long>(y) * a->m_nWidth;
        const long rowR = static_cast<long>(ry) * r->m_nWidth;
        const unsigned char* gradA = a->m_pbyGrad.get() + rowA;
        const unsigned char* edges = r->m_pbyGrad.get() + rowR;
        const auto score = [&](int x) {
            const unsigned char edge = edges[x + offset];
            if (edge == CRotateImage::kOutside) return;
            ScorePair(gradA[x] > a->m_nGradThreshold, edge > r->m_nGradThreshold,
                      &a->m_psCorrel[3 * (rowA + x)], &r->m_psCorrel[3 * (rowR + x + offset)], sum,
                      counted, strongPairs);
        };
        // Only columns that fall inside the turned plane.
        const int xBegin = std::max(0, -offset);
        // With no common column xEnd is not above xBegin, and neither loop below runs.
        const int xEnd = std::min(a->m_nWidth, r->m_nWidth - offset);
        int x = xBegin;
        if (vectorScan) {
            // Most pixels are weak in both planes: sixteen at a time are tested
            // for a strong one inside the turned plane, and only those scored.
            for (; x + 16 <= xEnd; x += 16) {
                const __m128i ga = _mm_loadu_si128(reinterpret_cast<const __m128i*>(gradA + x));
                const __m128i ge =
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(edges + x + offset));
                const __m128i strongA = _mm_cmpgt_epi8(_mm_xor_si128(ga, bias), limitA);
                const __m128i strongR = _mm_cmpgt_epi8(_mm_xor_si128(ge, bias), limitR);
                const __m128i outside = _mm_cmpeq_epi8(ge, outsideValue);
                // Outside pixels are masked away so that the marker value cannot pass for a strong
                // edge.
                unsigned bits = static_cast<unsigned>(
                    _mm_movemask_epi8(_mm_andnot_si128(outside, _mm_or_si128(strongA, strongR))));
                // Set bits are taken from the lowest up: bits 2 and 4 score x + 2, then x + 4.
                // Passing over the clear ones loses nothing, because ScorePair ignores pairs that
                // are weak on both sides.
                while (bits) {
                    score(x + __builtin_ctz(bits));
                    bits &= bits - 1;
                }
            }
        }
        // Takes the last columns short of sixteen, or the whole row without the vector scan. The
        // sums are integers, so both ways give the same result.
        for (; x < xEnd; ++x) score(x);
    }
    strong = strongPairs;
    return ScoreOf(sum, counted);
}

// The outermost cells of the range are scored for comparison but never chosen. A range under three
// cells wide or high therefore has no candidate: dx and dy stay as passed in, and the score is
// kNoScore.
long CCoarseAlign::Run(long& dx, long& dy, double& angle, const tagRECT& range, double& score) {
    if (!m_bReady) return StitchErrArgument;
    const long wg = static_cast<long>(range.right) - range.left + 1;
    const long hg = static_cast<long>(range.bottom) - range.top + 1;
    if (wg < 3 || hg < 3) {
        angle = 0;
        score = kNoScore;
        return 0;
    }

    const size_t cells = static_cast<size_t>(wg) * static_cast<size_t>(hg);
    std::unique_ptr<double[]> scores(new (std::nothrow) double[cells]);
    // Zeroed because 0 stands for the unturned image; scores and strongs need no start value,
    // since the first pass writes every cell.
    std::unique_ptr<double[]> angles(new (std::nothrow) double[cells]());
    std::unique_ptr<int[]> strongs(new (std::nothrow) int[cells]);
    std::unique_ptr<unsigned char[]> marks(new (std::nothrow) unsigned char[cells]());
    if (!scores || !angles || !strongs || !marks) return StitchErrArgument;
    const auto cell = [&](long x, long y) {
        return static_cast<size_t>(x - range.left) * static_cast<size_t>(hg) +
               static_cast<size_t>(y - range.top);
    };
    const auto interior = [&](long x, long y) {
        return x > range.left && x < range.right && y > range.top && y < range.bottom;
    };
    // Whether (x, y) is strictly above every other cell of the block around it
    // (strict = true) or no cell of the block is strictly above it.
    const auto isPeak = [&](long x, long y, long half, bool strict) {
        const double s = scores[cell(x, y)];
        for (long bx = x - half; bx <= x + half; ++bx) {
            for (long by = y - half; by <= y + half; ++by) {
                if (bx < range.left || bx > range.right || by < range.top || by > range.bottom ||
                    (bx == x && by == y))
                    continue;
                const double other = scores[cell(bx, by)];
                if (strict ? !(s > other) : other > s) return false;
            }
        }
        return true;
    };

    // Every shift's score on its own (the search's bulk), then the best in order.
    tessaro::ParallelFor(range.left, long{range.right} + 1, [&](long x) {
        // A job writes only the cells of its own column, so the jobs need no lock.
        for (long y = range.top; y <= range.bottom; ++y)
            scores[cell(x, y)] =
                GetImageCorrel(m_pBufFirst.get(), m_pBufSecond.get(), static_cast<int>(x),
                               static_cast<int>(y), strongs[cell(x, y)]);
    });
    // Chosen serially with a strict comparison, so equal scores go to the first cell in column
    // order however the jobs were scheduled.
    double best = kNoScore;
    for (long x = range.left; x <= range.right; ++x) {
        for (long y = range.top; y <= range.bottom; ++y) {
            const double s = scores[cell(x, y)];
            if (interior(x, y) && s > best) {
                best = s;
                dx = x;
                dy = y;
            }
        }
    }
    angle = 0;

    // A strict peak of its 5 by 5 block marks up to 15 shifts: two columns and one row to either
    // side. Equal neighbouring maxima rule each other out and mark nothing.
    for (long x = range.left; x <= range.right; ++x)
        for (long y = range.top; y <= range.bottom; ++y)
            if (isPeak(x, y, 2, true))
                for (long mx = std::max<long>(x - 2, range.left);
                     mx <= std::min<long>(x + 2, range.right); ++mx)
                    for (long my = std::max<long>(y - 1, range.top);
                         my <= std::min<long>(y + 1, range.bottom); ++my)
                        marks[cell(mx, my)] = 1;

    // The turned scores of the marked shifts on their own, then taken in order.
    std::vector<std::pair<long, long>> marked;
    for (long x = range.left; x <= range.right; ++x)
        for (long y = range.top; y <= range.bottom; ++y)
            if (marks[cell(x, y)]) marked.emplace_back(x, y);
    const size_t jobs = marked.size() * kRotations;
    std::unique_ptr<double[]> turned(new (std::nothrow) double[jobs]);
    std::unique_ptr<int[]> turnedStrongs(new (std::nothrow) int[jobs]);
    if (!turned || !turnedStrongs) return StitchErrArgument;
    tessaro::ParallelFor(0, static_cast<long>(jobs), [&](long job) {
        // Each marked shift owns kRotations consecutive jobs: job 23 is marked shift 2 with slot
        // 3, which is -2 degrees.
        const auto [x, y] = marked[static_cast<size_t>(job) / kRotations];
        turned[job] = GetImageCorrel(m_pBufFirst.get(), m_ppRotate[job % kRotations].get(),
                                     static_cast<int>(x), static_cast<int>(y), turnedStrongs[job]);
    });
    for (size_t j = 0; j < marked.size(); ++j) {
        const auto [x, y] = marked[j];
        for (int i = 0; i < kRotations; ++i) {
            CRotateImage* rotated = m_ppRotate[i].get();
            const double s = turned[j * kRotations + i];
            // A turn has to beat the score so far, so equal scores go to the unturned image first
            // and then to the smaller angle. Border cells are raised too, because isPeak reads
            // them below.
            if (!(s > scores[cell(x, y)])) continue;
            scores[cell(x, y)] = s;
            strongs[cell(x, y)] = turnedStrongs[j * kRotations + i];
            angles[cell(x, y)] = rotated->m_dAngle;
            if (interior(x, y) && s > best) {
                best = s;
                dx = x;
                dy = y;
                angle = rotated->m_dAngle;
            }
        }
    }

    // The threshold lies below best for either sign. A best of 2.0 gives 0.6, or 1.8 for
    // telephoto; a best of -0.5 gives -1.0, or -0.55. With best at 0 the choice made above stands.
    double factor = 0;
    if (best > 0) factor = m_bTelephoto ? 0.9 : 0.3;
    if (best < 0) factor = m_bTelephoto ? 1.1 : 2.0;
    const double threshold = factor * best;
    const bool positive = best > 0;
    if (best != 0) {
        bool taken = false;
        double takenWeight = 0;
        for (long x = range.left + 1; x < range.right; ++x) {
            for (long y = range.top + 1; y < range.bottom; ++y) {
                const double s = scores[cell(x, y)];
                // A higher border neighbour can disqualify even the best interior cell. If no cell
                // passes, the earlier choice is kept.
                if (!(s > threshold) || !isPeak(x, y, 1, false)) continue;
                // Weighting lets a broad match beat a narrow one: score 1.0 with 500 strong pairs
                // weighs 500, score 2.0 with 100 weighs 200. The telephoto threshold of 1.8 would
                // already have dropped the first.
                const double w = strongs[cell(x, y)] * s;
                // With a negative best the weights are zero or below, and the lowest wins, so at
                // equal scores more strong pairs still count in favour.
                if (taken && !(positive ? w > takenWeight : w < takenWeight)) continue;
                taken = true;
                takenWeight = w;
                dx = x;
                dy = y;
                angle = angles[cell(x, y)];
                best = s;
            }
        }
    }
    score = best;
    return 0;
}
