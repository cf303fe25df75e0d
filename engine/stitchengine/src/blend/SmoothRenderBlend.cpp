// The blend across a dividing path: image A's side of the seam is copied
// into image B and a band around the seam is mixed level by level, with
// weights that ramp across the low-difference run around the seam.
#include <algorithm>
#include <cstring>
#include <new>

#include "Host.h"
#include "ParallelFor.h"
#include "SmoothRender.h"
#include "StitchElement.h"
#include "StitchOptions.h"

namespace {

// Weights of image A in units of 1/4096.
constexpr int32_t kWeightA = 4096;
// At the seam pixel both images count half.
constexpr int32_t kWeightSeam = 2048;

// Keeps an image locked for a scope; the engine's locks nest.
class ImageLock {
public:
    // A failed lock is remembered and not undone, so callers must ask Locked() before they touch
    // pixels.
    explicit ImageLock(CImage* image) : m_pImage(image), m_bLocked(image->Lock() == 0) {}
    ~ImageLock() {
        if (m_bLocked) m_pImage->Unlock();
    }
    ImageLock(const ImageLock&) = delete;
    ImageLock& operator=(const ImageLock&) = delete;
    bool Locked() const { return m_bLocked; }

private:
    CImage* m_pImage;
    bool m_bLocked;
};

bool RectInside(const tagRECT& r, long width, long height) {
    return r.left >= 0 && r.top >= 0 && r.right <= width && r.bottom <= height &&
           r.left <= r.right && r.top <= r.bottom;
}

// Division in C++ rounds towards zero, while block numbers need rounding down: FloorDiv(-1, 32) is
// -1, not 0.
long FloorDiv(long a, long b) {
    return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

// body(first, last) over blocks of [begin, end) on the engine's workers, cut where
// (index + offset) is a multiple of kRowBlock: a multiple of the eight pixels of a mask byte,
// so blocks whose indices are image columns share no byte of a mask.
template <typename Body>
void ForAlignedBlocks(long begin, long end, long offset, Body&& body) {
    if (end <= begin) return;
    const long block = tessaro::kRowBlock;
    const long firstBlock = FloorDiv(begin + offset, block);
    const long lastBlock = FloorDiv(end - 1 + offset, block);
    // Begin 0, end 50 and offset 20 give blocks 0 to 2, cut as [0, 12), [12, 44) and [44, 50). The
    // first and last are trimmed to the range, and the inner cuts fall where index + 20 is 32 or
    // 64.
    tessaro::ParallelFor(firstBlock, lastBlock + 1, [&](long b) {
        body(std::max(begin, b * block - offset), std::min(end, (b + 1) * block - offset));
    });
}

// Progress of the blend: 100 steps over the caller's range.
class BlendProgress {
public:
    BlendProgress(long start, long end) : m_dPos(start), m_dStep((end - start) / 100.0) {}
    bool Advance(double steps) {
        m_dPos += steps * m_dStep;
        return Report();
    }
    bool Report() {
        // The reported value is kept, so a sub-stage can start its own range exactly where the
        // last report stood.
        m_lLast = static_cast<long>(m_dPos + 0.5);
        return Host::ShowProgress(m_lLast);
    }
    // Where a sub-stage of the given steps ends.
    long EndAfter(double steps) const { return static_cast<long>(m_dPos + steps * m_dStep + 0.5); }
    // Moves on without a report, for a sub-stage that was given its own progress range.
    void Skip(double steps) { m_dPos += steps * m_dStep; }
    long Last() const { return m_lLast; }

private:
    double m_dPos;
    double m_dStep;
    long m_lLast = 0;
};

}  // namespace

// Maps a graph position to the overlap pixel and from there into each image by that image's
// overlap rectangle. It forms raw pixel pointers without checking, so the rectangles must have
// passed OverlapInsideImages and both images must be locked.
CSmoothRender::BandWalk::BandWalk(CSmoothRender& render, long graphRow, long graphColumn)
    : maskA(*render.m_pMaskA), maskB(*render.m_pMaskB), horizontal(render.m_bHorz == 1) {
    long ox, oy;
    render.OverlapPixel(graphRow, graphColumn, ox, oy);
    ax = ox + render.m_rcOverlapA.left;
    ay = oy + render.m_rcOverlapA.top;
    bx = ox + render.m_rcOverlapB.left;
    by = oy + render.m_rcOverlapB.top;
    pixelA =
        render.m_pImageA->m_pBits + int64_t{ay} * render.m_pImageA->m_lRowBytes + 3 * int64_t{ax};
    pixelB =
        render.m_pImageB->m_pBits + int64_t{by} * render.m_pImageB->m_lRowBytes + 3 * int64_t{bx};
    // One graph column onwards is the next pixel of a horizontal pair, three bytes away, but the
    // next image row of a vertical pair.
    strideA = horizontal ? 3 : render.m_pImageA->m_lRowBytes;
    strideB = horizontal ? 3 : render.m_pImageB->m_lRowBytes;
}

// Loops that mark pixels in B's mask go through here, since two workers setting bits of one byte
// could lose one. With B's overlap starting at column 20, the first block ends after graph row 11,
// and the next starts at column 32, a byte boundary.
template <typename Body>
void CSmoothRender::ForGraphRowBlocks(long begin, long end, Body&& body) const {
    // A horizontal pair's graph rows are image rows; a vertical pair's are B's image columns.
    ForAlignedBlocks(begin, end, m_bHorz == 1 ? 0 : long{m_rcOverlapB.left}, body);
}

// Both rectangles must have the same size, and each must fit the smaller of its image and its
// mask, because one walk steps through all four together.
bool CSmoothRender::OverlapInsideImages() const {
    const long w = m_rcOverlapA.right - m_rcOverlapA.left;
    const long h = m_rcOverlapA.bottom - m_rcOverlapA.top;
    return m_rcOverlapB.right - m_rcOverlapB.left == w &&
           m_rcOverlapB.bottom - m_rcOverlapB.top == h &&
           RectInside(m_rcOverlapA, std::min<long>(m_pImageA->Width(), m_pMaskA->m_lWidth),
                      std::min<long>(m_pImageA->Height(), m_pMaskA->m_lHeight)) &&
           RectInside(m_rcOverlapB, std::min<long>(m_pImageB->Width(), m_pMaskB->m_lWidth),
                      std::min<long>(m_pImageB->Height(), m_pMaskB->m_lHeight));
}

// Finds the seam of a fresh overlap and blends across it, changing image B. The three rectangles
// share one coordinate system. StitchOk does not promise a blend: an overlap that is too narrow,
// or one for which no path results, also ends that way.
long CSmoothRender::Run(const tagRECT& rcOverlap, const tagRECT& rcA, const tagRECT& rcB,
                        CStitchElement* element, unsigned long bHorz, long progressStart,
                        long progressEnd) {
    if (Host::ShowProgress(progressStart)) return StitchCancelled;
    m_pElement = element;
    m_bHorz = bHorz;
    m_lGraphWidth = rcOverlap.right - rcOverlap.left;
    m_lGraphHeight = rcOverlap.bottom - rcOverlap.top;
    // Here the two sides are still the overlap's own width and height, so a vertical pair's extent
    // across the seam is the height. The graph that SearchRun loads already has that extent as its
    // width.
    const long across = m_bHorz == 1 ? m_lGraphWidth : m_lGraphHeight;
    m_lBand = BandHalfWidth(across, m_pOptions->m_lWorkLevel);
    // Overlaps too narrow for the band's pyramid are left as they are.
    if (m_lGraphWidth < 8 || m_lGraphHeight < 8 || !PyramidLimitsMet(2 * m_lBand + 1, kMinPathRows))
        return StitchOk;
    if (m_lGraphWidth > kMaxGraphSide || m_lGraphHeight > kMaxGraphSide) return StitchErrArgument;
    // Shift the overlap into each image's own pixels: an overlap starting at 900 is column 800 of
    // an A placed at 100 and column 0 of a B placed at 900.
    m_rcOverlapA = rcOverlap;
    m_rcOverlapA.left -= rcA.left, m_rcOverlapA.right -= rcA.left;
    m_rcOverlapA.top -= rcA.top, m_rcOverlapA.bottom -= rcA.top;
    m_rcOverlapB = rcOverlap;
    m_rcOverlapB.left -= rcB.left, m_rcOverlapB.right -= rcB.left;
    m_rcOverlapB.top -= rcB.top, m_rcOverlapB.bottom -= rcB.top;
    if (!OverlapInsideImages()) return StitchErrArgument;
    ImageLock lockA(m_pImageA), lockB(m_pImageB);
    if (!lockA.Locked() || !lockB.Locked()) return StitchErrArgument;
    // The path search gets the first tenth of the progress range: 20 to 70 splits at 25.
    const long split = progressStart + (progressEnd - progressStart) / 10;
    if (const long rc = CalcDividingPath(progressStart, split)) return rc;
    if (!m_pwPath) return StitchOk;
    // The hook runs once the seam is known and before the blend alters B, so a refusal here stops
    // the blend in time.
    if (m_beforeBlend && !m_beforeBlend()) return StitchErrFailed;
    if (const long rc = StitchWithLaplace(split, progressEnd)) return rc;
    // A seam edit reads the graph's file back: a seam without it fails.
    if (!GraphKept()) return StitchErrInput;
    return Host::ShowProgress(progressEnd) ? StitchCancelled : StitchOk;
}

// Moves an existing seam through the caller's points, using the graph saved by the earlier render
// instead of computing one. Refused points are no error: the result is StitchOk with *pbAccepted
// at 0. With bCheckOnly the verdict is all the caller gets, and no blend follows.
long CSmoothRender::SearchRun(tagPOINT cell, unsigned long bHorz, tagRECT rcA, tagRECT rcB,
                              const tagPOINT* points, unsigned long bCheckOnly,
                              unsigned long* pbAccepted, unsigned short** path) {
    m_pElement = m_pOptions->m_matrix.GetElement(cell.x, cell.y);
    if (!m_pElement || !points || !pbAccepted) return StitchErrInput;
    m_bHorz = bHorz;
    m_rcOverlapA = rcA;
    m_rcOverlapB = rcB;
    // Only a tile layout keeps its row seams in the downward graph; in the other styles a vertical
    // pair's graph is found in the right-hand slot too.
    const bool rowSeam = m_pOptions->m_matrix.m_lStyle == STITCH_TILE && bHorz == 0;
    unsigned short* loaded = nullptr;
    if (!m_pOptions->m_fileManager.LoadGraphFile(
            rowSeam ? m_pElement->m_lGraphFileDown : m_pElement->m_lGraphFileRight, loaded,
            m_lGraphWidth, m_lGraphHeight))
        return StitchErrInput;
    // Takes over the loaded array, so each early return below frees it.
    std::unique_ptr<unsigned short[]> graph(loaded);
    // The saved graph must be the one of these overlap rectangles.
    const long overlapW = m_bHorz == 1 ? m_lGraphWidth : m_lGraphHeight;
    const long overlapH = m_bHorz == 1 ? m_lGraphHeight : m_lGraphWidth;
    if (m_lGraphWidth > kMaxGraphSide || m_lGraphHeight > kMaxGraphSide ||
        rcA.right - rcA.left != overlapW || rcA.bottom - rcA.top != overlapH ||
        !OverlapInsideImages())
        return StitchErrInput;
    m_lBand = BandHalfWidth(m_lGraphWidth, m_pOptions->m_lWorkLevel);
    ImageLock lockA(m_pImageA), lockB(m_pImageB);
    if (!lockA.Locked() || !lockB.Locked()) return StitchErrArgument;
    long rc = DividingPathByPoints(graph.get(), cell, points, bCheckOnly, pbAccepted);
    if (rc != StitchOk || *pbAccepted == 0 || bCheckOnly) return rc;
    // A seam too short for the band pyramids is refused like an unusable point.
    if (!m_pwPath || m_pwPath[0] < kMinPathRows + 2 ||
        !PyramidLimitsMet(2 * m_lBand + 1, m_pwPath[0] - 2)) {
        FreePath();
        *pbAccepted = 0;
        return StitchOk;
    }
    m_lBandWidth = 2 * m_lBand + 1;
    // Word 0 of the path counts all its words, two of them header: 402 words are 400 rows. The
    // test above therefore also keeps this from going below kMinPathRows.
    m_lPathRows = m_pwPath[0] - 2;
    rc = SetWeightedFlags(graph.get());
    // The flags now hold what the blend needs, so the graph's memory is given back before the
    // pyramids are allocated.
    graph.reset();
    if (rc != StitchOk) return rc;
    if ((rc = StitchWithLaplace(0, 100)) != StitchOk) return rc;
    // Copies the header words too, so the caller's buffer must have room for m_pwPath[0] entries.
    if (path && *path) std::memcpy(*path, m_pwPath, sizeof(unsigned short) * m_pwPath[0]);
    FreePath();
    return StitchOk;
}

// Blends the band around the path, one colour channel after another. A's and B's band pixels
// become Laplace levels, each level is mixed by the smoothed weights, and the rebuilt level 0 is
// written to B. ReplaceData then brings over A's side outside the band. The path, flags and
// extents must be ready, and the flags and extents are used up.
long CSmoothRender::StitchWithLaplace(long progressStart, long progressEnd) {
    if (!m_pwPath || !m_plFlags || !m_plExtent || !PyramidLimitsMet(m_lBandWidth, m_lPathRows))
        return StitchErrArgument;
    BlendProgress progress(progressStart, progressEnd);
    if (AllocMemoryForPyramid() != StitchOk) {
        ReleaseMemoryForPyramid();
        return StitchErrArgument;
    }
    if (progress.Report()) return StitchCancelled;
    static constexpr long kReduce[5] = {8, 5, 1, 0, 0};
    static constexpr long kExpand[5] = {8, 8, 5, 2, 1};
    std::copy(kReduce, kReduce + 5, m_alReduceFilter);
    std::copy(kExpand, kExpand + 5, m_alExpandFilter);
    // The counts cover the non-zero entries above: three to reduce, five to expand.
    m_lReduceTaps = 3;
    m_lExpandTaps = 5;
    SetWeightedCoefficients();
    if (progress.Advance(2)) return StitchCancelled;
    // The weights depend on the seam and not on colour, so their pyramid is built once, before the
    // channel loop.
    if (const long rc = StartupWeightedGaussianPyramid()) return rc;
    if (progress.Advance(2)) return StitchCancelled;
    // A channel takes 1 + 5 + 17 + 1 + 7 + 1 = 32 steps; three of them and the four steps before
    // make up the 100. A changed step here needs a matching change elsewhere.
    for (m_lChannel = 0; m_lChannel < 3; ++m_lChannel) {
        GetOriginOverlapData();
        if (progress.Advance(1)) return StitchCancelled;
        if (const long rc = StartupGaussianPyramid()) return rc;
        if (progress.Advance(5)) return StitchCancelled;
        long rc = StartupLaplacePyramid(progress.Last(), progress.EndAfter(17));
        progress.Skip(17);
        if (rc) return rc;
        StartupWeightedLaplacePyramid();
        if (progress.Advance(1)) return StitchCancelled;
        rc = ReconstructLaplacePyramid(progress.Last(), progress.EndAfter(7));
        progress.Skip(7);
        if (rc) return rc;
        ReplaceWithLaplace();
        // The next channel blends with the same weights, kept in A's levels.
        if (m_lChannel < 2) KeepWeightsForNextChannel();
        if (progress.Advance(1)) return StitchCancelled;
    }
    ReplaceData();
    ReleaseMemoryForPyramid();
    return StitchOk;
}

// Fills level 0 of the weights, one row of 2 * band + 1 entries per path row with the seam at
// index band. A's weight falls from 4096 on the left to 0 on the right.
void CSmoothRender::SetWeightedCoefficients() {
    const long band = m_lBand, width = m_lBandWidth;
    tessaro::ParallelForBlocks(
        0, m_lPathRows, tessaro::kRowBlock, [&](long firstRow, long lastRow) {
            for (long k = firstRow; k < lastRow; ++k) {
                int32_t* weight = m_pplPyramidW[0].get() + int64_t{k} * width;
                // An unflagged seam pixel gets no ramp but a hard edge: A up to the pixel before
                // the seam, B from the seam on.
                if (!m_plFlags[int64_t{k} * width + band]) {
                    std::fill(weight, weight + band, kWeightA);
                    std::fill(weight + band, weight + width, 0);
                    continue;
                }
                // Lengths of the run on either side of the seam. Neither may exceed the band, or
                // the ramps would leave the row.
                const long left = m_plExtent[2 * k], right = m_plExtent[2 * k + 1];
                weight[band] = kWeightSeam;
                // A linear ramp across the run: steps of 4096 / (2n + 1).
                const double s = 1.0 / (2 * left + 1);
                double factor = 0.5;
                // With left = 2 the factor goes 0.5, 0.7, 0.9, giving weights 2867 and 3686 before
                // the full 4096. On the right the same length gives 1228 and 409, then 0. A length
                // of 0 skips the loop, and the full weight starts right beside the seam.
                for (long d = 1; d <= left; ++d) {
                    factor += s;
                    weight[band - d] = static_cast<int32_t>(kWeightA * factor);
                }
                std::fill(weight, weight + (band - left), kWeightA);
                const double sr = 1.0 / (2 * right + 1);
                factor = 0.5;
                for (long d = 1; d <= right; ++d) {
                    factor -= sr;
                    weight[band + d] = static_cast<int32_t>(kWeightA * factor);
                }
                std::fill(weight + band + right + 1, weight + width, 0);
            }
        });
    // Freed here, so a further blend needs SetWeightedFlags to run again first.
    m_plFlags.reset();
    m_plExtent.reset();
}

// Loads one channel of both images into level 0, straightened so that the seam stands in the
// middle of each row. Where an image lacks a pixel, the other one's value stands in, which keeps
// false edges out of the pyramids.
void CSmoothRender::GetOriginOverlapData() {
    const long ch = m_lChannel;
    const unsigned long fill = m_pOptions->m_clrFill;
    // The fill colour holds red in its lowest byte; pixels are blue, green, red.
    const auto fillByte = static_cast<int16_t>((fill >> (8 * (2 - ch))) & 0xFF);
    int16_t* a = m_ppsPyramidA[0].get();
    int16_t* b = m_ppsPyramidB[0].get();
    const long first = PathFirstRow();
    ForGraphRowBlocks(first, first + m_lPathRows, [&](long firstRow, long lastRow) {
        for (long k = firstRow - first; k < lastRow - first; ++k) {
            // Clear the row first: entries beyond the graph's edge, and rows without a path
            // column, are not written below.
            std::fill_n(a + int64_t{k} * m_lBandWidth, m_lBandWidth, 0);
            std::fill_n(b + int64_t{k} * m_lBandWidth, m_lBandWidth, 0);
            const long c = PathColumnOfRow(k);
            if (c == kNoColumn) continue;
            const long from = std::max(c - m_lBand, 0L);
            const long to = std::min(c + m_lBand, m_lGraphWidth - 1);
            BandWalk walk(*this, first + k, from);
            // Where the clipped band starts in the row: with band 10 and seam column 4, from is 0
            // and the first entry is 6, which leaves the seam at index 10.
            const int64_t i0 = int64_t{k} * m_lBandWidth + (from - c + m_lBand);
            for (long x = from; x <= to; ++x, walk.Next()) {
                const int64_t i = i0 + (x - from);
                const bool inA = walk.InA(), inB = walk.InB();
                if (inA && inB) {
                    a[i] = walk.pixelA[ch];
                    b[i] = walk.pixelB[ch];
                } else if (inA) {
                    // Equal values make the mix at this pixel independent of its weight. B's mask
                    // bit waits for the last channel: set sooner, it would make the next channel
                    // count the pixel as covered by both and mix in B's old value.
                    a[i] = b[i] = walk.pixelA[ch];
                    // The blended value is A's own: B now covers the pixel.
                    if (ch == 2) walk.CoverB();
                } else if (inB) {
                    a[i] = b[i] = walk.pixelB[ch];
                } else {
                    a[i] = b[i] = fillByte;
                }
            }
        }
    });
}

// Mixes the levels in place. The result needs 32 bits because it keeps the factor 4096, so it
// takes over the weight's slot, and the weight moves to A's slot, whose value is no longer needed.
void CSmoothRender::StartupWeightedLaplacePyramid() {
    for (long l = 0; l < m_lLevels; ++l) {
        int16_t* a = m_ppsPyramidA[l].get();
        const int16_t* b = m_ppsPyramidB[l].get();
        int32_t* w = m_pplPyramidW[l].get();
        const int64_t width = LevelWidth(l);
        tessaro::ParallelForBlocks(0, LevelHeight(l), tessaro::kRowBlock,
                                   [&](long first, long last) {
                                       for (int64_t i = first * width; i < last * width; ++i) {
                                           const int32_t weight = w[i];
                                           // With a = 100, b = 60 and weight 1024 this is 102400 +
                                           // 184320 = 286720, or 70 times 4096.
                                           w[i] = a[i] * weight + (kWeightA - weight) * b[i];
                                           a[i] = static_cast<int16_t>(weight);
                                       }
                                   });
    }
}

// Has to run after ReplaceWithLaplace has read the blended level 0 from these slots, and before
// GetOriginOverlapData overwrites the weights parked in A's level 0.
void CSmoothRender::KeepWeightsForNextChannel() {
    for (long l = 0; l < m_lLevels; ++l) {
        const int16_t* weights = m_ppsPyramidA[l].get();
        int32_t* to = m_pplPyramidW[l].get();
        const int64_t width = LevelWidth(l);
        tessaro::ParallelForBlocks(
            0, LevelHeight(l), tessaro::kRowBlock, [&](long first, long last) {
                std::copy(weights + first * width, weights + last * width, to + first * width);
            });
    }
}

// Writes the rebuilt channel back to B, with the same clipping and row offset as
// GetOriginOverlapData, so each value returns to the pixel it came from. The other two channel
// bytes stay untouched for their own passes.
void CSmoothRender::ReplaceWithLaplace() {
    const long ch = m_lChannel, first = PathFirstRow();
    const int32_t* blended = m_pplPyramidW[0].get();
    ForGraphRowBlocks(first, first + m_lPathRows, [&](long firstRow, long lastRow) {
        for (long k = firstRow - first; k < lastRow - first; ++k) {
            const long c = PathColumnOfRow(k);
            if (c == kNoColumn) continue;
            const long from = std::max(c - m_lBand, 0L);
            const long to = std::min(c + m_lBand, m_lGraphWidth - 1);
            BandWalk walk(*this, first + k, from);
            const int32_t* v = blended + int64_t{k} * m_lBandWidth + (from - c + m_lBand);
            // The shift by 12 removes the factor 4096, so 286720 becomes 70. Separately mixed
            // levels can add up to less than 0 or more than 255, hence the clamp.
            for (long x = from; x <= to; ++x, ++v, walk.Next())
                walk.pixelB[ch] = static_cast<unsigned char>(std::clamp(*v >> 12, 0, 255));
        }
    });
}

// Copies A's side of the seam into B, up to the band that the channel passes have already written.
void CSmoothRender::ReplaceData() {
    // The path covers graph rows first to last, both included.
    const long first = PathFirstRow(), last = m_pwPath[1];
    const long firstColumn = PathColumnOfRow(0);
    const long lastColumn = PathColumnOfRow(m_lPathRows - 1);
    // A's pixels left of this column of a graph row go to B. Rows beyond the path keep the side
    // its end columns give them; a path row without a column keeps B's own pixels.
    auto copiedColumns = [&](long row) -> long {
        const long c = row < first  ? firstColumn
                       : row > last ? lastColumn
                                    : PathColumnOfRow(row - first);
        if (c == kNoColumn) return 0;
        // With seam column 50 and band 10, a path row copies columns 0 to 39 and leaves the
        // blended band alone. A row beyond the path has no band, so it copies 0 to 49, right up to
        // the seam.
        return std::min(row < first || row > last ? c : std::max(c - m_lBand, 0L), m_lGraphWidth);
    };
    ForGraphRowBlocks(0, m_lGraphHeight, [&](long firstRow, long lastRow) {
        for (long row = firstRow; row < lastRow; ++row) {
            long columns = copiedColumns(row);
            if (columns <= 0) continue;
            for (BandWalk walk(*this, row, 0); columns > 0; --columns, walk.Next()) {
                // Where A has no pixel, B keeps its own colour and its mask bit as it was.
                if (!walk.InA()) continue;
                std::memcpy(walk.pixelB, walk.pixelA, 3);
                walk.CoverB();
            }
        }
    });
}
