// make-tile-crops PHOTO FOLDER: writes four overlapping crops of the photo, the quarters of a
// 2 x 2 grid each reaching 20 % into its neighbours, as tile1.jpg (top left) to tile4.jpg
// (bottom right), for the tile step's drive script. The photo is halved first, so the tiles
// stitch quickly.
#include <cstdio>
#include <string>

#include "qim/codecs/image_file.h"
#include "qim/codecs/image_writer.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make-tile-crops PHOTO FOLDER\n");
    return 2;
  }
  qim::codecs::DecodedImage photo;
  qim::codecs::DecodeOptions decode;
  decode.fitWidth = 1024;
  decode.fitHeight = 1024;
  if (qim::codecs::DecodeImageFile(argv[1], photo, decode) != 0 || photo.bitsPerPixel != 24) {
    std::fprintf(stderr, "make-tile-crops: cannot read %s\n", argv[1]);
    return 1;
  }
  const int32_t width = photo.width * 6 / 10, height = photo.height * 6 / 10;
  const ptrdiff_t stride = ptrdiff_t(photo.width) * 3;
  for (int32_t tile = 0; tile < 4; ++tile) {
    const int32_t left = tile % 2 ? photo.width - width : 0, top = tile / 2 ? photo.height - height : 0;
    qim::codecs::ImageView view{photo.pixels.data() + top * stride + left * 3, width, height, stride, 24};
    qim::codecs::EncodeOptions options;
    options.format = qim::codecs::ImageFormat::kJpeg;
    const std::string path = std::string(argv[2]) + "/tile" + std::to_string(tile + 1) + ".jpg";
    if (qim::codecs::EncodeImageFile(path, view, options) != 0) {
      std::fprintf(stderr, "make-tile-crops: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
