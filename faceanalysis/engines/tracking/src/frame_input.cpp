/*
 * Turns one input picture into the tracker's working images: a grey picture, plus a search map and
 * two chroma planes at half its size. ConvertFrame picks a converter by format code; the YUV
 * layouts share ConvertChroma, which reads pixels through Layout, while YUYV at ratio 1, 16-bit
 * RGB and 3-byte colour have loops of their own. Each converter fills the map from the tracked
 * faces and may then clear cells whose colour fails a test. The fill has to come before the test,
 * because the test only writes zeros and a later fill would undo them.
 */
#include "tracking/frame_input.h"

#include <algorithm>
#include <cstring>

namespace zf {
namespace {

// Where a format finds the Y of input pixel (xs, ys) and the chroma covering it.
struct Input {
  const uint8_t* pixels;
  int32_t width, height, pitch;

  const uint8_t* Row(int32_t ys) const { return pixels + int64_t{ys} * pitch; }
};

// Has no general body, so ConvertChroma for a format without a specialisation does not compile.
template <int Format>
struct Layout;

// Bytes run Y U Y V, and two neighbouring pixels share one chroma pair. Pixel 5 has its Y at byte
// 10 and its chroma at bytes 9 and 11.
template <>
struct Layout<4> {
  static uint8_t Y(const Input& in, int32_t xs, int32_t ys) { return in.Row(ys)[2 * xs]; }
  static void UV(const Input& in, int32_t xs, int32_t ys, uint8_t& u, uint8_t& v) {
    const uint8_t* pair = in.Row(ys) + 4 * (xs >> 1);
    u = pair[1];
    v = pair[3];
  }
};
// Chroma comes first here, U Y V Y: pixel 5 has its Y at byte 11 and its chroma at bytes 8 and 10.
template <>
struct Layout<8> {
  static uint8_t Y(const Input& in, int32_t xs, int32_t ys) { return in.Row(ys)[2 * xs + 1]; }
  static void UV(const Input& in, int32_t xs, int32_t ys, uint8_t& u, uint8_t& v) {
    const uint8_t* pair = in.Row(ys) + 4 * (xs >> 1);
    u = pair[0];
    v = pair[2];
  }
};
// Differs from format 8 only in that V comes before U.
template <>
struct Layout<14> {
  static uint8_t Y(const Input& in, int32_t xs, int32_t ys) { return in.Row(ys)[2 * xs + 1]; }
  static void UV(const Input& in, int32_t xs, int32_t ys, uint8_t& u, uint8_t& v) {
    const uint8_t* pair = in.Row(ys) + 4 * (xs >> 1);
    v = pair[0];
    u = pair[2];
  }
};
// Eight pixels fill 16 bytes: 8 of Y, 4 of U, 4 of V. Pixel 13 is in the tile at byte 16, with Y
// at 21, U at 26 and V at 30.
template <>
struct Layout<9> {
  static uint8_t Y(const Input& in, int32_t xs, int32_t ys) { return in.Row(ys)[(xs >> 3) * 16 + (xs & 7)]; }
  static void UV(const Input& in, int32_t xs, int32_t ys, uint8_t& u, uint8_t& v) {
    const uint8_t* tile = in.Row(ys) + (xs >> 3) * 16;
    u = tile[8 + ((xs & 7) >> 1)];
    v = tile[12 + ((xs & 7) >> 1)];
  }
};
// The chroma sample of a 4:2:0 plane of (width / 2) x (height / 2): an odd last column or row
// of the picture uses the plane's last one.
int32_t HalfColumn(const Input& in, int32_t xs) {
  // A picture 5 wide has 2 chroma columns: xs = 4 halves to 2 and is held at 1, so it does not
  // read from the next chroma row.
  return std::min(xs >> 1, in.width / 2 - 1);
}
int32_t HalfRow(const Input& in, int32_t ys) {
  return std::min(ys >> 1, in.height / 2 - 1);
}

// Three planes without row padding: offsets are built from the width, and the pitch is not used.
template <>
struct Layout<5> {
  static uint8_t Y(const Input& in, int32_t xs, int32_t ys) { return in.pixels[int64_t{ys} * in.width + xs]; }
  static void UV(const Input& in, int32_t xs, int32_t ys, uint8_t& u, uint8_t& v) {
    const int64_t plane = int64_t{in.width} * in.height;
    const int64_t at = int64_t{HalfRow(in, ys)} * (in.width / 2) + HalfColumn(in, xs);
    u = in.pixels[plane + at];
    v = in.pixels[plane + plane / 4 + at];
  }
};
// Chroma pairs start after pitch x height bytes of Y and keep the same pitch, one row for two
// picture rows, V first.
template <>
struct Layout<10> {
  static uint8_t Y(const Input& in, int32_t xs, int32_t ys) { return in.Row(ys)[xs]; }
  static void UV(const Input& in, int32_t xs, int32_t ys, uint8_t& u, uint8_t& v) {
    const uint8_t* pair =
        in.pixels + int64_t{in.pitch} * in.height + int64_t{HalfRow(in, ys)} * in.pitch + 2 * HalfColumn(in, xs);
    v = pair[0];
    u = pair[1];
  }
};
// The planes lie as in format 10, but U is the first byte of a pair.
template <>
struct Layout<11> {
  static uint8_t Y(const Input& in, int32_t xs, int32_t ys) { return in.Row(ys)[xs]; }
  static void UV(const Input& in, int32_t xs, int32_t ys, uint8_t& u, uint8_t& v) {
    const uint8_t* pair =
        in.pixels + int64_t{in.pitch} * in.height + int64_t{HalfRow(in, ys)} * in.pitch + 2 * HalfColumn(in, xs);
    u = pair[0];
    v = pair[1];
  }
};
// Chroma is halved across but not down: U and V rows are half a pitch long and there is one for
// each Y row, so ys is used as it is.
template <>
struct Layout<13> {
  static uint8_t Y(const Input& in, int32_t xs, int32_t ys) { return in.Row(ys)[xs]; }
  static void UV(const Input& in, int32_t xs, int32_t ys, uint8_t& u, uint8_t& v) {
    const int64_t half = in.pitch / 2;
    const int64_t uPlane = int64_t{in.pitch} * in.height, vPlane = uPlane + int64_t{in.height} * half;
    const int64_t at = int64_t{ys} * half + std::min<int64_t>(xs >> 1, half - 1);
    u = in.pixels[uPlane + at];
    v = in.pixels[vPlane + at];
  }
};

uint8_t* Cell(WorkImage& image, int32_t c, int32_t r) {
  return image.pixels + int64_t{r} * image.rowStep + c;
}

// The source index of working index i: (i x step + 512) >> 10, kept inside the input.
int32_t Sample(int32_t i, int32_t step, int32_t limit) {
  // With step 1536 (1.5), i = 3 gives 5120 >> 10 = 5; a limit of 5 holds it at 4, the last valid
  // index.
  return std::min(static_cast<int32_t>((int64_t{i} * step + 512) >> 10), limit - 1);
}

// Cell values: 0 is not searched, 1 is open to new faces, i + 2 belongs to face i. On a tracking
// frame the background is 0, so only the surroundings of known faces are looked at. Rectangles are
// in grey pixels and are halved: left 10 and right 29 cover cells 5 to 14, or 5 to 13 with
// shortLabels. Where faces overlap, the later one in the list wins.
void FillSearchMap(FaceEngineState& s, const TrackedFaceList& list, bool detectionFrame, bool shortLabels) {
  WorkImage& map = *s.searchMap;
  for (int32_t r = 0; r < map.height; ++r) std::memset(Cell(map, 0, r), detectionFrame ? 1 : 0, map.width);
  for (int32_t i = 0; i < list.count; ++i) {
    const FaceRect16& f = list.rect[i];
    const int32_t left = std::max(f.left / 2, 0), top = std::max(f.top / 2, 0);
    int32_t right = std::min(f.right / 2, map.width - 1), bottom = std::min(f.bottom / 2, map.height - 1);
    if (shortLabels) --right, --bottom;
    for (int32_t r = top; r <= bottom; ++r)
      for (int32_t c = left; c <= right; ++c) *Cell(map, c, r) = static_cast<uint8_t>(i + 2);
  }
}

// The colour test over a row of cells in groups of four: a group whose first cell is a face
// label is left alone; with testTail the cells after the last whole group are tested whatever
// they hold.
void ColourTestRow(FaceEngineState& s, int32_t r, bool testTail) {
  WorkImage& map = *s.searchMap;
  uint8_t* cells = Cell(map, 0, r);
  const uint8_t* u = Cell(*s.planeU, 0, r);
  const uint8_t* v = Cell(*s.planeV, 0, r);
  // For a map 10 wide this is 8, which leaves cells 8 and 9 to the tail.
  const int32_t whole = map.width & ~3;
  for (int32_t c = 0; c < whole; c += 4) {
    if (cells[c] > 1) continue;
    for (int32_t k = c; k < c + 4; ++k)
      if (!SkinChroma(u[k], v[k], s.format)) cells[k] = 0;
  }
  if (!testTail) return;
  for (int32_t c = whole; c < map.width; ++c)
    if (!SkinChroma(u[c], v[c], s.format)) cells[c] = 0;
}

template <int Format>
void ConvertChroma(FaceEngineState& s, const TrackedFaceList& list, const Input& in, bool detectionFrame) {
  int32_t xStep, yStep;
  ConversionSteps(s, &xStep, &yStep);
  WorkImage& grey = *s.grey;
  for (int32_t y = 0; y < grey.height; ++y) {
    const int32_t ys = Sample(y, yStep, in.height);
    uint8_t* out = Cell(grey, 0, y);
    for (int32_t x = 0; x < grey.width; ++x) out[x] = Layout<Format>::Y(in, Sample(x, xStep, in.width), ys);
  }
  // Must come before the loop below, whose colour test clears cells in the map it finds.
  FillSearchMap(s, list, detectionFrame, false);
  for (int32_t r = 0; r < s.planeU->height; ++r) {
    // Cell (c, r) takes its chroma from the input pixel that feeds grey pixel (2c, 2r), so map,
    // planes and grey picture stay aligned.
    const int32_t ys = Sample(2 * r, yStep, in.height);
    for (int32_t c = 0; c < s.planeU->width; ++c)
      Layout<Format>::UV(in, Sample(2 * c, xStep, in.width), ys, *Cell(*s.planeU, c, r), *Cell(*s.planeV, c, r));
    if (detectionFrame) ColourTestRow(s, r, true);
  }
}

// YUYV at ratio 1 with a working width of a multiple of 8: rows and pairs taken as they come.
void ConvertYuyvDirect(FaceEngineState& s, const TrackedFaceList& list, const Input& in, bool detectionFrame) {
  FillSearchMap(s, list, detectionFrame, false);
  WorkImage& grey = *s.grey;
  for (int32_t y = 0; y < grey.height; ++y) {
    const uint8_t* row = in.Row(y);
    uint8_t* out = Cell(grey, 0, y);
    // Each plane row stands for two grey rows, and the even one supplies its chroma.
    const bool chromaRow = (y & 1) == 0;
    uint8_t* cells = Cell(*s.searchMap, 0, y >> 1);
    uint8_t* u = Cell(*s.planeU, 0, y >> 1);
    uint8_t* v = Cell(*s.planeV, 0, y >> 1);
    for (int32_t p = 0; p < grey.width / 2; ++p) {
      const uint8_t* pair = row + 4 * p;
      out[2 * p] = pair[0];
      out[2 * p + 1] = pair[2];
      if (!chromaRow) continue;
      u[p] = pair[1];
      v[p] = pair[3];
      // Tests cell by cell, so a label is kept wherever it stands, unlike the groups of four in
      // ColourTestRow. The format is fixed at 4 because ConvertFrame calls this function for that
      // format alone.
      if (detectionFrame && cells[p] <= 1 && !SkinChroma(pair[1], pair[3], 4)) cells[p] = 0;
    }
  }
}

template <bool RedHigh>
void ConvertRgb16(FaceEngineState& s, const TrackedFaceList& list, const Input& in, bool detectionFrame) {
  int32_t xStep, yStep;
  ConversionSteps(s, &xStep, &yStep);
  WorkImage& grey = *s.grey;
  for (int32_t y = 0; y < grey.height; ++y) {
    const uint8_t* row = in.Row(Sample(y, yStep, in.height));
    uint8_t* out = Cell(grey, 0, y);
    for (int32_t x = 0; x < grey.width; ++x) {
      const uint8_t* p = row + 2 * Sample(x, xStep, in.width);
      const int32_t word = p[0] | p[1] << 8;
      // Widens the 5, 6 and 5 bits to the top of a byte, leaving the low bits zero: word 0xF800
      // gives H = 248, M = 0, L = 0.
      const int32_t H = (word >> 8) & 0xF8, M = (word >> 3) & 0xFC, L = (word << 3) & 0xF8;
      const int32_t R = RedHigh ? H : L, B = RedHigh ? L : H;
      // The weights add up to 1024, so Y cannot exceed the largest channel. With R = 248 and the
      // others 0, Y = 74, U = 86 and V = 252; the chroma below needs no clamping either.
      const int32_t Y = (306 * R + 601 * M + 117 * B) >> 10;
      out[x] = static_cast<uint8_t>(Y);
      // One chroma sample for each 2 x 2 block, taken from the right pixel of its upper row.
      if ((y & 1) == 0 && (x & 1) == 1) {
        *Cell(*s.planeU, x >> 1, y >> 1) = static_cast<uint8_t>((((B - Y) * 289) >> 9) + 128);
        *Cell(*s.planeV, x >> 1, y >> 1) = static_cast<uint8_t>((((R - Y) * 365) >> 9) + 128);
      }
    }
  }
  FillSearchMap(s, list, detectionFrame, false);
  // Cells after the last whole group of four go untested and keep the value from the fill.
  if (detectionFrame)
    for (int32_t r = 0; r < s.searchMap->height; ++r) ColourTestRow(s, r, false);
}

void ConvertBgr(FaceEngineState& s, const TrackedFaceList& list, const Input& in, bool detectionFrame) {
  const auto ratio1024 = static_cast<int32_t>(s.zoomRatio * 1024);
  const float whole = static_cast<float>(ratio1024 >> 10);
  // A ratio just above a whole number counts as that number: 2.005 steps by exactly 2 pixels, so i
  // = 300 reads 600, where the fixed-point step of 2053 would read 601.
  const bool wholeRatio = s.zoomRatio - whole < 0.00625f;
  const int32_t k = ratio1024 >> 10;
  auto source = [&](int32_t i, int32_t limit) {
    return wholeRatio ? std::min(i * k, limit - 1) : Sample(i, ratio1024, limit);
  };
  WorkImage& grey = *s.grey;
  for (int32_t y = 0; y < grey.height; ++y) {
    const uint8_t* row = in.Row(source(y, in.height));
    uint8_t* out = Cell(grey, 0, y);
    for (int32_t x = 0; x < grey.width; ++x) {
      const uint8_t* p = row + 3 * source(x, in.width);
      out[x] = static_cast<uint8_t>((74 * p[0] + 732 * p[1] + 218 * p[2] + 512) >> 10);
    }
  }
  FillSearchMap(s, list, detectionFrame, true);
  // The colour test runs on tracking frames too, and may clear label cells.
  WorkImage& map = *s.searchMap;
  const int32_t lastRow = wholeRatio ? map.height : map.height - 1;
  for (int32_t y = 0; y < grey.height; y += 2) {
    if ((y >> 1) >= lastRow) break;
    const uint8_t* row = in.Row(source(y, in.height));
    for (int32_t x = 0; x + 2 < grey.width; x += 2) {
      const uint8_t* p = row + 3 * source(x, in.width);
      // Clears a cell when the third byte is below the first, or more than 10 below the second:
      // with a second byte of 120, 109 clears the cell and 110 does not.
      if (p[2] < p[0] || p[2] < p[1] - 10) *Cell(map, x >> 1, y >> 1) = 0;
    }
  }
  // Without chroma, the colour models see a neutral colour, never stale memory.
  for (WorkImage* plane : {s.planeU, s.planeV})
    for (int32_t r = 0; r < plane->height; ++r) std::memset(Cell(*plane, 0, r), 128, plane->width);
}

}  // namespace

// Gives input pixels per working pixel, times 1024. Format 10 is also squeezed along its longer
// side to a 4:3 shape: 1280 x 720 at ratio 2 gets a y step of 2048 and an x step of 2730, while
// 640 x 480 keeps equal steps.
void ConversionSteps(const FaceEngineState& state, int32_t* xStep, int32_t* yStep) {
  const auto ratio1024 = static_cast<int32_t>(state.zoomRatio * 1024);
  *xStep = *yStep = ratio1024;
  if (state.format != 10) return;
  const int64_t w = state.inputWidth, h = state.inputHeight;
  if (w > h)
    *xStep = static_cast<int32_t>(int64_t{ratio1024} * w * 3 / (h * 4));
  else
    *yStep = static_cast<int32_t>(int64_t{ratio1024} * h * 3 / (w * 4));
}

void ConvertFrame(FaceEngineState& s, const TrackedFaceList& list, bool detectionFrame) {
  const Input in{s.input->pixels, s.inputWidth, s.inputHeight, s.input->rowStep};
  switch (s.format) {
    case 1:
      ConvertBgr(s, list, in, detectionFrame);
      return;
    case 2:
      ConvertRgb16<false>(s, list, in, detectionFrame);
      return;
    case 6:
      ConvertRgb16<true>(s, list, in, detectionFrame);
      return;
    case 4:
      // The direct path ignores the steps and reads chroma in pairs, so the ratio must truncate to
      // exactly 1024; 1.0005 still does. Anything else takes the sampling path.
      if (static_cast<int32_t>(s.zoomRatio * 1024) == 1024 && s.inputWidth % 2 == 0 && (s.grey->width / 2) % 4 == 0) {
        ConvertYuyvDirect(s, list, in, detectionFrame);
        return;
      }
      ConvertChroma<4>(s, list, in, detectionFrame);
      return;
    case 5:
      ConvertChroma<5>(s, list, in, detectionFrame);
      return;
    case 8:
      ConvertChroma<8>(s, list, in, detectionFrame);
      return;
    case 9:
      ConvertChroma<9>(s, list, in, detectionFrame);
      return;
    case 10:
      ConvertChroma<10>(s, list, in, detectionFrame);
      return;
    case 11:
      ConvertChroma<11>(s, list, in, detectionFrame);
      return;
    case 13:
      ConvertChroma<13>(s, list, in, detectionFrame);
      return;
    case 14:
      ConvertChroma<14>(s, list, in, detectionFrame);
      return;
    // An unlisted format leaves the grey picture, map and planes as they were.
    default:
      return;
  }
}

}  // namespace zf
