// make-view-pictures FOLDER: writes the pictures the open-panorama script opens, a grey
// picture each: narrow.jpg (199 x 300, too narrow for a panorama), tall.jpg (200 x 300) and
// wide.jpg (400 x 200).
#include <cstdio>
#include <string>

#include "app/shell/imagefiles/image_files.h"
#include "qim/picture/picture.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-view-pictures FOLDER\n");
    return 2;
  }
  const struct {
    const char* name;
    int32_t width, height;
  } pictures[] = {{"narrow.jpg", 199, 300}, {"tall.jpg", 200, 300}, {"wide.jpg", 400, 200}};
  for (const auto& p : pictures) {
    qim::Ref<qim::Picture> picture(qim::Picture::Create(p.width, p.height));
    qim::Layer* layer = qim::Layer::Create({0, 0, p.width, p.height});
    layer->Fill(0x808080);
    picture->InsertLayer(-1, layer);
    const std::string path = std::string(argv[1]) + "/" + p.name;
    const qim::JpegParam jpeg{0, 90};
    if (SaveImgFile(picture.get(), path.c_str(), 1, &jpeg) != 0) {
      std::fprintf(stderr, "make-view-pictures: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
