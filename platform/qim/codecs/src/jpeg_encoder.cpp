// Like the reader, each libjpeg phase that can longjmp runs in a frame without destructors.
#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

#include "format_encoders.h"

namespace qim::codecs::detail {
namespace {

// A segment's 16-bit length counts its own two bytes, which leaves 65535 - 2 for the payload.
constexpr size_t kMaxApp1Payload = 65533;
constexpr uint16_t kMakerNote = 0x927C;

// The callbacks receive only cinfo and cast its err and dest pointers back to these structs, so
// base must stay the first member of each. The session lives in EncodeJpeg's frame, outside the
// frames a longjmp abandons.
struct JpegWriteSession {
  jpeg_compress_struct cinfo;
  struct {
    jpeg_error_mgr base;
    std::jmp_buf jump;
  } err;
  // Destination that grows a vector; stays valid however compression ends.
  struct {
    jpeg_destination_mgr base;
    std::vector<uint8_t>* bytes;
  } dest;
};

constexpr size_t kOutputChunk = 1 << 16;

// From here until TermDestination the vector's size is the buffer's capacity, not the number of
// bytes written.
void InitDestination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<decltype(JpegWriteSession::dest)*>(cinfo->dest);
  dest->bytes->resize(kOutputChunk);
  dest->base.next_output_byte = dest->bytes->data();
  dest->base.free_in_buffer = dest->bytes->size();
}

// libjpeg calls this when the buffer is full, so all of it counts as used: 65536 bytes grow to
// 131072 and writing goes on at offset 65536. The resize may move the data, so both pointers are
// set again.
boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<decltype(JpegWriteSession::dest)*>(cinfo->dest);
  const size_t used = dest->bytes->size();
  try {
    dest->bytes->resize(used * 2);
  } catch (const std::bad_alloc&) {
    ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
  }
  dest->base.next_output_byte = dest->bytes->data() + used;
  dest->base.free_in_buffer = dest->bytes->size() - used;
  return TRUE;
}

// Cuts the unused tail: 131072 bytes with 31072 free leave 100000. It runs from
// jpeg_finish_compress, so a cancelled or failed encode keeps its untrimmed buffer.
void TermDestination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<decltype(JpegWriteSession::dest)*>(cinfo->dest);
  dest->bytes->resize(dest->bytes->size() - dest->base.free_in_buffer);
}

// error_exit must not return to libjpeg. The jump lands in the setjmp of the phase now running, so
// each function that calls a failing libjpeg routine has to set its own.
void OnEncoderFatalError(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<decltype(JpegWriteSession::err)*>(cinfo->err);
  std::longjmp(err->jump, 1);
}
void OnEncoderMessage(j_common_ptr, int) {}

// The order matters: jpeg_create_compress clears the struct, so dest is set after it, and
// jpeg_set_defaults reads the colour space and resets sampling and density, so those are changed
// between it and jpeg_start_compress.
bool Start(JpegWriteSession& s, const ImageView& image, const EncodeOptions& options) {
  if (setjmp(s.err.jump)) return false;
  jpeg_create_compress(&s.cinfo);
  s.dest.base.init_destination = InitDestination;
  s.dest.base.empty_output_buffer = EmptyOutputBuffer;
  s.dest.base.term_destination = TermDestination;
  s.cinfo.dest = &s.dest.base;
  s.cinfo.image_width = static_cast<JDIMENSION>(image.width);
  s.cinfo.image_height = static_cast<JDIMENSION>(image.height);
  const bool grey = image.bitsPerPixel == 8;
  s.cinfo.input_components = grey ? 1 : 3;
  s.cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
  jpeg_set_defaults(&s.cinfo);
  const int quality = std::clamp(options.jpegQuality, 1, 100);
  jpeg_set_quality(&s.cinfo, quality, TRUE);
  // Quality 89 keeps the library's default chroma subsampling; 90 is the first to store every
  // colour sample.
  if (!grey && quality >= 90) {
    // Full-resolution colour at high qualities: 4:2:0 visibly smears thin coloured lines.
    for (int c = 0; c < 3; ++c) s.cinfo.comp_info[c].h_samp_factor = s.cinfo.comp_info[c].v_samp_factor = 1;
  }
  if (options.xDpi > 0 && options.yDpi > 0) {
    s.cinfo.density_unit = 1;
    // The JFIF fields are 16-bit whole numbers and zero is no usable density: 0.4 rounds to 0 and
    // is raised to 1, 72.5 becomes 73.
    s.cinfo.X_density = static_cast<UINT16>(std::clamp(std::lround(options.xDpi), 1L, 65535L));
    s.cinfo.Y_density = static_cast<UINT16>(std::clamp(std::lround(options.yDpi), 1L, 65535L));
  }
  jpeg_start_compress(&s.cinfo, TRUE);
  return true;
}

// libjpeg accepts markers only after jpeg_start_compress and before the first row. The payload
// belongs to the caller, so a longjmp skips no destructor.
bool WriteMarker(JpegWriteSession& s, const std::vector<uint8_t>& payload) {
  if (setjmp(s.err.jump)) return false;
  jpeg_write_marker(&s.cinfo, JPEG_APP0 + 1, payload.data(), static_cast<unsigned int>(payload.size()));
  return true;
}

bool WriteRow(JpegWriteSession& s, const uint8_t* row) {
  if (setjmp(s.err.jump)) return false;
  JSAMPROW rows[1] = {const_cast<JSAMPROW>(row)};
  return jpeg_write_scanlines(&s.cinfo, rows, 1) == 1;
}

bool Finish(JpegWriteSession& s) {
  if (setjmp(s.err.jump)) return false;
  jpeg_finish_compress(&s.cinfo);
  return true;
}

// "Exif\0\0" + TIFF structure, shrunk to fit one segment: first without the thumbnail, then
// without the maker note; empty when even that does not fit.
std::vector<uint8_t> BuildExifSegment(const ImageView& image, const EncodeOptions& options) {
  // A copy, because the edits and the shrinking below must not reach the caller's metadata.
  ExifData exif = *options.exif;
  if (options.xDpi > 0 && options.yDpi > 0) {
    // Stored in hundredths, so 72.5 dpi is 7250/100 and keeps the fraction the JFIF density loses;
    // unit 2 is inches.
    exif.SetRational(ExifIfd::kPrimary, exif_tag::kXResolution, static_cast<uint32_t>(std::lround(options.xDpi * 100)),
                     100);
    exif.SetRational(ExifIfd::kPrimary, exif_tag::kYResolution, static_cast<uint32_t>(std::lround(options.yDpi * 100)),
                     100);
    exif.SetShort(ExifIfd::kPrimary, exif_tag::kResolutionUnit, 2);
  }
  // Size tags are corrected to the picture being written, but not added to metadata that had
  // neither.
  if (exif.Find(ExifIfd::kExif, exif_tag::kPixelXDimension) || exif.Find(ExifIfd::kExif, exif_tag::kPixelYDimension)) {
    exif.SetLong(ExifIfd::kExif, exif_tag::kPixelXDimension, static_cast<uint32_t>(image.width));
    exif.SetLong(ExifIfd::kExif, exif_tag::kPixelYDimension, static_cast<uint32_t>(image.height));
  }
  // The cuts add up: the third attempt lacks both the thumbnail and the maker note.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (attempt == 1) exif.thumbnailJpeg.clear();
    if (attempt == 2) exif.Remove(ExifIfd::kExif, kMakerNote);
    std::vector<uint8_t> tiff = SerializeExif(exif);
    // The 6 bytes are the "Exif" prefix with its two zeros, so the largest TIFF structure that
    // fits is 65527 bytes.
    if (tiff.size() + 6 <= kMaxApp1Payload) {
      std::vector<uint8_t> segment = {'E', 'x', 'i', 'f', 0, 0};
      segment.insert(segment.end(), tiff.begin(), tiff.end());
      return segment;
    }
  }
  return {};
}

int Compress(JpegWriteSession& s, const ImageView& image, const EncodeOptions& options) {
  if (!Start(s, image, options)) return kErrIo;
  if (options.exif && !options.exif->empty()) {
    const std::vector<uint8_t> segment = BuildExifSegment(image, options);
    // An empty segment means the metadata did not fit; the picture is then written without it
    // instead of failing.
    if (!segment.empty() && !WriteMarker(s, segment)) return kErrIo;
  }
  for (int32_t y = 0; y < image.height; ++y) {
    // Leaving early skips Finish; EncodeJpeg's jpeg_destroy_compress still releases what libjpeg
    // holds.
    if (!ReportRow(options, y, image.height)) return kErrCancelled;
    if (!WriteRow(s, image.pixels + y * image.stride)) return kErrIo;
  }
  return Finish(s) ? kImageOk : kErrIo;
}

}  // namespace

int EncodeJpeg(const ImageView& image, const EncodeOptions& options, std::vector<uint8_t>& out) {
  if (image.width > 65500 || image.height > 65500) return kErrImageTooLarge;  // JPEG's own limit
  JpegWriteSession s;
  // Zeroed before any libjpeg call, so that jpeg_destroy_compress finds null pointers and not
  // garbage if creation itself fails.
  std::memset(&s.cinfo, 0, sizeof s.cinfo);
  std::memset(&s.dest.base, 0, sizeof s.dest.base);
  s.dest.bytes = &out;
  s.cinfo.err = jpeg_std_error(&s.err.base);
  s.err.base.error_exit = OnEncoderFatalError;
  s.err.base.emit_message = OnEncoderMessage;
  int result = kErrOutOfMemory;
  try {
    result = Compress(s, image, options);
  } catch (const std::bad_alloc&) {
    result = kErrOutOfMemory;
  }
  jpeg_destroy_compress(&s.cinfo);
  return result;
}

}  // namespace qim::codecs::detail
