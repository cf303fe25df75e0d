// libFuzzer entry over the maker-note reader, with the bytes as a JPEG and as a TIFF file.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "app/intake/exif/torva_exif.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  for (int asJpeg = 0; asJpeg < 2; ++asJpeg) {
    FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!file) return 0;
    if (asJpeg)
      TORVAEXIF::GetExifJpg(file);
    else
      TORVAEXIF::GetExifTif(file, 0);
    std::fclose(file);
  }
  return 0;
}
