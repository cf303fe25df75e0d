/*
 * Wraps the picture calls the image control needs as free functions: reference counting, size,
 * reading one composite row, mapping channels and turning. Retain, release and size accept a null
 * picture, while the others need a real one. Turning prepares all new layers before it replaces
 * the old ones.
 */
#include "picture_ops.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "qim/picture/picture.h"

namespace qim::imgc {

void RetainPicture(Picture* picture) {
  if (picture) picture->Retain();
}

void ReleasePicture(Picture* picture) {
  if (picture) picture->Release();
}

// A null picture reports 0 x 0.
void GetPictureSize(const Picture* picture, int32_t& width, int32_t& height) {
  width = height = 0;
  if (picture) picture->GetSize(width, height);
}

// Asks for a rectangle one row high with no padding, so bgr must have room for (right - left) * 3
// bytes.
bool ReadPictureRow(const Picture* picture, int32_t y, int32_t left, int32_t right, uint8_t* bgr) {
  QimPixelBuffer buffer;
  buffer.kind = kPixelBufferBlockSet;
  buffer.firstRow = bgr;
  buffer.rect = {left, y, right, y + 1};
  buffer.bitsPerPixel = 24;
  buffer.rowStep = (right - left) * 3;
  return picture->ReadPixels(buffer);
}

void MapPictureChannels(Picture* picture, const uint8_t table[256]) {
  for (int32_t i = 1; i <= picture->LayerCount(); ++i) {
    Layer* layer = picture->GetLayer(i);
    if (!layer) continue;
    uint8_t* p = layer->Pixels();
    // Rows are covered to their full stride, padding included.
    const int64_t count = int64_t{layer->Height()} * layer->Stride();
    for (int64_t k = 0; k < count; ++k) p[k] = table[p[k]];
  }
}

namespace {

// Row-vector affine map of the turn, with the turned canvas's top-left at (0, 0).
LayerRotateRecord TurnRecord(double radians, double cx, double cy, double ncx, double ncy) {
  const double c = std::cos(radians), s = std::sin(radians);
  LayerRotateRecord r;
  // Counter-clockwise on screen (y grows downward): a point right of the centre moves up.
  r.matrix[0] = c;
  r.matrix[3] = s;
  // These offsets carry the old centre to the new one. Turning 4 x 2 by 90 degrees gives 1 - 2*0 -
  // 1*1 = 0 here.
  r.matrix[6] = ncx - cx * c - cy * s;
  r.matrix[1] = -s;
  r.matrix[4] = c;
  r.matrix[7] = ncy + cx * s - cy * c;
  return r;
}

// Exact zeros for quarter turns, so their canvases have whole sizes.
double Snap(double v) { return std::fabs(v) < 1e-12 ? 0.0 : v; }

}  // namespace

// Layers are turned into a separate list first, so a failure can drop that list and leave the
// picture as it was.
bool RotatePicture(Picture* picture, double degrees) {
  const double radians = degrees * std::numbers::pi / 180.0;
  const double c = Snap(std::cos(radians)), s = Snap(std::sin(radians));
  const int32_t w = picture->Width(), h = picture->Height();
  const auto nw = int32_t(std::lround(std::fabs(w * c) + std::fabs(h * s)));
  const auto nh = int32_t(std::lround(std::fabs(w * s) + std::fabs(h * c)));
  LayerRotateRecord record = TurnRecord(radians, w / 2.0, h / 2.0, nw / 2.0, nh / 2.0);
  const double* m = record.matrix;
  const bool quarter = s == 0.0 || c == 0.0;
  // Slanted turns leave empty corners in a layer's box, and quarter turns do not.
  record.withMask = quarter ? 0 : 1;

  std::vector<Layer*> turned;
  for (int32_t i = 1; i <= picture->LayerCount(); ++i) {
    const Layer* layer = picture->GetLayer(i);
    const QimRect& r = layer->GetRect();
    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    for (const auto& [x, y] : {std::pair{r.left, r.top}, {r.right, r.top}, {r.left, r.bottom}, {r.right, r.bottom}}) {
      const double tx = x * m[0] + y * m[3] + m[6], ty = x * m[1] + y * m[4] + m[7];
      minX = std::min(minX, tx), maxX = std::max(maxX, tx);
      minY = std::min(minY, ty), maxY = std::max(maxY, ty);
    }
    // The small slack absorbs rounding noise in the corners, which would otherwise widen the box
    // by a pixel.
    const QimRect box{int32_t(std::floor(minX + 1e-9)), int32_t(std::floor(minY + 1e-9)),
                      int32_t(std::ceil(maxX - 1e-9)), int32_t(std::ceil(maxY - 1e-9))};
    Layer* t = layer->Rotate(box, record);
    if (!t) {
      for (Layer* done : turned) done->Release();
      return false;
    }
    turned.push_back(t);
  }
  while (Layer* old = picture->RemoveLayer(1, nullptr)) old->Release();
  picture->ResizeCanvas(nw, nh);
  for (Layer* t : turned) {
    // A layer the picture refuses is still owned here.
    if (!picture->InsertLayer(-1, t)) t->Release();
  }
  return true;
}

}  // namespace qim::imgc
