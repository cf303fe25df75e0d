/*
 * Finds red eyes in a packed Y0 Cb Y1 Cr picture and either lists them or corrects them in place.
 * The driver, Zov_AutoRedEyeRemoveEx2_STAT, sets up a pool in the caller's buffer, searches the
 * face windows and then, unless the flags forbid it, blocks of the whole picture. Both stages
 * append coarse candidates to the one list in Run, verify them and compact the list with
 * RemoveRedeye. EyeMate_Match then looks for partners, and eyes that pass OnAPerson are reported
 * or corrected. The other automatic entries wrap the driver, while ZRER_Correct_EX and
 * ZRER_Validate_Eye start from eyes the caller supplies.
 */
#include "redeye/redeye_engine.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "redeye/coarse_detect.h"
#include "redeye/correction.h"
#include "redeye/eye_cascade.h"
#include "redeye/eye_mate.h"
#include "redeye/fine_detect.h"
#include "redeye/image_layer.h"
#include "redeye/mem_pool.h"
#include "redeye/region_label.h"

namespace redeye {

namespace {

constexpr int32_t kListCapacity = 201;
// AppendRegions stops at this count, so the searches leave the last slot of the list free.
constexpr int32_t kMostCandidates = 200;
constexpr int32_t kBlocks = 25;
constexpr int32_t kLabelCapacity = 1500;
// AppendRegions enters a candidate as kUnexamined, VerifyCandidate moves it to kExamined and
// perhaps on to kEngineConfirmed, and RemoveRedeye keeps only the confirmed ones.
constexpr uint16_t kExamined = 2, kEngineConfirmed = 1, kUnexamined = 0;
// A progress answer that cuts work short without failing the call. In SearchPicture its reach
// depends on when it comes: before a block it ends the stage, after a coarse pass it ends that
// block, and during verification it ends that pass.
constexpr int32_t kSkipStage = -8;

int32_t GetPixelFormat(uint32_t code) {
  return code == 13 ? kRedEyeYcbycr : kRedEyeUnsupported;
}

// A confirmed eye keeps its centre and radius in the first box words.
int32_t EyeX(const TRegion& r) {
  // Holds only once VerifyCandidate has confirmed the region; until then nLeft is still a box edge
  // in working pixels.
  return r.nLeft;
}
int32_t EyeY(const TRegion& r) {
  return r.nTop;
}
int32_t EyeRadius(const TRegion& r) {
  return r.nRight;
}

int32_t Clamp255(int32_t v) {
  return std::clamp(v, 0, 255);
}

// Everything one driver call works with.
struct Run {
  void* pool;
  const EngineOffscreen* picture;
  const EyeCascade* cascade;
  // Comes from pool. Until RemoveRedeye runs, the first count entries may mix confirmed, rejected
  // and unexamined regions.
  TRegion* list;
  int32_t count;
  RedEyeProgressProc progress;
  void* userData;
};

int32_t Report(const Run& run, int32_t percent) {
  // With no callback the answer is 0, which means carry on.
  return run.progress != nullptr ? run.progress(percent, run.userData) : 0;
}

// The crop around a coarse candidate in picture pixels; false when nothing is left of it.
bool CropRegion(const TRegion& r, int32_t ox, int32_t oy, int32_t s, int32_t W, int32_t H, int32_t* L, int32_t* T,
                int32_t* R, int32_t* B) {
  // The box grows on each side by its longer side plus one, in working pixels, before scaling. For
  // box 10..13 by 20..22, e is 5; at s 4 and origin 0 that spans 20..72 by 60..108. Left and top
  // are then rounded up to even and right and bottom to odd, giving 20..73 by 60..109, so the crop
  // starts on a pair boundary and has even sides.
  const int32_t w = r.nRight - r.nLeft + 1, h = r.nBottom - r.nTop + 1, e = std::max(w, h) + 1;
  *L = std::max(s * (r.nLeft - e) + ox, 2);
  *R = std::min(s * (r.nRight + e) + ox, W - 3);
  *T = std::max(s * (r.nTop - e) + oy, 2);
  *B = std::min(s * (r.nBottom + e) + oy, H - 3);
  *L += *L & 1;
  *T += *T & 1;
  *R += 1 - (*R & 1);
  *B += 1 - (*B & 1);
  // May still move the edges, so the test for an empty crop has to follow it.
  LimitRectSize(L, R, T, B, W, H);
  return *T < *B && *L < *R;
}

// Fine detection and verification of one candidate; 0, or the verification's negative code.
int32_t VerifyCandidate(Run& run, TRegion& candidate, int32_t ox, int32_t oy, int32_t factor) {
  // Set before anything can return, so a candidate that fails at any step is not tried again and
  // RemoveRedeye drops it.
  candidate.nStatus = kExamined;
  int32_t L, T, R, B;
  if (!CropRegion(candidate, ox, oy, factor, run.picture->width, run.picture->height, &L, &T, &R, &B)) return 0;
  TRedEyeFineDetect fine{};
  TRedEyeFineDetect_Init(run.pool, &fine, run.picture, kRedEyeYcbycr, L, T, R, B);
  const int32_t found = TRedEyeFineDetect_InitMask_Fast(run.pool, &fine, candidate.nRedIn, candidate.nRedOut);
  // Results are copied out first because Clear runs before found is tested, which releases the
  // detector on both outcomes.
  const int32_t x = fine.nX0 + fine.nCenterX, y = fine.nY0 + fine.nCenterY, radius = fine.nRadius;
  const int32_t meanIn = fine.nMeanIn, meanOut = fine.nMeanOut;
  TRedEyeFineDetect_Clear(run.pool, &fine);
  if (found <= 0) return 0;
  // Negative is an error that ends the whole call, zero a rejection, positive a confirmed eye.
  const int32_t v = ValidateSingle(run.pool, run.cascade, run.picture, kRedEyeYcbycr, x, y, radius);
  if (v < 0) return v;
  if (v > 0) {
    candidate.nStatus = kEngineConfirmed;
    // From here the box words mean centre and radius in picture pixels. nBottom keeps its old
    // value and must not be read as an edge.
    candidate.nLeft = x;
    candidate.nTop = y;
    candidate.nRight = radius;
    candidate.nRedIn = int16_t(meanIn);
    candidate.nRedOut = int16_t(meanOut);
    candidate.nPair[0] = 0;
    // Bit 0x8000 is clear, so MarkEye and OnAPerson see an eye without a partner.
    candidate.nMate = 0x64FF;
  }
  return 0;
}

// Copies the first n regions of a finished search into the list, moved by (dx, dy).
void AppendRegions(Run& run, const TRegion* regions, int32_t n, int32_t dx, int32_t dy) {
  // Once the list is full, the remaining regions are dropped silently.
  for (int32_t k = 0; k < n && run.count < kMostCandidates; ++k) {
    TRegion& r = run.list[run.count++];
    r = regions[k];
    // The shift is in working pixels, as the boxes are; scaling to picture pixels waits until
    // CropRegion.
    r.nLeft = int16_t(r.nLeft + dx);
    r.nRight = int16_t(r.nRight + dx);
    r.nTop = int16_t(r.nTop + dy);
    r.nBottom = int16_t(r.nBottom + dy);
    r.nStatus = kUnexamined;
  }
}

// Drops candidates that were never examined: they belong to a search whose own origin is gone.
void DropUnexamined(Run& run) {
  // Marking them examined keeps a later pass from verifying them against its own block origin. The
  // count stays as it is until RemoveRedeye compacts the list.
  for (int32_t i = 0; i < run.count; ++i)
    if (run.list[i].nStatus == kUnexamined) run.list[i].nStatus = kExamined;
}

struct SearchWindow {
  int32_t x, y, w, h;
};

// One coarse search of a face window at working size S; the new count, or a negative code.
int32_t DetectEyeInFaceRect(Run& run, uint32_t flags, const SearchWindow& window, int32_t S) {
  if (run.count > kMostCandidates - 1) return run.count;
  // The reduction factor that fits the window into S: 300 x 200 at S 64 gives max(4, 3) + 1 = 5
  // and a 60 x 40 working picture. Because of the cap at 10, a window wider or higher than 10 * S
  // is searched only over its first 10 * S pixels on that side.
  const int32_t s = std::min(std::max(window.w / S, window.h / S) + 1, 10);
  RedEyeBlock block{};
  // Rounding to a multiple of 4 working pixels keeps the picture origin s * X even, so sampling
  // starts on a pair boundary.
  const int32_t X = (window.x / s) & ~3, Y = (window.y / s) & ~3;
  block.outputWidth = std::min(S, window.w / s) & ~3;
  block.outputHeight = std::min(S, window.h / s) & ~3;
  block.factor = s;
  block.left = s * X;
  block.top = s * Y;
  block.width = s * block.outputWidth;
  block.height = s * block.outputHeight;
  if (block.outputWidth <= 0 || block.outputHeight <= 0) return run.count;

  auto* working =
      static_cast<uint8_t*>(MemPoolAlloc(run.pool, uint32_t(block.outputWidth) * uint32_t(block.outputHeight) * 3));
  // If the pool has no room, this size adds no candidates and the count is still returned as
  // usual.
  if (working != nullptr) {
    auto* scratch = static_cast<uint8_t*>(MemPoolAlloc(run.pool, uint32_t(block.outputWidth) * 12));
    ResampleImage(run.picture, kRedEyeYcbycr, &block, scratch, working, s);
    if (scratch != nullptr) MemPoolFree(run.pool, scratch);
    TRedEyeCoarseDetect detector{};
    TRedEyeCoarseDetect_Init(run.pool, &detector, working, block.outputWidth, block.outputHeight);
    TRegionLabel_Init(run.pool, &detector.label, 0, 0, block.outputWidth, block.outputHeight, block.outputWidth,
                      block.outputHeight, kLabelCapacity);
    int32_t r = (flags & kRedEyeSearchModeMask) == 0 ? TRedEyeCoarseDetect_Min_Run(run.pool, &detector)
                                                     : TRedEyeCoarseDetect_Run(run.pool, &detector);
    // A negative search result counts as nothing found here, unlike a negative code from
    // verification.
    r = std::max(r, 0);
    if (detector.label.pRegions != nullptr) AppendRegions(run, detector.label.pRegions, r, X, Y);
    // The regions live in the label, so they must have been appended before this. Release runs in
    // the reverse order of set-up.
    TRegionLabel_Clear(run.pool, &detector.label);
    TRedEyeCoarseDetect_Clear(run.pool, &detector);
    MemPoolFree(run.pool, working);
  }
  // AppendRegions has already added the window origin X, Y, so scaling by s alone gives picture
  // coordinates and the origin passed is 0, 0. Eyes confirmed earlier are skipped by their status.
  for (int32_t i = 0; i < run.count; ++i)
    if (run.list[i].nStatus == kUnexamined)
      if (const int32_t v = VerifyCandidate(run, run.list[i], 0, 0, s); v < 0) return v;
  // Compacting after each size leaves only distinct eyes, which is what lets SearchFaces count
  // them by subtraction.
  return RemoveRedeye(run.list, run.count);
}

// The face stage; 0, or a negative code.
int32_t SearchFaces(Run& run, uint32_t flags, const RedEyeFaceRect* faces, int32_t faceCount, int32_t* faceEyes) {
  const int32_t W = run.picture->width, H = run.picture->height;
  for (int32_t i = 0; i < faceCount; ++i) {
    const RedEyeFaceRect& f = faces[i];
    SearchWindow window{std::max(f.left, 8), std::max(f.top, 8), f.right - f.left, f.bottom - f.top};
    // Keeps the window 8 pixels clear of the right and bottom edges. The width or height can turn
    // negative here; the size test below catches that.
    if (window.x + window.w > W - 8) window.w = W - window.x - 8;
    if (window.y + window.h > H - 8) window.h = H - window.y - 8;
    // A face starting outside the picture, or too small once clipped, has no window to search.
    if (window.x >= W || window.y >= H || window.w < 16 || window.h < 16) continue;
    const int32_t before = run.count;
    // The middle size goes first, and the coarser and finer ones run only while the face has fewer
    // than two eyes.
    for (int32_t size : {64, 32, 128}) {
      const int32_t result = DetectEyeInFaceRect(run, flags, window, size);
      if (result < 0) return result;
      run.count = result;
      if (run.count - before > 1) break;
    }
    // An eye already found through an overlapping earlier face merges with that entry and is not
    // counted again. ExcludeFaceBlocks reads these counts.
    faceEyes[i] = run.count - before;
  }
  return 0;
}

// Zeroes the weight of every block that a face with two or more eyes covers by more than 62.5 %.
void ExcludeFaceBlocks(RedEyeBlock* blocks, const RedEyeFaceRect* faces, int32_t faceCount, const int32_t* faceEyes) {
  for (int32_t i = 0; i < faceCount; ++i) {
    if (faceEyes[i] < 2) continue;
    const RedEyeFaceRect& f = faces[i];
    for (int32_t k = 0; k < kBlocks; ++k) {
      RedEyeBlock& b = blocks[k];
      const int32_t x0 = std::max(b.left, f.left), x1 = std::min(b.left + b.width, f.right);
      const int32_t y0 = std::max(b.top, f.top), y1 = std::min(b.top + b.height, f.bottom);
      // 100 / 160 is the 62.5 %: a 100 x 80 block needs more than 5000 covered pixels. The
      // products are 64-bit because block areas times 160 could exceed 32 bits.
      if (x0 < x1 && y0 <= y1 && int64_t{x1 - x0} * (y1 - y0) * 160 > int64_t{b.width} * b.height * 100) b.weight = 0;
    }
  }
}

// Appends the block's coarse candidates of one pass; a pool without room finds none.
void SearchBlockPass(Run& run, const RedEyeBlock& block, uint32_t flags, uint32_t M) {
  auto* working =
      static_cast<uint8_t*>(MemPoolAlloc(run.pool, uint32_t(block.outputWidth) * uint32_t(block.outputHeight) * 3));
  if (working == nullptr) return;
  auto* scratch = static_cast<uint8_t*>(MemPoolAlloc(run.pool, uint32_t(block.outputWidth) * 12));
  ResampleImage(run.picture, kRedEyeYcbycr, &block, scratch, working, block.factor);
  if (scratch != nullptr) MemPoolFree(run.pool, scratch);
  TRedEyeCoarseDetect detector{};
  TRedEyeCoarseDetect_Init(run.pool, &detector, working, block.outputWidth, block.outputHeight);
  TRegionLabel_Init(run.pool, &detector.label, block.offsetX, block.offsetY, block.outputWidth, block.outputHeight,
                    block.outputWidth, block.outputHeight, kLabelCapacity);
  const int32_t r = (flags & kRedEyeSearchModeMask) == 0 ? TRedEyeCoarseDetect_Min_Run(run.pool, &detector)
                                                         : TRedEyeCoarseDetect_Run(run.pool, &detector);
  if (r > 0 && detector.label.pRegions != nullptr) {
    // Weak blocks keep fewer of their candidates.
    const uint32_t area = uint32_t(block.outputWidth) * uint32_t(block.outputHeight) * M;
    // The share dropped is the ratio of the two roots: with roots of 100 and 400, 8 candidates
    // lose 2 and the first 6 are kept. M is larger in later passes and enters the area, and the
    // floor of 1 avoids dividing by zero.
    const uint32_t drop = MSRoot_Long(area) * uint32_t(r) / std::max(MSRoot_Long(block.weight), 1u);
    const int32_t keep = r - int32_t(drop);
    if (keep > 0) AppendRegions(run, detector.label.pRegions, keep, block.offsetX, block.offsetY);
  }
  // This search reads its results from the start of the same pRegions, so the candidates above
  // must be appended first. Its own finds are not thinned by weight.
  if ((flags & kRedEyeGolden) != 0) {
    const int32_t g = TGoldenEyeCoarseDetect_Run(run.pool, &detector);
    if (g > 0 && detector.label.pRegions != nullptr)
      AppendRegions(run, detector.label.pRegions, g, block.offsetX, block.offsetY);
  }
  TRegionLabel_Clear(run.pool, &detector.label);
  TRedEyeCoarseDetect_Clear(run.pool, &detector);
  MemPoolFree(run.pool, working);
}

// Tells a stage that ran to its end from a value to hand back; the driver turns it into 0.
constexpr int32_t kContinue = 1;

// The whole-picture stage; kContinue, or the value the driver must return.
int32_t SearchPicture(Run& run, uint32_t flags, const RedEyeFaceRect* faces, int32_t faceCount,
                      const int32_t* faceEyes) {
  auto* blocks = static_cast<RedEyeBlock*>(MemPoolAlloc(run.pool, sizeof(RedEyeBlock) * kBlocks));
  // Without room for the blocks this stage is skipped, and the eyes found in faces still count.
  if (blocks == nullptr) return kContinue;
  int32_t pictureFactor = 1;
  TRedEyeCoarseDetect_InitBlock(blocks, run.picture, kRedEyeYcbycr, 512, 384, 6, 5, 5, &pictureFactor);
  ExcludeFaceBlocks(blocks, faces, faceCount, faceEyes);
  const uint32_t mode = flags & kRedEyeSearchModeMask;
  const int32_t passes = mode == 2 ? 2 : mode == 3 ? 4 : 1;
  // A block's weight per working pixel must exceed F / 400: 10 in mode 0, 1 in the other modes.
  const uint32_t F = mode == 0 ? 4000 : 400;
  // Later passes sample the block from a slightly moved origin. Column shifts are even, so they do
  // not change where the block starts within a pair.
  static constexpr int32_t kShiftX[4] = {0, 2, 0, 2}, kShiftY[4] = {0, 1, 1, 0};

  int32_t result = kContinue;
  for (int32_t k = 0; k < kBlocks && result == kContinue; ++k) {
    RedEyeBlock& block = blocks[k];
    // Each block owns three percent: one for its coarse pass and two on reaching the last
    // candidate. With a single pass, block 24 runs from 72 to 75, where the driver's own report
    // follows.
    int32_t p = 3 * k;
    const uint32_t area = uint32_t(block.outputWidth) * uint32_t(block.outputHeight);
    if (block.weight * 400u <= area * F || run.count > kMostCandidates - 1) break;
    if (const int32_t answer = Report(run, p); answer == kSkipStage)
      break;
    else if (answer != 0)
      result = answer;
    // Kept because block.left and block.top are overwritten for each pass, and each shift counts
    // from the unshifted corner.
    const int32_t L = block.left, T = block.top;
    for (int32_t q = 0; q < passes && result == kContinue; ++q) {
      // M runs 1, 41, 81, 121, and the test below asks for a weight per working pixel above M. A
      // block at 50 gets passes 0 and 1 only.
      const uint32_t M = 1 + 40 * uint32_t(q);
      block.left = L + kShiftX[q];
      block.top = T + kShiftY[q];
      if (!(block.weight * 400u > area * M * 400u)) continue;
      SearchBlockPass(run, block, flags, M);
      ++p;
      if (const int32_t answer = Report(run, p); answer == kSkipStage) {
        DropUnexamined(run);
        break;
      } else if (answer != 0) {
        result = answer;
        break;
      }
      for (int32_t i = 0; i < run.count; ++i) {
        if (run.list[i].nStatus != kUnexamined) continue;
        if (i == run.count - 1) p += 2;
        // Asked before each verification, so the caller can stop between candidates.
        const int32_t answer = Report(run, p);
        if (answer == kSkipStage) {
          DropUnexamined(run);
          break;
        }
        if (answer != 0) {
          result = answer;
          break;
        }
        // Uses the shifted corner of this pass, so its candidates must be settled before the next
        // pass moves the block.
        if (const int32_t v = VerifyCandidate(run, run.list[i], block.left, block.top, block.factor); v < 0) {
          result = v;
          break;
        }
      }
      // Frees the slots of rejected candidates and duplicates for the next pass.
      if (result == kContinue) run.count = RemoveRedeye(run.list, run.count);
    }
  }
  // The loops store their outcome in result instead of returning, so the blocks are released on
  // every way out.
  MemPoolFree(run.pool, blocks);
  return result;
}

// Corner limits of an eye's marking square.
struct Square {
  int32_t left, right, top, bottom;
};

Square EyeSquare(int32_t x, int32_t y, int32_t r) {
  // The square reaches 4 radii each way, with columns rounded down to a pair boundary: x 101 and r
  // 5 give 80 and 120.
  return {(x - 4 * r) & ~1, (x + 4 * r) & ~1, y - 4 * r, y + 4 * r};
}

Square InsidePicture(Square s, int32_t W, int32_t H) {
  s.left = std::max(s.left, 0);
  s.top = std::max(s.top, 0);
  // Right and bottom are inclusive, so the furthest values are the last even column and the last
  // row.
  if (s.right >= W) s.right = (W - 1) & ~1;
  if (s.bottom >= H) s.bottom = H - 1;
  return s;
}

void MarkEye(const EngineOffscreen* picture, const TRegion* list, const TRegion& eye) {
  const int32_t W = picture->width, H = picture->height;
  const Square own = InsidePicture(EyeSquare(EyeX(eye), EyeY(eye), EyeRadius(eye)), W, H);
  Debug_DrawRectangle(picture, own.left, own.right, own.top, own.bottom, kRedEyeYcbycr, 1);
  // Bit 0x8000 says there is a partner, and the low byte is its index in list.
  if ((eye.nMate & 0x8000) == 0) return;
  const TRegion& mate = list[eye.nMate & 0xFF];
  // The unclipped squares are joined first and the result clipped once, so both eyes set the
  // outline.
  const Square a = EyeSquare(EyeX(eye), EyeY(eye), EyeRadius(eye));
  const Square b = EyeSquare(EyeX(mate), EyeY(mate), EyeRadius(mate));
  const Square both = InsidePicture(
      {std::min(a.left, b.left), std::max(a.right, b.right), std::min(a.top, b.top), std::max(a.bottom, b.bottom)}, W,
      H);
  Debug_DrawRectangle(picture, both.left, both.right, both.top, both.bottom, kRedEyeYcbycr, 3);
}

// Red round spots on signs, lamps and fabric pass the eye cascade one at a time; a person's eye
// shows with its partner or inside a face the caller found. Only such eyes are reported or
// corrected.
bool OnAPerson(const TRegion* list, const TRegion& eye, const RedEyeFaceRect* faces, int32_t faceCount) {
  // The partner must itself still be confirmed; a link to a rejected region does not count.
  if ((eye.nMate & 0x8000) != 0 && list[eye.nMate & 0xFF].nStatus == kEngineConfirmed) return true;
  // With no faces the range is empty and the answer false, so only paired eyes pass. Right and
  // bottom edges are exclusive.
  return std::any_of(faces, faces + faceCount, [&](const RedEyeFaceRect& f) {
    return EyeX(eye) >= f.left && EyeX(eye) < f.right && EyeY(eye) >= f.top && EyeY(eye) < f.bottom;
  });
}

}  // namespace

// Merges confirmed duplicates, then packs the survivors to the front in order and returns their
// number. Entries beyond that number are stale.
int32_t RemoveRedeye(TRegion* list, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    if (list[i].nStatus != kEngineConfirmed) continue;
    for (int32_t j = i + 1; j < count; ++j) {
      if (list[j].nStatus != kEngineConfirmed) continue;
      // Two eyes are one when their centres are closer than twice the sum of the radii on both
      // axes: radii 5 and 6 allow less than 22, so centres 20 and 3 apart merge.
      const int32_t d = 2 * (EyeRadius(list[i]) + EyeRadius(list[j]));
      if (std::abs(EyeX(list[i]) - EyeX(list[j])) >= d || std::abs(EyeY(list[i]) - EyeY(list[j])) >= d) continue;
      // The eye with the larger gap between inner and outer redness survives. Swapping puts it at
      // i, so the remaining comparisons use its position.
      if (list[j].nRedIn - list[j].nRedOut > list[i].nRedIn - list[i].nRedOut) std::swap(list[i], list[j]);
      list[j].nStatus = kExamined;
    }
  }
  int32_t kept = 0;
  for (int32_t i = 0; i < count; ++i)
    if (list[i].nStatus == kEngineConfirmed) list[kept++] = list[i];
  return kept;
}

// Returns the number of eyes reported or corrected, 0 for a picture under 16 pixels on a side, or
// a negative code: -2 for bad arguments, -3 for the format, -4 for lack of memory. Stage errors
// and progress answers that end the search are passed on.
int32_t Zov_AutoRedEyeRemoveEx2_STAT(const EngineOffscreen* image, int32_t /*reserved*/, void* buffer, uint32_t size,
                                     RedEyeProgressProc progress, void* userData, RedEyeStat* stat, uint32_t flags,
                                     const RedEyeFaceRect* faces, int32_t faceCount, RedEyeInfo* out,
                                     int32_t capacity) {
  if (buffer == nullptr || image == nullptr) return -2;
  if (GetPixelFormat(image->format) != kRedEyeYcbycr) return -3;
  if (!isValidOffscreen(image)) return -2;
  if (image->width < 16 || image->height < 16) return 0;
  if (size < kRedEyeDriverBuffer) return -4;
  if (faceCount < 0 || (faceCount > 0 && faces == nullptr)) return -2;

  // The pool lives in the caller's buffer, and each return after this point uninitialises it
  // first.
  MemPoolInit(buffer, size);
  void* pool = buffer;
  auto* list = static_cast<TRegion*>(MemPoolAlloc(pool, sizeof(TRegion) * kListCapacity));
  // Each allocation depends on the one before, so a single test on cascade and faceEyes covers a
  // failure of any.
  EyeCascade* cascade = list != nullptr ? EX_LoadEyeCascade(pool) : nullptr;
  int32_t* faceEyes = cascade != nullptr && faceCount > 0
                          ? static_cast<int32_t*>(MemPoolAlloc(pool, 4u * uint32_t(faceCount)))
                          : nullptr;
  if (cascade == nullptr || (faceCount > 0 && faceEyes == nullptr)) {
    MemPoolUninit(pool);
    return -4;
  }
  std::fill_n(faceEyes, faceCount, 0);
  Run run{pool, image, cascade, list, 0, progress, userData};

  int32_t stage = SearchFaces(run, flags, faces, faceCount, faceEyes);
  if (stage == 0 && (flags & kRedEyeFacesOnly) == 0) {
    const int32_t answer = SearchPicture(run, flags, faces, faceCount, faceEyes);
    stage = answer == kContinue ? 0 : answer;
  }
  if (stage != 0) {
    MemPoolUninit(pool);
    return stage;
  }
  // Needed although the stages compact too: a skip answer can leave SearchPicture before it has
  // compacted. EyeMate_Match must get confirmed eyes only.
  run.count = RemoveRedeye(list, run.count);
  Report(run, 75);

  int32_t invalidated = 0;
  // Partners found here follow the first run.count entries. Since nMate holds list indices, the
  // list must not be compacted or reordered after this call.
  const int32_t mates =
      EyeMate_Match(pool, cascade, progress, userData, image, kRedEyeYcbycr, list, run.count, &invalidated);
  const int32_t total = run.count + mates;
  int32_t result = 0;
  // With out the picture is only read for a list of at most capacity eyes; without it the eyes are
  // corrected in place.
  if (out != nullptr) {
    for (int32_t i = 0; i < total && result < capacity; ++i) {
      const TRegion& r = list[i];
      if (r.nStatus != kEngineConfirmed || !OnAPerson(list, r, faces, faceCount)) continue;
      // The two redness means share one word, inner in the high byte: 180 and 60 become 46140.
      // ZRER_Correct_EX unpacks it the same way.
      out[result++] = {EyeX(r), EyeY(r), EyeRadius(r), 100, 100, Clamp255(r.nRedIn) * 256 + Clamp255(r.nRedOut)};
    }
  } else {
    for (int32_t i = 0; i < total; ++i) {
      const TRegion& r = list[i];
      if (r.nStatus != kEngineConfirmed || !OnAPerson(list, r, faces, faceCount)) continue;
      ++result;
      FixRedeye(pool, image, kRedEyeYcbycr, EyeX(r), EyeY(r), EyeRadius(r), r.nRedIn, r.nRedOut, 100, 100);
      if (stat != nullptr && stat->callback != nullptr) {
        stat->callback(stat, EyeX(r), EyeY(r), EyeRadius(r));
        MarkEye(image, list, r);
      }
    }
  }
  // The cascade was loaded into the pool, so it goes before the pool does.
  EX_ReleaseEyeCascade(pool, cascade);
  Report(run, 100);
  MemPoolUninit(pool);
  return result;
}

int32_t Zov_AutoRedEyeRemoveEx2(const EngineOffscreen* image, int32_t reserved, void* buffer, uint32_t size,
                                RedEyeProgressProc progress, void* userData) {
  // No faces are passed, so only eyes with a confirmed partner are corrected.
  return Zov_AutoRedEyeRemoveEx2_STAT(image, reserved, buffer, size, progress, userData, nullptr, 1, nullptr, 0,
                                      nullptr, 0);
}

int32_t ZRER_AutoRemove(const EngineOffscreen* image, void* buffer, uint32_t size, RedEyeProgressProc progress,
                        void* userData) {
  return Zov_AutoRedEyeRemoveEx2(image, 0, buffer, size, progress, userData);
}

int32_t Zov_AutoRedEyeRemoveEx_STAT(uint8_t* pixels, int32_t width, int32_t height, int32_t pitch, uint32_t format,
                                    void* buffer, uint32_t size, RedEyeProgressProc progress, void* userData,
                                    RedEyeStat* stat, uint32_t flags) {
  // A descriptor on the stack is enough, as the driver is done with it when it returns.
  const EngineOffscreen image{width, height, format, pitch, pixels, 0, 0, nullptr, 0, 0, 0};
  return Zov_AutoRedEyeRemoveEx2_STAT(&image, 0, buffer, size, progress, userData, stat, flags, nullptr, 0, nullptr, 0);
}

int32_t Zov_AutoRedEyeRemoveEx(uint8_t* pixels, int32_t width, int32_t height, int32_t pitch, uint32_t format,
                               void* buffer, uint32_t size, RedEyeProgressProc progress, void* userData) {
  // Flags of 0 choose search mode 0, with the Min_Run detector and the higher block threshold,
  // whereas Zov_AutoRedEyeRemoveEx2 passes 1.
  return Zov_AutoRedEyeRemoveEx_STAT(pixels, width, height, pitch, format, buffer, size, progress, userData, nullptr,
                                     0);
}

int32_t ZRER_AutoDetect_EX(const EngineOffscreen* image, void* buffer, uint32_t size, RedEyeInfo* out, int32_t capacity,
                           RedEyeProgressProc progress, void* userData) {
  // out must not be null, because the driver takes a null list as the order to correct the
  // picture.
  return Zov_AutoRedEyeRemoveEx2_STAT(image, 0, buffer, size, progress, userData, nullptr, 1, nullptr, 0, out,
                                      capacity);
}

int32_t ZRER_AutoDetect_Face(const EngineOffscreen* image, void* buffer, uint32_t size, RedEyeInfo* out,
                             int32_t capacity, RedEyeProgressProc progress, void* userData, const RedEyeFaceRect* faces,
                             int32_t faceCount, int32_t faceMode) {
  // Modes 0 and 2 both pass the faces and differ only in flag bit 0x1000. Mode 1 ignores them, so
  // it lists only paired eyes. Any other mode fails before the buffer is touched.
  switch (faceMode) {
    case 0:
      return Zov_AutoRedEyeRemoveEx2_STAT(image, 0, buffer, size, progress, userData, nullptr, 0x1001, faces, faceCount,
                                          out, capacity);
    case 1:
      return Zov_AutoRedEyeRemoveEx2_STAT(image, 0, buffer, size, progress, userData, nullptr, 1, nullptr, 0, out,
                                          capacity);
    case 2:
      return Zov_AutoRedEyeRemoveEx2_STAT(image, 0, buffer, size, progress, userData, nullptr, 1, faces, faceCount, out,
                                          capacity);
    default:
      return -2;
  }
}

// Corrects the given eyes in a picture whose first row is row rowOffset of the coordinates the
// eyes use, so a large picture can be handled in strips. The eyes array is also an output: refined
// positions, radii and levels are written back.
int32_t ZRER_Correct_EX(const EngineOffscreen* image, void* buffer, uint32_t size, RedEyeInfo* eyes, int32_t count,
                        int32_t rowOffset) {
  if (image == nullptr || eyes == nullptr || buffer == nullptr) return -2;
  if (GetPixelFormat(image->format) != kRedEyeYcbycr) return -3;
  if (!isValidOffscreen(image)) return -2;
  if (size < kRedEyeCorrectBuffer) return -4;
  MemPoolInit(buffer, size);
  void* pool = buffer;
  const int32_t W = image->width, H = image->height, o = rowOffset;
  for (int32_t i = 0; i < count; ++i) {
    RedEyeInfo& eye = eyes[i];
    // Caller values beyond these would overflow the mask's squared bounds.
    const int32_t r = std::clamp(eye.radius, 1, std::max(W, H));
    const int32_t strength = std::clamp(eye.strength, 0, 100);
    const int32_t percent = std::clamp(eye.radiusPercent, 1, 1000);
    // Crop rows are relative to the strip: y 500, radius 10 and offset 400 give rows 70 to 130.
    int32_t T = eye.y - 3 * r - o, B = eye.y + 3 * r - o;
    int32_t L = eye.x - 3 * r, R = eye.x + 3 * r;
    L += L & 1;
    R += 1 - (R & 1);
    // The eye's crop lies wholly above or below this strip, so the entry stays unchanged.
    if (B < 0 || T >= H) continue;
    int32_t radius = r;
    // The centre is refined only when the full crop height is in the strip. An eye cut by its edge
    // is corrected from the caller's centre and clamped radius.
    if (T >= 0 && B < H) {
      LimitRectSize(&L, &R, &T, &B, W, H);
      if (T < B && L < R) {
        TRedEyeFineDetect fine{};
        TRedEyeFineDetect_Init(pool, &fine, image, kRedEyeYcbycr, L, T, R, B);
        if (TRedEyeFineDetect_InitMask_Fast(pool, &fine, (eye.levels >> 8) & 0xFF, eye.levels & 0xFF) > 0) {
          eye.x = fine.nX0 + fine.nCenterX;
          // The offset is added back so the entry stays in the caller's coordinates; FixRedeye
          // below needs it taken off again.
          eye.y = fine.nY0 + fine.nCenterY + o;
          eye.radius = radius = fine.nRadius;
          eye.levels = Clamp255(fine.nMeanIn) * 256 + Clamp255(fine.nMeanOut);
        }
        TRedEyeFineDetect_Clear(pool, &fine);
      }
    }
    FixRedeye(pool, image, kRedEyeYcbycr, eye.x, eye.y - o, radius, (eye.levels >> 8) & 0xFF, eye.levels & 0xFF,
              strength, percent);
  }
  MemPoolUninit(pool);
  return 0;
}

// Answers 1 only for a confirmed eye. Bad arguments, a short buffer, a failed cascade load and a
// negative validation code all give 0, just like a rejected eye.
int32_t ZRER_Validate_Eye(const EngineOffscreen* image, void* buffer, uint32_t size, const RedEyeInfo* eye) {
  if (image == nullptr || eye == nullptr || buffer == nullptr) return 0;
  if (GetPixelFormat(image->format) != kRedEyeYcbycr || !isValidOffscreen(image) || size < kRedEyeCorrectBuffer)
    return 0;
  MemPoolInit(buffer, size);
  int32_t v = 0;
  if (EyeCascade* cascade = EX_LoadEyeCascade(buffer); cascade != nullptr) {
    v = ValidateSingle(buffer, cascade, image, kRedEyeYcbycr, eye->x, eye->y, eye->radius);
    EX_ReleaseEyeCascade(buffer, cascade);
  }
  MemPoolUninit(buffer);
  return v > 0 ? 1 : 0;
}

}  // namespace redeye
