/*
 * Encodes synthetic pictures into the engine's frame layouts, converts them, and compares the
 * grey, chroma, search map and sum images with values worked out here. Planes holds the picture
 * and writes the layouts; Converter owns a pool and an engine built for one layout and points the
 * engine's input at the frame bytes. The frame must therefore outlive the conversion, and its
 * pitch must match the one given when the engine was built. Random content uses fixed seeds, so a
 * failure repeats. The last test runs whole detection calls on tightly sized buffers.
 */
#include "tracking/frame_input.h"

#include <gtest/gtest.h>

#include <random>

#include "tracking/frame_pipeline.h"
#include "tracking/zmfpaf.h"

namespace {

// A picture as Y per pixel and U, V per 2 x 2 block, written into each format's layout.
struct Planes {
  // Both sides must be even, because chroma is stored as w / 2 by h / 2 and the packed layouts
  // read pixels in pairs. Format 9 also needs a width divisible by 8, as its pitch of 2 * w leaves
  // no room for a partial tile.
  int32_t w, h;
  std::vector<uint8_t> y, u, v;  // u and v: (w / 2) x (h / 2)
  Planes(int32_t width, int32_t height, unsigned seed) : w(width), h(height) {
    std::mt19937 random(seed);
    y.resize(size_t(w) * h);
    u.resize(size_t(w / 2) * (h / 2));
    v.resize(u.size());
    for (auto& p : y) p = uint8_t(random());
    for (auto& p : u) p = uint8_t(random());
    for (auto& p : v) p = uint8_t(random());
  }
  // Both rows and both columns of a 2 x 2 block read the same sample: in a 64-wide picture, pixel
  // (5, 3) uses index 1 * 32 + 2 = 34. Layouts with chroma on every row thus carry the same
  // picture as those with chroma on every second row.
  uint8_t U(int x, int yy) const { return u[size_t(yy / 2) * (w / 2) + x / 2]; }
  uint8_t V(int x, int yy) const { return v[size_t(yy / 2) * (w / 2) + x / 2]; }

  // The frame bytes and the pitch of the first plane.
  std::vector<uint8_t> Encode(int format, int32_t& pitch) const {
    std::vector<uint8_t> out;
    switch (format) {
      case 4:
      case 8:
      case 14:
        pitch = 2 * w;
        out.resize(size_t(pitch) * h);
        for (int r = 0; r < h; ++r)
          for (int x = 0; x < w; x += 2) {
            // Two pixels share 4 bytes, so the pair at x = 6 starts at byte 12 of its row.
            uint8_t* q = out.data() + size_t(r) * pitch + 2 * x;
            const uint8_t y0 = y[size_t(r) * w + x], y1 = y[size_t(r) * w + x + 1];
            if (format == 4) q[0] = y0, q[1] = U(x, r), q[2] = y1, q[3] = V(x, r);
            if (format == 8) q[0] = U(x, r), q[1] = y0, q[2] = V(x, r), q[3] = y1;
            if (format == 14) q[0] = V(x, r), q[1] = y0, q[2] = U(x, r), q[3] = y1;
          }
        return out;
      case 9:
        pitch = 2 * w;
        out.resize(size_t(pitch) * h);
        for (int r = 0; r < h; ++r)
          for (int x = 0; x < w; ++x) {
            // A tile is 16 bytes for 8 pixels: 8 of Y, 4 of U, 4 of V. Pixel 13 lies in the tile
            // at byte 16, with Y at 21, U at 26 and V at 30.
            uint8_t* tile = out.data() + size_t(r) * pitch + (x / 8) * 16;
            tile[x % 8] = y[size_t(r) * w + x];
            tile[8 + (x % 8) / 2] = U(x, r);
            tile[12 + (x % 8) / 2] = V(x, r);
          }
        return out;
      case 13:
        pitch = w;
        // Chroma has half the width but the full height here, so U and V together are as large as
        // Y. For 64 x 48, Y takes 3072 bytes, U starts at 3072 and V at 4608.
        out.resize(size_t(w) * h * 2);
        for (int r = 0; r < h; ++r)
          for (int x = 0; x < w; ++x) {
            out[size_t(r) * w + x] = y[size_t(r) * w + x];
            out[size_t(w) * h + size_t(r) * (w / 2) + x / 2] = U(x, r);
            out[size_t(w) * h + size_t(h) * (w / 2) + size_t(r) * (w / 2) + x / 2] = V(x, r);
          }
        return out;
      case 11:
      case 10:
        pitch = w;
        out.resize(size_t(w) * h * 3 / 2);
        for (int r = 0; r < h; ++r)
          for (int x = 0; x < w; ++x) {
            out[size_t(r) * w + x] = y[size_t(r) * w + x];
            // Each chroma row is w bytes of pairs and serves two picture rows. In a 64 x 48 frame,
            // pixel (5, 3) has its pair at 3072 + 64 + 4 = 3140.
            uint8_t* pair = out.data() + size_t(w) * h + size_t(r / 2) * w + 2 * (x / 2);
            pair[format == 11 ? 0 : 1] = U(x, r);
            pair[format == 11 ? 1 : 0] = V(x, r);
          }
        return out;
      case 5:
        pitch = w;
        out.resize(size_t(w) * h * 3 / 2);
        for (int r = 0; r < h; ++r)
          for (int x = 0; x < w; ++x) {
            out[size_t(r) * w + x] = y[size_t(r) * w + x];
            out[size_t(w) * h + size_t(r / 2) * (w / 2) + x / 2] = U(x, r);
            // V follows a quarter-size U plane, hence 5 / 4: for 64 x 48, U starts at 3072 and V
            // at 3840.
            out[size_t(w) * h * 5 / 4 + size_t(r / 2) * (w / 2) + x / 2] = V(x, r);
          }
        return out;
    }
    // Other formats give an empty frame and leave pitch unchanged.
    return out;
  }
};

// An engine made for one frame layout, converting frames on demand.
struct Converter {
  std::vector<uint8_t> buffer = std::vector<uint8_t>(16 << 20);
  MHandle pool = MMemMgrCreate(buffer.data(), uint32_t(buffer.size()));
  FaceTrackResult result{};
  ZmfpafHandle* handle = nullptr;
  int32_t made = 0;
  Converter(int32_t w, int32_t h, int32_t format, int32_t pitch, int32_t scale) {
    ZmfpafImageInfo info{w, h, format, pitch};
    // The code is kept for the test to check. After a refusal handle stays null, and state() and
    // Convert must not be called.
    made = ZMFPAF_InitialFaceEngine(pool, &info, &result, &handle, 1, scale, 3);
  }
  ~Converter() { ZMFPAF_UninitialFaceEngine(pool, &handle, &result); }
  FaceEngineState& state() { return *handle->state; }
  void Convert(const std::vector<uint8_t>& frame, bool detection = true) {
    // The cast only satisfies the type of the pixels field. No bytes are copied, and rows are
    // found with the pitch given to the constructor.
    state().input->pixels = const_cast<uint8_t*>(frame.data());
    zf::ConvertFrame(state(), *handle->faces, detection);
  }
  // Drops the row padding, so images with different row steps compare by pixels alone. It takes
  // one byte per column and so suits 8-bit, one-channel images only.
  std::vector<uint8_t> Image(const WorkImage& image) {
    std::vector<uint8_t> out;
    for (int r = 0; r < image.height; ++r)
      out.insert(out.end(), image.pixels + r * image.rowStep, image.pixels + r * image.rowStep + image.width);
    return out;
  }
};

TEST(FrameInput, GreyIsTheSameInEveryLumaFormat) {
  const Planes picture(64, 48, 3);
  int32_t pitch = 0;
  // Scale 10 gives a working side of 200, larger than the picture, so the ratio is 1. The pitch is
  // written out as 128 because Encode has not set the variable yet.
  Converter reference(64, 48, 4, 128, 10);
  ASSERT_EQ(reference.made, 0);
  reference.Convert(picture.Encode(4, pitch));
  const auto grey = reference.Image(*reference.state().grey);
  EXPECT_EQ(grey, picture.y) << "ratio 1 takes every pixel";
  const auto u = reference.Image(*reference.state().planeU);
  // Format 10 is shown at 4:3 and so resampled: its steps are checked below.
  for (int format : {8, 14, 9, 13, 11, 5}) {
    SCOPED_TRACE(format);
    // Encoding comes first because it sets the pitch that the engine is then built with.
    const auto frame = picture.Encode(format, pitch);
    Converter c(64, 48, format, pitch, 10);
    c.Convert(frame);
    EXPECT_EQ(c.Image(*c.state().grey), grey);
    EXPECT_EQ(c.Image(*c.state().planeU), u);
  }
}

TEST(FrameInput, YuyvDirectPathEqualsResampling) {
  // 640 x 480 at ratio 1 takes the direct path; 636 x 480 (half width 318) resamples.
  const Planes picture(640, 480, 5);
  int32_t pitch = 0;
  const auto frame = picture.Encode(4, pitch);
  Converter direct(640, 480, 4, 1280, 32);
  direct.Convert(frame);
  // The same frame is read with its full 1280-byte pitch, so this engine sees the left 636
  // columns. Scale 32 gives a working side of 640 and keeps the ratio at 1 for both engines.
  Converter resampled(636, 480, 4, 1280, 32);
  resampled.Convert(frame);
  ASSERT_EQ(resampled.state().grey->width, 636);
  for (int r = 0; r < 480; ++r)
    ASSERT_EQ(std::memcmp(direct.state().grey->pixels + r * direct.state().grey->rowStep,
                          resampled.state().grey->pixels + r * resampled.state().grey->rowStep, 636),
              0)
        << r;
  // Only the first V row is compared, over the 318 samples both engines have.
  EXPECT_EQ(std::memcmp(direct.state().planeV->pixels, resampled.state().planeV->pixels, 318), 0);
}

TEST(FrameInput, ColourTestBoundaries) {
  struct Case {
    int32_t du, firstDv, firstDvPlanar;  // smallest V' that survives: other formats, formats 5 and 10
  };
  const Case cases[] = {{-20, 9, 3}, {-40, 17, 11}, {0, 0, 0}, {10, 13, 13}};
  for (const auto& c : cases) {
    for (int format : {4, 5, 10, 11}) {
      // Testing the first passing value and the one below it pins the limit from both sides. For U
      // = 108, format 4 passes V = 137 and fails 136, while format 5 passes 131 and fails 130.
      const int first = (format == 5 || format == 10) ? c.firstDvPlanar : c.firstDv;
      EXPECT_TRUE(zf::SkinChroma(128 + c.du, 128 + first, format)) << c.du << " format " << format;
      EXPECT_FALSE(zf::SkinChroma(128 + c.du, 128 + first - 1, format)) << c.du << " format " << format;
    }
  }
  EXPECT_TRUE(zf::SkinChroma(128, 128, 4)) << "grey passes";
  EXPECT_FALSE(zf::SkinChroma(220, 60, 4)) << "saturated blue fails";
}

TEST(FrameInput, SearchMapOnDetectionAndTrackingFrames) {
  Planes picture(64, 48, 9);
  // Neutral chroma passes the colour test, so only the block painted below can close cells.
  std::fill(picture.u.begin(), picture.u.end(), 128);
  std::fill(picture.v.begin(), picture.v.end(), 128);
  // A blue block of cells 8..11 in rows 4..5 fails the colour test.
  for (int r = 4; r < 6; ++r)
    for (int c = 8; c < 12; ++c) picture.u[r * 32 + c] = 220, picture.v[r * 32 + c] = 60;
  int32_t pitch = 0;
  const auto frame = picture.Encode(4, pitch);
  Converter c(64, 48, 4, pitch, 10);
  TrackedFaceList& list = *c.handle->faces;
  struct Case {
    const char* what;
    bool detection;
    int faces;
    int cellGrey, cellBlue, cellLabel;
  };
  // The cases run in turn on one engine. In the last one the blue cell is 0 because a tracking
  // frame starts from 0, not because of its colour.
  const Case cases[] = {
      {"first frame: all 1, the colour test closes the blue cells", true, 0, 1, 0, 1},
      {"a tracked face is labelled 2 on a detection frame", true, 1, 1, 0, 2},
      {"tracking frame: 0 but the labels, no colour test", false, 1, 0, 0, 2},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.what);
    list.count = t.faces;
    list.rect[0] = {40, 20, 59, 39};  // cells 20..29, 10..19
    c.Convert(frame, t.detection);
    const WorkImage& map = *c.state().searchMap;
    // The map has one cell per 2 x 2 pixels. Cell (2, 2) lies outside both the face and the blue
    // block, (9, 4) inside the block and (25, 15) inside the face.
    EXPECT_EQ(map.pixels[2 * map.rowStep + 2], t.cellGrey);
    EXPECT_EQ(map.pixels[4 * map.rowStep + 9], t.cellBlue);
    EXPECT_EQ(map.pixels[15 * map.rowStep + 25], t.cellLabel);
  }
}

TEST(FrameInput, Format1WholeAndFractionalRatios) {
  struct Case {
    int32_t w, h;
    float ratio;
  };
  // Scale 1: working side 40. Grey of a pixel whose B = G = R = v is v.
  const Case cases[] = {{80, 60, 2.0f}, {100, 75, 2.5f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ratio);
    // Even rows hold the column number and odd rows that number plus 100. A grey value in row 0
    // therefore names its source column, and a read from an odd row shows as 100 or more.
    std::vector<uint8_t> frame(size_t(c.w) * 3 * c.h);
    for (int r = 0; r < c.h; ++r)
      for (int x = 0; x < c.w; ++x)
        std::memset(frame.data() + (size_t(r) * c.w + x) * 3, (x + 100 * (r % 2)) & 0xFF, 3);
    Converter conv(c.w, c.h, 1, c.w * 3, 1);
    ASSERT_FLOAT_EQ(conv.state().zoomRatio, c.ratio);
    conv.Convert(frame);
    const auto ratio1024 = int32_t(c.ratio * 1024);
    for (int x = 0; x < conv.state().grey->width; ++x) {
      // The position is in 1 / 1024 pixel and is rounded to the nearest column. At ratio 2.5 the
      // step is 2560: x = 1 gives 3072 >> 10 = 3 and x = 2 gives 5632 >> 10 = 5.
      const int source = c.ratio == 2.0f ? 2 * x : (x * ratio1024 + 512) >> 10;
      EXPECT_EQ(conv.state().grey->pixels[x], source) << x;
    }
    // No chroma in format 1: neutral planes, never stale memory.
    const auto u = conv.Image(*conv.state().planeU);
    EXPECT_TRUE(std::all_of(u.begin(), u.end(), [](uint8_t p) { return p == 128; }));
  }
}

TEST(FrameInput, Format10StepsCarryTheFourToThreeCorrection) {
  struct Case {
    int32_t w, h;
    bool xCorrected;
  };
  const Case cases[] = {{720, 480, true}, {480, 480, false}, {480, 640, false}};
  for (const auto& c : cases) {
    Converter conv(c.w, c.h, 10, c.w, 28);
    int32_t xs, ys;
    zf::ConversionSteps(conv.state(), &xs, &ys);
    const auto ratio1024 = int32_t(conv.state().zoomRatio * 1024);
    // The division comes last, so the result is truncated once. With the ratio 640 / 560,
    // ratio1024 is 1170 and a 720 x 480 frame steps 1170 * 2160 / 1920 = 1316 in x. A 480 x 640
    // frame is already 3:4, so its factor is 1 and both steps are equal.
    EXPECT_EQ(xs, c.xCorrected ? ratio1024 * c.w * 3 / (c.h * 4) : ratio1024) << c.w << "x" << c.h;
    EXPECT_EQ(ys, c.xCorrected ? ratio1024 : ratio1024 * c.h * 3 / (c.w * 4)) << c.w << "x" << c.h;
  }
}

TEST(Integrals, SquaredSumsFromDoublesAreExact) {
  struct Case {
    const char* what;
    int32_t w, h;
    bool bright;
  };
  // Scale 20 keeps all three at ratio 1, and a side above 200 selects the 64-bit form. The bright
  // picture sums to 200 * 200 * 65025 = 2601000000, which is above 2^31 but below 2^32, so it must
  // be read as unsigned.
  const Case cases[] = {{"64-bit squared sums", 300, 220, false},
                        {"32-bit squared sums", 200, 150, false},
                        {"32-bit, bright enough to pass 2^31", 200, 200, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Converter conv(c.w, c.h, 4, 2 * c.w, 20);
    FaceEngineState& s = conv.state();
    std::mt19937 random(1);
    // The grey plane is filled directly, so the result does not depend on frame conversion.
    for (int r = 0; r < c.h; ++r)
      for (int x = 0; x < c.w; ++x) s.grey->pixels[r * s.grey->rowStep + x] = c.bright ? 255 : uint8_t(random());
    ASSERT_TRUE(zf::ComputeIntegrals(conv.pool, s));
    const bool wide = s.sqsum->depth == kWorkDepth64S;
    int64_t sum = 0, squares = 0;
    for (int r = 0; r < c.h; ++r)
      for (int x = 0; x < c.w; ++x) {
        const int64_t p = s.grey->pixels[r * s.grey->rowStep + x];
        sum += p;
        squares += p * p;
      }
    // The sum images have an extra first row and column, so the entry at row h, column w covers
    // the whole picture.
    const auto* sums = reinterpret_cast<const int32_t*>(s.sum->pixels + c.h * s.sum->rowStep);
    EXPECT_EQ(sums[c.w], sum);
    const uint8_t* lastRow = s.sqsum->pixels + c.h * s.sqsum->rowStep;
    if (wide)
      EXPECT_EQ(reinterpret_cast<const int64_t*>(lastRow)[c.w], squares);
    else
      EXPECT_EQ(reinterpret_cast<const uint32_t*>(lastRow)[c.w], uint32_t(squares)) << "modulo 2^32";
  }
}

}  // namespace

namespace {

// Frames of every format and awkward sizes, in buffers exactly as large as the layout needs:
// the engine reads nothing outside them (the sanitizers watch) and never fails a frame.
TEST(FrameInput, EveryFormatReadsOnlyItsFrame) {
  struct Size {
    int32_t w, h;
  };
  // The odd sizes leave half-filled pixel pairs, tiles and chroma blocks at the right and bottom
  // edges.
  const Size sizes[] = {{1, 1}, {2, 2}, {7, 5}, {21, 21}, {33, 17}, {97, 61}, {161, 123}};
  for (int format : {1, 2, 4, 5, 6, 8, 9, 10, 11, 13, 14}) {
    for (const auto& size : sizes) {
      SCOPED_TRACE(testing::Message() << "format " << format << " " << size.w << "x" << size.h);
      const int64_t w = size.w, h = size.h;
      int64_t pitch = 2 * w, bytes = 0;
      switch (format) {
        case 1:
          pitch = 3 * w;
          break;
        case 4:
        case 8:
        case 14:
          // An odd width still needs a whole last pair: 7 pixels take 4 pairs, 16 bytes.
          pitch = 4 * ((w + 1) / 2);
          break;
        case 9:
          // A started tile counts in full: 33 pixels take 5 tiles, 80 bytes.
          pitch = 16 * ((w + 7) / 8);
          break;
        case 5:
        case 10:
        case 11:
        case 13:
          pitch = w;
          break;
        default:
          break;
      }
      bytes = pitch * h;
      // Format 5: the V plane starts (width x height) / 4 after the U plane.
      if (format == 5) bytes = w * h + (w * h) / 4 + (w / 2) * (h / 2);
      if (format == 10 || format == 11) bytes += pitch * (h / 2);
      if (format == 13) bytes += 2 * h * (pitch / 2);
      std::vector<uint8_t> frame(static_cast<size_t>(bytes));
      std::mt19937 random(unsigned(format * 1000 + size.w));
      for (auto& b : frame) b = uint8_t(random());
      // Scale 5 gives a working side of 100, so 161 x 123 is reduced.
      Converter c(size.w, size.h, format, int32_t(pitch), 5);
      // Halving a side of 1 leaves no chroma row or column in these formats, and the engine is
      // expected to refuse the layout.
      const bool planarTooSmall = (format == 5 || format == 10 || format == 11) && (size.w < 2 || size.h < 2);
      if (planarTooSmall) {
        EXPECT_EQ(c.handle, nullptr) << "no chroma sample: refused";
        continue;
      }
      ASSERT_NE(c.handle, nullptr);
      // Later rounds start from the faces and counters the earlier ones left in the engine, so
      // more than the first-frame path is run.
      for (int f = 0; f < 3; ++f) {
        const int32_t status = ZMFPAF_FaceFeatureDetect(c.pool, c.handle, frame.data(), &c.result, 1, nullptr, nullptr);
        EXPECT_TRUE(status == 0 || status == 1) << status;
      }
    }
  }
}

}  // namespace
