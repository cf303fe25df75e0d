// Camera values of a photo read from a picture's metadata properties into `_tagExifParam`,
// with their display texts. The readers return 1 when the property was there, else 0, and
// leave their output alone when it was not (unless they say they set a default first).
// Texts longer than a field are cut to it. Any thread.
#pragma once

#include <cstdint>
#include <ctime>

#include "app/shell/workflow/exif_param.h"
#include "qim/picture/picture.h"

// Fills `values` from the picture (maker, model, ISO, shutter, aperture, focal length, taking
// time, size, white balance, orientation; width and height swapped for orientations 5 to 8).
// Without a taking time the file's modification time of `path` (when given) stands in. 1.
int32_t ReadExifParam(const qim::Picture* picture, _tagExifParam* values, const char* path);
// The same from the file's information (no pixels); 0 when it cannot be read.
int32_t ReadExifParam(const char* path, _tagExifParam* values);

int32_t GetCameraMaker(const qim::Picture* picture, char16_t* text);
int32_t GetCameraType(const qim::Picture* picture, char16_t* text);
int32_t GetSoftware(const qim::Picture* picture, char16_t* text);
int32_t GetImageUniqueId(const qim::Picture* picture, char16_t* text);
int32_t GetISOSetting(const qim::Picture* picture, char16_t* text);
int32_t GetShutter(const qim::Picture* picture, char16_t* text);
int32_t GetAperture(const qim::Picture* picture, char16_t* text);
int32_t GetExposureComensation(const qim::Picture* picture, char16_t* text);
// Sets -1 first.
int32_t GetFocalLength(const qim::Picture* picture, double* value);
int32_t GetWhiteBalance(const qim::Picture* picture, char16_t* text);
int32_t GetFlash(const qim::Picture* picture, char16_t* text);
// Taking time from DateTimeOriginal: seconds (local time, daylight saving off) and the date,
// clock and date-time texts (each may be null). Without the property: the file time of
// `path` (when given), empty date and clock, result 0. A malformed text writes nothing.
int32_t GetCreateTime(const qim::Picture* picture, int32_t* time, char16_t* date, char16_t* clock, char16_t* dateTime,
                      const char* path);
int32_t GetProcessedTime(const qim::Picture* picture, char16_t* date, char16_t* clock);
// Both set 0 first.
int32_t GetOrgWidth(const qim::Picture* picture, int32_t* width);
int32_t GetOrgHeight(const qim::Picture* picture, int32_t* height);
// Set 0 first; values above 8 leave 0.
int32_t GetOrientation(const qim::Picture* picture, enumExifOritation* orientation);

// Local calendar fields of seconds since 1970; false when they cannot be made. Safe beside
// the other conversions here on any thread.
bool LocalCalendar(int64_t seconds, std::tm* fields);
// Seconds of a local calendar time with daylight saving off (mktime with tm_isdst 0).
int32_t LocalSeconds(int year, int month, int day, int hour, int minute, int second);
// The file's modification time as local calendar fields turned back into seconds the same
// way; 0 when the file cannot be read.
int32_t FileLocalTime(const char* path);
