// make-finetune-markers FOLDER: writes the fine-tune step's marker pictures mark1.png to
// mark3.png into FOLDER (the committed ones live in app/resources/Resources/UI). A marker is a
// red badge with its number in black and a red tip whose top-left pixel is the marked point;
// the white around it is shown see-through over the photo.
#include <cstdio>
#include <string>
#include <vector>

#include "app/shell/imagefiles/image_files.h"
#include "qim/picture/picture.h"

namespace {

constexpr int kSize = 22;
constexpr int kTip = 9;    // the tip covers x + y < kTip
constexpr int kBadge = 5;  // the badge's top-left corner
constexpr int kScale = 2;  // font pixels per digit pixel
// 5 x 7 digits, one row a byte, the leftmost column in bit 4.
constexpr unsigned char kDigits[3][7] = {
    {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F},
    {0x1E, 0x01, 0x01, 0x0E, 0x01, 0x01, 0x1E},
};

struct Rgb {
  unsigned char r, g, b;
};

bool Write(const std::string& path, int number) {
  std::vector<Rgb> pixels(kSize * kSize, Rgb{255, 255, 255});
  const auto set = [&](int x, int y, Rgb c) {
    if (x >= 0 && y >= 0 && x < kSize && y < kSize) pixels[size_t(y * kSize + x)] = c;
  };
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x)
      if (x + y < kTip || (x >= kBadge && y >= kBadge)) set(x, y, {220, 0, 0});
  // A black rim keeps the badge visible on red photos too.
  for (int i = kBadge; i < kSize; ++i) {
    set(i, kBadge, {0, 0, 0});
    set(i, kSize - 1, {0, 0, 0});
    set(kBadge, i, {0, 0, 0});
    set(kSize - 1, i, {0, 0, 0});
  }
  const int left = kBadge + (kSize - kBadge - 5 * kScale) / 2, top = kBadge + (kSize - kBadge - 7 * kScale) / 2 + 1;
  for (int row = 0; row < 7; ++row)
    for (int column = 0; column < 5; ++column)
      if (kDigits[number - 1][row] & (0x10 >> column))
        for (int dy = 0; dy < kScale; ++dy)
          for (int dx = 0; dx < kScale; ++dx) set(left + column * kScale + dx, top + row * kScale + dy, {0, 0, 0});

  std::vector<unsigned char> bgr;
  for (const Rgb& p : pixels) bgr.insert(bgr.end(), {p.b, p.g, p.r});
  qim::Ref<qim::Picture> picture(qim::Picture::Create(kSize, kSize));
  qim::Layer* layer = qim::Layer::Create({0, 0, kSize, kSize});
  qim::QimPixelBuffer buffer;
  buffer.kind = qim::kPixelBufferDib;
  buffer.firstRow = bgr.data();
  buffer.rect = {0, 0, kSize, kSize};
  buffer.bitsPerPixel = 24;
  buffer.rowStep = kSize * 3;
  if (!layer || !layer->WritePixels(buffer) || !picture->InsertLayer(-1, layer)) return false;
  return SaveImgFile(picture.get(), path.c_str(), 6, nullptr) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-finetune-markers FOLDER\n");
    return 2;
  }
  for (int n = 1; n <= 3; ++n) {
    const std::string path = std::string(argv[1]) + "/mark" + std::to_string(n) + ".png";
    if (!Write(path, n)) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
