/*
 * Builds a 256-entry table per channel for each image so that its colours follow a reference
 * image. Run picks the routine for the layout; rows, columns and tile grids count histograms of
 * the neighbouring overlaps, choose the reference, give it the identity table and work outwards.
 * ChainPair builds each table from that of the neighbour nearer the reference, so the order of the
 * walk matters. In a pair block entry 0 belongs to the left or upper image and entry 1 to the
 * other. A cancelled run leaves some tables new and some old, so a caller that needs the old ones
 * must save them.
 */
#include "CoarseColorCorrection.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "ColorCorrection.h"
#include "Host.h"
#include "Image.h"
#include "ParallelFor.h"
#include "Rect.h"
#include "StitchOptions.h"

// Progress from 80 to 100 in even float steps; silent when quiet.
class CCoarseColorCorrection::Progress {
public:
    Progress(bool quiet, float step) : m_quiet(quiet), m_step(step) {}
    // True when the host asks to stop.
    bool Advance() {
        // A quiet run never calls the host, so it cannot be cancelled either.
        if (m_quiet) return false;
        m_percent += m_step;
        // Adding a half rounds to the nearest percent, so float error in the steps does not show
        // 99 at the end.
        return Host::ShowProgress(static_cast<long>(m_percent + 0.5f));
    }

private:
    bool m_quiet;
    float m_step;
    float m_percent = 80.0f;
};

namespace {

using ImageHist = CCoarseColorCorrection::ImageHist;
using PairBlock = CCoarseColorCorrection::PairBlock;

// Zeroed pair blocks; empty when memory is short.
std::unique_ptr<PairBlock[]> NewBlocks(long count) {
    // At least one block is allocated even without pairs, because the callers take the address of
    // the first histogram whatever the count.
    std::unique_ptr<PairBlock[]> blocks(new (std::nothrow) PairBlock[count > 0 ? count : 1]);
    if (blocks)
        std::memset(blocks.get(), 0,
                    sizeof(PairBlock) * static_cast<size_t>(count > 0 ? count : 1));
    return blocks;
}

// Column (or row) of the image an entry of a row of pair blocks stands for.
long EntryPosition(long entry) {
    // Pair i supplies entries 2i and 2i + 1 for images i and i + 1, so an inner image appears
    // twice: entries 0, 1, 2, 3, 4 stand for images 0, 1, 1, 2, 2.
    return entry == 0 ? 0 : (entry - 1) / 2 + 1;
}

// Shares the last 20 percent among the units; no units gives a step of 0 instead of a division by
// zero.
float Step(long units) {
    return units > 0 ? 20.0f / static_cast<float>(units) : 0.0f;
}

struct HistSummary {
    unsigned char median, range;
    bool empty;
};

// Reduces a colour histogram to the median and the spread of its grey levels, the two figures
// GetBestHist compares.
HistSummary Summarise(const ImageHist& h) {
    uint32_t grey[256];
    uint64_t total = 0;
    for (int k = 0; k < 256; ++k) {
        // The sum is widened to 64 bits so that three large counts cannot overflow. The division
        // drops a level whose three counts add up to less than 3.
        grey[k] = static_cast<uint32_t>((uint64_t{h[0][k]} + h[1][k] + h[2][k]) / 3);
        total += grey[k];
    }
    int median = 0, low = -1, high = -1;
    uint64_t running = 0;
    for (int k = 0; k < 256; ++k) {
        running += grey[k];
        // Counts the levels whose running total is still within half. With 4 counts at level 100
        // and 6 at level 200 half is 5, levels 0 to 199 pass, and the median is 200. Without
        // counts this would reach 256, which does not fit a byte, but the empty case returns
        // first.
        if (running <= total / 2) ++median;
        if (grey[k] != 0) {
            if (low < 0) low = k;
            high = k;
        }
    }
    // An entry without counts (an empty cell of a tile grid) spans nothing.
    if (low < 0) return HistSummary{0, 0, true};
    return HistSummary{static_cast<unsigned char>(median), static_cast<unsigned char>(high - low),
                       false};
}

}  // namespace

// The level is the pyramid level the histograms are taken from. A style not listed leaves the
// tables as they are and counts as success.
long CCoarseColorCorrection::Run(long level, unsigned long quiet) {
    m_bQuiet = quiet;
    switch (m_pOptions->m_matrix.m_lStyle) {
        case STITCH_HORIZONTAL:
            return CorrectHistLandscape(level);
        case STITCH_VERTICAL:
            return CorrectHistSkyscraper(level);
        case STITCH_360:
            return CorrectHistPanorama(level);
        case STITCH_TILE:
            return CorrectHistWideangle(level);
        default:
            return 0;
    }
}

// Fills one block with the channel histograms of the shared area, as seen in each image of the
// pair. A missing cell or a level that cannot be opened gives StitchErrInput, an empty overlap
// StitchErrFailed.
long CCoarseColorCorrection::ComputeHist(PairBlock* block, long col1, long row1, long col2,
                                         long row2, long level, unsigned long horizontal) {
    const CStitchMatrix& m = m_pOptions->m_matrix;
    CStitchElement* first = m.GetElement(col1, row1);
    CStitchElement* second = m.GetElement(col2, row2);
    if (!first || !second) return StitchErrInput;
    const int lv = static_cast<int>(level);
    CImage images[2];
    DIBHandle handles[2] = {first->LockHDib(lv), nullptr};
    // The second level is locked only if the first was; a null handle then tells giveBack what not
    // to unlock.
    if (handles[0]) handles[1] = second->LockHDib(lv);
    const auto giveBack = [&] {
        // Detaching comes before unlocking, since the handles belong to the elements and the local
        // images must not keep or free them.
        for (CImage& image : images) image.Detach();
        if (handles[0]) first->UnlockHDib(lv);
        if (handles[1]) second->UnlockHDib(lv);
    };
    if (!handles[0] || !handles[1] || images[0].Attach(handles[0]) != 0 ||
        images[1].Attach(handles[1]) != 0) {
        giveBack();
        return StitchErrInput;
    }
    // Both rectangles are stored on the first element: entries 0 and 1 for a right neighbour, 2
    // and 3 for a lower one, each in the coordinates of the image it is applied to.
    tagRECT rects[2] = {first->m_rcOverlap[horizontal ? 0 : 2],
                        first->m_rcOverlap[horizontal ? 1 : 3]};
    if (IsRectEmpty(&rects[0]) || IsRectEmpty(&rects[1])) {
        giveBack();
        return StitchErrFailed;
    }
    // The rectangles are in full-size pixels and are divided down to the level: at level 2 a left
    // edge of 403 becomes 100.
    const long zoom = 1L << level;
    std::memset(block, 0, sizeof(PairBlock));
    for (int k = 0; k < 2; ++k) {
        tagRECT& r = rects[k];
        r.left /= zoom;
        r.top /= zoom;
        r.right /= zoom;
        r.bottom /= zoom;
        CImage& image = images[k];
        if (image.Lock() != 0) {
            giveBack();
            return StitchErrInput;
        }
        // Only what the level holds is counted.
        tagRECT held, counted;
        SetRect(&held, 0, 0, image.Width(), image.Height());
        IntersectRect(&counted, &r, &held);
        // A histogram per block of rows, added up afterwards.
        struct Counts {
            ImageHist hist;
        };
        // Rounds up so that a last, shorter block gets its own histogram; the clamp keeps the
        // count from going negative.
        const long blocks = std::max(
            0L, (counted.bottom - counted.top + tessaro::kRowBlock - 1) / tessaro::kRowBlock);
        // The trailing parentheses zero the counts, which the workers only ever increment.
        const std::unique_ptr<Counts[]> parts(new (std::nothrow) Counts[blocks]());
        if (!parts) {
            image.Unlock();
            giveBack();
            return StitchErrArgument;
        }
        tessaro::ParallelForBlocks(
            counted.top, counted.bottom, tessaro::kRowBlock, [&](long firstRow, long lastRow) {
                // Each block of rows has its own histogram, found from its first row, so the
                // workers never write to the same counter and need no lock.
                ImageHist& part = parts[(firstRow - counted.top) / tessaro::kRowBlock].hist;
                for (long y = firstRow; y < lastRow; ++y) {
                    const unsigned char* p =
                        image.m_pBits + int64_t{y} * image.m_lRowBytes + 3 * int64_t{counted.left};
                    for (long x = counted.left; x < counted.right; ++x, p += 3) {
                        ++part[0][p[0]];
                        ++part[1][p[1]];
                        ++part[2][p[2]];
                    }
                }
            });
        image.Unlock();
        ImageHist& hist = (*block)[k];
        for (long b = 0; b < blocks; ++b)
            for (int c = 0; c < 3; ++c)
                for (int v = 0; v < 256; ++v) hist[c][v] += parts[b].hist[c][v];
    }
    giveBack();
    return 0;
}

// Picks the histogram entry from which the reference image is taken. A wider grey range wins; when
// two ranges are close, the higher median decides.
long CCoarseColorCorrection::GetBestHist(const ImageHist* hists, long count, long* index,
                                         long* second) {
    std::vector<HistSummary> summary(static_cast<size_t>(count > 0 ? count : 0));
    for (long i = 0; i < count; ++i) summary[static_cast<size_t>(i)] = Summarise(hists[i]);
    const auto select = [&](long skipA, long skipB) {
        // Starting at entry 0 means that a set with nothing but empty entries still returns a
        // valid index.
        long best = 0, bestRange = 0;
        for (long i = 0; i < count; ++i) {
            if (i == skipA || i == skipB) continue;
            const HistSummary& s = summary[static_cast<size_t>(i)];
            if (s.empty) continue;
            const long r = s.range;
            // A tolerance of about a tenth of the range: for 200 it is 205 * 200 / 256 = 160, then
            // 160 / 8 = 20.
            const long t = ((205 * r) / 256) / 8;
            bool tie;
            if (r > bestRange) {
                // Only a lead beyond the tolerance wins outright. Against a best range of 170 a
                // range of 200 wins, as 170 < 180; against 190 it is a tie and the median decides.
                if (bestRange < r - t) {
                    best = i;
                    bestRange = r;
                    continue;
                }
                tie = true;
            } else {
                tie = r > bestRange - t;
            }
            if (tie && summary[static_cast<size_t>(best)].median < s.median) {
                best = i;
                bestRange = r;
            }
        }
        return best;
    };
    long result = select(-1, -1);
    if (count > 2) {
        const long b1 = result;
        long partner = -1;
        // Within a row of pairs an inner image owns an odd entry and the even one after it, so
        // entry 3 partners with 4. The first and last entries have no partner.
        if (b1 != 0 && b1 != count - 1) partner = (b1 % 2 == 1) ? b1 + 1 : b1 - 1;
        // With more than two entries the runner-up is returned: the winner and its partner entry
        // are both left out of the second pass.
        result = select(b1, partner);
    }
    if (result < 0 || result >= count) result = 0;
    *index = result;
    *second = 0;
    return 1;
}

// The identity table leaves the reference image's colours unchanged and gives the chain its
// starting point.
void CCoarseColorCorrection::SetIdentity(long col, long row) {
    CStitchElement* e = m_pOptions->m_matrix.GetElement(col, row);
    if (!e) return;
    for (int c = 0; c < 3; ++c)
        for (int v = 0; v < 256; ++v) e->m_abyLut[c][v] = static_cast<unsigned char>(v);
}

// Sets the table of image x so that its colours match image y after y's own correction. The table
// of y must already be final, otherwise x inherits stale values.
long CCoarseColorCorrection::ChainPair(long colX, long rowX, long colY, long rowY,
                                       const ImageHist& histX, const ImageHist& histY,
                                       Progress& progress) {
    const CStitchMatrix& m = m_pOptions->m_matrix;
    CStitchElement* x = m.GetElement(colX, rowX);
    const CStitchElement* y = m.GetElement(colY, rowY);
    if (!x || !y) return 0;
    CColorCorrection correction;
    unsigned char map[256];
    for (int c = 0; c < 3; ++c) {
        correction.Run(histY[c], histX[c], map);
        // Joins two steps: the map takes a level of x to the matching level of y, and y's table
        // takes that to the corrected one. If map[90] is 100 and y's table sends 100 to 110, x
        // sends 90 to 110.
        for (int v = 0; v < 256; ++v) x->m_abyLut[c][v] = y->m_abyLut[c][map[v]];
        if (progress.Advance()) return StitchCancelled;
    }
    return 0;
}

long CCoarseColorCorrection::CorrectHistLandscape(long level) {
    const CStitchMatrix& m = m_pOptions->m_matrix;
    const long n = m.m_lCols;
    if (n <= 0) return 0;
    auto blocks = NewBlocks(n - 1);
    if (!blocks) return StitchErrArgument;
    // All pairs are measured before any table is touched, so a pair that fails here leaves the
    // tables unchanged.
    for (long i = 0; i + 1 < n; ++i)
        if (const long r = ComputeHist(&blocks[i], i, 0, i + 1, 0, level, 1); r != 0) return r;
    long ref = -1;
    // The first marked image from the left is the reference; the histograms choose only when there
    // is no mark.
    for (long c = 0; c < n && ref < 0; ++c)
        if (const CStitchElement* e = m.GetElement(c, 0); e && e->m_bBrightnessRef == 1) ref = c;
    if (ref < 0) {
        long entry = 0, second = 0;
        // The pair blocks lie one after another, so they can be read as one flat array of 2 * (n -
        // 1) histograms.
        GetBestHist(&blocks[0][0], 2 * (n - 1), &entry, &second);
        ref = EntryPosition(entry);
    }
    SetIdentity(ref, 0);
    // One step per channel for each of the n - 1 chained images: four images make 9 steps, which
    // end at 100.
    Progress progress(m_bQuiet != 0, Step(3 * n - 3));
    // Going left, image i is the left side of pair i and takes entry 0, its finished neighbour
    // entry 1.
    for (long i = ref - 1; i >= 0; --i)
        if (const long r = ChainPair(i, 0, i + 1, 0, blocks[i][0], blocks[i][1], progress); r != 0)
            return r;
    // Going right, image i is the second side of pair i - 1, so the two entries change places.
    for (long i = ref + 1; i < n; ++i)
        if (const long r = ChainPair(i, 0, i - 1, 0, blocks[i - 1][1], blocks[i - 1][0], progress);
            r != 0)
            return r;
    return 0;
}

// The same walk as for a row, but along column 0. The final 0 passed to ComputeHist selects the
// overlap rectangles of lower neighbours.
long CCoarseColorCorrection::CorrectHistSkyscraper(long level) {
    const CStitchMatrix& m = m_pOptions->m_matrix;
    const long n = m.m_lRows;
    if (n <= 0) return 0;
    auto blocks = NewBlocks(n - 1);
    if (!blocks) return StitchErrArgument;
    for (long i = 0; i + 1 < n; ++i)
        if (const long r = ComputeHist(&blocks[i], 0, i, 0, i + 1, level, 0); r != 0) return r;
    // A mark on any row counts, the last one included.
    long ref = -1;
    for (long row = 0; row < n && ref < 0; ++row)
        if (const CStitchElement* e = m.GetElement(0, row); e && e->m_bBrightnessRef == 1)
            ref = row;
    if (ref < 0) {
        long entry = 0, second = 0;
        GetBestHist(&blocks[0][0], 2 * (n - 1), &entry, &second);
        ref = EntryPosition(entry);
    }
    SetIdentity(0, ref);
    Progress progress(m_bQuiet != 0, Step(3 * n - 3));
    for (long i = ref - 1; i >= 0; --i)
        if (const long r = ChainPair(0, i, 0, i + 1, blocks[i][0], blocks[i][1], progress); r != 0)
            return r;
    for (long i = ref + 1; i < n; ++i)
        if (const long r = ChainPair(0, i, 0, i - 1, blocks[i - 1][1], blocks[i - 1][0], progress);
            r != 0)
            return r;
    return 0;
}

// No image serves as a reference here: each gets the identity table, so the level is not needed
// and no histograms are counted.
long CCoarseColorCorrection::CorrectHistPanorama(long) {
    const long n = m_pOptions->m_matrix.m_lCols;
    Progress progress(m_bQuiet != 0, Step(n));
    for (long c = 0; c < n; ++c) {
        SetIdentity(c, 0);
        if (progress.Advance()) return StitchCancelled;
    }
    return 0;
}

long CCoarseColorCorrection::CorrectHistWideangle(long level) {
    const CStitchMatrix& m = m_pOptions->m_matrix;
    const long cols = m.m_lCols, rows = m.m_lRows;
    if (cols <= 0 || rows <= 0) return 0;
    // Pair c of row r sits at r * perRow + c in the across array; the walks below rely on the same
    // formula.
    const long perRow = cols - 1;
    auto across = NewBlocks(rows * perRow);
    auto down = NewBlocks(rows - 1);
    if (!across || !down) return StitchErrArgument;
    // A pair with an empty cell keeps its zeroed block, which Summarise reports as empty, so it
    // cannot win the choice of reference.
    for (long r = 0; r < rows; ++r)
        for (long c = 0; c + 1 < cols; ++c)
            if (m.GetElement(c, r) && m.GetElement(c + 1, r))
                if (const long res = ComputeHist(&across[r * perRow + c], c, r, c + 1, r, level, 1);
                    res != 0)
                    return res;

    long refCol = -1, refRow = -1;
    // The search stops within a row but not across rows, so with several marks the lowest marked
    // row wins, and in it the leftmost mark.
    for (long r = 0; r < rows; ++r) {
        bool foundInRow = false;
        for (long c = 0; c < cols && !foundInRow; ++c) {
            if (const CStitchElement* e = m.GetElement(c, r); e && e->m_bBrightnessRef == 1) {
                refCol = c;
                refRow = r;
                foundInRow = true;
            }
        }
    }
    const auto chooseByHistograms = [&] {
        long entry = 0, second = 0;
        GetBestHist(&across[0][0], rows * 2 * perRow, &entry, &second);
        const long perRowEntries = 2 * perRow;
        // Turns a flat entry back into a cell. With three columns there are 4 entries per row, so
        // entry 6 is in row 1 and its remainder 2 stands for column 1. A single column has no side
        // pairs and falls back to cell 0, 0.
        refRow = perRowEntries > 0 ? entry / perRowEntries : 0;
        refCol = perRowEntries > 0 ? EntryPosition(entry % perRowEntries) : 0;
    };
    if (refCol < 0) chooseByHistograms();
    // Counts the vertical overlaps of the reference column only. The blocks are cleared each time
    // because a second attempt may use another column.
    const auto computeDown = [&]() -> long {
        std::memset(down.get(), 0,
                    sizeof(PairBlock) * static_cast<size_t>(rows > 1 ? rows - 1 : 1));
        for (long r = 0; r + 1 < rows; ++r)
            if (m.GetElement(refCol, r) && m.GetElement(refCol, r + 1))
                if (const long res = ComputeHist(&down[r], refCol, r, refCol, r + 1, level, 0);
                    res != 0)
                    return res;
        return 0;
    };
    // If the column of the first choice cannot be measured, the histograms choose again, even over
    // a marked image. A second failure ends the run before any table has been changed.
    if (computeDown() != 0) {
        chooseByHistograms();
        if (const long res = computeDown(); res != 0) return res;
    }

    SetIdentity(refCol, refRow);
    // Allows three steps for each cell but the reference. Empty cells take no steps, so a grid
    // with holes ends below 100.
    Progress progress(m_bQuiet != 0, Step(3 * cols * rows - 3));
    const auto chain = [&](long cx, long rx, long cy, long ry, const ImageHist& hx,
                           const ImageHist& hy) -> long {
        if (!m.GetElement(cx, rx) || !m.GetElement(cy, ry)) return 0;
        return ChainPair(cx, rx, cy, ry, hx, hy, progress);
    };
    // The reference column is finished first, upwards and then downwards, because each row below
    // starts from its cell in that column.
    for (long r = refRow - 1; r >= 0; --r)
        if (const long res = chain(refCol, r, refCol, r + 1, down[r][0], down[r][1]); res != 0)
            return res;
    for (long r = refRow + 1; r < rows; ++r)
        if (const long res = chain(refCol, r, refCol, r - 1, down[r - 1][1], down[r - 1][0]);
            res != 0)
            return res;
    // Each row spreads left and right from the reference column. An empty cell breaks the chain:
    // it is skipped, and so is the step of the cell beyond it, whose table stays as it was.
    for (long r = 0; r < rows; ++r) {
        for (long c = refCol - 1; c >= 0; --c) {
            const PairBlock& b = across[r * perRow + c];
            if (const long res = chain(c, r, c + 1, r, b[0], b[1]); res != 0) return res;
        }
        for (long c = refCol + 1; c < cols; ++c) {
            // To the right of the reference column the pair is shared with the image before, hence
            // c - 1 and the swapped entries.
            const PairBlock& b = across[r * perRow + c - 1];
            if (const long res = chain(c, r, c - 1, r, b[1], b[0]); res != 0) return res;
        }
    }
    return 0;
}
