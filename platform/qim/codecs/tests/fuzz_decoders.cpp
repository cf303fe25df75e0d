// libFuzzer entry over every decoder and the EXIF reader (built only with clang):
//   qim_codecs_fuzz -max_total_time=60 corpus/
// Inputs that crash belong in tests/fixtures/, which the unit tests replay.
#include <cstddef>
#include <cstdint>

#include "qim/codecs/exif.h"
#include "qim/codecs/image_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qim::codecs::DecodedImage image;
  qim::codecs::DecodeImageMemory(data, size, image);
  qim::codecs::DecodeImageMemory(data, size, image, {true, 16, 16});
  qim::codecs::ExifData exif;
  qim::codecs::ParseExif(data, size, exif);
  return 0;
}
