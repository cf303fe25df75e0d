/*
 * Grows labelled regions into similar neighbouring pixels with segment-based flood fills, and
 * drops regions that become too large. Expansion follows colour and changes a region's area and
 * box but not the label map, so it serves to expose regions that run into a wider patch of like
 * colour. Growth follows redness and writes the pixels it takes into the map.
 * TRegionLabel_RegionRefine_Optimized runs expansion, size filter, relabelling, growth and a
 * second size filter in that order. The fills of one pass share a stack from the pool and a
 * scratch plane, which holds visited marks for Expansion and redness values for Growth.
 */
#include "redeye/region_refine.h"

#include <cstring>

#include "redeye/mem_pool.h"
#include "window_access.h"

namespace redeye {

// A fill stops on reaching the area or size limit, and the size filter demands values below both,
// so a region whose fill was stopped fails that filter.
const int32_t g_nThre_Label_RegionRefine_MaxArea = 200;
const int32_t g_nThre_Label_RegionRefine_MinArea = 0;
const int32_t g_nThre_Label_RegionRefine_Size = 16;
const int32_t g_nThre_Label_RegionRefine1_GrowY = 12;
const int32_t g_nThre_Label_RegionRefine_GrowUV = 32;

namespace {

// Room for 1024 segments, as many as a 32 x 32 window has pixels.
constexpr uint32_t kStackBytes = 8192;

// Pending horizontal segments, two words each: (y << 16) | x start, (y << 16) | x end.
class SegmentStack {
 public:
  // Test ok() before use, as the pool may have no room. Pass the stack by reference: a copy would
  // give the same words back to the pool twice.
  explicit SegmentStack(void* pool) : pool_(pool), words_(static_cast<uint32_t*>(MemPoolAlloc(pool, kStackBytes))) {}
  ~SegmentStack() { MemPoolFree(pool_, words_); }
  bool ok() const { return words_ != nullptr; }
  void Clear() { top_ = 0; }
  bool Empty() const { return top_ == 0; }
  // Coordinates must lie in 0..65535 to share a word: row 3, column 5 is stored as 0x00030005.
  void Push(int32_t y, int32_t xa, int32_t xb) {
    if (top_ + 2 > kStackBytes / 4) return;  // cannot happen inside the fills' windows
    words_[top_++] = (uint32_t(y) << 16) | uint32_t(xa);
    words_[top_++] = (uint32_t(y) << 16) | uint32_t(xb);
  }
  // Reads the words in reverse order of Push, end before start. Test Empty() first, since top_ is
  // unsigned and would wrap.
  void Pop(int32_t& y, int32_t& xa, int32_t& xb) {
    xb = int32_t(words_[--top_] & 0xFFFF);
    const uint32_t first = words_[--top_];
    xa = int32_t(first & 0xFFFF);
    y = int32_t(first >> 16);
  }

 private:
  void* pool_;
  uint32_t* words_;
  uint32_t top_ = 0;
};

// Both ends are excluded: limit 12 accepts -11..11, and limit 0 accepts nothing.
bool Within(int32_t d, int32_t limit) {
  return -limit < d && d < limit;
}

// The expansion of one region over its 32 x 32 window.
class Expansion {
 public:
  Expansion(const TRegionLabel& label, const uint8_t* image, uint8_t* visited, int32_t lumaStep, int32_t chromaStep,
            int32_t maxArea, int32_t size, int32_t k, SegmentStack& stack)
      : label_(label),
        image_(image),
        visited_(visited),
        lumaStep_(lumaStep),
        chromaStep_(chromaStep),
        maxArea_(maxArea),
        size_(size),
        k_(k),
        r_(label.pRegions[k]),
        stack_(stack) {}

  // Fills outwards from one seed pixel of the region until nothing more joins or a limit is hit.
  void Run() {
    const int32_t cx = (r_.nLeft + r_.nRight) >> 1, cy = (r_.nTop + r_.nBottom) >> 1;
    win_ = ClipBox(label_, cx - 16, cy - 16, cx + 15, cy + 15);
    // Marks left by an earlier region would make Take refuse pixels, so the window's rows are
    // cleared over their full pitch.
    for (int32_t y = win_.top; y <= win_.bottom; ++y)
      std::memset(visited_ + MaskIndex(label_, -label_.nX0, y), 0, size_t(label_.nPitch));
    int32_t seed = -1;
    // The seed is the first pixel of the region on the centre row; if there is none, the region
    // keeps its area and box.
    for (int32_t x = std::max(win_.left, r_.nLeft); x <= win_.right && seed < 0; ++x)
      if (LabelAt(label_, x, cy) == k_ + 1) seed = x;
    if (seed < 0) return;
    Mark(seed, cy);
    stack_.Clear();
    stack_.Push(cy, seed, seed);
    while (!stack_.Empty() && !stopped_) {
      int32_t y, xa, xb;
      stack_.Pop(y, xa, xb);
      while (!stopped_ && xa > win_.left && Take(xa - 1, y, xa, y, 0)) --xa;
      while (!stopped_ && xb < win_.right && Take(xb + 1, y, xb, y, 0)) ++xb;
      // Both adjoining rows are searched, including the one the segment came from, where marked
      // pixels are refused at once.
      if (y - 1 >= win_.top) Walk(xa, xb, y, y - 1);
      if (y + 1 <= win_.bottom) Walk(xa, xb, y, y + 1);
    }
  }

 private:
  bool Marked(int32_t x, int32_t y) const { return visited_[MaskIndex(label_, x, y)] != 0; }
  void Mark(int32_t x, int32_t y) { visited_[MaskIndex(label_, x, y)] = 255; }

  // Compares with the adjoining pixel and not with the region's mean, so the fill can follow a
  // gradual change of colour a long way.
  bool Similar(int32_t px, int32_t py, int32_t qx, int32_t qy) const {
    const uint8_t* p = PixelAt(label_, image_, px, py);
    const uint8_t* q = PixelAt(label_, image_, qx, qy);
    return Within(p[2] - q[2], lumaStep_) && Within(p[1] - q[1], chromaStep_) && Within(p[0] - q[0], chromaStep_);
  }

  // Takes unmarked q = (qx, qy) into the patch when it is the region's or continues p's colour;
  // a taken pixel of another colour counts and widens the box in direction dy (0: sideways).
  bool Take(int32_t qx, int32_t qy, int32_t px, int32_t py, int32_t dy) {
    if (Marked(qx, qy)) return false;
    // The region's own pixels join without a colour test and are not counted, because nArea
    // already contains them.
    if (LabelAt(label_, qx, qy) == k_ + 1) {
      Mark(qx, qy);
      return true;
    }
    if (!Similar(px, py, qx, qy)) return false;
    Mark(qx, qy);
    // The pixel that reaches the limit is still counted: at maxArea 200, area 199 becomes 200 and
    // the fill ends.
    if (++r_.nArea >= maxArea_) stopped_ = true;
    if (qx < r_.nLeft) r_.nLeft = qx;
    if (qx > r_.nRight) r_.nRight = qx;
    if (dy < 0 && qy < r_.nTop) r_.nTop = qy;
    if (dy > 0 && qy > r_.nBottom) r_.nBottom = qy;
    if (r_.nRight - r_.nLeft >= size_ || r_.nBottom - r_.nTop >= size_) stopped_ = true;
    return true;
  }

  // Runs of taken pixels on row qy over xa..xb, each pushed as a segment.
  void Walk(int32_t xa, int32_t xb, int32_t y, int32_t qy) {
    for (int32_t x = xa; x <= xb && !stopped_; ++x) {
      if (!Take(x, qy, x, y, qy - y)) continue;
      const int32_t start = x;
      while (!stopped_ && x + 1 <= xb && Take(x + 1, qy, x + 1, y, qy - y)) ++x;
      // Nothing is pushed after a stop, since Run leaves its loop without reading the stack again.
      if (stopped_) return;
      stack_.Push(qy, start, x);
      ++x;  // the pixel that ended the run was refused or already marked
    }
  }

  const TRegionLabel& label_;
  const uint8_t* image_;
  uint8_t* visited_;
  int32_t lumaStep_, chromaStep_, maxArea_, size_, k_;
  // Refers to the entry in the label's array, so changes to area and box remain after this object
  // is gone.
  TRegion& r_;
  SegmentStack& stack_;
  Box win_{};
  bool stopped_ = false;
};

// The growth of one region over its box widened by 5.
class Growth {
 public:
  Growth(const TRegionLabel& label, const uint8_t* image, uint8_t* redness, const int32_t* map, int32_t lumaStep,
         int32_t rednessStep, int32_t maxArea, int32_t size, int32_t k, SegmentStack& stack)
      : label_(label),
        image_(image),
        redness_(redness),
        map_(map),
        lumaStep_(lumaStep),
        rednessStep_(rednessStep),
        maxArea_(maxArea),
        size_(size),
        k_(k),
        r_(label.pRegions[k]),
        stack_(stack) {}

  // Seeds the stack with the region's own runs, derives a redness threshold from the window, then
  // spreads from those runs.
  void Run() {
    win_ = Widened(label_, r_, 5);
    stack_.Clear();
    int32_t in = 0, out = 0, nIn = 0, nOut = 0;
    for (int32_t y = win_.top; y <= win_.bottom; ++y) {
      int32_t runStart = -1;
      for (int32_t x = win_.left; x <= win_.right; ++x) {
        const int32_t red = ByteRedness(map_, PixelAt(label_, image_, x, y));
        // Stored for the whole window first, because Joins reads the redness of both pixels it
        // compares from here.
        redness_[MaskIndex(label_, x, y)] = uint8_t(red);
        const bool own = Own(x, y);
        if (own) {
          in += red, ++nIn;
          if (runStart < 0) runStart = x;
        } else {
          out += red, ++nOut;
          if (runStart >= 0) stack_.Push(y, runStart, x - 1);
          runStart = -1;
        }
      }
      if (runStart >= 0) stack_.Push(y, runStart, win_.right);
    }
    // The threshold lies halfway between the mean redness inside and outside: 90 and 40 give 65.
    // An empty side counts as 0.
    threshold_ = ((nIn ? in / nIn : 0) + (nOut ? out / nOut : 0)) >> 1;
    while (!stack_.Empty() && !stopped_) {
      int32_t y, xa, xb;
      stack_.Pop(y, xa, xb);
      while (xa > win_.left) {
        const int32_t q = xa - 1;
        --xa;  // a pixel that ends the extension still widens the walks below
        if (!Joins(q, y, q + 1, y)) break;
        Add(q, y);
        if (q < r_.nLeft) r_.nLeft = q;
        if (r_.nRight - r_.nLeft >= size_) stopped_ = true;
        if (stopped_) break;
      }
      while (!stopped_ && xb < win_.right) {
        const int32_t q = xb + 1;
        ++xb;
        if (!Joins(q, y, q - 1, y)) break;
        Add(q, y);
        if (q > r_.nRight) r_.nRight = q;
        if (r_.nRight - r_.nLeft >= size_) stopped_ = true;
      }
      if (!stopped_ && y - 1 >= win_.top) Walk(xa, xb, y, y - 1);
      if (!stopped_ && y + 1 <= win_.bottom) Walk(xa, xb, y, y + 1);
    }
  }

 private:
  bool Own(int32_t x, int32_t y) const { return LabelAt(label_, x, y) == k_ + 1; }
  int32_t Red(int32_t x, int32_t y) const { return redness_[MaskIndex(label_, x, y)]; }

  // A pixel must be background, so growth does not take pixels from another region. It must also
  // be red enough by itself and close in luma and redness to the neighbour it joins from.
  bool Joins(int32_t qx, int32_t qy, int32_t px, int32_t py) const {
    if (LabelAt(label_, qx, qy) != 0) return false;
    const uint8_t* q = PixelAt(label_, image_, qx, qy);
    const uint8_t* p = PixelAt(label_, image_, px, py);
    const int32_t V = q[1] - 128, U = q[0] - 128;
    return V >= 1 && Red(qx, qy) >= threshold_ && -V < U && U < V && Within(p[2] - q[2], lumaStep_) &&
           Within(Red(px, py) - Red(qx, qy), rednessStep_);
  }

  // Writing the label doubles as the visited mark: Joins refuses the pixel from now on, and Own
  // accepts it as a base for further growth.
  void Add(int32_t x, int32_t y) {
    LabelAt(label_, x, y) = k_ + 1;
    if (++r_.nArea >= maxArea_) stopped_ = true;
  }

  // q = (x, qy) joins from one of its three neighbours on row y that belong to the region.
  bool JoinsFromRow(int32_t x, int32_t qy, int32_t y) const {
    // The diagonal neighbours make this growth eight-connected; the window checks keep x - 1 and x
    // + 1 inside the columns with stored redness.
    if (x > win_.left && Own(x - 1, y) && Joins(x, qy, x - 1, y)) return true;
    if (Own(x, y) && Joins(x, qy, x, y)) return true;
    return x < win_.right && Own(x + 1, y) && Joins(x, qy, x + 1, y);
  }

  void Walk(int32_t xa, int32_t xb, int32_t y, int32_t qy) {
    for (int32_t x = xa; x <= xb && !stopped_; ++x) {
      if (!JoinsFromRow(x, qy, y)) continue;
      const int32_t start = x;
      Add(x, qy);
      while (!stopped_ && x + 1 <= xb && JoinsFromRow(x + 1, qy, y)) Add(++x, qy);
      stack_.Push(qy, start, x);
      // The box is brought up to date even when Add has just hit the area limit, so it covers the
      // pixels already written to the map.
      r_.nLeft = std::min(r_.nLeft, start);
      r_.nRight = std::max(r_.nRight, x);
      r_.nTop = std::min(r_.nTop, qy);
      r_.nBottom = std::max(r_.nBottom, qy);
      if (r_.nRight - r_.nLeft >= size_ || r_.nBottom - r_.nTop >= size_) stopped_ = true;
      ++x;  // the pixel that ended the run does not join
    }
  }

  const TRegionLabel& label_;
  const uint8_t* image_;
  uint8_t* redness_;
  const int32_t* map_;
  int32_t lumaStep_, rednessStep_, maxArea_, size_, k_;
  TRegion& r_;
  SegmentStack& stack_;
  Box win_{};
  int32_t threshold_ = 0;
  bool stopped_ = false;
};

}  // namespace

int32_t TRegionLabel_RegionExpand_4YUV(void* pool, TRegionLabel* label, const uint8_t* image, uint8_t* scratch,
                                       int32_t lumaStep, int32_t chromaStep, int32_t maxArea, int32_t /*minArea*/,
                                       int32_t size) {
  SegmentStack stack(pool);
  if (!stack.ok()) return 0;
  for (int32_t k = 0; k < label->nCount; ++k) {
    const TRegion& r = label->pRegions[k];
    // Regions already at a limit are left alone, as they fail the size filter without any growth.
    // The return value is 0 in every case and carries no result.
    if (r.nArea >= maxArea || r.nRight - r.nLeft >= size || r.nBottom - r.nTop >= size || r.nIndex < 0) continue;
    Expansion(*label, image, scratch, lumaStep, chromaStep, maxArea, size, k, stack).Run();
  }
  return 0;
}

// Returns the region count even when it cannot grow for lack of memory or of the division map.
int32_t TRegionLabel_RegionGrow_Optimized(void* pool, TRegionLabel* label, const uint8_t* image, uint8_t* scratch,
                                          int32_t lumaStep, int32_t rednessStep, int32_t maxArea, int32_t size) {
  const int32_t* map = MemPoolDivisionMap(pool);
  SegmentStack stack(pool);
  if (!stack.ok() || map == nullptr) return label->nCount;
  for (int32_t y = 0; y < label->nHeight; ++y) std::memset(scratch + MaskIndex(*label, 0, y), 0, size_t(label->nWidth));
  // Regions grow in array order, so an earlier one claims a contested pixel first. nIndex is not
  // tested, so removed regions should be compacted away before the call.
  for (int32_t k = 0; k < label->nCount; ++k)
    Growth(*label, image, scratch, map, lumaStep, rednessStep, maxArea, size, k, stack).Run();
  return label->nCount;
}

int32_t TRegionLabel_RegionRefine_Optimized(void* pool, TRegionLabel* label, const uint8_t* image, uint8_t* scratch,
                                            int32_t lumaStep, int32_t chromaStep) {
  const int32_t maxArea = g_nThre_Label_RegionRefine_MaxArea, minArea = g_nThre_Label_RegionRefine_MinArea;
  const int32_t size = g_nThre_Label_RegionRefine_Size;
  TRegionLabel_RegionExpand_4YUV(pool, label, image, scratch, lumaStep, chromaStep, maxArea, minArea, size);
  // Compacting is needed here: relabelling treats non-zero map entries as foreground, so the
  // pixels of a removed region would bring it back.
  if (TRegionLabel_RemoveRegionSize(pool, label, maxArea, minArea, size, 1) < 1) return -1;
  // Rebuilds area and box from the map, which discards the enlarged values left by the expansion,
  // so growth starts from the labelled pixels.
  if (TRegionLabel_RegionLabel_Self(pool, label, 8) < 1) return -1;
  if (TRegionLabel_RegionGrow_Optimized(pool, label, image, scratch, g_nThre_Label_RegionRefine1_GrowY,
                                        g_nThre_Label_RegionRefine_GrowUV, maxArea, size) < 1)
    return -1;
  // Marks without compacting, so positions still match the map and the returned count includes
  // regions marked here.
  return TRegionLabel_RemoveRegionSize(pool, label, maxArea, minArea, size, 0);
}

}  // namespace redeye
