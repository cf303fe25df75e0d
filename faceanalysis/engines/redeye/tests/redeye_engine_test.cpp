/*
 * Runs the red-eye driver from detection to correction, on a face photo with painted red pupils
 * and on small synthetic pictures. The caller supplies the work buffer, and its size is part of
 * the argument checks. Detection fills a list of eyes, correction changes the picture bytes in
 * place, and a progress callback can stop the run. Return codes alone do not show whether the
 * picture was touched, so several tests also compare its bytes with a saved copy.
 */
#include "redeye/redeye_engine.h"

#include <gtest/gtest.h>

#include <vector>

#include "facetest/face_data.h"
#include "redeye/region_label.h"
#include "redeye_fixture.h"

namespace {

using namespace redeye;
using redeyetest::YcbycrPicture;

// The astronaut with red pupils of radius 3 painted on both eyes, as packed YCbYCr.
struct RedEyedPhoto {
  // If the photo cannot be loaded, bytes stays empty, and the tests assert on that before using
  // the record.
  RedEyedPhoto() {
    qim::codecs::DecodedImage photo;
    if (!facetest::LoadFacePhoto("astronaut.png", photo)) return;
    for (const auto& [cx, cy] : {std::pair{203, 101}, std::pair{246, 103}})
      for (int32_t y = cy - 3; y <= cy + 3; ++y)
        for (int32_t x = cx - 3; x <= cx + 3; ++x)
          if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= 9) {
            uint8_t* p = &photo.pixels[(size_t(y) * photo.width + x) * 3];
            // The channels are in the order blue, green, red, so 200 in the last one makes the
            // pupil red.
            p[0] = 45, p[1] = 40, p[2] = 200;
          }
    bytes = facetest::ToYuyv(photo, pitch);
    // The record points into bytes, so a copy of this struct would still refer to the original's
    // pixels. It is filled only after the conversion has set pitch.
    record = EngineOffscreen{photo.width, photo.height, 13, pitch, bytes.data(), 0, 0, nullptr, 0, 0, 0};
  }
  std::vector<uint8_t> bytes;
  int32_t pitch = 0;
  EngineOffscreen record{};
};

struct ProgressLog {
  std::vector<int32_t> percents;
  int32_t answerAt = -1, answer = 0;
  // The log travels through the user pointer because a static function has no object. The special
  // answer is given only at answerAt; with the defaults the callback returns 0 throughout.
  static int32_t Record(int32_t percent, void* user) {
    auto* log = static_cast<ProgressLog*>(user);
    log->percents.push_back(percent);
    return percent == log->answerAt ? log->answer : 0;
  }
};

TEST(RedEyeDriver, ArgumentChecksInTheirOrder) {
  YcbycrPicture picture(64, 64), narrow(15, 64);
  std::vector<uint8_t> buffer(kRedEyeCorrectBuffer, 0x5A);
  EngineOffscreen format12 = *picture.Record();
  format12.format = 12;
  EngineOffscreen noPixels = *picture.Record();
  noPixels.pixels = nullptr;
  struct Case {
    const char* name;
    const EngineOffscreen* image;
    void* buffer;
    uint32_t size;
    int32_t expected;
  };
  // The order shows where two reasons compete: the narrow picture has a 16-byte buffer as well,
  // yet gives 0 and not -4, so the width is checked before the buffer size. -2 stands for missing
  // pointers, -3 for the format and -4 for a short buffer.
  const Case cases[] = {
      {"null buffer", picture.Record(), nullptr, kRedEyeDriverBuffer, -2},
      {"null image", nullptr, buffer.data(), kRedEyeDriverBuffer, -2},
      {"format 12", &format12, buffer.data(), kRedEyeDriverBuffer, -3},
      {"null pixels", &noPixels, buffer.data(), kRedEyeDriverBuffer, -2},
      {"15 pixels wide, tiny buffer", narrow.Record(), buffer.data(), 16, 0},
      {"buffer of 255,999 bytes", picture.Record(), buffer.data(), kRedEyeDriverBuffer - 1, -4},
      {"buffer of 256,000 bytes", picture.Record(), buffer.data(), kRedEyeDriverBuffer, 0},
  };
  for (const Case& c : cases) {
    RedEyeInfo out[4];
    EXPECT_EQ(ZRER_AutoDetect_EX(c.image, c.buffer, c.size, out, 4, nullptr, nullptr), c.expected) << c.name;
  }
  std::vector<uint8_t> untouched(kRedEyeCorrectBuffer, 0x5A);
  EXPECT_EQ(ZRER_AutoRemove(narrow.Record(), untouched.data(), uint32_t(untouched.size()), nullptr, nullptr), 0);
  // A picture too narrow to search must leave the work buffer as it was.
  EXPECT_EQ(untouched, std::vector<uint8_t>(kRedEyeCorrectBuffer, 0x5A));

  RedEyeInfo eye{20, 20, 4, 100, 100, 200 * 256 + 100};
  EXPECT_EQ(ZRER_Correct_EX(picture.Record(), buffer.data(), kRedEyeCorrectBuffer - 1, &eye, 1, 0), -4);
  // Validation answers yes or no, so the short buffer that gives -4 in correction gives plain 0
  // here.
  EXPECT_EQ(ZRER_Validate_Eye(picture.Record(), buffer.data(), kRedEyeCorrectBuffer - 1, &eye), 0);
  EXPECT_EQ(ZRER_Correct_EX(&format12, buffer.data(), kRedEyeCorrectBuffer, &eye, 1, 0), -3);
  EXPECT_EQ(ZRER_Correct_EX(picture.Record(), buffer.data(), kRedEyeCorrectBuffer, nullptr, 1, 0), -2);
  RedEyeFaceRect face{0, 0, 32, 32};
  RedEyeInfo out[4];
  // Modes 0 to 2 are used further down; 3 is refused as a bad argument.
  EXPECT_EQ(
      ZRER_AutoDetect_Face(picture.Record(), buffer.data(), kRedEyeDriverBuffer, out, 4, nullptr, nullptr, &face, 1, 3),
      -2);
}

TEST(RedEyeDriver, ReportsCorrectsAndHonoursCapacityAndProgress) {
  RedEyedPhoto photo;
  ASSERT_FALSE(photo.bytes.empty());
  const std::vector<uint8_t> original = photo.bytes;
  std::vector<uint8_t> buffer(1u << 20);
  const uint32_t size = uint32_t(buffer.size());
  RedEyeInfo out[4];
  ASSERT_EQ(ZRER_AutoDetect_EX(&photo.record, buffer.data(), size, out, 4, nullptr, nullptr), 2);
  EXPECT_EQ(out[0].strength, 100);
  EXPECT_EQ(out[0].radiusPercent, 100);
  EXPECT_GT(out[0].levels >> 8, out[0].levels & 0xFF);
  RedEyeInfo one[1];
  // The return value is limited by the capacity, so 1 does not mean that the picture has just one
  // eye. The first entry is the same as with more room.
  EXPECT_EQ(ZRER_AutoDetect_EX(&photo.record, buffer.data(), size, one, 1, nullptr, nullptr), 1);
  EXPECT_EQ(one[0].x, out[0].x);
  EXPECT_EQ(ZRER_AutoDetect_EX(&photo.record, buffer.data(), size, out, 0, nullptr, nullptr), 0);
  // Detection alone must not change the picture.
  EXPECT_EQ(photo.bytes, original);

  struct Case {
    const char* name;
    int32_t answerAt, answer, expected;
    bool changed;
  };
  // -8 is not an abort: the run goes on to report 75 and 100 but finds nothing. The answer 5 ends
  // the run at once and becomes the return value, with the picture still unchanged.
  const Case cases[] = {
      {"no answer", -1, 0, 2, true},
      {"-8 at 0: no block searched", 0, -8, 0, false},
      {"abort 5 at the first block", 0, 5, 5, false},
      {"abort 5 after the first pass", 1, 5, 5, false},
  };
  for (const Case& c : cases) {
    // Earlier cases may have corrected the picture. The copy has the same size, so it reuses the
    // storage that the record points to.
    photo.bytes = original;
    ProgressLog log;
    log.answerAt = c.answerAt;
    log.answer = c.answer;
    EXPECT_EQ(ZRER_AutoRemove(&photo.record, buffer.data(), size, ProgressLog::Record, &log), c.expected) << c.name;
    EXPECT_EQ(photo.bytes != original, c.changed) << c.name;
    const bool finished = c.answer == 0 || c.answer == -8;
    if (finished) {
      ASSERT_GE(log.percents.size(), 2u) << c.name;
      EXPECT_EQ(log.percents.back(), 100) << c.name;
      EXPECT_NE(std::find(log.percents.begin(), log.percents.end(), 75), log.percents.end()) << c.name;
    } else {
      EXPECT_EQ(log.percents.back(), c.answerAt) << c.name;
    }
  }
}

TEST(RedEyeDriver, FacesOnlyFindsTheEyesOfItsFaceAndMode1IgnoresFaces) {
  RedEyedPhoto photo;
  ASSERT_FALSE(photo.bytes.empty());
  std::vector<uint8_t> buffer(1u << 20);
  RedEyeInfo out[4];
  const RedEyeFaceRect face{160, 50, 300, 190}, elsewhere{0, 300, 150, 450};
  struct Case {
    const char* name;
    RedEyeFaceRect face;
    int32_t mode, expected;
  };
  // The face rectangle runs from 160, 50 to 300, 190 and holds both painted eyes at 203, 101 and
  // 246, 103. Mode 2 still finds them with the wrong face because it goes on to the whole picture.
  // A face outside the picture yields 0 eyes and no error.
  const Case cases[] = {{"faces only, on the eyes", face, 0, 2},
                        {"faces only, elsewhere", elsewhere, 0, 0},
                        {"faces ignored", elsewhere, 1, 2},
                        {"faces, then the picture", elsewhere, 2, 2},
                        {"face starting outside", {600, 600, 700, 700}, 0, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(ZRER_AutoDetect_Face(&photo.record, buffer.data(), uint32_t(buffer.size()), out, 4, nullptr, nullptr,
                                   &c.face, 1, c.mode),
              c.expected)
        << c.name;
}

TEST(RedEyeDriver, CorrectionOfGivenEyesAndValidation) {
  RedEyedPhoto photo;
  ASSERT_FALSE(photo.bytes.empty());
  const std::vector<uint8_t> original = photo.bytes;
  std::vector<uint8_t> buffer(kRedEyeCorrectBuffer);
  RedEyeInfo eye{203, 101, 3, 100, 100, 0};
  EXPECT_EQ(ZRER_Validate_Eye(&photo.record, buffer.data(), kRedEyeCorrectBuffer, &eye), 1);
  RedEyeInfo skin{150, 300, 3, 100, 100, 0};
  EXPECT_EQ(ZRER_Validate_Eye(&photo.record, buffer.data(), kRedEyeCorrectBuffer, &skin), 0);
  // A huge radius on the picture samples only what lies inside it.
  RedEyeInfo huge{10, 10, 4000, 100, 100, 0};
  EXPECT_EQ(ZRER_Validate_Eye(&photo.record, buffer.data(), kRedEyeCorrectBuffer, &huge), 0);

  struct Case {
    const char* name;
    RedEyeInfo eye;
    int32_t rowOffset;
    bool changed;
  };
  // The first eye is deliberately one pixel off the painted centre and one too large. A row offset
  // of 400 places the eye at row 101 outside the band being corrected. In the last case the high
  // byte of the levels, 100, is below the low byte, 130, so there is nothing to correct.
  const Case cases[] = {
      {"refined and corrected", {204, 100, 4, 100, 100, 200 * 256 + 130}, 0, true},
      {"caller values beyond their ranges are clamped", {203, 101, 1 << 30, 1000, 1 << 30, 200 * 256 + 130}, 0, true},
      {"band below the eye", {203, 101, 3, 100, 100, 200 * 256 + 130}, 400, false},
      {"no contrast in the levels", {300, 300, 3, 100, 100, 100 * 256 + 130}, 0, false},
  };
  for (const Case& c : cases) {
    photo.bytes = original;
    RedEyeInfo e = c.eye;
    // The call returns 0 whether or not it corrected anything, so only the byte comparison tells
    // the cases apart.
    EXPECT_EQ(ZRER_Correct_EX(&photo.record, buffer.data(), kRedEyeCorrectBuffer, &e, 1, c.rowOffset), 0) << c.name;
    EXPECT_EQ(photo.bytes != original, c.changed) << c.name;
  }
}

TEST(RedEyeMerge, EyesCloserThanTwiceTheirRadiiMerge) {
  struct Case {
    int32_t distance, kept;
  };
  // The radii are 2 and 3, so the limit is 2 x (2 + 3) = 10: eyes exactly 10 apart both stay, and
  // at 9 they merge.
  for (const Case& c : {Case{10, 2}, Case{9, 1}}) {
    TRegion list[2] = {};
    list[0].nStatus = list[1].nStatus = 1;
    // In this list nLeft and nTop hold the centre and nRight the radius, not the edges of a box.
    list[0].nLeft = 100, list[0].nTop = 50, list[0].nRight = 2, list[0].nRedIn = 180, list[0].nRedOut = 120;
    list[1].nLeft = 100 + c.distance, list[1].nTop = 50, list[1].nRight = 3, list[1].nRedIn = 200,
    list[1].nRedOut = 120;
    EXPECT_EQ(RemoveRedeye(list, 2), c.kept) << c.distance;
    if (c.kept == 1) {
      // The contrasts are 180 - 120 = 60 and 200 - 120 = 80. The winner was second in the list, so
      // it has to be moved to the front.
      EXPECT_EQ(list[0].nRedIn, 200);  // the one with more contrast stays
    }
  }
}

}  // namespace
