// The landmark engine's search regions and how a detection in a working image maps back to
// the picture.
#pragma once

#include <algorithm>
#include <cstdint>

#include "conversion/engine_input.h"
#include "landmarks/ecl_cascade.h"

namespace zsfl {

struct Region {
  int32_t X, Y, RW, RH;
};

struct Detection {
  int32_t x, y, width, height;
};

// The largest detection of the sequence, the first among equal areas; false when it is empty.
inline bool LargestDetection(const CvSeq* hits, Detection& best) {
  int64_t bestArea = -1;
  for (int i = 0; i < hits->total; ++i) {
    const auto* d = reinterpret_cast<const EclDetection*>(cvGetSeqElem(hits, i));
    const int64_t area = int64_t{d->width} * d->height;
    if (area > bestArea) {
      bestArea = area;
      best = {d->x, d->y, d->width, d->height};
    }
  }
  return bestArea >= 0;
}

// Whether a band bw wide (along the face's horizontal axis) on a face fw wide is searched near
// the band: about 0.4 of the face, rounded.
inline bool UsesBand(int32_t bw, int32_t fw) {
  return bw >= ((fw * 1638 + 2048) >> 12);
}

// A working-image detection in picture pixels {left, top, width, height}, 16.16 factors.
inline void MapBack(const Region& r, int32_t Ww, int32_t Hw, int32_t orient, const Detection& d, int32_t out[4]) {
  const bool upright = orient == 1;
  const int64_t fx = (int64_t{upright ? r.RW : r.RH} << 16) / Ww;
  const int64_t fy = (int64_t{upright ? r.RH : r.RW} << 16) / Hw;
  const auto x = static_cast<int32_t>((d.x * fx) >> 16), w = static_cast<int32_t>((d.width * fx) >> 16);
  const auto y = static_cast<int32_t>((d.y * fy) >> 16), h = static_cast<int32_t>((d.height * fy) >> 16);
  if (orient == 1) {
    out[0] = r.X + x, out[1] = r.Y + y, out[2] = w, out[3] = h;
  } else if (orient == 2) {
    out[0] = r.X + y, out[1] = r.Y + r.RH - x - w, out[2] = h, out[3] = w;
  } else {
    out[0] = r.X + r.RW - y - h, out[1] = r.Y + x, out[2] = h, out[3] = w;
  }
}

inline void AsCorners(const int32_t box[4], int32_t rect[4]) {
  rect[0] = box[0], rect[1] = box[1], rect[2] = box[0] + box[2], rect[3] = box[1] + box[3];
}

inline Region BandRegion(const FaceRect16& f, int32_t orient) {
  const int32_t w = f.right - f.left + 1, h = f.bottom - f.top + 1;
  if (orient == 1) return {f.left, f.top + h / 10, w, h >> 1};
  if (orient == 2) return {f.left + w / 10, f.top, w >> 1, h};
  return {f.left - w / 10 + (w >> 1), f.top, w >> 1, h};
}

inline Region NoseRegion(const FaceRect16& f, int32_t orient) {
  const int32_t w = f.right - f.left + 1, h = f.bottom - f.top + 1;
  if (orient == 1) return {f.left + w / 5, f.top + h / 6, (3 * w) / 5, (2 * h) / 3};
  return {f.left + w / 6, f.top + h / 5, (2 * w) / 3, (3 * h) / 5};
}

// Regions A and B next to a found band.
inline void NearBand(const int32_t band[4], int32_t orient, const EngineImageInfo& p, Region out[2]) {
  const int32_t pl = band[0], pt = band[1], pr = band[2], pb = band[3];
  const int32_t pw = pr - pl + 1, ph = pb - pt + 1;
  if (orient == 1) {
    const int32_t d = (pw / 10) >> 1, e = ph >> 2;
    const int32_t x0 = std::max(pl - d, 0), x1 = std::min(pr + d, p.width - 1);
    const int32_t y0 = std::max(pt - e, 0), y1 = std::min(pb + e, p.height - 1), m = (x0 + x1) >> 1;
    out[0] = {x0, y0, m - x0 + 1, y1 - y0 + 1};
    out[1] = {m, y0, x1 - m + 1, y1 - y0 + 1};
    return;
  }
  const int32_t e = pw >> 2, d = (ph / 10) >> 1;
  const int32_t x0 = std::max(pl - e, 0), x1 = std::min(pr + e, p.width - 1);
  const int32_t y0 = std::max(pt - d, 0), y1 = std::min(pb + d, p.height - 1), m = (y0 + y1) >> 1;
  const Region low{x0, m, x1 - x0 + 1, m - y0 + 1}, high{x0, y0, x1 - x0 + 1, m - y0 + 1};
  out[0] = orient == 2 ? low : high;
  out[1] = orient == 2 ? high : low;
}

// Regions A and B in the face's quadrants, kept inside the picture.
inline void Quadrants(const FaceRect16& f, int32_t orient, const EngineImageInfo& p, Region out[2]) {
  const int32_t l = f.left, t = f.top, r = f.right, b = f.bottom, mx = (l + r) >> 1, my = (t + b) >> 1;
  if (orient == 1) {
    out[0] = {l, t, (r - l + 1) >> 1, my - t + 1};
    out[1] = {mx, t, (r - l + 1) >> 1, my - t + 1};
  } else if (orient == 2) {
    out[0] = {l, my, mx - l + 1, (b - t + 1) >> 1};
    out[1] = {l, t, mx - l + 1, (b - t + 1) >> 1};
  } else {
    out[0] = {mx, t, r - mx + 1, (b - t + 1) >> 1};
    out[1] = {mx, my, r - mx + 1, (b - t + 1) >> 1};
  }
  for (int k = 0; k < 2; ++k) {
    Region& q = out[k];
    q.X = std::max(q.X, 0);
    q.Y = std::max(q.Y, 0);
    q.RW = std::min(q.RW, p.width - q.X);
    q.RH = std::min(q.RH, p.height - q.Y);
  }
}

}  // namespace zsfl
