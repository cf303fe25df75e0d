/*
 * Finds red pupils by running a cheap detector over downscaled blocks and a finer one over small
 * crops of the picture. SearchPhoto decodes a file for SearchPicture, which converts the pixels
 * and hands them to FindPupils. There SearchBlock gathers coarse candidates, CropAround turns each
 * into picture coordinates, and AddMerged folds repeated finds together. Detector memory comes
 * from one pool laid over the caller's work buffer, so the block array in it has to outlast the
 * candidates that point to it.
 */
#include "candidate_search.h"

#include <chrono>
#include <cstdlib>

#include "facepicture/full_range_yuyv.h"
#include "redeye/coarse_detect.h"
#include "redeye/fine_detect.h"
#include "redeye/image_layer.h"
#include "redeye/mem_pool.h"

namespace redeyecandidates {
namespace {

using namespace redeye;

constexpr uint32_t kWorkBytes = 1u << 20;
// A cap over all blocks together, not for each block.
constexpr int32_t kMostCandidates = 200;
constexpr int32_t kBlocks = 25;

struct CoarseCandidate {
  TRegion region;
  // Points into FindPupils' pool array; it gives the scale and offset that bring the region back
  // to picture pixels.
  const RedEyeBlock* block;
};

// The crop around a coarse candidate, in picture pixels: the box widened by its longer side plus
// one, scaled to the picture, kept 2 pixels inside it, starting on an even column and row and
// ending on an odd one, at most 128 pixels a side. False when nothing is left.
bool CropAround(const TRegion& r, const RedEyeBlock& b, int32_t W, int32_t H, int32_t& L, int32_t& T, int32_t& R,
                int32_t& B) {
  // A region with columns 10 to 13 and rows 20 to 22 has a longer side of 4, so e is 5. With
  // factor 2 and left 100, L is 2 * (10 - 5) + 100 = 110 and R is 2 * (13 + 5) + 100 = 136, which
  // the rounding below makes 137.
  const int32_t e = std::max(r.nRight - r.nLeft + 1, r.nBottom - r.nTop + 1) + 1, s = b.factor;
  L = std::max(s * (r.nLeft - e) + b.left, 2);
  R = std::min(s * (r.nRight + e) + b.left, W - 3);
  T = std::max(s * (r.nTop - e) + b.top, 2);
  B = std::min(s * (r.nBottom + e) + b.top, H - 3);
  L += L & 1, T += T & 1;
  R += 1 - (R & 1), B += 1 - (B & 1);
  LimitRectSize(&L, &R, &T, &B, W, H);
  return T < B && L < R && R < W && B < H;
}

// Coarse candidates of one block, best first.
void SearchBlock(void* pool, const EngineOffscreen& picture, const RedEyeBlock& block,
                 std::vector<CoarseCandidate>& out) {
  // Three bytes per output pixel: a 512 x 384 output takes 589,824 bytes.
  const uint32_t bytes = uint32_t(block.outputWidth) * uint32_t(block.outputHeight) * 3;
  auto* working = static_cast<uint8_t*>(MemPoolAlloc(pool, bytes));
  if (working == nullptr) return;
  auto* scratch = static_cast<uint8_t*>(MemPoolAlloc(pool, uint32_t(block.outputWidth) * 12));
  ResampleImage(&picture, kRedEyeYcbycr, &block, scratch, working, block.factor);
  // The scratch rows serve only the resampling, so they go back before the detector draws on the
  // same pool.
  MemPoolFree(pool, scratch);
  TRedEyeCoarseDetect detector;
  TRedEyeCoarseDetect_Init(pool, &detector, working, block.outputWidth, block.outputHeight);
  TRegionLabel_Init(pool, &detector.label, block.offsetX, block.offsetY, block.outputWidth, block.outputHeight,
                    block.outputWidth, block.outputHeight, 1500);
  const int32_t found = TRedEyeCoarseDetect_Run(pool, &detector);
  if (found > 0) {
    // Weak blocks keep fewer of their candidates.
    const uint64_t area = uint64_t(block.outputWidth) * uint64_t(block.outputHeight);
    const uint32_t rootArea = MSRoot_Long(uint32_t(std::min<uint64_t>(area, UINT32_MAX)));
    // The floor of 1 keeps the division below defined.
    const uint32_t rootWeight = std::max(MSRoot_Long(block.weight), 1u);
    // FindPupils passes only blocks whose weight exceeds their area, so the share taken off is not
    // larger than found. With roots 100 and 200 and 10 found, 10 - 100 * 10 / 200 leaves 5.
    const int32_t keep = found - int32_t(uint64_t(rootArea) * uint64_t(found) / rootWeight);
    for (int32_t k = 0; k < keep && int32_t(out.size()) < kMostCandidates; ++k)
      out.push_back({detector.label.pRegions[k], &block});
  }
  // The regions kept were copied into out above, so the label can go. The working image is freed
  // last because the detector was set up on it.
  TRegionLabel_Clear(pool, &detector.label);
  TRedEyeCoarseDetect_Clear(pool, &detector);
  MemPoolFree(pool, working);
}

// Two pupils count as one when their centres differ by less than twice the sum of their radii on
// both axes: radii 5 and 6 give a limit of 22. Only the first match is compared, and on equal
// contrast the earlier pupil stays.
void AddMerged(std::vector<Pupil>& pupils, const Pupil& p) {
  for (Pupil& q : pupils) {
    const int32_t d = 2 * (p.radius + q.radius);
    if (std::abs(p.x - q.x) < d && std::abs(p.y - q.y) < d) {
      if (p.redIn - p.redOut > q.redIn - q.redOut) q = p;
      return;
    }
  }
  pupils.push_back(p);
}

}  // namespace

std::vector<Pupil> FindPupils(const EngineOffscreen& picture, std::vector<uint8_t>& workBuffer) {
  std::vector<Pupil> pupils;
  if (!isValidOffscreen(&picture) || picture.format != 13 || picture.width < 16 || picture.height < 16) return pupils;
  void* pool = workBuffer.data();
  if (MemPoolInit(pool, uint32_t(workBuffer.size())) != 0) return pupils;
  auto* blocks = static_cast<RedEyeBlock*>(MemPoolAlloc(pool, sizeof(RedEyeBlock) * kBlocks));
  if (blocks == nullptr) return pupils;
  int32_t factor = 1;
  TRedEyeCoarseDetect_InitBlock(blocks, &picture, kRedEyeYcbycr, 512, 384, 6, 5, 5, &factor);
  std::vector<CoarseCandidate> candidates;
  for (int32_t k = 0; k < kBlocks && int32_t(candidates.size()) < kMostCandidates; ++k) {
    const RedEyeBlock& b = blocks[k];
    const uint64_t area = uint64_t(b.outputWidth) * uint64_t(b.outputHeight);
    // Later blocks are no stronger, so the first one that fails ends the search.
    if (uint64_t(b.weight) <= area || area == 0) break;  // the blocks come strongest first
    SearchBlock(pool, picture, b, candidates);
  }
  for (const CoarseCandidate& c : candidates) {
    int32_t L, T, R, B;
    if (!CropAround(c.region, *c.block, picture.width, picture.height, L, T, R, B)) continue;
    TRedEyeFineDetect fine;
    TRedEyeFineDetect_Init(pool, &fine, &picture, kRedEyeYcbycr, L, T, R, B);
    // The fine detector's centre is relative to its crop; adding the crop's origin gives picture
    // pixels.
    if (TRedEyeFineDetect_InitMask_Fast(pool, &fine, c.region.nRedIn, c.region.nRedOut) > 0)
      AddMerged(pupils,
                {fine.nX0 + fine.nCenterX, fine.nY0 + fine.nCenterY, fine.nRadius, fine.nMeanIn, fine.nMeanOut});
    TRedEyeFineDetect_Clear(pool, &fine);
  }
  // Comes after the last use of blocks, which the candidates still point to. The pupils are plain
  // values and outlive the pool.
  MemPoolUninit(pool);
  return pupils;
}

PhotoResult SearchPicture(const qim::codecs::DecodedImage& photo) {
  PhotoResult out;
  // Started before the grey expansion, so that step is part of the reported seconds too.
  const auto start = std::chrono::steady_clock::now();
  std::vector<uint8_t> bgr;
  const uint8_t* pixels = photo.pixels.data();
  if (photo.bitsPerPixel == 8) {
    bgr.resize(photo.pixels.size() * 3);
    // Grey becomes three equal bytes per pixel, so both input kinds share one conversion with rows
    // of width * 3 bytes.
    for (size_t i = 0; i < photo.pixels.size(); ++i) bgr[3 * i] = bgr[3 * i + 1] = bgr[3 * i + 2] = photo.pixels[i];
    pixels = bgr.data();
  }
  int32_t pitch = 0;
  std::vector<uint8_t> yuyv =
      facepicture::BgrToFullRangeYuyv(pixels, photo.width, photo.height, int64_t{photo.width} * 3, pitch);
  // Borrows yuyv's memory, which must stay alive until FindPupils returns.
  const EngineOffscreen picture{photo.width, photo.height, 13, pitch, yuyv.data(), 0, 0, nullptr, 0, 0, 0};
  std::vector<uint8_t> work(kWorkBytes);
  out.pupils = FindPupils(picture, work);
  out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return out;
}

PhotoResult SearchPhoto(const std::string& path) {
  qim::codecs::DecodedImage photo;
  // Any nonzero code ends here with no pupils and zero seconds, so callers have to look at error
  // before reading an empty list as "none found".
  if (const int code = qim::codecs::DecodeImageFile(path, photo)) {
    PhotoResult out;
    out.error = code;
    out.message = "cannot decode " + path;
    return out;
  }
  return SearchPicture(photo);
}

}  // namespace redeyecandidates
