// Toolkit property ids: 110xx are primary-directory EXIF tags, 115xx EXIF-directory tags.
#pragma once

#include <cstdint>
#include <optional>

#include "qim/codecs/exif.h"

namespace qim {

inline constexpr int32_t kPropMake = 11007;
inline constexpr int32_t kPropModel = 11008;
inline constexpr int32_t kPropOrientation = 11010;
inline constexpr int32_t kPropXResolution = 11014;
inline constexpr int32_t kPropYResolution = 11015;
inline constexpr int32_t kPropResolutionUnit = 11017;
inline constexpr int32_t kPropSoftware = 11019;
inline constexpr int32_t kPropDateTime = 11020;
inline constexpr int32_t kPropExposureTime = 11501;
inline constexpr int32_t kPropFNumber = 11502;
inline constexpr int32_t kPropIsoSpeed = 11505;
inline constexpr int32_t kPropDateTimeOriginal = 11508;
inline constexpr int32_t kPropFocalLength = 11521;
inline constexpr int32_t kPropWhiteBalance = 11547;
inline constexpr int32_t kPropLensMake = 11589;  // ours: EXIF 2.3 lens texts
inline constexpr int32_t kPropLensModel = 11590;
inline constexpr int32_t kPropExifThumbnail = 10003;
inline constexpr int32_t kPropImageWidth = 14003;  // stored pixel size of the file
inline constexpr int32_t kPropImageHeight = 14004;

struct PropertyTag {
  codecs::ExifIfd ifd;
  uint16_t tag;
  uint16_t type;  // the EXIF type written for a new value
};

// The EXIF tag behind a metadata property id; nullopt for ids that are not EXIF tags.
std::optional<PropertyTag> PropertyTagFor(int32_t id);

}  // namespace qim
