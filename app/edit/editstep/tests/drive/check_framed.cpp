// check-framed FRAMED PLAIN CORNER [--dark-text]: checks a panorama saved with its border from
// the edit step against the same panorama saved without (W x H): its size (W + 2b by
// H + b + b2), the colour of its top-left corner (RRGGBB, each channel within 12, as JPEG
// allows) and, with --dark-text, dark pixels of a text in its bottom band. Prints what it
// measured; exit 0 when all held, 1 otherwise, 2 for a wrong command line.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/edit/editstep/frame_rules.h"
#include "qim/picture/picture.h"

namespace {

struct Bgr {
  int b, g, r;
};

std::vector<Bgr> Row(const qim::Picture& picture, int32_t y) {
  std::vector<uint8_t> bytes(size_t(picture.Width()) * 3 + 4);
  qim::QimPixelBuffer buffer;
  buffer.kind = qim::kPixelBufferDib;
  buffer.firstRow = bytes.data();
  buffer.rect = {0, y, picture.Width(), y + 1};
  buffer.bitsPerPixel = 24;
  buffer.rowStep = int32_t(bytes.size());
  picture.ReadPixels(buffer);
  std::vector<Bgr> row(size_t(picture.Width()));
  for (size_t x = 0; x < row.size(); ++x) row[x] = {bytes[x * 3], bytes[x * 3 + 1], bytes[x * 3 + 2]};
  return row;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: check-framed FRAMED PLAIN CORNER [--dark-text]\n");
    return 2;
  }
  const uint32_t corner = uint32_t(std::strtoul(argv[3], nullptr, 16));
  const bool darkText = argc > 4 && std::strcmp(argv[4], "--dark-text") == 0;
  qim::RegisterPictureKinds();
  qim::Ref<qim::Picture> picture(qim::Picture::Create()), plain(qim::Picture::Create());
  qim::PictureOpenOptions sizeOnly;
  sizeOnly.mode = qim::kOpenInformation;
  if (picture->Open(argv[1], qim::PictureOpenOptions{}) != 0 || plain->Open(argv[2], sizeOnly) != 0) {
    std::fprintf(stderr, "check-framed: cannot read %s or %s\n", argv[1], argv[2]);
    return 1;
  }
  const _QIMRECT band = BorderWidthsFor(plain->Width(), plain->Height());
  const int32_t width = plain->Width() + band.left + band.right, height = plain->Height() + band.top + band.bottom;
  std::printf("plain %dx%d\n", plain->Width(), plain->Height());
  bool ok = true;
  std::printf("saved %dx%d, expected %dx%d\n", picture->Width(), picture->Height(), width, height);
  ok &= picture->Width() == width && picture->Height() == height;
  const Bgr at = Row(*picture, 2)[2];
  const int want[3] = {int(corner >> 16 & 0xFF), int(corner >> 8 & 0xFF), int(corner & 0xFF)};
  std::printf("top-left corner %02X%02X%02X, expected %06X\n", at.r, at.g, at.b, corner);
  ok &= std::abs(at.r - want[0]) <= 12 && std::abs(at.g - want[1]) <= 12 && std::abs(at.b - want[2]) <= 12;
  if (darkText) {
    int32_t dark = 0;
    for (int32_t y = height - band.bottom; ok && y < height; ++y)
      for (const Bgr& p : Row(*picture, y)) dark += p.r + p.g + p.b < 3 * 96;
    std::printf("dark pixels in the bottom band (%d rows): %d\n", band.bottom, dark);
    ok &= dark >= 20;
  }
  std::printf("%s\n", ok ? "framed=ok" : "framed=wrong");
  return ok ? 0 : 1;
}
