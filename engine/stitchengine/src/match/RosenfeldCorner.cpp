/*
 * Picks strong, well-spaced corner points from a rectangle of a 24-bit image. Asking for the
 * corner list first runs the detector, which blurs a grey copy of the rectangle, scores the pixels
 * inside its border and sorts the local maxima into the member list, strongest first. The list is
 * then thinned by distance and moved into image coordinates. Rows are handled in parallel blocks,
 * and each block writes only its own rows or its own slot, so the order in which workers finish
 * does not change the result.
 */
#include "RosenfeldCorner.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>

#include "ParallelFor.h"

namespace {

// A soft limit: strengths are kept or dropped as whole groups, and the group that crosses 80 is
// kept. With 70 stronger candidates and 30 of strength 12, all 100 stay.
constexpr int kCandidateCap = 80;

// Both bounds belong to the region, hence the + 1: columns 10 to 19 are 10 wide. Reversed bounds
// give zero or less, which the callers reject.
long RegionWidth(const CCornerDetector::ImageRegion& r) {
    return r.m_lRight - r.m_lLeft + 1;
}
long RegionHeight(const CCornerDetector::ImageRegion& r) {
    return r.m_lBottom - r.m_lTop + 1;
}

void GreyRow(const unsigned char* pixels, unsigned char* out, long n) {
    // The weights add up to 1024, so the shift by 10 divides by their sum and the result stays
    // within 0 to 255.
    for (long i = 0; i < n; ++i, pixels += 3)
        out[i] =
            static_cast<unsigned char>((117 * pixels[0] + 601 * pixels[1] + 306 * pixels[2]) >> 10);
}

}  // namespace

void CCornerDetector::BlurHImageLine(unsigned char* in, unsigned char* out, int n) {
    if (n <= 0) return;
    // A single pixel has no neighbour, and the end formulas below would read in[1] and in[-1].
    if (n == 1) {
        out[0] = in[0];
        return;
    }
    // The missing left neighbour is replaced by the pixel itself, which turns weights 1-2-1 into
    // 3-1. The last pixel is treated the same way.
    out[0] = static_cast<unsigned char>((3 * in[0] + in[1]) >> 2);
    for (int i = 1; i < n - 1; ++i)
        out[i] = static_cast<unsigned char>((in[i - 1] + 2 * in[i] + in[i + 1]) >> 2);
    out[n - 1] = static_cast<unsigned char>((in[n - 2] + 3 * in[n - 1]) >> 2);
}

void CCornerDetector::BlurGrayImage(CImage* image, unsigned char* out, const ImageRegion& region) {
    const long W = RegionWidth(region), H = RegionHeight(region);
    if (W <= 0 || H <= 0) return;
    // Blocks of rows on the engine's workers; each smooths the rows it reads itself, the one
    // above and the one below included, and the first and last rows stand in for their missing
    // neighbours.
    tessaro::ParallelForBlocks(0, H, tessaro::kRowBlock, [&](long first, long last) {
        // One grey scratch row and three rotating smoothed rows.
        const auto buffer =
            std::make_unique_for_overwrite<unsigned char[]>(4 * static_cast<size_t>(W));
        unsigned char* grey = buffer.get();
        const auto smoothRow = [&](long j, unsigned char* dst) {
            // Row -1 becomes row 0 and row H becomes row H - 1, so blocks at the top and bottom
            // need no special case.
            const long y = region.m_lTop + std::clamp(j, 0L, H - 1);
            const unsigned char* src = image->m_pBits + y * image->m_lRowBytes + 3 * region.m_lLeft;
            GreyRow(src, grey, W);
            BlurHImageLine(grey, dst, static_cast<int>(W));
        };
        unsigned char* prev = grey + W;
        unsigned char* cur = grey + 2 * W;
        unsigned char* next = grey + 3 * W;
        // The two rows before the loop must be ready, since each pass smooths only the row below.
        // Row first - 1 belongs to another block and is computed again here instead of being
        // shared.
        smoothRow(first - 1, prev);
        smoothRow(first, cur);
        for (long j = first; j < last; ++j) {
            smoothRow(j + 1, next);
            unsigned char* dst = out + j * W;
            for (long i = 0; i < W; ++i)
                dst[i] = static_cast<unsigned char>((prev[i] + 2 * cur[i] + next[i]) >> 2);
            std::swap(prev, cur);  // prev <- cur
            std::swap(cur, next);  // cur <- next; the old prev row is reused
        }
    });
}

CRosenfeldCorner::CRosenfeldCorner(CImage* image, const ImageRegion& region,
                                   CRosenfeldParams params)
    : CCornerDetector(image, region), m_params(params) {}

bool CRosenfeldCorner::Run() {
    m_pCorners.clear();
    m_nCorners = 0;
    const long W = RegionWidth(m_region), H = RegionHeight(m_region);
    // Maxima are looked for in columns 2 to W - 3 and rows 2 to H - 3. A width of 4 would leave
    // columns 2 to 1, which is none.
    if (W < 5 || H < 5) return false;
    try {
        const auto g = std::make_unique_for_overwrite<unsigned char[]>(static_cast<size_t>(W * H));
        BlurGrayImage(m_pImage, g.get(), m_region);

        // Rows 1 .. H-2, columns 1 .. W-2 are written below, and only they are read.
        const auto K = std::make_unique_for_overwrite<short[]>(static_cast<size_t>(W * H));
        // Rows 1 .. H-2 in blocks, each keeping its own strongest value.
        std::vector<int> blockMax(
            static_cast<size_t>((H - 2 + tessaro::kRowBlock - 1) / tessaro::kRowBlock), 0);
        tessaro::ParallelForBlocks(1, H - 1, tessaro::kRowBlock, [&](long first, long last) {
            int strongest = 0;
            for (long y = first; y < last; ++y) {
                const unsigned char* up = &g[(y - 1) * W];
                const unsigned char* row = &g[y * W];
                const unsigned char* down = &g[(y + 1) * W];
                short* k = &K[y * W];
                for (long x = 1; x <= W - 2; ++x) {
                    // First differences ix and iy measure the slope, the others the bend, all
                    // taken without sign. A straight vertical edge has iy, iyy and ixy at 0 and
                    // scores 0, while ix = iy = 10, ixx = iyy = 40 and ixy = 0 score 8000 / 201 =
                    // 39. The + 1 in the divisor covers flat spots, and the quotient stays within
                    // about 510 either way, so it fits a short.
                    const int c2 = 2 * row[x];
                    const int ix = std::abs(row[x + 1] - row[x - 1]);
                    const int iy = std::abs(down[x] - up[x]);
                    const int ixx = std::abs(row[x + 1] + row[x - 1] - c2);
                    const int iyy = std::abs(down[x] + up[x] - c2);
                    const int ixy = std::abs((down[x + 1] - down[x - 1]) - (up[x + 1] - up[x - 1]));
                    const int value = (iyy * ix * ix + ixx * iy * iy - 2 * ix * iy * ixy) /
                                      (ix * ix + iy * iy + 1);
                    k[x] = static_cast<short>(value);
                    strongest = std::max(strongest, value);
                }
            }
            // Blocks start at row 1, so taking 1 off gives the block's number. One slot per block
            // needs no lock.
            blockMax[static_cast<size_t>((first - 1) / tessaro::kRowBlock)] = strongest;
        });
        const int M = *std::max_element(blockMax.begin(), blockMax.end());

        // The threshold is a share of the strongest score. With 1 tenth and M = 57, T is 5 and
        // candidates need at least 6.
        const int T = M * m_params.m_nThresholdTenths / 10;
        // A flat region has M = 0 and T = 0 and stops here. Past this line M - T is at least 1, so
        // the histogram is never empty.
        if (M < T + 1) return false;
        // Local maxima above the threshold, each block of rows listing its own in scan order.
        std::vector<std::vector<Corner>> found(
            static_cast<size_t>((H - 4 + tessaro::kRowBlock - 1) / tessaro::kRowBlock));
        // A worker's failure to grow its list is thrown again here, on the caller's thread.
        std::atomic<bool> outOfMemory{false};
        tessaro::ParallelForBlocks(2, H - 2, tessaro::kRowBlock, [&](long first, long last) {
            std::vector<Corner>& list =
                found[static_cast<size_t>((first - 2) / tessaro::kRowBlock)];
            try {
                for (long y = first; y < last; ++y)
                    for (long x = 2; x <= W - 3; ++x) {
                        const long i = y * W + x;
                        const short v = K[i];
                        // The comparisons are strict, so two equal neighbours in a row or column
                        // rule each other out. Diagonal neighbours are not compared.
                        if (v < T + 1 || v <= K[i - 1] || v <= K[i + 1] || v <= K[i - W] ||
                            v <= K[i + W])
                            continue;
                        list.push_back(Corner{x, y, v});
                    }
            } catch (const std::bad_alloc&) {
                outOfMemory = true;
            }
        });
        if (outOfMemory) throw std::bad_alloc();
        std::vector<int> histogram(static_cast<size_t>(M - T), 0);  // values T+1 .. M
        int candidates = 0;
        for (const std::vector<Corner>& list : found)
            for (const Corner& c : list) {
                ++histogram[c.strength - T - 1];
                ++candidates;
            }
        if (candidates == 0) return false;

        int lowest = T + 1;
        if (candidates > kCandidateCap) {
            int sum = 0;
            // Walks down from the strongest value until the count passes the cap; that value
            // becomes the lowest one kept.
            for (int v = M; v > T; --v) {
                sum += histogram[v - T - 1];
                if (sum > kCandidateCap) {
                    lowest = v;
                    break;
                }
            }
        }
        // Counting sort, strongest first; equal strengths keep scan order.
        std::vector<int> next(static_cast<size_t>(M - T + 1), 0);
        int kept = 0;
        // Turns counts into the first output slot of each strength. With 3 corners at M and 2 at M
        // - 1, the slots start at 0, 3 and 5.
        for (int v = M; v >= lowest; --v) {
            next[v - T - 1] = kept;
            kept += histogram[v - T - 1];
        }
        m_pCorners.assign(static_cast<size_t>(kept), Corner{0, 0, 0});
        for (const std::vector<Corner>& list : found)
            for (const Corner& c : list)
                if (c.strength >= lowest)
                    m_pCorners[static_cast<size_t>(next[c.strength - T - 1]++)] = c;
        m_nCorners = kept;
        return true;
    } catch (const std::bad_alloc&) {
        m_pCorners.clear();
        m_nCorners = 0;
        return false;
    }
}

int CRosenfeldCorner::GetCornerList(int maxCount, tagPOINT* out) {
    if (!Run()) return 0;
    const long W = RegionWidth(m_region), H = RegionHeight(m_region);
    // The spacing is a twentieth of the shorter side, held between 4 and 32: a 400 x 300 region
    // gives 15. It replaces the distance passed to the constructor.
    const long d = std::min(std::max(std::min(W, H) / 20, 4L), 32L);
    m_params.m_nMinDistance = static_cast<int>(d);
    int taken = 0;
    for (int i = 0; i < m_nCorners && taken < maxCount; ++i) {
        const Corner& c = m_pCorners[static_cast<size_t>(i)];
        bool crowded = false;
        // Candidates come strongest first, so a weaker corner gives way to one already taken.
        // Being too near means within d on both axes, a square and not a circle.
        for (int j = 0; j < taken && !crowded; ++j)
            crowded = std::abs(out[j].x - c.x) <= d && std::abs(out[j].y - c.y) <= d;
        if (crowded) continue;
        out[taken++] = tagPOINT{static_cast<int32_t>(c.x), static_cast<int32_t>(c.y)};
    }
    // The shift to image coordinates waits until the thinning is over, because the distances above
    // compare out with region-relative corners.
    for (int j = 0; j < taken; ++j) {
        out[j].x += static_cast<int32_t>(m_region.m_lLeft);
        out[j].y += static_cast<int32_t>(m_region.m_lTop);
    }
    return taken;
}
