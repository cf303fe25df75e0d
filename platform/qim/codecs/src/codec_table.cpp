/*
 * Ties each format to its extensions, byte test, decoder and encoders in one constant table,
 * handed out whole or searched by format. The byte tests defined here check the length before they
 * compare leading bytes, so short data fails the test and is not read past its end. Rows with null
 * functions still give a format its file names.
 */
#include "codec_table.h"

#include <cstring>

#include "format_decoders.h"
#include "format_encoders.h"

namespace qim::codecs::detail {
namespace {

bool LooksLikeJpeg(const uint8_t* data, size_t size) {
  return size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}
bool LooksLikeBmp(const uint8_t* data, size_t size) {
  return size >= 2 && data[0] == 'B' && data[1] == 'M';
}
bool LooksLikeTiff(const uint8_t* data, size_t size) {
  // memcmp counts four bytes, so the zero inside each mark is compared too and does not end it.
  return size >= 4 && (std::memcmp(data, "II*\0", 4) == 0 || std::memcmp(data, "MM\0*", 4) == 0);
}
bool LooksLikePng(const uint8_t* data, size_t size) {
  return size >= 8 && std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0;
}
// Gives DecodeTga the table's Decoder signature; the options are dropped, so it never sees a fit
// box or byte limit.
int DecodeTgaWithOptions(const uint8_t* data, size_t size, const DecodeOptions&, DecodedImage* out,
                         ImageFileInfo& info) {
  return DecodeTga(data, size, out, info);
}

// Bytes are sniffed in row order: TGA has no signature of its own, so its guess comes after
// every format that has one.
constexpr Codec kCodecs[] = {
    {ImageFormat::kJpeg, {".JPG", ".JPEG"}, LooksLikeJpeg, DecodeJpeg, EncodeJpeg, nullptr},
    {ImageFormat::kBmp, {".BMP", ".DIB"}, LooksLikeBmp, DecodeBmp, EncodeBmp, EncodeBmpInPieces},
    {ImageFormat::kTiff, {".TIF", ".TIFF"}, LooksLikeTiff, DecodeTiff, EncodeTiff, nullptr},
    {ImageFormat::kGif, {".GIF", nullptr}, nullptr, nullptr, nullptr, nullptr},
    {ImageFormat::kPcx, {".PCX", nullptr}, nullptr, nullptr, nullptr, nullptr},
    {ImageFormat::kPng, {".PNG", nullptr}, LooksLikePng, DecodePng, EncodePng, nullptr},
    {ImageFormat::kTga, {".TGA", nullptr}, LooksLikeTga, DecodeTgaWithOptions, EncodeTga, nullptr},
    {ImageFormat::kPsf, {".PSF", nullptr}, nullptr, nullptr, nullptr, nullptr},
    {ImageFormat::kPsd, {".PSD", nullptr}, nullptr, nullptr, nullptr, nullptr},
    {ImageFormat::kFpx, {".FPX", nullptr}, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

std::span<const Codec> Codecs() {
  return kCodecs;
}

// A row found may still have null functions, as GIF's does, so check the pointer before calling
// through it.
const Codec* CodecOf(ImageFormat format) {
  for (const Codec& codec : kCodecs)
    if (codec.format == format) return &codec;
  return nullptr;
}

}  // namespace qim::codecs::detail
