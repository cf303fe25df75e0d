// The camera values of a photo and their display texts, read from picture properties; the
// property table; and readers fed damaged files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/intake/exif/exif_param_reader.h"
#include "app/intake/exif/exif_read.h"
#include "app/intake/exif/torva_exif.h"
#include "intake_fixture.h"

namespace {

using namespace quillora::intake_testing;

// A picture with only the properties a case sets.
qim::Ref<qim::Picture> Props() {
  return qim::Ref<qim::Picture>::Adopt(qim::Picture::Create(1, 1));
}

std::string Text(const char16_t* text) {
  return qim::pc::ToUtf8(text);
}

class ExifValues : public ::testing::Test {
 protected:
  // The expected seconds hold only when local time is UTC, and tzset makes the C library take up
  // the TZ value just set.
  ExifValues() : tz_("TZ", "UTC") { ::tzset(); }
  ~ExifValues() override { ::tzset(); }
  ScopedEnv tz_;
  IntakeApp app_;
};

// ApertureValue is a base-2 logarithm with F = 2^(value / 2), so 3 gives 2.83, shown as "F/2.8",
// and 6 gives exactly 8. The result tells whether a property was there, not whether text was
// written: 28/0 returns 1 and leaves the field alone.
TEST_F(ExifValues, ApertureTexts) {
  const struct {
    std::optional<std::pair<int32_t, int32_t>> fNumber, apertureValue;
    int32_t result;
    const char* text;  // "old" when nothing is written
  } cases[] = {
      {{{28, 10}}, {}, 1, "F/2.8"},
      {{{8, 1}}, {}, 1, "F/8"},
      {{{35, 100}}, {}, 1, "F/0.35"},
      {{}, {{3, 1}}, 1, "F/2.8"},
      {{}, {{6, 1}}, 1, "F/8"},
      {{{28, 0}}, {}, 1, "old"},
      {{{28, 10}}, {{6, 1}}, 1, "F/2.8"},  // FNumber wins
      {{}, {}, 0, "old"},
  };
  for (const auto& c : cases) {
    auto picture = Props();
    if (c.fNumber) SetRational(*picture, qim::kPropFNumber, *c.fNumber);
    if (c.apertureValue) SetRational(*picture, 11513, *c.apertureValue);
    char16_t text[64] = u"old";
    EXPECT_EQ(GetAperture(picture.get(), text), c.result) << c.text;
    EXPECT_EQ(Text(text), c.text);
  }
}

// The speed value is a base-2 logarithm with time = 2^-value: 2 gives "1/4", 1 gives "0.5" and -2
// gives "4". A zero denominator in either property still returns 1 but leaves the text as it was.
TEST_F(ExifValues, ShutterTexts) {
  const struct {
    std::optional<std::pair<int32_t, int32_t>> exposure, speed;
    const char* text;
  } cases[] = {
      {{{1, 250}}, {}, "1/250"}, {{{10, 1250}}, {}, "1/125"}, {{{5, 10}}, {}, "0.5"}, {{{2, 1}}, {}, "2"},
      {{}, {{2, 1}}, "1/4"},     {{}, {{1, 1}}, "0.5"},       {{}, {{-2, 1}}, "4"},   {{{0, 5}}, {}, "0"},
      {{{5, 0}}, {}, "old"},     {{}, {{1, 0}}, "old"},
  };
  for (const auto& c : cases) {
    auto picture = Props();
    if (c.exposure) SetRational(*picture, qim::kPropExposureTime, *c.exposure);
    if (c.speed) SetRational(*picture, 11512, *c.speed);
    char16_t text[64] = u"old";
    EXPECT_EQ(GetShutter(picture.get(), text), 1) << c.text;
    EXPECT_EQ(Text(text), c.text);
  }
  char16_t text[64] = u"old";
  EXPECT_EQ(GetShutter(Props().get(), text), 0);
}

// Covers the sign and the dropped decimal: 2/3 rounds to "+0.7", -6/3 loses its ".0" to become
// "-2", and zero carries no plus sign.
TEST_F(ExifValues, ExposureBiasTexts) {
  const struct {
    int32_t n, d;
    const char* text;
  } cases[] = {{0, 3, "0"}, {2, 3, "+0.7"}, {-6, 3, "-2"}, {3, 3, "+1"}, {-1, 3, "-0.3"}};
  for (const auto& c : cases) {
    auto picture = Props();
    SetRational(*picture, 11515, {c.n, c.d});
    char16_t text[64] = {};
    EXPECT_EQ(GetExposureComensation(picture.get(), text), 1);
    EXPECT_EQ(Text(text), c.text) << c.n << "/" << c.d;
  }
}

// A text that lacks a full date and time returns 0 and must leave both the text and the seconds
// untouched.
TEST_F(ExifValues, TakingTimeTextsAndSeconds) {
  const struct {
    std::optional<std::string> original;
    int32_t result;
    const char* taken;  // "old" when unchanged
    // In UTC, 2007-05-01 is day 13634 after 1970-01-01, and 14:03:09 is 50589 seconds into it:
    // 13634 * 86400 + 50589 = 1178028189.
    int32_t seconds;    // -1 when unchanged
  } cases[] = {
      {"2007:05:01 14:03:09", 1, "2007-05-01 14:03:09", 1178028189},
      {"2007:05:01", 0, "old", -1},
      {"", 0, "old", -1},
      {"garbage", 0, "old", -1},
  };
  for (const auto& c : cases) {
    auto picture = Props();
    if (c.original) SetText(*picture, qim::kPropDateTimeOriginal, *c.original);
    char16_t taken[64] = u"old";
    int32_t seconds = -1;
    // Null is passed for the date, clock and path, so outputs that aren't wanted can be left out.
    EXPECT_EQ(GetCreateTime(picture.get(), &seconds, nullptr, nullptr, taken, nullptr), c.result) << c.taken;
    EXPECT_EQ(Text(taken), c.taken);
    EXPECT_EQ(seconds, c.seconds);
  }
  // Without the property the file's time stands in and the date and clock become empty.
  const std::string path = app_ / "plain.jpg";
  ASSERT_TRUE(WritePhoto(path, 8, 8));
  // Both start with text, so the checks below prove that they are emptied and not merely left
  // alone.
  char16_t date[64] = u"x", clock[64] = u"y";
  int32_t seconds = 0;
  EXPECT_EQ(GetCreateTime(Props().get(), &seconds, date, clock, nullptr, path.c_str()), 0);
  EXPECT_EQ(seconds, FileLocalTime(path.c_str()));
  EXPECT_GT(seconds, 0);
  EXPECT_EQ(date[0], 0);
  EXPECT_EQ(clock[0], 0);
}

TEST_F(ExifValues, WhiteBalanceFocalIsoAndOrientation) {
  // Value 2 has no text of its own: the property counts as read, so the result is 1, but the field
  // keeps its old content.
  const struct {
    uint16_t value;
    const char* text;
  } balances[] = {{0, "Auto"}, {1, "Manual"}, {2, "old"}};
  for (const auto& c : balances) {
    auto picture = Props();
    SetShort(*picture, qim::kPropWhiteBalance, c.value);
    char16_t text[64] = u"old";
    EXPECT_EQ(GetWhiteBalance(picture.get(), text), 1);
    EXPECT_EQ(Text(text), c.text);
  }
  auto picture = Props();
  SetRational(*picture, qim::kPropFocalLength, {181, 10});
  SetShort(*picture, qim::kPropIsoSpeed, 400);
  SetShort(*picture, qim::kPropOrientation, 9);
  double focal = 0;
  EXPECT_EQ(GetFocalLength(picture.get(), &focal), 1);
  EXPECT_DOUBLE_EQ(focal, 18.1);
  // A missing focal length sets the output to -1, replacing the 18.1 left by the call before.
  EXPECT_EQ(GetFocalLength(Props().get(), &focal), 0);
  EXPECT_EQ(focal, -1);
  char16_t iso[64] = {};
  EXPECT_EQ(GetISOSetting(picture.get(), iso), 1);
  EXPECT_EQ(Text(iso), "400");
  enumExifOritation orientation = EXIF_ORIENTATION_NORMAL;
  EXPECT_EQ(GetOrientation(picture.get(), &orientation), 1);
  EXPECT_EQ(orientation, EXIF_ORIENTATION_NONE);  // 9 is no orientation
}

TEST_F(ExifValues, LongTextsAreCutToTheField) {
  auto picture = Props();
  SetText(*picture, qim::kPropModel, std::string(200, 'M'));
  char16_t model[64];
  // Filling the array first exposes a missing terminator: the 200 letters must end after 63, with
  // the zero in the last unit.
  std::fill(std::begin(model), std::end(model), u'?');
  EXPECT_EQ(GetCameraType(picture.get(), model), 1);
  EXPECT_EQ(Text(model), std::string(63, 'M'));
}

TEST_F(ExifValues, PhotoFileWithOrientationSixSwapsItsSize) {
  const std::string path = app_ / "turned.jpg";
  PhotoExif exif;
  exif.model = "QX-100";
  exif.orientation = 6;
  exif.taken = "2007:05:01 14:03:09";
  exif.focal = {{18, 1}};
  ASSERT_TRUE(WritePhoto(path, 3000, 2000, exif));
  _tagExifParam values{};
  ASSERT_EQ(ReadExifParam(path.c_str(), &values), 1);
  // Orientation 6 is a quarter turn, so the stored 3000 by 2000 is reported as 2000 wide and 3000
  // high.
  EXPECT_EQ(values.width, 2000);
  EXPECT_EQ(values.height, 3000);
  EXPECT_EQ(values.orientation, 6);
  EXPECT_EQ(Text(values.model), "QX-100");
  EXPECT_EQ(Text(values.taken), "2007-05-01 14:03:09");
  EXPECT_EQ(values.takenTime, 1178028189);
  EXPECT_DOUBLE_EQ(values.focalLength, 18.0);

  EXPECT_EQ(ReadExifParam((app_ / "missing.jpg").c_str(), &values), 0);
}

TEST_F(ExifValues, PropertyTableRowsAndTexts) {
  auto picture = Props();
  SetRational(*picture, qim::kPropFNumber, {28, 10});
  SetRational(*picture, qim::kPropExposureTime, {1, 250});
  SetShort(*picture, qim::kPropWhiteBalance, 2);  // not a listed value
  SetShort(*picture, 11520, 1);
  SetText(*picture, qim::kPropDateTimeOriginal, "2007:05:01 14:03:09");
  // The array has 14 bytes: eight for the code, five letters and the literal's own terminator,
  // which sizeof counts as well.
  const char comment[] = "ASCII\0\0\0hello";
  picture->SetProperty(11523, comment, sizeof comment);

  CEXifRead table;
  ASSERT_TRUE(table.ImportExifInfo(picture.get()));
  const struct {
    uint32_t id;
    const char* name;
    const char* value;  // null: an entry without a value
  } rows[] = {
      {11502, "F-number", "F/2.8"},
      {11513, "Aperture", "F/2.8"},  // both rows show the FNumber
      {11501, "Exposure time", "1/250 sec"},
      {11512, "Shutter speed", "1/250 sec"},
      {11508, "Date taken", "2007-05-01 14:03:09"},
      {11520, "Flash", "Flash fired"},
      {11547, "White balance", nullptr},
      {11523, "User comment", "hello"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.id);
    ASSERT_NE(table.GetPropNameByID(row.id), nullptr);
    EXPECT_EQ(Text(table.GetPropNameByID(row.id)), row.name);
    if (row.value)
      EXPECT_EQ(Text(table.GetPropValueByID(row.id)), row.value);
    else
      EXPECT_EQ(table.GetPropValueByID(row.id), nullptr);
  }
  // Six properties make eight entries because the F-number and the exposure time each feed two
  // rows. The count also shows that rows for unset properties add nothing.
  EXPECT_EQ(table.Count(), std::size(rows));
  EXPECT_EQ(table.GetPropNameByID(11007), nullptr);

  // A comment in an unknown code does not count as read.
  const char jis[] = "JIS\0\0\0\0\0abc";
  picture->SetProperty(11523, jis, sizeof jis);
  // The import still succeeds, since its result says only that a picture was given. The comment
  // read before must be gone because the table is rebuilt from nothing.
  ASSERT_TRUE(table.ImportExifInfo(picture.get()));
  EXPECT_EQ(table.GetPropNameByID(11523), nullptr);
  // The cast selects the picture overload; a bare nullptr would fit the path overload equally
  // well. The failed import must still empty the table.
  EXPECT_FALSE(table.ImportExifInfo(static_cast<const qim::Picture*>(nullptr)));
  EXPECT_EQ(table.Count(), 0u);
}

TEST_F(ExifValues, HeapTextCopies) {
  char16_t* text = NewStringFromStr(u"abc");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::u16string(text), u"abc");
  delete[] text;
  EXPECT_EQ(NewStringFromStr(u""), nullptr);
  EXPECT_EQ(NewStringFromStr(nullptr), nullptr);
  // 118 is the name string of the row at index 6 in the property table, 112 + 6.
  char16_t* name = NewStringFromRes(118);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(Text(name), "F-number");
  delete[] name;
  EXPECT_EQ(NewStringFromRes(999999), nullptr);
}

// Truncated and randomly damaged photo files: every reader answers, none reads outside.
TEST_F(ExifValues, DamagedFilesNeverBreakTheReaders) {
  const std::string good = app_ / "good.jpg";
  PhotoExif exif;
  exif.model = "QX-100";
  exif.taken = "2007:05:01 14:03:09";
  exif.fNumber = {{28, 10}};
  ASSERT_TRUE(WritePhoto(good, 32, 24, exif));
  const std::string bytes = ReadText(good);
  // A fixed seed gives the same damaged bytes on each run, so a failure can be repeated.
  std::mt19937 random(1234);
  std::vector<std::string> variants;
  // The cut at 11 leaves one byte less than the 12-byte head that GetExifJpg reads. The min keeps
  // each cut within the file.
  for (size_t cut : {size_t(0), size_t(2), size_t(4), size_t(11), size_t(20), size_t(64), bytes.size() / 2})
    variants.push_back(bytes.substr(0, std::min(cut, bytes.size())));
  for (int i = 0; i < 40; ++i) {
    // Keeping at most 400 bytes makes the 12 random writes land near the headers more often than
    // in image data. Two writes may hit the same byte.
    std::string damaged = bytes.substr(0, std::min<size_t>(bytes.size(), 400));
    for (int k = 0; k < 12; ++k) damaged[random() % damaged.size()] = char(random());
    variants.push_back(damaged);
  }
  for (int i = 0; i < 10; ++i) {
    // Pure noise of 0 to 599 bytes, so an empty file is possible here too.
    std::string noise(size_t(random() % 600), '\0');
    for (char& c : noise) c = char(random());
    variants.push_back(noise);
  }
  int opened = 0;
  for (size_t i = 0; i < variants.size(); ++i) {
    // TORVAEXIF chooses its reader by extension, so the same bytes meet the JPEG head check once
    // and go straight to the TIFF reader once.
    for (const char* extension : {".jpg", ".tif"}) {
      const std::string path = app_ / ("damaged" + std::to_string(i) + extension);
      WriteText(path, variants[i]);
      _tagExifParam values{};
      // Damage may spare enough of a file for it to open, so successes are only counted and
      // reported, not checked.
      opened += ReadExifParam(path.c_str(), &values);
      CEXifRead table;
      table.ImportExifInfo(path.c_str());
      // A result of 1 takes a maker note with the right signature, version 2 and a record entry,
      // so these files are expected to give 0.
      EXPECT_EQ(TORVAEXIF::GetExifInformation(path.c_str()), 0);
    }
  }
  SUCCEED() << opened << " damaged files still opened";
}

}  // namespace
