// mienor-faces [--orient 1|2|3] photo...: the faces of each photo as the face-analysis
// component finds them, one line per face, then the photo's time and a summary line.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "face_search.h"

int main(int argc, char** argv) {
  int32_t orientation = 1;
  std::vector<std::string> photos;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--orient") == 0 && i + 1 < argc) {
      const std::string value = argv[++i];
      if (value != "1" && value != "2" && value != "3") {
        std::fprintf(stderr, "mienor-faces: --orient takes 1, 2 or 3\n");
        return 2;
      }
      orientation = value[0] - '0';
    } else {
      photos.emplace_back(argv[i]);
    }
  }
  if (photos.empty()) {
    std::fprintf(stderr, "usage: mienor-faces [--orient 1|2|3] photo...\n");
    return 2;
  }
  int total = 0, failed = 0;
  double seconds = 0;
  for (const std::string& path : photos) {
    const std::string name = path.substr(path.find_last_of('/') + 1);
    const mienorfaces::PhotoResult r = mienorfaces::FindFaces(path, orientation);
    if (r.error) {
      std::fprintf(stderr, "mienor-faces: %s\n", r.message.c_str());
      ++failed;
      continue;
    }
    for (const auto& f : r.faces)
      std::printf("face photo=%s x=%d y=%d w=%d h=%d orient=%d\n", name.c_str(), f.x, f.y, f.w, f.h, f.orientation);
    std::printf("photo=%s faces=%zu seconds=%.3f\n", name.c_str(), r.faces.size(), r.seconds);
    total += static_cast<int>(r.faces.size());
    seconds += r.seconds;
  }
  std::printf("faces=%d seconds=%.3f\n", total, seconds);
  return failed ? 1 : 0;
}
