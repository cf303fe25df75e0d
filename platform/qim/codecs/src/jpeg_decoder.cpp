// libjpeg reports fatal errors by longjmp; each phase that can fail runs in its own function
// whose frame holds no objects with destructors.
#include <csetjmp>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include "format_decoders.h"
#include "qim/codecs/colour_profile.h"

namespace qim::codecs::detail {
namespace {

struct JpegErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  bool scanning = false;
  bool dataLost = false;
};

void OnFatalError(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
  std::longjmp(err->jump, 1);
}

void OnMessage(j_common_ptr cinfo, int level) {
  auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
  // libjpeg only warns about damaged entropy data and decodes on with grey or shifted blocks:
  // report it instead of passing off a damaged photo. Entropy bytes left over after the last
  // block are what a flipped bit leaves; stray bytes between header markers lose nothing.
  if (level >= 0) return;
  switch (err->base.msg_code) {
    case JWRN_EXTRANEOUS_DATA:
      err->dataLost = err->dataLost || err->scanning;
      break;
    case JWRN_ARITH_BAD_CODE:
    case JWRN_BOGUS_PROGRESSION:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_JPEG_EOF:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
      err->dataLost = true;
      break;
    default:
      break;
  }
}

struct JpegSession {
  jpeg_decompress_struct cinfo;
  JpegErrorManager err;
};

bool ReadHeader(JpegSession& s, const uint8_t* data, size_t size) {
  if (setjmp(s.err.jump)) return false;
  jpeg_create_decompress(&s.cinfo);
  jpeg_mem_src(&s.cinfo, data, static_cast<unsigned long>(size));
  jpeg_save_markers(&s.cinfo, JPEG_APP0 + 1, 0xFFFF);
  jpeg_save_markers(&s.cinfo, JPEG_APP0 + 2, 0xFFFF);
  return jpeg_read_header(&s.cinfo, TRUE) == JPEG_HEADER_OK;
}

bool StartDecompress(JpegSession& s) {
  if (setjmp(s.err.jump)) return false;
  s.err.scanning = true;
  return jpeg_start_decompress(&s.cinfo) != 0;
}

// Reads on to the end-of-image marker, where data left unread after the last row shows.
bool FinishDecompress(JpegSession& s) {
  if (setjmp(s.err.jump)) return false;
  return jpeg_finish_decompress(&s.cinfo) != 0 && !s.err.dataLost;
}

bool CalcOutputSize(JpegSession& s) {
  if (setjmp(s.err.jump)) return false;
  jpeg_calc_output_dimensions(&s.cinfo);
  return true;
}

bool ReadRow(JpegSession& s, uint8_t* row) {
  if (setjmp(s.err.jump)) return false;
  JSAMPROW rows[1] = {row};
  return jpeg_read_scanlines(&s.cinfo, rows, 1) == 1 && !s.err.dataLost;
}

bool ReadRows(JpegSession& s, uint8_t* pixels, ptrdiff_t stride) {
  if (setjmp(s.err.jump)) return false;
  while (s.cinfo.output_scanline < s.cinfo.output_height) {
    JSAMPROW row = pixels + static_cast<ptrdiff_t>(s.cinfo.output_scanline) * stride;
    if (jpeg_read_scanlines(&s.cinfo, &row, 1) != 1) return false;
  }
  return !s.err.dataLost;
}

// Adobe CMYK/YCCK JPEGs store inverted ink values; convert in place to B,G,R.
void CmykRowToBgr(uint8_t* row, int32_t width, bool inverted) {
  for (int32_t x = 0; x < width; ++x) {
    const uint8_t* p = row + x * 4;
    int c = p[0], m = p[1], y = p[2], k = p[3];
    if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
    const uint8_t r = static_cast<uint8_t>(c * k / 255), g = static_cast<uint8_t>(m * k / 255),
                  b = static_cast<uint8_t>(y * k / 255);
    uint8_t* q = row + x * 3;
    q[0] = b, q[1] = g, q[2] = r;
  }
}

// Decodes CMYK rows in bands into a scratch block and converts each band through the file's
// profile on the cores; the band bounds the scratch however large the picture.
bool ReadCmykThroughProfile(JpegSession& s, const CmykToSrgb& profile, DecodedImage& out) {
  constexpr int64_t kPixelsABand = int64_t{1} << 21;
  const int32_t width = out.width, height = out.height;
  const int32_t bandRows = static_cast<int32_t>(std::clamp<int64_t>(kPixelsABand / width, 1, height));
  const auto band = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(width) * 4 * size_t(bandRows));
  const ptrdiff_t cmykStride = ptrdiff_t{width} * 4, bgrStride = ptrdiff_t{width} * 3;
  for (int32_t first = 0; first < height; first += bandRows) {
    const int32_t rows = std::min(bandRows, height - first);
    for (int32_t y = 0; y < rows; ++y)
      if (!ReadRow(s, band.get() + y * cmykStride)) return false;
    profile.Convert(band.get(), cmykStride, out.pixels.data() + first * bgrStride, bgrStride, width, rows);
  }
  return true;
}

// A profile too large for one marker is split over APP2 markers, each "ICC_PROFILE\0", its
// 1-based number and the count, then its part. Parts are joined by number whatever their order
// in the file; a set with a part missing or twice is joined as found, so the profile reads as
// damaged instead of silently losing a part.
std::vector<uint8_t> ReadIccProfile(const jpeg_decompress_struct& cinfo) {
  constexpr char kTag[] = "ICC_PROFILE";  // with its terminator: 12 bytes
  constexpr size_t kHeader = sizeof kTag + 2;
  std::vector<std::pair<int, jpeg_saved_marker_ptr>> parts;
  for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next)
    if (m->marker == JPEG_APP0 + 2 && m->data_length >= kHeader && std::memcmp(m->data, kTag, sizeof kTag) == 0)
      parts.emplace_back(m->data[sizeof kTag], m);
  std::vector<uint8_t> profile;
  if (parts.empty()) return profile;
  const size_t count = parts.front().second->data[sizeof kTag + 1];
  std::vector<std::pair<int, jpeg_saved_marker_ptr>> numbered = parts;
  std::stable_sort(numbered.begin(), numbered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  bool complete = numbered.size() == count;
  for (size_t i = 0; complete && i < numbered.size(); ++i) complete = numbered[i].first == int(i + 1);
  for (const auto& [number, marker] : complete ? numbered : parts)
    profile.insert(profile.end(), marker->data + kHeader, marker->data + marker->data_length);
  return profile;
}

void ReadDensity(const jpeg_decompress_struct& cinfo, ImageFileInfo& info) {
  if (!cinfo.saw_JFIF_marker || cinfo.X_density == 0 || cinfo.Y_density == 0) return;
  if (cinfo.density_unit == 1)
    info.xDpi = cinfo.X_density, info.yDpi = cinfo.Y_density;
  else if (cinfo.density_unit == 2)
    info.xDpi = cinfo.X_density * 2.54, info.yDpi = cinfo.Y_density * 2.54;
}

int DecodeWithSession(JpegSession& s, const uint8_t* data, size_t size, const DecodeOptions& options, DecodedImage* out,
                      ImageFileInfo& info) {
  if (!ReadHeader(s, data, size)) return kErrUnreadableImage;
  jpeg_decompress_struct& cinfo = s.cinfo;
  info.format = ImageFormat::kJpeg;
  info.width = static_cast<int32_t>(cinfo.image_width);
  info.height = static_cast<int32_t>(cinfo.image_height);
  const bool grey = cinfo.jpeg_color_space == JCS_GRAYSCALE;
  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  info.bitsPerPixel = grey ? 8 : 24;
  info.rowsToDestination = !cmyk;
  for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
    if (m->marker == JPEG_APP0 + 1 && ParseExifApp1(m->data, m->data_length, info.exif) == kImageOk) break;
  }
  ReadDensity(cinfo, info);
  info.iccProfile = ReadIccProfile(cinfo);
  if (info.xDpi == 0) info.exif.ResolutionDpi(info.xDpi, info.yDpi);
  if (const int sizeCheck = CheckDecodedSize(info.width, info.height); sizeCheck != kImageOk) return sizeCheck;
  if (!out) return kImageOk;
  if (!DataCanHoldImage(info.width, info.height, grey ? 1 : 3, size)) return kErrUnreadableImage;

  cinfo.out_color_space = grey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_EXT_BGR;
  int32_t minWidth = 0, minHeight = 0;
  MinimumStoredSize(info, options, minWidth, minHeight);
  if (minWidth > 0 && minHeight > 0) {
    // Smallest DCT scale M/8 that still gives at least the requested size.
    for (unsigned num = 1; num <= 8; ++num) {
      if (uint64_t{cinfo.image_width} * num >= uint64_t{static_cast<uint32_t>(minWidth)} * 8 &&
          uint64_t{cinfo.image_height} * num >= uint64_t{static_cast<uint32_t>(minHeight)} * 8) {
        cinfo.scale_num = num;
        cinfo.scale_denom = 8;
        break;
      }
    }
  }
  if (!CalcOutputSize(s)) return kErrUnreadableImage;
  const int32_t width = static_cast<int32_t>(cinfo.output_width), height = static_cast<int32_t>(cinfo.output_height);
  if (options.rowDestination && DecodesIntoRowDestination(info, options)) {
    ptrdiff_t stride = 0;
    if (uint8_t* top = options.rowDestination(width, height, grey ? 8 : 24, stride)) {
      out->width = width;
      out->height = height;
      out->bitsPerPixel = grey ? 8 : 24;
      if (!StartDecompress(s) || !ReadRows(s, top, stride)) return kErrUnreadableImage;
      return FinishDecompress(s) ? kImageOk : kErrUnreadableImage;
    }
  }
  if (AllocatePixels(*out, width, height, grey ? 8 : 24) != kImageOk) return kErrOutOfMemory;
  if (cmyk) {
    const bool inverted = cinfo.saw_Adobe_marker;
    if (const CmykToSrgb profile(info.iccProfile, inverted); profile) {
      if (!StartDecompress(s)) return kErrUnreadableImage;
      return ReadCmykThroughProfile(s, profile, *out) && FinishDecompress(s) ? kImageOk : kErrUnreadableImage;
    }
    // Rows are decoded 4 bytes a pixel into a scratch row, then narrowed.
    std::vector<uint8_t> scratch(static_cast<size_t>(width) * 4);
    if (!StartDecompress(s)) return kErrUnreadableImage;
    while (cinfo.output_scanline < cinfo.output_height) {
      const size_t y = cinfo.output_scanline;
      if (!ReadRow(s, scratch.data())) return kErrUnreadableImage;
      CmykRowToBgr(scratch.data(), width, inverted);
      std::memcpy(out->pixels.data() + y * static_cast<size_t>(width) * 3, scratch.data(),
                  static_cast<size_t>(width) * 3);
    }
    return FinishDecompress(s) ? kImageOk : kErrUnreadableImage;
  }
  if (!StartDecompress(s)) return kErrUnreadableImage;
  if (!ReadRows(s, out->pixels.data(), ptrdiff_t{width} * (grey ? 1 : 3))) return kErrUnreadableImage;
  return FinishDecompress(s) ? kImageOk : kErrUnreadableImage;
}

}  // namespace

int DecodeJpeg(const uint8_t* data, size_t size, const DecodeOptions& options, DecodedImage* out, ImageFileInfo& info) {
  JpegSession s;
  std::memset(&s.cinfo, 0, sizeof s.cinfo);
  s.cinfo.err = jpeg_std_error(&s.err.base);
  s.err.base.error_exit = OnFatalError;
  s.err.base.emit_message = OnMessage;
  int result = kErrUnreadableImage;
  try {
    result = DecodeWithSession(s, data, size, options, out, info);
  } catch (const std::bad_alloc&) {
    result = kErrOutOfMemory;
  }
  jpeg_destroy_decompress(&s.cinfo);
  if (result != kImageOk && out) *out = DecodedImage{};
  return result;
}

}  // namespace qim::codecs::detail
