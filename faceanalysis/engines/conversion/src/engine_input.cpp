/*
 * Turns a picture region into 8-bit grey pixels, either by bilinear scaling in 16.16 fixed point
 * or by a one-to-one copy. Each exported function checks the format and orientation first, builds
 * a Source whose last column and row bound the reads, and lets WithReader turn the format code
 * into a Reader and a Grey type. Scaled or Unscaled then picks the loop compiled for that pair and
 * orientation, so no format switch runs per pixel. Colour is interpolated per channel and weighted
 * to grey last. Only the working image's pixels are written, and the caller must have set its size
 * and row step beforehand.
 */
#include "conversion/engine_input.h"

#include <algorithm>

namespace {

// Where pictures are read: the row base, its byte pitch and the last column and row that exist.
struct Source {
  const uint8_t* base;
  // Kept in 64 bits so that row times pitch cannot overflow. A negative pitch steps to lower
  // addresses.
  int64_t pitch;
  int32_t lastX, lastY;
};

// The far row T + h and far column L + w belong to the region, so a w of 10 spans 11 columns.
struct Region {
  int32_t L, T, w, h;
};

struct Rgb {
  int32_t b, g, r;
};

// The far row and column of a region may lie one past the picture: read its last one instead.
inline const uint8_t* Row(const Source& s, int32_t y) {
  // Only the far side is limited, so y must not be negative. In a picture of 12 rows, y = 12 reads
  // row 11.
  return s.base + std::min(y, s.lastY) * s.pitch;
}
inline int32_t Column(const Source& s, int32_t x) {
  return std::min(x, s.lastX);
}

// One luma byte per pixel at the byte the layout puts it.
template <int32_t (*Offset)(int32_t)>
struct LumaReader {
  using Value = int32_t;
  // The limit applies to the pixel column before Offset makes a byte of it, because some layouts
  // do not store bytes in pixel order.
  static Value At(const Source& s, int32_t x, int32_t y) { return Row(s, y)[Offset(Column(s, x))]; }
};

int32_t OddFirstPairs(int32_t x) {
  // Pixels 0, 1, 2, 3 lie at bytes 2, 0, 6, 4.
  return (x & 1) ? 2 * x - 2 : 2 * x + 2;
}
int32_t EvenBytes(int32_t x) {
  return 2 * x;
}
int32_t OddBytes(int32_t x) {
  return 2 * x + 1;
}
int32_t BlocksOfEight(int32_t x) {
  // Pixel 7 is byte 7, but pixel 8 is byte 16, past the first block's eight chroma bytes.
  return 16 * (x >> 3) + (x & 7);
}
int32_t Plane(int32_t x) {
  return x;
}
int32_t ReversedFours(int32_t x) {
  // Pixels 0 to 3 lie at bytes 3 to 0. Rows must hold whole groups: pixel 4 of a row five wide is
  // at byte 7.
  return 4 * (x >> 2) + 3 - (x & 3);
}

struct BgrReader {
  using Value = Rgb;
  static Value At(const Source& s, int32_t x, int32_t y) {
    const uint8_t* p = Row(s, y) + 3 * Column(s, x);
    return {p[0], p[1], p[2]};
  }
};

// 5:6:5 words; rows located at pitch >> 1 words.
template <bool RedHigh>
struct Rgb565Reader {
  using Value = Rgb;
  static Value At(const Source& s, int32_t x, int32_t y) {
    const int32_t row = std::min(y, s.lastY);
    // Halving and doubling the pitch drops an odd byte, so a pitch of 641 steps 640 bytes.
    const uint8_t* p = s.base + int64_t{row} * (s.pitch >> 1) * 2 + 2 * int64_t{Column(s, x)};
    const uint32_t word = p[0] | uint32_t{p[1]} << 8;
    // Each field lands in the top bits of its byte with zeros below, so a word of all ones gives
    // 248, 252, 248 rather than 255. The braces are filled in the order b, g, r.
    if (RedHigh) return {int32_t((word << 3) & 0xF8), int32_t((word >> 3) & 0xFC), int32_t((word >> 8) & 0xF8)};
    return {int32_t((word >> 8) & 0xF8), int32_t((word >> 3) & 0xFC), int32_t((word << 3) & 0xF8)};
  }
};

inline int32_t Lerp(int32_t p, int32_t q, int32_t f) {
  // Rounds down: p = 10, q = 13 and f = 32768 (one half) give 11. With byte values and f below
  // 65536 the sum fits 32 bits and is never negative.
  return ((p << 16) + (q - p) * f) >> 16;
}
inline Rgb Lerp(const Rgb& p, const Rgb& q, int32_t f) {
  return {Lerp(p.b, q.b, f), Lerp(p.g, q.g, f), Lerp(p.r, q.r, f)};
}

struct GreyLuma {
  static uint8_t Of(int32_t v) { return static_cast<uint8_t>(v); }
};
struct Grey709 {
  static uint8_t Of(const Rgb& c) {
    // The weights add up to 65537, which still leaves white at 255.
    return static_cast<uint8_t>(std::min(255, (4730 * c.b + 46869 * c.g + 13938 * c.r) >> 16));
  }
};
struct Grey709Q15 {
  static uint8_t Of(const Rgb& c) {
    // These are half the 16-bit weights except for green (46868 when doubled, against 46869), so a
    // result can differ from Grey709 by one level.
    return static_cast<uint8_t>(std::min(255, (2365 * c.b + 23434 * c.g + 6969 * c.r) >> 15));
  }
};
struct Grey601 {
  static uint8_t Of(const Rgb& c) {
    // The weights add up to 1024, so equal channels keep their value.
    return static_cast<uint8_t>(std::min(255, (306 * c.r + 601 * c.g + 117 * c.b) >> 10));
  }
};

inline int32_t Step(int32_t length, int32_t count) {
  // 16.16 source distance per output pixel, rounded down: 10 over 4 gives 163840, or 2.5 pixels. A
  // count of 0 avoids the division; the pixel loops then have nothing to do.
  return count == 0 ? 1 : static_cast<int32_t>((int64_t{length} << 16) / count);
}

// One bilinear pixel loop for one format, orientation, mirror and neighbour rule.
template <class Reader, class Grey, int Orient, bool Mirror, bool Collapse>
void ScaledLoop(const Source& s, WorkImage* work, const Region& r) {
  const int32_t W = work->width, H = work->height;
  // A sideways face swaps the axes: output columns run along the region's height and output rows
  // along its width.
  const int64_t along = Orient == 1 ? Step(r.w, W) : Step(r.h, W);   // per output column
  const int64_t across = Orient == 1 ? Step(r.h, H) : Step(r.w, H);  // per output row
  const int32_t farX = r.L + r.w, farY = r.T + r.h;
  for (int32_t j = 0; j < H; ++j) {
    uint8_t* out = work->pixels + int64_t{j} * work->rowStep;
    for (int32_t i = 0; i < W; ++i) {
      int64_t X, Y;
      if (Orient == 1) {
        X = (int64_t{r.L} << 16) + i * along;
        Y = (int64_t{r.T} << 16) + j * across;
      } else if (Orient == 2) {
        X = (int64_t{r.L} << 16) + j * across;
        // Column 0 starts on the far row itself, which is why orientation 2 can ask for a row one
        // past the picture. Orientation 3 does the same with the far column in output row 0.
        Y = (int64_t{farY} << 16) - i * along;
      } else {
        X = (int64_t{farX} << 16) - j * across;
        Y = (int64_t{r.T} << 16) + i * along;
      }
      const int32_t x0 = static_cast<int32_t>(X >> 16), y0 = static_cast<int32_t>(Y >> 16);
      const int32_t fx = static_cast<int32_t>(X & 0xFFFF), fy = static_cast<int32_t>(Y & 0xFFFF);
      // A neighbour of weight 0 is never read.
      int32_t x1 = x0 + (fx != 0), y1 = y0 + (fy != 0);
      // Reaching either far edge drops interpolation on both axes. On the far row, a sample at x =
      // 12.5 takes column 12 alone, not the mean of 12 and 13.
      if (Collapse && (y0 + 1 > farY || x0 + 1 > farX)) x1 = x0, y1 = y0;
      const auto top = Lerp(Reader::At(s, x0, y0), Reader::At(s, x1, y0), fx);
      const auto bottom = Lerp(Reader::At(s, x0, y1), Reader::At(s, x1, y1), fx);
      // Mirroring moves only the output column; the sampled positions stay the same.
      out[Mirror ? W - 1 - i : i] = Grey::Of(Lerp(top, bottom, fy));
    }
  }
}

template <class Reader, class Grey>
void Scaled(const Source& s, WorkImage* work, const Region& r, int32_t orient, bool mirror, bool collapse) {
  using Loop = void (*)(const Source&, WorkImage*, const Region&);
  // Indexed by orient - 1, mirror and collapse, so callers must have rejected orientations outside
  // 1 to 3.
  static constexpr Loop loops[3][2][2] = {
      {{ScaledLoop<Reader, Grey, 1, false, false>, ScaledLoop<Reader, Grey, 1, false, true>},
       {ScaledLoop<Reader, Grey, 1, true, false>, ScaledLoop<Reader, Grey, 1, true, true>}},
      {{ScaledLoop<Reader, Grey, 2, false, false>, ScaledLoop<Reader, Grey, 2, false, true>},
       {ScaledLoop<Reader, Grey, 2, true, false>, ScaledLoop<Reader, Grey, 2, true, true>}},
      {{ScaledLoop<Reader, Grey, 3, false, false>, ScaledLoop<Reader, Grey, 3, false, true>},
       {ScaledLoop<Reader, Grey, 3, true, false>, ScaledLoop<Reader, Grey, 3, true, true>}},
  };
  loops[orient - 1][mirror][collapse](s, work, r);
}

template <class Reader, class Grey, int Orient>
void UnscaledLoop(const Source& s, WorkImage* work, const Region& r) {
  // The working image's size decides how many pixels are read. The region's h matters only for
  // orientation 2 and its w only for orientation 3, where they locate the far edge to start from.
  for (int32_t j = 0; j < work->height; ++j) {
    uint8_t* out = work->pixels + int64_t{j} * work->rowStep;
    for (int32_t i = 0; i < work->width; ++i) {
      if (Orient == 1) out[i] = Grey::Of(Reader::At(s, r.L + i, r.T + j));
      if (Orient == 2) out[i] = Grey::Of(Reader::At(s, r.L + j, r.T + r.h - i));
      if (Orient == 3) out[i] = Grey::Of(Reader::At(s, r.L + r.w - j, r.T + i));
    }
  }
}

template <class Reader, class Grey>
void Unscaled(const Source& s, WorkImage* work, const Region& r, int32_t orient) {
  if (orient == 1) UnscaledLoop<Reader, Grey, 1>(s, work, r);
  if (orient == 2) UnscaledLoop<Reader, Grey, 2>(s, work, r);
  if (orient == 3) UnscaledLoop<Reader, Grey, 3>(s, work, r);
}

bool Planar(uint32_t format) {
  // These codes take their rows from lumaPlane in an EngineOffscreen. Code 14 is not among them
  // and is read from pixels.
  return format == 5 || format == 10 || format == 11 || format == 12 || format == 13 || format == 15 || format == 16;
}

bool LandmarkFormat(uint32_t format) {
  return (format >= 1 && format <= 6) || format == 8 || format == 10 || format == 12 || format == 14;
}

Source SourceOf(const uint8_t* base, int32_t pitch, int32_t width, int32_t height) {
  // A width or height of 0 or less still gives a last index of 0, so the limits never become
  // negative.
  return {base, pitch, std::max(width, 1) - 1, std::max(height, 1) - 1};
}

enum class Member { kSmileBlink, kLandmark, kRecognition };

// Picks the reader of a format; code 12 reverses groups of four only for the smile and blink
// member without mirroring. False for a format without a reader.
template <class Run>
bool WithReader(uint32_t format, bool reversedFours, Run&& run) {
  // The reader and grey objects are empty and only carry their types to run, which recovers them
  // with decltype.
  switch (format) {
    case 1:
      run(BgrReader{}, Grey709{});
      return true;
    case 2:
      run(Rgb565Reader<false>{}, Grey601{});
      return true;
    case 3:
      run(LumaReader<OddFirstPairs>{}, GreyLuma{});
      return true;
    case 4:
      run(LumaReader<EvenBytes>{}, GreyLuma{});
      return true;
    case 6:
      run(Rgb565Reader<true>{}, Grey601{});
      return true;
    case 8:
    case 14:
      run(LumaReader<OddBytes>{}, GreyLuma{});
      return true;
    case 9:
      run(LumaReader<BlocksOfEight>{}, GreyLuma{});
      return true;
    case 12:
      if (reversedFours) {
        run(LumaReader<ReversedFours>{}, GreyLuma{});
        return true;
      }
      [[fallthrough]];
    case 5:
    case 10:
    case 11:
    case 13:
    case 15:
    case 16:
      run(LumaReader<Plane>{}, GreyLuma{});
      return true;
    default:
      return false;
  }
}

bool ValidOrient(int32_t orient) {
  return orient >= 1 && orient <= 3;
}

}  // namespace

extern "C" {

uint32_t zfCvtSizeColor(WorkImage* work, int32_t L, int32_t T, int32_t w, int32_t h, const EngineOffscreen* picture,
                        int32_t mirror, int32_t orient) {
  const uint32_t format = picture->format;
  // Every code that passes has a reader, so WithReader's result can be ignored below. The caller
  // gets 0 whether or not anything was written.
  if (format == 0 || format == 7 || format > 16 || !ValidOrient(orient)) return 0;
  const Source s =
      SourceOf(Planar(format) ? picture->lumaPlane : picture->pixels, picture->pitch, picture->width, picture->height);
  const Region r{L, T, w, h};
  const bool mirrored = mirror != 0;
  // Planar pictures keep both neighbours at the region's far edge unless mirrored.
  const bool collapse = mirrored || !Planar(format);
  WithReader(format, !mirrored, [&](auto reader, auto grey) {
    Scaled<decltype(reader), decltype(grey)>(s, work, r, orient, mirrored, collapse);
  });
  return 0;
}

uint32_t ecl_zfResizeColor(const EngineImageInfo* picture, WorkImage* work, int32_t L, int32_t T, int32_t w, int32_t h,
                           int32_t orient) {
  // Tested before the orientation, so an unsupported code gives 3 even when the orientation is
  // wrong too.
  if (!LandmarkFormat(picture->format)) return kEngineUnsupportedFormat;
  if (!ValidOrient(orient)) return 0;
  const Source s = SourceOf(picture->pixels, picture->pitch, picture->width, picture->height);
  WithReader(picture->format, false, [&](auto reader, auto grey) {
    // Collapse is on for planar codes as well, so far-edge pixels can differ from those of an
    // unmirrored zfCvtSizeColor.
    Scaled<decltype(reader), decltype(grey)>(s, work, Region{L, T, w, h}, orient, false, true);
  });
  return 0;
}

uint32_t ZFFR_zfCvtColor(const EngineImageInfo* picture, WorkImage* work, int32_t L, int32_t T, int32_t w, int32_t h,
                         int32_t orient) {
  if (!LandmarkFormat(picture->format)) return kEngineUnsupportedFormat;
  if (!ValidOrient(orient)) return 0;
  const Source s = SourceOf(picture->pixels, picture->pitch, picture->width, picture->height);
  const Region r{L, T, w, h};
  // Code 1 needs its own branch because WithReader would pair it with the 16-bit weights.
  if (picture->format == 1) {
    Unscaled<BgrReader, Grey709Q15>(s, work, r, orient);
    return 0;
  }
  WithReader(picture->format, false,
             [&](auto reader, auto grey) { Unscaled<decltype(reader), decltype(grey)>(s, work, r, orient); });
  return 0;
}

}  // extern "C"
