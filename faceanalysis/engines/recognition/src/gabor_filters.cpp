/*
 * Builds Gabor kernels and approximates them by rectangles, so that filtering costs four
 * integral-image reads per rectangle and not K * K products per pixel. zfCreateSGW makes a kernel,
 * hands its real or imaginary part to Build and then releases it. Build quantises the values into
 * levels, finds the lobes on a line through the centre, counts their slots, fills them through
 * LobeBuilder and has SetWeights derive the weights. Counting and filling share one Quantiser and
 * must agree on its tests. zfConvSGW needs just the finished filter. Filters, kernels and images
 * come from the caller's pool, and the release calls need that same pool.
 */
#include "recognition/gabor_filters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include <opencv2/core/core_c.h>
#include <opencv2/imgproc/imgproc_c.h>

#include "mmem/zf_cv_alloc.h"
#include "pool_floats.h"
#include "tracking/opencv_boundary.h"
#include "qlog/log.h"

namespace {

constexpr float kEps = 1e-5f;

// rowStep counts bytes, so the row offset is added before the cast to float. The 64-bit product
// keeps large images from overflowing the offset.
float At(const WorkImage* image, int32_t row, int32_t col) {
  return reinterpret_cast<const float*>(image->pixels + int64_t{row} * image->rowStep)[col];
}

float& At(WorkImage* image, int32_t row, int32_t col) {
  return reinterpret_cast<float*>(image->pixels + int64_t{row} * image->rowStep)[col];
}

struct Cell {
  int32_t row, col;
};

// The quantisation of one kernel part and the walks over it.
class Quantiser {
 public:
  // Cuts the value range into negativeLevels bins below zero, one bin around zero and
  // positiveLevels bins above it. With values from -1 to 1 and two levels on both sides the edges
  // are -1, -0.6, -0.2, 0.2, 0.6, 1, the bin values -0.8, -0.4, 0, 0.4, 0.8, and the zero bin is
  // 2.
  Quantiser(const WorkImage* g, int32_t orientation, int32_t positiveLevels, int32_t negativeLevels)
      : g_(g), K_(g->width), c_(g->width / 2), orientation_(orientation), bins_(positiveLevels + negativeLevels + 1) {
    CvMat mat = cvMat(K_, K_, CV_32FC1, g->pixels);
    mat.step = g->rowStep;
    double mn = 0, mx = 0;
    cvMinMaxLoc(&mat, &mn, &mx);
    mn_ = float(mn);
    mx_ = float(mx);
    level_.resize(bins_ + 1);
    // The extra half in the divisor leaves half a step between the innermost edge and zero. The
    // negative edges fill indices 0 to negativeLevels and the positive ones the rest, so the two
    // loops together set the whole of level_.
    for (int32_t i = 0; i <= negativeLevels; ++i) level_[i] = float(mn_ + i * std::fabs(mn_) / (negativeLevels + 0.5));
    for (int32_t j = 0; j <= positiveLevels; ++j)
      level_[bins_ - j] = float(mx_ - j * std::fabs(mx_) / (positiveLevels + 0.5));
    // Stays -1 when no bin has zero strictly within it, for instance when the minimum is not below
    // zero. A lobe then weakens until the bins run out.
    zeroBin_ = -1;
    for (int32_t b = 0; b < bins_; ++b) {
      binValue_.push_back(float((level_[b] + level_[b + 1]) * 0.5));
      if (level_[b] < 0 && 0 < level_[b + 1]) zeroBin_ = b;
    }
    // A diagonal profile takes two positions per row, one after a step in the column and one after
    // a step in the row, hence 2 * K - 1 positions from corner to corner.
    profileLength_ = (orientation == 1 || orientation == 3) ? 2 * K_ - 1 : K_;
  }

  int32_t K() const { return K_; }
  int32_t profileLength() const { return profileLength_; }
  float binValue(int32_t b) const { return binValue_[b]; }
  float value(Cell cell) const { return At(g_, cell.row, cell.col); }
  bool inKernel(Cell cell) const { return cell.row >= 0 && cell.col >= 0 && cell.row < K_ && cell.col < K_; }

  // Maps a position to a cell of the line that crosses the wave. Orientation 1 runs (0,0), (0,1),
  // (1,1), (1,2), so row + col equals p, which turnedRight relies on. Orientation 3 climbs from
  // the bottom left corner to the top right one.
  Cell profile(int32_t p) const {
    switch (orientation_) {
      case 0:
        return {c_, p};
      case 1:
        return {p / 2, p - p / 2};
      case 2:
        return {p, c_};
      default:
        return {K_ - 1 - p / 2, p - p / 2};
    }
  }

  // One step at right angles to the profile. CountSlots walks this way, and LobeBuilder takes the
  // same direction in its own code, so a change here has to be made there as well.
  Cell across() const {
    switch (orientation_) {
      case 0:
        return {-1, 0};
      case 1:
        return {-1, 1};
      case 2:
        return {0, -1};
      default:
        return {-1, -1};
    }
  }

  // Bin of an extreme at profile position p, or -1 when the position is not used.
  int32_t extremeBin(int32_t p) const {
    // Reads both neighbours, so p must lie between 1 and profileLength() - 2, the range FindLobes
    // uses.
    const float a = value(profile(p - 1)), v = value(profile(p)), d = value(profile(p + 1));
    // A maximum may tie with its neighbours within kEps, so a flat top can yield more than one
    // start. A minimum has to lie more than kEps below both.
    if (v > a - kEps && v > d - kEps) {
      // The bin intervals below are shifted down by kEps, which puts the overall maximum just
      // above the last of them. Without this test the strongest lobe would find no bin.
      if (mx_ - kEps < v && v < mx_ + kEps) return bins_ - 1;
      for (int32_t b = bins_ - 1; b >= 1; --b)
        if (level_[b] - kEps < v && v < level_[b + 1] - kEps) return b;
      return -1;
    }
    if (v < a - kEps && v < d - kEps) {
      if (mn_ - kEps < v && v < mn_ + kEps) return 0;
      for (int32_t b = 0; b <= bins_ - 2; ++b)
        if (level_[b] - kEps < v && v < level_[b + 1] - kEps) return b;
    }
    return -1;
  }

  // A lobe at its current level.
  struct Lobe {
    bool positive;
    // Bin index. A positive lobe weakens towards lower bins and a negative one towards higher
    // bins.
    int32_t level;
  };

  // The edge of the level that faces zero. With the edges -0.6 and 0.6 from the constructor's
  // example, a positive lobe at level 4 has 0.6 - kEps and a negative one at level 0 has -0.6 -
  // kEps. Cells of stronger levels pass too, so a weaker level covers the stronger ones.
  float threshold(const Lobe& lobe) const {
    return lobe.positive ? level_[lobe.level] - kEps : level_[lobe.level + 1] - kEps;
  }
  bool inside(const Lobe& lobe, float v) const { return lobe.positive ? v >= threshold(lobe) : v <= threshold(lobe); }
  bool strictlyInside(const Lobe& lobe, float v) const {
    return lobe.positive ? v > threshold(lobe) : v < threshold(lobe);
  }
  bool inside(const Lobe& lobe, Cell cell) const { return inside(lobe, value(cell)); }

  // Moves the lobe to its next weaker level; false when that is the zero bin (or beyond the bins).
  bool weaken(Lobe& lobe) const {
    const int32_t next = lobe.positive ? lobe.level - 1 : lobe.level + 1;
    if (next < 0 || next >= bins_ || next == zeroBin_) return false;
    lobe.level = next;
    return true;
  }

  bool isZeroBin(int32_t b) const { return b == zeroBin_; }

 private:
  const WorkImage* g_;
  int32_t K_, c_, orientation_, bins_, profileLength_;
  float mn_ = 0, mx_ = 0;
  int32_t zeroBin_;
  std::vector<float> level_;
  std::vector<float> binValue_;
};

struct LobeStart {
  int32_t p;
  Quantiser::Lobe lobe;
};

// The lobes of the profile, in increasing position.
std::vector<LobeStart> FindLobes(const Quantiser& qz) {
  std::vector<LobeStart> lobes;
  for (int32_t p = 1; p <= qz.profileLength() - 2; ++p) {
    const int32_t bin = qz.extremeBin(p);
    if (bin < 0 || qz.isZeroBin(bin)) continue;
    const float v = qz.value(qz.profile(p));
    if (v == 0.0f) continue;
    // The sign of the value decides the kind of lobe, not the kind of extreme: a local maximum
    // below zero starts a negative lobe.
    lobes.push_back({p, {v > 0.0f, bin}});
  }
  return lobes;
}

// Rehearses the builder's walk so that Build can allocate the slots in one block. It starts with
// one slot for the level of the extreme and adds one per weaker level reached, at most one per
// cell. With the extreme in bin 4 and the zero bin at 2, the lobe gets at most two slots, for bins
// 4 and 3.
int32_t CountSlots(const Quantiser& qz, const LobeStart& start) {
  Quantiser::Lobe lobe = start.lobe;
  int32_t slots = 1;
  const Cell step = qz.across();
  for (Cell cell = qz.profile(start.p); qz.inKernel(cell); cell = {cell.row + step.row, cell.col + step.col}) {
    if (qz.strictlyInside(lobe, qz.value(cell))) continue;
    if (!qz.weaken(lobe)) break;
    ++slots;
  }
  return slots;
}

// Fills the region slots of one lobe and paints Q; never writes beyond the slots it was given.
class LobeBuilder {
 public:
  LobeBuilder(const Quantiser& qz, SgwRegion* slots, int32_t slotCount, WorkImage* Q)
      : qz_(qz), K_(qz.K()), slots_(slots), slotCount_(slotCount), Q_(Q) {}

  int32_t used() const { return used_; }

  void build(int32_t orientation, const LobeStart& start) {
    switch (orientation) {
      case 0:
        upright(start, false);
        break;
      case 2:
        upright(start, true);
        break;
      case 1:
        turnedRight(start);
        break;
      case 3:
        turnedLeft(start);
        break;
      default:
        break;
    }
  }

 private:
  float g(int32_t row, int32_t col) const { return qz_.value({row, col}); }

  void paint(int32_t row, int32_t col, float value) {
    if (row < 0 || col < 0 || row >= K_ || col >= K_) return;
    float& cell = At(Q_, row, col);
    // Zero marks a cell as unpainted, so Q has to start out as zeros. Levels are built from the
    // strongest outwards, and the first value stays: a wide weak level cannot cover the core, and
    // where lobes meet the one earlier on the profile wins.
    if (cell == 0.0f) cell = value;
  }

  // Fills the next slot; the last filled slot when the array is full, so chain flags stay
  // consistent while nothing is written beyond it.
  SgwRegion* fill(int32_t x, int32_t y, int32_t w, int32_t h, float value) {
    // Gives null once the slots are used up. Painting goes on regardless, and nextLevel accepts a
    // null slot.
    if (used_ >= slotCount_) return nullptr;
    SgwRegion& slot = slots_[used_++];
    slot = {x, y, w, h, 1, value, 0.0f};
    return &slot;
  }

  // Ends the level of the slot: false when the lobe is done.
  bool nextLevel(Quantiser::Lobe& lobe, SgwRegion* slot) {
    if (qz_.weaken(lobe)) return true;
    // fill sets the flag to 1, meaning that the next slot belongs to the same lobe. Clearing it on
    // the last level tells SetWeights not to look at the next slot.
    if (slot) slot->chainFlag = 0;
    return false;
  }

  // Orientation 0 walks up and down the column of the extreme; 2 (transposed) along its row.
  void upright(const LobeStart& start, bool transposed) {
    Quantiser::Lobe lobe = start.lobe;
    const int32_t c = K_ / 2, i = start.p;
    auto at = [&](int32_t across, int32_t along) { return transposed ? g(along, across) : g(across, along); };
    // Both ends move out from the centre line in step, and just the t side is tested. K is odd, so
    // they reach the two kernel edges together.
    int32_t t = c, u = c;
    while (t >= 0 && u < K_) {
      const float v = at(t, i);
      if (qz_.strictlyInside(lobe, v) && t > 0) {
        --t;
        ++u;
        continue;
      }
      // A cell exactly on the threshold ends the walk but still belongs to the level, whereas one
      // beyond it is given back. If c - 3 is inside and c - 4 is not, t returns to c - 3 and u to
      // c + 3, a span of 7 cells.
      if (!qz_.inside(lobe, v)) {
        ++t;
        --u;
      }
      // The extent along the wave is measured on the centre line alone. a ends on the first inside
      // cell and e one past the last, so the length is e - a.
      int32_t a = i;
      while (a >= 0 && qz_.inside(lobe, at(c, a))) --a;
      ++a;
      int32_t e = i;
      while (e < K_ && qz_.inside(lobe, at(c, e))) ++e;
      const float value = qz_.binValue(lobe.level);
      SgwRegion* slot = transposed ? fill(t, a, u - t + 1, e - a, value) : fill(a, t, e - a, u - t + 1, value);
      for (int32_t across = t; across <= u; ++across)
        for (int32_t along = a; along < e; ++along)
          transposed ? paint(along, across, value) : paint(across, along, value);
      if (!nextLevel(lobe, slot)) return;
      // After a step back this is the cell that just failed, now tested against the weaker level.
      --t;
      ++u;
    }
  }

  // Orientation 1: the wave runs along the main diagonal; regions are turned rectangles.
  void turnedRight(const LobeStart& start) {
    Quantiser::Lobe lobe = start.lobe;
    const Cell origin = qz_.profile(start.p);
    Cell A = origin;
    while (A.col < K_ && A.row >= 0) {
      const float v = qz_.value(A);
      if (qz_.strictlyInside(lobe, v) && A.row > 0 && A.col < K_ - 1) {
        A = {A.row - 1, A.col + 1};
        continue;
      }
      if (!qz_.inside(lobe, v)) A = {A.row + 1, A.col - 1};
      Cell D = origin;
      while (qz_.inKernel(D)) {
        if (!qz_.inside(lobe, D)) {
          D = {D.row - 1, D.col + 1};
          break;
        }
        D = {D.row + 1, D.col - 1};
      }
      // D left the kernel while still inside the lobe, so its column goes back to that of the last
      // cell inside. The row is left as it is because nothing below uses it.
      if (D.col < 0 || D.row > K_ - 1) D.col += 1;
      int32_t q = start.p;
      while (q >= 0 && qz_.inside(lobe, qz_.profile(q))) --q;
      const int32_t s = q + 1;
      // Slides the start of the wave up and right to the row A reached. Keeping row + col equal to
      // s holds it on the same antidiagonal: s = 7 with A.row = 1 moves (3,4) to (1,6).
      const int32_t rowT = std::min(s / 2, A.row), colT = s - rowT;
      Cell end = {rowT, colT}, last = {rowT - 1, colT - 1};
      while (end.col < K_ && end.row < K_ && qz_.inside(lobe, end)) {
        last = end;
        end = {end.row + 1, end.col + 1};
      }
      const int32_t e = end.col;
      int32_t w = e - colT, h = colT - D.col + 1;
      // x + w and x - h are the columns of the right and left corners that zfConvSGW reads. Where
      // a walk ran to the kernel edge, one is taken off so that they stay at K - 1 and 0.
      if (e > K_ - 1) --w;
      if (D.col < 1) --h;
      const float value = qz_.binValue(lobe.level);
      SgwRegion* slot = fill(colT, rowT, w, h, value);
      for (Cell S = {rowT, colT}; S.col <= last.col && S.row <= last.row; S = {S.row + 1, S.col + 1}) {
        for (Cell L = S; L.row < K_ && L.col > S.col - h; L = {L.row + 1, L.col - 1}) paint(L.row, L.col, value);
        // S advances by a row and a column at once, so row + col grows by 2 and the walk above
        // misses the antidiagonals in between. From S = (2,5) it paints sum 7 and from (3,6) sum
        // 9; this one starts at (3,5) and paints sum 8.
        for (Cell L = {S.row + 1, S.col}; L.row < K_ && L.col > S.col - h; L = {L.row + 1, L.col - 1})
          paint(L.row, L.col, value);
      }
      if (!nextLevel(lobe, slot)) return;
      A = {A.row - 1, A.col + 1};
    }
  }

  // Orientation 3: the wave runs along the other diagonal.
  void turnedLeft(const LobeStart& start) {
    // Mirrors turnedRight: A walks up and left, B down and right, and the wave's end is sought at
    // growing p because this profile rises to the right.
    Quantiser::Lobe lobe = start.lobe;
    const Cell origin = qz_.profile(start.p);
    Cell A = origin;
    while (A.row >= 0 && A.col >= 0) {
      const float v = qz_.value(A);
      if (qz_.strictlyInside(lobe, v) && A.row > 0 && A.col > 0) {
        A = {A.row - 1, A.col - 1};
        continue;
      }
      if (!qz_.inside(lobe, v)) A = {A.row + 1, A.col + 1};
      Cell B = origin;
      while (qz_.inKernel(B)) {
        if (!qz_.inside(lobe, B)) {
          B = {B.row - 1, B.col - 1};
          break;
        }
        B = {B.row + 1, B.col + 1};
      }
      if (B.col > K_ - 1 || B.row > K_ - 1) B.col -= 1;
      int32_t q = start.p;
      while (q < qz_.profileLength() && qz_.inside(lobe, qz_.profile(q))) ++q;
      const int32_t s = q - 1;
      // Slides the end of the wave up and left until it reaches A's column or row 0, which makes
      // it the top corner of the turned rectangle.
      Cell corner = qz_.profile(std::max(s, 0));
      while (corner.col > A.col && corner.row > 0) corner = {corner.row - 1, corner.col - 1};
      Cell end = corner, Z = corner;
      while (end.col >= 0 && end.row < K_ && qz_.inside(lobe, end)) {
        Z = end;
        end = {end.row + 1, end.col - 1};
      }
      const int32_t e = end.col;
      int32_t w = B.col - corner.col + 1, h = corner.col - e;
      // Same edge rule as in turnedRight: the right corner stays at column K - 1 and the left one
      // at column 0.
      if (B.col >= K_ - 1) --w;
      if (e < 0) --h;
      const float value = qz_.binValue(lobe.level);
      SgwRegion* slot = fill(corner.col, corner.row, w, h, value);
      for (Cell S = Z; S.col <= corner.col; S = {S.row + 1, S.col + 1}) {
        for (Cell L = S; L.row < K_ && L.col < S.col + w; L = {L.row + 1, L.col + 1}) paint(L.row, L.col, value);
        for (Cell L = {S.row + 1, S.col}; L.row < K_ && L.col < S.col + w; L = {L.row + 1, L.col + 1})
          paint(L.row, L.col, value);
        if (S.row >= K_) break;
      }
      if (!nextLevel(lobe, slot)) return;
      A = {A.row - 1, A.col - 1};
    }
  }

  const Quantiser& qz_;
  int32_t K_;
  SgwRegion* slots_;
  int32_t slotCount_;
  int32_t used_ = 0;
  WorkImage* Q_;
};

// base = -mean(Q); each slot's value raised by base and its increment set against the slot that
// encloses it.
void SetWeights(SgwFilter* filter, const WorkImage* Q) {
  CvMat mat = cvMat(Q->height, Q->width, CV_32FC1, Q->pixels);
  mat.step = Q->rowStep;
  // The mean takes in the unpainted zeros as well, so it depends on the kernel size: a 25 x 25 Q
  // that sums to 5 gives a base of -0.008.
  filter->base = float(-cvAvg(&mat).val[0]);
  const int32_t count = filter->positiveCount + filter->negativeCount;
  SgwRegion* r = filter->regions;
  for (int32_t i = 0; i + 1 < count; ++i) {
    r[i].value += filter->base;
    r[i].increment = r[i].chainFlag == 0 ? r[i].value - filter->base : r[i].value - r[i + 1].value;
  }
  // The last slot has no follower to read, so it is handled apart from the loop.
  if (count > 0) {
    r[count - 1].value += filter->base;
    r[count - 1].increment = r[count - 1].value - filter->base;
  }
}

void Build(SgwFilter* filter, const WorkImage* g, int32_t positiveLevels, int32_t negativeLevels, MHandle pool) {
  const Quantiser qz(g, filter->orientation, positiveLevels, negativeLevels);
  const std::vector<LobeStart> lobes = FindLobes(qz);
  for (const LobeStart& lobe : lobes)
    (lobe.lobe.positive ? filter->positiveCount : filter->negativeCount) += CountSlots(qz, lobe);
  const int32_t count = filter->positiveCount + filter->negativeCount;
  WorkImage* Q = zfCreatePoolImage(pool, filter->size, filter->size, kWorkDepth32F);
  if (count > 0) filter->regions = static_cast<SgwRegion*>(MMemAlloc(pool, uint32_t(count) * sizeof(SgwRegion)));
  // Counts and regions are reset together, because a count without its array would send later
  // loops through a null pointer.
  if (!Q || (count > 0 && !filter->regions)) {
    MMemFree(pool, filter->regions);
    filter->regions = nullptr;
    filter->positiveCount = filter->negativeCount = 0;
    zfReleasePoolImage(pool, &Q);
    return;
  }
  // Slots that a lobe was granted but did not fill stay zero: they have no size, their chainFlag
  // is 0 and their increment comes out as 0.
  std::memset(filter->regions, 0, size_t(count) * sizeof(SgwRegion));
  // Positive lobes take the front of the array and negative ones the part after positiveCount. end
  // keeps a builder from running into the other group.
  int32_t positiveNext = 0, negativeNext = filter->positiveCount;
  for (const LobeStart& lobe : lobes) {
    int32_t& next = lobe.lobe.positive ? positiveNext : negativeNext;
    const int32_t end = lobe.lobe.positive ? filter->positiveCount : count;
    LobeBuilder builder(qz, filter->regions + next, end - next, Q);
    builder.build(filter->orientation, lobe);
    next += builder.used();
  }
  SetWeights(filter, Q);
  zfReleasePoolImage(pool, &Q);
}

}  // namespace

extern "C" {

// Returns null only when the struct itself cannot be allocated. If an image is missing the kernel
// still comes back, with computed at 0, so callers must test computed before reading values and
// release the kernel either way.
GaborKernel* zfCreateGabor(int32_t orientation, int32_t scale, MHandle pool) {
  auto* kernel = static_cast<GaborKernel*>(MMemAlloc(pool, sizeof(GaborKernel)));
  if (!kernel) {
    qlog::Info("No memory!\n");
    return nullptr;
  }
  std::memset(kernel, 0, sizeof(GaborKernel));
  kernel->sigma = 6.283185f;
  kernel->f = 1.4142135f;
  kernel->kmax = 1.5707963f;
  kernel->k = float(1.570796251296997 / std::pow(1.4142135623730951, scale));
  kernel->phi = float(orientation * 3.1415926 * 0.25);
  kernel->initialised = 1;
  // The side is six wavelengths plus one, rounded and made odd so that there is a centre cell.
  // Scale 0 has a wavelength of 4 and gives 25; scale 1 has about 5.66 and gives 35.
  float t = float(6.2831852 / kernel->k);
  t = t * 6.0f + 1.0f;
  int32_t size = int32_t(t + 0.5f);
  if (size % 2 == 0) ++size;
  kernel->size = size;
  kernel->realKernel = zfCreatePoolImage(pool, size, size, kWorkDepth32F);
  kernel->imagKernel = zfCreatePoolImage(pool, size, size, kWorkDepth32F);
  if (!kernel->realKernel || !kernel->imagKernel) {
    qlog::Info("No memory!\n");
    return kernel;
  }
  creat_kernel(kernel);
  return kernel;
}

int32_t creat_kernel(GaborKernel* kernel) {
  if (!kernel || !kernel->realKernel || !kernel->imagKernel) return 2;
  const int32_t K = kernel->size, half = (K - 1) / 2;
  const double k = kernel->k, sigma = kernel->sigma, phi = kernel->phi;
  // dc is subtracted from the cosine so that the real part sums to about zero and flat image areas
  // give almost no response. With sigma at 2 pi it is about 2.7e-9.
  const double k2 = k * k, s2 = sigma * sigma, dc = std::exp(-s2 / 2);
  for (int32_t r = 0; r < K; ++r) {
    for (int32_t c = 0; c < K; ++c) {
      const double x = c - half, y = r - half;
      // The envelope peaks at k2 / s2 in the centre cell, which is 1/16 at scale 0.
      const double envelope = (k2 / s2) * std::exp(-k2 * (x * x + y * y) / (2 * s2));
      const double theta = k * std::cos(phi) * x + k * std::sin(phi) * y;
      At(kernel->realKernel, r, c) = float((std::cos(theta) - dc) * envelope);
      At(kernel->imagKernel, r, c) = float(std::sin(theta) * envelope);
    }
  }
  kernel->computed = 1;
  return 0;
}

int32_t zfReleaseGabor(GaborKernel** kernel, MHandle pool) {
  if (!kernel || !*kernel) return 2;
  zfReleasePoolImage(pool, &(*kernel)->realKernel);
  zfReleasePoolImage(pool, &(*kernel)->imagKernel);
  MMemFree(pool, *kernel);
  *kernel = nullptr;
  return 0;
}

// Null means that the filter struct could not be allocated. Later failures and unsupported
// arguments still return a filter, with no regions and a base of 0, which zfConvSGW turns into a
// response of zeros.
SgwFilter* zfCreateSGW(int32_t scale, int32_t orientation, int32_t positiveLevels, int32_t negativeLevels, int32_t part,
                       MHandle pool) {
  auto* filter = static_cast<SgwFilter*>(MMemAlloc(pool, sizeof(SgwFilter)));
  if (!filter) return nullptr;
  std::memset(filter, 0, sizeof(SgwFilter));
  filter->part = part;
  filter->scale = scale;
  filter->orientation = orientation;
  GaborKernel* kernel = zfCreateGabor(orientation, scale, pool);
  if (!kernel) return filter;
  filter->size = kernel->size;
  const WorkImage* g = part == 1 ? kernel->realKernel : kernel->imagKernel;
  if (g && kernel->computed && orientation >= 0 && orientation <= 3 && positiveLevels >= 1 && negativeLevels >= 1) {
    const int32_t failed = zf::GuardEngineCall(1, [&] {
      Build(filter, g, positiveLevels, negativeLevels, pool);
      return 0;
    });
    if (failed) {
      MMemFree(pool, filter->regions);
      filter->regions = nullptr;
      filter->positiveCount = filter->negativeCount = 0;
      filter->base = 0.0f;
    }
  }
  zfReleaseGabor(&kernel, pool);
  return filter;
}

WorkImage* zfConvSGW(const WorkImage* image, const SgwFilter* filter, MHandle pool) {
  if (!image || !filter || image->width < 1 || image->height < 1) return nullptr;
  const int32_t W = image->width, H = image->height, K = filter->size;
  const int32_t count = filter->regions ? filter->positiveCount + filter->negativeCount : 0;
  const bool turned = filter->orientation == 1 || filter->orientation == 3;

  // Offsets read relative to (i, j); regions reaching past the window get extra padding, which
  // repeats the border like the rest and so leaves every in-window read as it was.
  int32_t lowest = 0, highest = K;
  for (int32_t s = 0; s < count; ++s) {
    const SgwRegion& r = filter->regions[s];
    const int32_t rows[4] = {r.y, turned ? r.y + r.w + r.h : r.y + r.h, turned ? r.y + r.w : r.y,
                             turned ? r.y + r.h : r.y};
    const int32_t cols[4] = {r.x, turned ? r.x + r.w - r.h : r.x + r.w, r.x + r.w, turned ? r.x - r.h : r.x};
    for (int32_t v : rows) lowest = std::min(lowest, v), highest = std::max(highest, v);
    for (int32_t v : cols) lowest = std::min(lowest, v), highest = std::max(highest, v);
  }
  // The normal margin already covers offsets from 0 to K + 2. For K = 25 the last row starts at H
  // - 1 and the integral ends at row H + 26, so 27 still fits.
  const int32_t extra = std::max({0, -lowest, highest - K - 2});
  // K = 25 without extra gives a margin of 13, so a 64 x 64 image is padded to 90 x 90 and its
  // integrals are 91 x 91.
  const int32_t m = K / 2 + 1 + extra;
  const int32_t PW = W + 2 * m, PH = H + 2 * m;

  WorkImage* response = zfCreatePoolImage(pool, W, H, kWorkDepth32F);
  WorkImage* padded = zfCreatePoolImage(pool, PW, PH, kWorkDepth8U);
  WorkImage* sum = zfCreatePoolImage(pool, PW + 1, PH + 1, kWorkDepth32S);
  WorkImage* tilted = zfCreatePoolImage(pool, PW + 1, PH + 1, kWorkDepth32S);
  const int32_t failed = (!response || !padded || !sum || !tilted) ? 1 : zf::GuardEngineCall(1, [&] {
    for (int32_t r = 0; r < PH; ++r) {
      const uint8_t* from = image->pixels + int64_t{std::clamp(r - m, 0, H - 1)} * image->rowStep;
      uint8_t* to = padded->pixels + int64_t{r} * padded->rowStep;
      for (int32_t c = 0; c < PW; ++c) to[c] = from[std::clamp(c - m, 0, W - 1)];
    }
    CvMat paddedMat = zf::WorkImageAsMat(*padded), sumMat = zf::WorkImageAsMat(*sum),
          tiltedMat = zf::WorkImageAsMat(*tilted);
    cvIntegral(&paddedMat, &sumMat, nullptr, &tiltedMat);
    return 0;
  });
  if (!failed) {
    // This step also serves the tilted table, so both tables must keep the same width and depth.
    const int32_t sumStep = sum->rowStep / 4;
    const auto* S = reinterpret_cast<const int32_t*>(sum->pixels);
    const auto* T = reinterpret_cast<const int32_t*>(tilted->pixels);
    for (int32_t i = 0; i < H; ++i) {
      float* out = reinterpret_cast<float*>(response->pixels + int64_t{i} * response->rowStep);
      for (int32_t j = 0; j < W; ++j) {
        // Skipping extra rows and columns puts the window at the same image position whatever the
        // padding, and leaves room for negative region offsets.
        const int32_t* s = S + int64_t{i + extra} * sumStep + (j + extra);
        const int32_t* t = T + int64_t{i + extra} * sumStep + (j + extra);
        auto read = [sumStep](const int32_t* base, int32_t row, int32_t col) {
          return base[int64_t{row} * sumStep + col];
        };
        const int32_t window = read(s, 0, 0) + read(s, K, K) - read(s, 0, K) - read(s, K, 0);
        // base weights the whole K x K window; the regions then add their increments on top.
        double total = float(window) * filter->base;
        for (int32_t n = 0; n < count; ++n) {
          const SgwRegion& r = filter->regions[n];
          // Four corner reads give the sum of a region. A turned one with x = 5, y = 1, w = 3, h =
          // 2 adds the entries at (5,1) and (6,6) and subtracts those at (8,4) and (3,3), written
          // as column and row.
          const int32_t regionSum = turned ? read(t, r.y, r.x) + read(t, r.y + r.w + r.h, r.x + r.w - r.h) -
                                                 read(t, r.y + r.w, r.x + r.w) - read(t, r.y + r.h, r.x - r.h)
                                           : read(s, r.y, r.x) + read(s, r.y + r.h, r.x + r.w) -
                                                 read(s, r.y, r.x + r.w) - read(s, r.y + r.h, r.x);
          total += float(regionSum) * r.increment;
        }
        out[j] = float(total);
      }
    }
  }
  zfReleasePoolImage(pool, &padded);
  zfReleasePoolImage(pool, &sum);
  zfReleasePoolImage(pool, &tilted);
  if (failed) zfReleasePoolImage(pool, &response);
  return response;
}

void zfReleaseSGW(SgwFilter** filter, MHandle pool) {
  if (!filter || !*filter) return;
  // The regions hang on the filter, so they have to go before it.
  MMemFree(pool, (*filter)->regions);
  MMemFree(pool, *filter);
  *filter = nullptr;
}

}  // extern "C"
