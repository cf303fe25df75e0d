// compare-manual-saves FIRST SECOND THIRD: the panorama saved after a seam edit (SECOND) has
// FIRST's size and differs from it in some pixels; THIRD exists. Prints the sizes, the
// differing pixels and the file sizes; exit 1 when a rule does not hold.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "app/shell/imagefiles/image_files.h"
#include "qim/picture/picture.h"

namespace {

qim::Picture* Open(const char* path) {
  long error = 0;
  qim::Picture* picture = OpenImgFile(path, &error);
  if (!picture) std::printf("%s: cannot be read (%ld)\n", path, error);
  return picture;
}

long long FileSize(const char* path) {
  struct stat info {};
  return ::stat(path, &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: compare-manual-saves FIRST SECOND THIRD\n");
    return 2;
  }
  qim::RegisterPictureKinds();
  qim::Ref<qim::Picture> first(Open(argv[1])), second(Open(argv[2])), third(Open(argv[3]));
  if (!first || !second || !third) return 1;
  for (int i = 1; i <= 3; ++i) {
    qim::Picture* p = i == 1 ? first.get() : i == 2 ? second.get() : third.get();
    std::printf("%s: %dx%d, %lld bytes\n", argv[i], p->Width(), p->Height(), FileSize(argv[i]));
  }
  if (first->Width() != second->Width() || first->Height() != second->Height()) {
    std::printf("the panorama after the seam edit has another size\n");
    return 1;
  }
  qim::Ref<qim::Layer> a(first->Flatten()), b(second->Flatten());
  if (!a || !b) return 1;
  long long differing = 0;
  const long long count = static_cast<long long>(a->Width()) * a->Height();
  const unsigned char* pa = a->Pixels();
  const unsigned char* pb = b->Pixels();
  for (long long i = 0; i < count; ++i)
    if (std::abs(pa[3 * i] - pb[3 * i]) + std::abs(pa[3 * i + 1] - pb[3 * i + 1]) +
            std::abs(pa[3 * i + 2] - pb[3 * i + 2]) >
        12)
      ++differing;
  std::printf("pixels differing after the seam edit: %lld of %lld\n", differing, count);
  return differing > 0 ? 0 : 1;
}
