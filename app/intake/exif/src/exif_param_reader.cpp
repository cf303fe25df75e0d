/*
 * Turns a picture's metadata properties into display texts and numbers. A few helpers at the top
 * fetch a property as text, rational, 16-bit or 32-bit value and check for a null picture, so the
 * public getters can be called without one. The getters format what was fetched, and ReadExifParam
 * runs a set of them to fill one record. Dates go through the local-time functions, which share
 * one lock, and both EXIF dates and file times are converted with daylight saving off so that they
 * can be compared.
 */
#include "app/intake/exif/exif_param_reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "exif_text.h"
#include "app/shell/imagefiles/image_files.h"
#include "app/shell/framework/string_res.h"
#include "qim/object.h"
#include "qim/picture/property_ids.h"

namespace {

using quillora::intake::SetText;

constexpr int32_t kTextPropertyBytes = 2048;

// The property as UTF-16 text (2048-byte buffer); false when the picture lacks it.
bool ReadTextProperty(const qim::Picture* picture, int32_t id, std::u16string& text) {
  if (!picture) return false;
  // Zeroed first, so a property shorter than the buffer is terminated even if its own bytes hold
  // no zero.
  char16_t buffer[kTextPropertyBytes / 2] = {};
  if (!picture->GetProperty(id, buffer, sizeof buffer)) return false;
  // A property that fills all 1024 units would have no terminator; the last unit is given up for
  // one, which leaves at most 1023 characters.
  buffer[kTextPropertyBytes / 2 - 1] = 0;
  text.assign(buffer);
  return true;
}

bool ReadParamRational(const qim::Picture* picture, int32_t id, int32_t& numerator, int32_t& denominator) {
  // A rational is two 32-bit numbers, numerator first. The denominator may be 0, so callers must
  // test it before dividing; the outputs stay untouched when the property is missing.
  int32_t words[2] = {};
  if (!picture || !picture->GetProperty(id, words, sizeof words)) return false;
  numerator = words[0], denominator = words[1];
  return true;
}

bool ReadShort(const qim::Picture* picture, int32_t id, uint16_t& value) {
  return picture && picture->GetProperty(id, &value, sizeof value);
}

bool ReadLong(const qim::Picture* picture, int32_t id, int32_t& value) {
  return picture && picture->GetProperty(id, &value, sizeof value);
}

// The property into `out` (when given), which is 0 when the picture lacks it; 1 when read.
int32_t ReadLongOrZero(const qim::Picture* picture, int32_t id, int32_t* out) {
  int32_t value = 0;
  const bool read = ReadLong(picture, id, value);
  if (out) *out = read ? value : 0;
  return read ? 1 : 0;
}

// A zero denominator writes no text at all.
void SetNonEmpty(char16_t* text, const std::string& value) {
  if (!value.empty()) SetText(text, value);
}

int32_t CopyTextProperty(const qim::Picture* picture, int32_t id, char16_t* text) {
  std::u16string value;
  if (!ReadTextProperty(picture, id, value)) return 0;
  // With a null text the function still returns 1, so it can be used to ask whether the property
  // exists.
  if (text) SetText(text, value);
  return 1;
}

// Six numbers of an EXIF date "YYYY:MM:DD hh:mm:ss"; false when fewer are there.
bool ParseExifDate(const std::u16string& text, int (&fields)[6]) {
  const std::string narrow(quillora::intake::Narrow(text));
  // Only the number of fields is checked, not their ranges: "0000:00:00 00:00:00" is accepted as
  // six zeros.
  return std::sscanf(narrow.c_str(), "%d:%d:%d %d:%d:%d", &fields[0], &fields[1], &fields[2], &fields[3], &fields[4],
                     &fields[5]) == 6;
}

// The date "Y-MM-DD" and the clock "hh:mm:ss" of six date numbers (either output may be null).
void WriteDateAndClock(const int (&f)[6], char16_t* date, char16_t* clock) {
  // The year is not padded, the other numbers are: 2009, 7, 5, 8, 3, 1 gives "2009-07-05" and
  // "08:03:01".
  char out[64];
  if (date) {
    std::snprintf(out, sizeof out, "%d-%02d-%02d", f[0], f[1], f[2]);
    SetText(date, out);
  }
  if (clock) {
    std::snprintf(out, sizeof out, "%02d:%02d:%02d", f[3], f[4], f[5]);
    SetText(clock, out);
  }
}

}  // namespace

namespace {
// The C library's local-time conversions share the zone state; the cache's worker converts
// while the main thread does, so every conversion here takes this lock.
std::mutex& TimeLock() {
  // A static inside the function is created on first use, so the lock exists even for a conversion
  // made during another file's static initialisation.
  static std::mutex lock;
  return lock;
}
}  // namespace

bool LocalCalendar(int64_t seconds, std::tm* fields) {
  const time_t value = time_t(seconds);
  std::lock_guard lock(TimeLock());
  return fields && ::localtime_r(&value, fields) != nullptr;
}

int32_t LocalSeconds(int year, int month, int day, int hour, int minute, int second) {
  std::tm fields{};
  // std::tm counts years from 1900 and months from 0, so March 2009 is stored as 109 and 2.
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  // A summer clock time is read as standard time, so where daylight saving applies the result is
  // an hour later than the true instant. Values made here therefore compare by wall clock.
  fields.tm_isdst = 0;
  std::lock_guard lock(TimeLock());
  return int32_t(std::mktime(&fields));
}

int32_t FileLocalTime(const char* path) {
  struct stat status {};
  if (!path || ::stat(path, &status) != 0) return 0;
  std::tm local{};
  // LocalCalendar and LocalSeconds each take the lock themselves. It is not recursive, so this
  // function must not hold it around them.
  if (!LocalCalendar(status.st_mtime, &local)) return 0;
  return LocalSeconds(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

int32_t GetCameraMaker(const qim::Picture* picture, char16_t* text) {
  return CopyTextProperty(picture, qim::kPropMake, text);
}

int32_t GetCameraType(const qim::Picture* picture, char16_t* text) {
  return CopyTextProperty(picture, qim::kPropModel, text);
}

int32_t GetSoftware(const qim::Picture* picture, char16_t* text) {
  return CopyTextProperty(picture, qim::kPropSoftware, text);
}

int32_t GetImageUniqueId(const qim::Picture* picture, char16_t* text) {
  return CopyTextProperty(picture, 11557, text);
}

int32_t GetISOSetting(const qim::Picture* picture, char16_t* text) {
  uint16_t value = 0;
  if (!ReadShort(picture, qim::kPropIsoSpeed, value)) return 0;
  if (text) SetText(text, std::to_string(value));
  return 1;
}

int32_t GetShutter(const qim::Picture* picture, char16_t* text) {
  int32_t n = 0, d = 0;
  // The exposure time is preferred; the second property is tried only when it is missing, not when
  // its text comes out empty.
  if (ReadParamRational(picture, qim::kPropExposureTime, n, d)) {
    if (text) SetNonEmpty(text, quillora::intake::ExposureTimeText(n, d));
    return 1;
  }
  if (!ReadParamRational(picture, 11512, n, d)) return 0;
  if (d == 0 || !text) return 1;
  // The stored value is an exponent of one half: 7 means 1/128 of a second, 1 means 0.5 and -3
  // means 8 seconds.
  const float t = std::pow(0.5f, float(n) / float(d));
  char out[64];
  // Between 0.28 and 4 seconds the text has one decimal, such as "0.5". Outside that range it is a
  // whole number of seconds or a fraction: 8 gives "8" and 0.25 gives "1/4".
  if (t >= 4.0f || t < 0.28f) {
    if (t >= 1.0f)
      std::snprintf(out, sizeof out, "%d", int(t + 0.5f));
    else
      std::snprintf(out, sizeof out, "1/%d", int(1.0f / t + 0.5f));
  } else {
    std::snprintf(out, sizeof out, "%.1f", double(t));
  }
  SetText(text, out);
  return 1;
}

int32_t GetAperture(const qim::Picture* picture, char16_t* text) {
  int32_t n = 0, d = 0;
  if (ReadParamRational(picture, qim::kPropFNumber, n, d)) {
    if (text) SetNonEmpty(text, quillora::intake::FNumberText(n, d));
    return 1;
  }
  if (!ReadParamRational(picture, 11513, n, d)) return 0;
  if (d == 0 || !text) return 1;
  // The stored value counts steps of the square root of 2: 4 gives F/4, and 3 gives 2.828, shown
  // as "F/2.8".
  const double f = std::pow(2.0, (double(n) / double(d)) / 2.0);
  char out[64];
  // Tests whether the first decimal is 0 after rounding, so 3.96 becomes "F/4" and not "F/4.0".
  if (int64_t(f * 10 + 0.5) % 10 == 0)
    std::snprintf(out, sizeof out, "F/%d", int(f + 0.5));
  else
    std::snprintf(out, sizeof out, "F/%.1f", f);
  SetText(text, out);
  return 1;
}

int32_t GetExposureComensation(const qim::Picture* picture, char16_t* text) {
  int32_t n = 0, d = 0;
  if (!ReadParamRational(picture, 11515, n, d)) return 0;
  if (text) SetNonEmpty(text, quillora::intake::ExposureBiasText(n, d));
  return 1;
}

int32_t GetFocalLength(const qim::Picture* picture, double* value) {
  if (value) *value = -1;
  int32_t n = 0, d = 0;
  if (!ReadParamRational(picture, qim::kPropFocalLength, n, d)) return 0;
  // With a zero denominator the value stays -1 although the function returns 1, so callers should
  // test the value as well.
  if (value && d != 0) *value = double(n) / double(d);
  return 1;
}

int32_t GetWhiteBalance(const qim::Picture* picture, char16_t* text) {
  uint16_t value = 0;
  if (!ReadShort(picture, qim::kPropWhiteBalance, value)) return 0;
  // A value above 1 leaves the text as it was, but the result is still 1 because the property was
  // there.
  if (text && value <= 1) SetText(text, ResString(value == 0 ? 81 : 82));
  return 1;
}

int32_t GetFlash(const qim::Picture* picture, char16_t* text) {
  uint16_t value = 0;
  if (!ReadShort(picture, 11520, value)) return 0;
  // Whole values are compared, not single bits: 16 selects string 59, while 25 selects string 58.
  const bool notFired = value == 0 || value == 16 || value == 24;
  if (text) SetText(text, ResString(notFired ? 59 : 58));
  return 1;
}

int32_t GetCreateTime(const qim::Picture* picture, int32_t* time, char16_t* date, char16_t* clock, char16_t* dateTime,
                      const char* path) {
  std::u16string text;
  if (!ReadTextProperty(picture, qim::kPropDateTimeOriginal, text)) {
    // Without a path *time keeps what the caller had in it, and dateTime is left alone in this
    // branch.
    if (path && time) *time = FileLocalTime(path);
    if (date) date[0] = 0;
    if (clock) clock[0] = 0;
    return 0;
  }
  int f[6] = {};
  // The file time stands in for a missing property only; with a malformed one *time is not set.
  if (!ParseExifDate(text, f)) return 0;
  WriteDateAndClock(f, date, clock);
  char out[96];
  if (dateTime) {
    std::snprintf(out, sizeof out, "%04d-%02d-%02d %02d:%02d:%02d", f[0], f[1], f[2], f[3], f[4], f[5]);
    SetText(dateTime, out);
  }
  if (time) *time = LocalSeconds(f[0], f[1], f[2], f[3], f[4], f[5]);
  return 1;
}

int32_t GetProcessedTime(const qim::Picture* picture, char16_t* date, char16_t* clock) {
  std::u16string text;
  int f[6] = {};
  // Unlike GetCreateTime, a malformed date clears both texts here, just as a missing one does.
  if (!ReadTextProperty(picture, qim::kPropDateTime, text) || !ParseExifDate(text, f)) {
    if (date) date[0] = 0;
    if (clock) clock[0] = 0;
    return 0;
  }
  WriteDateAndClock(f, date, clock);
  return 1;
}

int32_t GetOrgWidth(const qim::Picture* picture, int32_t* width) {
  return ReadLongOrZero(picture, qim::kPropImageWidth, width);
}

int32_t GetOrgHeight(const qim::Picture* picture, int32_t* height) {
  return ReadLongOrZero(picture, qim::kPropImageHeight, height);
}

int32_t GetOrientation(const qim::Picture* picture, enumExifOritation* orientation) {
  if (orientation) *orientation = EXIF_ORIENTATION_NONE;
  uint16_t value = 0;
  if (!ReadShort(picture, qim::kPropOrientation, value)) return 0;
  // Checked before the cast, so no number outside 0 to 8 gets into the enum.
  if (orientation && value <= 8) *orientation = enumExifOritation(value);
  return 1;
}

int32_t ReadExifParam(const qim::Picture* picture, _tagExifParam* values, const char* path) {
  if (!values) return 1;
  // The results are ignored. A missing text property leaves its field unchanged, so the caller
  // should pass a cleared record; focal length, width, height and orientation receive their
  // defaults instead.
  GetCameraMaker(picture, values->maker);
  GetCameraType(picture, values->model);
  GetISOSetting(picture, values->iso);
  GetShutter(picture, values->shutter);
  GetAperture(picture, values->aperture);
  GetFocalLength(picture, &values->focalLength);
  GetCreateTime(picture, &values->takenTime, nullptr, nullptr, values->taken, path);
  GetOrgWidth(picture, &values->width);
  GetOrgHeight(picture, &values->height);
  GetWhiteBalance(picture, values->whiteBalance);
  GetOrientation(picture, &values->orientation);
  // Has to follow the reading of both sizes and the orientation. Orientations 5 to 8 turn the
  // picture by a quarter, so 4000 x 3000 with orientation 6 is reported as 3000 x 4000.
  if (values->orientation >= 5 && values->orientation <= 8) std::swap(values->width, values->height);
  return 1;
}

int32_t ReadExifParam(const char* path, _tagExifParam* values) {
  if (!path) return 0;
  qim::Ref<qim::Picture> picture = qim::Ref<qim::Picture>::Adopt(OpenImgFileInfo(path));
  // Returns before the record is touched, so its old contents survive a file that cannot be
  // opened.
  if (!picture) return 0;
  return ReadExifParam(picture.get(), values, path);
}
