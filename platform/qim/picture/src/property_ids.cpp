/*
 * Translates numeric property ids into the EXIF directory, tag number and value type under which a
 * picture keeps its metadata. A single lookup scans a constant table, so the answer depends on
 * nothing but the id. Picture::SetProperty and Picture::GetProperty both go through it and return
 * false for an id that has no row. Ids they handle before the lookup, such as the stored image
 * width, need no row here.
 */
#include "qim/picture/property_ids.h"

namespace qim {
namespace {

using codecs::ExifIfd;

// Ids and tag numbers are paired explicitly because one cannot be computed from the other: ids
// 11017 and 11019 are 2 apart, while their tags 0x0128 and 0x0131 are 9 apart.
struct Row {
  int32_t id;
  // Directory and tag number together locate an entry, so a row with the wrong directory would
  // miss a tag that is present. The type governs writing only: reading follows the type of the
  // entry found, so an entry stored with another type is still read in its own form.
  PropertyTag tag;
};

// Each row holds the id, then directory, tag number and type. Ids are unique and ascending; the
// lookup does not need the order, but a repeated id would hide the later row. The type fixes what
// SetProperty accepts: 11502 is a rational and needs 8 bytes, such as 28 and 10 for f/2.8, while
// 11505 is a short and needs at least 2. Exposure bias, brightness and shutter speed use the
// signed rational because their values can be negative.
constexpr Row kRows[] = {
    {11006, {ExifIfd::kPrimary, 0x010E, codecs::kExifAscii}},  // ImageDescription
    {11007, {ExifIfd::kPrimary, 0x010F, codecs::kExifAscii}},  // Make
    {11008, {ExifIfd::kPrimary, 0x0110, codecs::kExifAscii}},  // Model
    {11010, {ExifIfd::kPrimary, 0x0112, codecs::kExifShort}},  // Orientation
    {11014, {ExifIfd::kPrimary, 0x011A, codecs::kExifRational}},
    {11015, {ExifIfd::kPrimary, 0x011B, codecs::kExifRational}},
    {11017, {ExifIfd::kPrimary, 0x0128, codecs::kExifShort}},   // ResolutionUnit
    {11019, {ExifIfd::kPrimary, 0x0131, codecs::kExifAscii}},   // Software
    {11020, {ExifIfd::kPrimary, 0x0132, codecs::kExifAscii}},   // DateTime
    {11021, {ExifIfd::kPrimary, 0x013B, codecs::kExifAscii}},   // Artist
    {11030, {ExifIfd::kPrimary, 0x8298, codecs::kExifAscii}},   // Copyright
    {11501, {ExifIfd::kExif, 0x829A, codecs::kExifRational}},   // ExposureTime
    {11502, {ExifIfd::kExif, 0x829D, codecs::kExifRational}},   // FNumber
    {11503, {ExifIfd::kExif, 0x8822, codecs::kExifShort}},      // ExposureProgram
    {11504, {ExifIfd::kExif, 0x8824, codecs::kExifAscii}},      // SpectralSensitivity
    {11505, {ExifIfd::kExif, 0x8827, codecs::kExifShort}},      // ISOSpeedRatings
    {11506, {ExifIfd::kExif, 0x8828, codecs::kExifUndefined}},  // OECF
    {11507, {ExifIfd::kExif, 0x9000, codecs::kExifUndefined}},  // ExifVersion
    {11508, {ExifIfd::kExif, 0x9003, codecs::kExifAscii}},      // DateTimeOriginal
    {11509, {ExifIfd::kExif, 0x9004, codecs::kExifAscii}},      // DateTimeDigitized
    {11510, {ExifIfd::kExif, 0x9101, codecs::kExifUndefined}},  // ComponentsConfiguration
    {11511, {ExifIfd::kExif, 0x9102, codecs::kExifRational}},   // CompressedBitsPerPixel
    {11512, {ExifIfd::kExif, 0x9201, codecs::kExifSRational}},  // ShutterSpeedValue
    {11513, {ExifIfd::kExif, 0x9202, codecs::kExifRational}},   // ApertureValue
    {11514, {ExifIfd::kExif, 0x9203, codecs::kExifSRational}},  // BrightnessValue
    {11515, {ExifIfd::kExif, 0x9204, codecs::kExifSRational}},  // ExposureBiasValue
    {11516, {ExifIfd::kExif, 0x9205, codecs::kExifRational}},   // MaxApertureValue
    {11517, {ExifIfd::kExif, 0x9206, codecs::kExifRational}},   // SubjectDistance
    {11518, {ExifIfd::kExif, 0x9207, codecs::kExifShort}},      // MeteringMode
    {11519, {ExifIfd::kExif, 0x9208, codecs::kExifShort}},      // LightSource
    {11520, {ExifIfd::kExif, 0x9209, codecs::kExifShort}},      // Flash
    {11521, {ExifIfd::kExif, 0x920A, codecs::kExifRational}},   // FocalLength
    {11522, {ExifIfd::kExif, 0x927C, codecs::kExifUndefined}},  // MakerNote
    {11523, {ExifIfd::kExif, 0x9286, codecs::kExifUndefined}},  // UserComment
    {11524, {ExifIfd::kExif, 0x9290, codecs::kExifAscii}},      // SubSecTime
    {11525, {ExifIfd::kExif, 0x9291, codecs::kExifAscii}},
    {11526, {ExifIfd::kExif, 0x9292, codecs::kExifAscii}},
    {11527, {ExifIfd::kExif, 0xA000, codecs::kExifUndefined}},  // FlashpixVersion
    {11528, {ExifIfd::kExif, 0xA001, codecs::kExifShort}},      // ColorSpace
    {11529, {ExifIfd::kExif, 0xA002, codecs::kExifLong}},       // PixelXDimension
    {11530, {ExifIfd::kExif, 0xA003, codecs::kExifLong}},       // PixelYDimension
    {11531, {ExifIfd::kExif, 0xA004, codecs::kExifAscii}},      // RelatedSoundFile
    {11533, {ExifIfd::kExif, 0xA20B, codecs::kExifRational}},   // FlashEnergy
    {11534, {ExifIfd::kExif, 0xA20C, codecs::kExifUndefined}},  // SpatialFrequencyResponse
    {11535, {ExifIfd::kExif, 0xA20E, codecs::kExifRational}},   // FocalPlaneXResolution
    {11536, {ExifIfd::kExif, 0xA20F, codecs::kExifRational}},   // FocalPlaneYResolution
    {11537, {ExifIfd::kExif, 0xA210, codecs::kExifShort}},      // FocalPlaneResolutionUnit
    {11538, {ExifIfd::kExif, 0xA214, codecs::kExifShort}},      // SubjectLocation
    {11539, {ExifIfd::kExif, 0xA215, codecs::kExifRational}},   // ExposureIndex
    {11540, {ExifIfd::kExif, 0xA217, codecs::kExifShort}},      // SensingMethod
    {11541, {ExifIfd::kExif, 0xA300, codecs::kExifUndefined}},  // FileSource
    {11542, {ExifIfd::kExif, 0xA301, codecs::kExifUndefined}},  // SceneType
    {11543, {ExifIfd::kExif, 0xA302, codecs::kExifUndefined}},  // CFAPattern
    {11545, {ExifIfd::kExif, 0xA401, codecs::kExifShort}},      // CustomRendered
    {11546, {ExifIfd::kExif, 0xA402, codecs::kExifShort}},      // ExposureMode
    {11547, {ExifIfd::kExif, 0xA403, codecs::kExifShort}},      // WhiteBalance
    {11548, {ExifIfd::kExif, 0xA404, codecs::kExifRational}},   // DigitalZoomRatio
    {11549, {ExifIfd::kExif, 0xA405, codecs::kExifShort}},      // FocalLengthIn35mmFilm
    {11550, {ExifIfd::kExif, 0xA406, codecs::kExifShort}},      // SceneCaptureType
    {11551, {ExifIfd::kExif, 0xA407, codecs::kExifShort}},      // GainControl
    {11552, {ExifIfd::kExif, 0xA408, codecs::kExifShort}},      // Contrast
    {11553, {ExifIfd::kExif, 0xA409, codecs::kExifShort}},      // Saturation
    {11554, {ExifIfd::kExif, 0xA40A, codecs::kExifShort}},      // Sharpness
    {11555, {ExifIfd::kExif, 0xA40B, codecs::kExifUndefined}},  // DeviceSettingDescription
    {11556, {ExifIfd::kExif, 0xA40C, codecs::kExifShort}},      // SubjectDistanceRange
    {11557, {ExifIfd::kExif, 0xA420, codecs::kExifAscii}},      // ImageUniqueID
    {11589, {ExifIfd::kExif, 0xA433, codecs::kExifAscii}},      // LensMake
    {11590, {ExifIfd::kExif, 0xA434, codecs::kExifAscii}},      // LensModel
};

}  // namespace

// Returns a copy of the row's tag, so callers hold no pointer into the table. Id 11010 gives the
// primary directory, tag 0x0112 and the short type; 99999 matches nothing and gives nullopt, as do
// zero and negative ids.
std::optional<PropertyTag> PropertyTagFor(int32_t id) {
  // A linear scan is enough for a table of this size and lets a new row be added at any position.
  for (const Row& row : kRows)
    if (row.id == id) return row.tag;
  return std::nullopt;
}

}  // namespace qim
