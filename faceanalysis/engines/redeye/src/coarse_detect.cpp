/*
 * Finds red or golden pupil candidates in a packed three-byte Cb, Cr, Y image. A colour test fills
 * the mask, the split turns the mask into regions in the detector's label, and a chain of filters
 * thins that list until the survivors are ranked. A filter that leaves nothing ends the run with a
 * negative code. Init must come first, and the label must get its region storage before a run.
 * Separate helpers cut a picture into skin-weighted blocks and clean up half-size mask planes.
 */
#include "redeye/coarse_detect.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "redeye/mem_pool.h"
#include "redeye/region_filters.h"
#include "redeye/region_refine.h"

namespace redeye {

// Position weights by block index in row order; with five columns the peak of 3497 at index 7
// belongs to the second row, third column.
const int32_t g_nDistributing[25] = {
    38,  218,  237,  85,   95,   //
    332, 1810, 3497, 1450, 625,  //
    445, 1848, 2843, 1355, 322,  //
    171, 265,  341,  199,  57,   //
    47,  19,   38,   19,   28,
};

namespace {

constexpr int32_t kExpansionLumaStep = 6;
constexpr int32_t kExpansionChromaStep = 6;
constexpr int32_t kMostGoldenCandidates = 50;

// Init leaves the label at its defaults, so a run without region storage attached afterwards is
// turned away with -1.
bool Ready(const TRedEyeCoarseDetect* d) {
  return d->pMask != nullptr && d->pImage != nullptr && d->label.pRegions != nullptr && d->label.pLabelMap != nullptr;
}

bool RedPupilColour(int32_t Cb, int32_t Cr, int32_t Y) {
  const int32_t U = Cb - 128, V = Cr - 128;
  // The luma ceiling drops as |U| catches up with V: once they are equal it is 0 and nothing
  // passes, while U = 0, V = 12 allows Y below 216.
  if (Y < 33 || Cr < 138 || Y >= 18 * (V - std::abs(U))) return false;
  const int64_t a = (579099 * V + 340902 * U) >> 20;
  const int64_t b = Y - ((222868 * V + 123970 * U) >> 20);
  // The cube keeps its sign, so an a of 0 or less is rejected. With U = 0 and V = 12, a is 6 and b
  // is Y - 2; 2160 > b * b holds up to Y = 48, so faint red passes in dark pixels alone.
  return 10 * a * a * a > b * b;
}

bool GoldenPupilColour(int32_t Cb, int32_t Cr, int32_t Y) {
  // The excluded square removes near-neutral chroma. With Cb = 120 the diagonal Cr <= 399 - 240
  // and the square leave Cr 158 and 159; at Cb = 121 nothing is left.
  return Y >= 101 && Y <= 229 && Cb >= 71 && Cb <= 129 && Cb + Cr >= 249 && Cr + 2 * Cb <= 399 &&
         !(Cb >= 99 && Cb <= 157 && Cr >= 99 && Cr <= 157);
}

template <typename Test>
void MarkColour(TRedEyeCoarseDetect* d, Test test) {
  if (d->pMask == nullptr || d->pImage == nullptr) return;
  const int32_t pixels = d->nWidth * d->nHeight;
  const uint8_t* p = d->pImage;
  // Every mask byte is overwritten, so earlier contents, such as those left by a refinement, do
  // not matter.
  for (int32_t i = 0; i < pixels; ++i, p += 3) d->pMask[i] = test(p[0], p[1], p[2]) ? 255 : 0;
}

// The steps that follow the statistics in the red pipelines; 0 when all left regions, else the
// failing step's code.
int32_t RedFilters(void* pool, TRedEyeCoarseDetect* d, bool withBlue) {
  TRegionLabel* label = &d->label;
  const uint8_t* image = d->pImage;
  TRegionLabel_Statistic(pool, label, image);
  if (TRegionLabel_RemoveRegionColor(pool, label, g_nThre_Coarse_RegionColor) < 1) return -6;
  if (TRegionLabel_RemoveNearRegion(pool, label, g_nThre_Coarse_NearRegion) < 1) return -7;
  if (TRegionLabel_CheckRegionNeighbor(pool, label, image) < 1) return -10;
  if (TRegionLabel_CheckRedPoint(pool, label, image, g_nThre_Coarse_RedPoint_Ratio, g_nThre_Coarse_RedPoint_Ratio1) < 1)
    return -11;
  if (withBlue && TRegionLabel_CheckBluePoint(pool, label, image, g_nThre_Coarse_BluePoint_Ratio) < 1) return -12;
  if (TRegionLabel_CheckSkinColor(pool, label, image, g_nThre_Coarse_SkinColor_Ratio) < 1) return -13;
  return 0;
}

int32_t Rank(void* pool, TRedEyeCoarseDetect* d) {
  TRegionLabel_Statistic1(pool, &d->label, d->pImage);
  return TRegionLabel_SortEvaluation(pool, &d->label);
}

int32_t Refine(void* pool, TRedEyeCoarseDetect* d) {
  // The mask doubles as the scratch plane here, so the split must have read it before, and no
  // later step may rely on it as a colour mask.
  return TRegionLabel_RegionRefine_Optimized(pool, &d->label, d->pImage, d->pMask, kExpansionLumaStep,
                                             kExpansionChromaStep);
}

}  // namespace

void TRedEyeCoarseDetect_Init(void* pool, TRedEyeCoarseDetect* detector, const uint8_t* image, int32_t width,
                              int32_t height) {
  detector->pImage = image;
  detector->nWidth = width;
  detector->nHeight = height;
  detector->label = TRegionLabel{};
  detector->pMask =
      width > 0 && height > 0 ? static_cast<uint8_t*>(MemPoolAlloc(pool, uint32_t(width) * uint32_t(height))) : nullptr;
}

void TRedEyeCoarseDetect_Clear(void* pool, TRedEyeCoarseDetect* detector) {
  MemPoolFree(pool, detector->pMask);
  detector->pMask = nullptr;
}

void TRedEyeCoarseDetect_ColorDetect(TRedEyeCoarseDetect* detector) {
  MarkColour(detector, RedPupilColour);
}

void TGoldedEyeCoarseDetect_ColorDetect(TRedEyeCoarseDetect* detector) {
  MarkColour(detector, GoldenPupilColour);
}

int32_t TRedEyeCoarseDetect_Run(void* pool, TRedEyeCoarseDetect* detector) {
  if (!Ready(detector)) return -1;
  TRedEyeCoarseDetect_ColorDetect(detector);
  const int32_t split = TRegionLabel_SplitRegion_First(pool, &detector->label, detector->pImage, detector->pMask);
  if (split <= 0) return split;
  if (Refine(pool, detector) < 1) return -4;
  if (TRegionLabel_RemoveRegionShape(pool, &detector->label, g_nThre_Coarse_RegionShape) < 1) return -5;
  if (const int32_t failed = RedFilters(pool, detector, true)) return failed;
  return Rank(pool, detector);
}

int32_t TRedEyeCoarseDetect_Min_Run(void* pool, TRedEyeCoarseDetect* detector) {
  if (!Ready(detector)) return -1;
  TRedEyeCoarseDetect_ColorDetect(detector);
  const int32_t split = TRegionLabel_SplitRegion_First(pool, &detector->label, detector->pImage, detector->pMask);
  if (split <= 0) return split;
  // Shape and contrast are tested before the refinement, and the shape test is repeated after it
  // because the refinement alters areas and boxes; -5 can therefore come from either place.
  if (TRegionLabel_RemoveRegionShape(pool, &detector->label, g_nThre_Coarse_RegionShape) < 1) return -5;
  if (TRegionLabel_CheckContrast(detector->pImage, &detector->label) < 1) return -102;
  if (Refine(pool, detector) < 1) return -4;
  if (TRegionLabel_RemoveRegionShape(pool, &detector->label, g_nThre_Coarse_RegionShape) < 1) return -5;
  if (const int32_t failed = RedFilters(pool, detector, false)) return failed;
  return Rank(pool, detector);
}

int32_t TGoldenEyeCoarseDetect_Run(void* pool, TRedEyeCoarseDetect* detector) {
  if (!Ready(detector)) return -1;
  TRegionLabel* label = &detector->label;
  const uint8_t* image = detector->pImage;
  TGoldedEyeCoarseDetect_ColorDetect(detector);
  const int32_t split = TRegionLabel_SplitRegion_First(pool, label, image, detector->pMask);
  if (split <= 0) return split;
  if (Refine(pool, detector) < 1) return -4;
  if (TRegionLabel_RemoveRegionShape(pool, label, g_nThre_Coarse_RegionShape) < 1) return -5;
  TRegionLabel_Statistic(pool, label, image);
  if (TRegionLabel_RemoveNearRegion(pool, label, g_nThre_Coarse_NearRegion) < 1) return -7;
  if (TRegionLabel_CheckRedPoint(pool, label, image, g_nThre_Coarse_RedPoint_Ratio, g_nThre_Coarse_RedPoint_Ratio1) < 1)
    return -11;
  if (TRegionLabel_CheckBluePoint(pool, label, image, g_nThre_Coarse_BluePoint_Ratio) < 1) return -12;
  if (TRegionLabel_CheckSkinColor(pool, label, image, g_nThre_Coarse_SkinColor_Ratio) < 1) return -13;
  Rank(pool, detector);
  // Capped after ranking, so that the cut falls on the tail of the sorted list.
  label->nCount = std::min(label->nCount, kMostGoldenCandidates);
  return label->nCount;
}

void TRedEyeCoarseDetect_InitBlock(RedEyeBlock* blocks, const EngineOffscreen* picture, int32_t fmt, int32_t baseWidth,
                                   int32_t baseHeight, int32_t overlap, int32_t columns, int32_t rows,
                                   int32_t* factor) {
  const int32_t count = columns * rows;
  std::memset(blocks, 0, sizeof(RedEyeBlock) * size_t(std::max(count, 0)));
  const int32_t W = picture->width, H = picture->height;
  int32_t qx = W / baseWidth, qy = H / baseHeight;
  // Rounds the factor up when enough picture is left over: for 4000x3000 on a 320x240 base both
  // quotients are 12, and the remainders 160 and 120 raise them to 13.
  if (W - baseWidth * qx >= 101) ++qx;
  if (H - baseHeight * qy >= 76) ++qy;
  const int32_t s = std::clamp(std::max(qx, qy), 1, 14);
  *factor = s;
  // Aligning to 2 * s puts left on an even column, where a YCbYCr pair starts, and makes the
  // output size even.
  const int32_t a = 2 * s;
  const int32_t sx = (baseWidth / columns) * s, sy = (baseHeight / rows) * s;
  const int32_t ox = W / 2 - (baseWidth / 2) * s, oy = H / 2 - (baseHeight / 2) * s;
  for (int32_t j = 0; j < rows; ++j)
    for (int32_t i = 0; i < columns; ++i) {
      RedEyeBlock& b = blocks[j * columns + i];
      b.row = j, b.column = i;
      const int32_t left = std::max(i * sx + ox, 0) / a * a, top = std::max(j * sy + oy, 0) / a * a;
      int32_t right = left + sx + overlap * s, bottom = top + sy + overlap * s;
      if (right > W) right = W - 1;
      if (bottom > H) bottom = H - 1;
      // Such a block keeps zero size and weight, so the sort puts it behind the weighted ones.
      if (right <= left || bottom <= top) continue;
      b.left = left, b.top = top;
      b.width = (right - left) / a * a;
      b.height = (bottom - top) / a * a;
      b.outputWidth = b.width / s, b.outputHeight = b.height / s;
      b.factor = s;
      const int32_t k = j * columns + i;
      const uint32_t skin = uint32_t(TRedEyeCoarseDetect_GetSkinCount(picture, fmt, left, top, b.width, b.height, s));
      b.weight = k < 25 ? skin * uint32_t(g_nDistributing[k]) : 0;
    }
  // Descending exchange sort by weight; row and column travel with the block, so its grid position
  // survives the swap.
  for (int32_t i = 0; i < count; ++i)
    for (int32_t j = i + 1; j < count; ++j)
      if (blocks[i].weight < blocks[j].weight) std::swap(blocks[i], blocks[j]);
}

int32_t TRedEyeCoarseDetect_GetSkinCount(const EngineOffscreen* picture, int32_t fmt, int32_t x, int32_t y,
                                         int32_t width, int32_t height, int32_t step) {
  if (fmt != kRedEyeYcbycr || picture == nullptr) return 0;
  return getSkinCount_YCBYCR(picture->pixels, picture->width, picture->height, picture->pitch, x & ~1, y, width, height,
                             2 * step);
}

namespace {

void FillSquare(uint8_t* plane, int32_t stride, int32_t x, int32_t y, int32_t r, uint8_t value) {
  // Not clipped: the centre must lie at least r from each border, as the loop in ReshapeHalfPlane
  // ensures.
  for (int32_t v = y - r; v <= y + r; ++v) std::memset(plane + v * stride + x - r, value, size_t(2 * r + 1));
}

// Runs change(source, copy, x, y) over the pixels at least r from every border, then copies the
// result back. Nothing happens without room for the copy.
template <typename Change>
void ReshapeHalfPlane(void* pool, const TRedEyeCoarseDetect* d, uint8_t* plane, int32_t r, Change change) {
  const int32_t w = d->nWidth >> 1, h = d->nHeight >> 1;
  if (r < 1 || w < 1 || h < 1) return;
  auto* copy = static_cast<uint8_t*>(MemPoolAlloc(pool, uint32_t(w) * uint32_t(h)));
  if (copy == nullptr) return;
  std::memcpy(copy, plane, size_t(w) * size_t(h));
  for (int32_t y = r; y < h - r; ++y)
    for (int32_t x = r; x < w - r; ++x) change(plane, copy, w, x, y);
  std::memcpy(plane, copy, size_t(w) * size_t(h));
  MemPoolFree(pool, copy);
}

}  // namespace

void TRedEyeCoarseDetect_Expand(void* pool, TRedEyeCoarseDetect* detector, uint8_t* plane, int32_t r) {
  ReshapeHalfPlane(pool, detector, plane, r, [r](const uint8_t* in, uint8_t* out, int32_t w, int32_t x, int32_t y) {
    // A set pixel without set neighbours is removed, one with neighbours along a single axis
    // becomes a square of side 2r + 1, and one with both is kept. Reading the source plane stops
    // new pixels from spreading further in the same pass.
    const uint8_t* p = in + y * w + x;
    if (*p != 255) return;
    const bool horizontal = p[-1] != 0 || p[1] != 0, vertical = p[-w] != 0 || p[w] != 0;
    if (!horizontal && !vertical)
      out[y * w + x] = 0;
    else if (!(horizontal && vertical))
      FillSquare(out, w, x, y, r, 255);
  });
}

void TRedEyeCoarseDetect_Shrink(void* pool, TRedEyeCoarseDetect* detector, uint8_t* plane, int32_t r) {
  ReshapeHalfPlane(pool, detector, plane, r, [r](const uint8_t* in, uint8_t* out, int32_t w, int32_t x, int32_t y) {
    const uint8_t* p = in + y * w + x;
    // A one-pixel gap between two set pixels is widened: with r = 1 it clears a 3x3 square.
    if (*p == 0 && ((p[-1] == 255 && p[1] == 255) || (p[-w] == 255 && p[w] == 255))) FillSquare(out, w, x, y, r, 0);
  });
}

void TRedEyeCoarseDetect_FillHoles_Single(void* pool, TRedEyeCoarseDetect* detector, uint8_t* plane) {
  const int32_t w = detector->nWidth >> 1, h = detector->nHeight >> 1;
  TRegionLabel& label = detector->label;
  // Takes over the detector's label and clears it at the end, so the label must hold no regions
  // that are still needed.
  if (TRegionLabel_Init(pool, &label, 0, 0, w, h, w, h, 3000) == nullptr) return;
  TRegionLabel_RegionLabel(pool, &label, plane, 4, 0, 1);
  for (int32_t k = 0; k < label.nCount; ++k) {
    const TRegion& r = label.pRegions[k];
    // A region touching the plane's edge is open to the outside and is no hole.
    if (r.nLeft <= 0 || r.nRight >= w - 1 || r.nTop <= 0 || r.nBottom >= h - 1) continue;
    for (int32_t y = r.nTop; y <= r.nBottom; ++y)
      for (int32_t x = r.nLeft; x <= r.nRight; ++x)
        if (label.pLabelMap[y * w + x] == k + 1) plane[y * w + x] = 255;
  }
  TRegionLabel_Clear(pool, &label);
}

}  // namespace redeye
