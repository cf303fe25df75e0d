// An image-reader plug-in for the binder's tests: every file reads as one opaque red pixel.
#include "app/intake/filetypes/plimso.h"

#include <cstdlib>

namespace {

PlimsoImage* RedPixel() {
  auto* image = static_cast<PlimsoImage*>(std::malloc(sizeof(PlimsoImage) + 4));
  if (!image) return nullptr;
  auto* pixel = reinterpret_cast<uint8_t*>(image + 1);
  pixel[0] = 255, pixel[1] = 255, pixel[2] = 0, pixel[3] = 0;
  *image = {1, 1, 4, pixel};
  return image;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) PlimsoImage* ReadImageThumbnail(const char*, unsigned long) {
  return RedPixel();
}

extern "C" __attribute__((visibility("default"))) PlimsoImage* ReadImage(const char*) {
  return RedPixel();
}
