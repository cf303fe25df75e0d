// mienor-faces [--orient 1|2|3] [--eyes] [--bundle PATH] photo...: the faces of each photo as an
// outside host gets them from the face-analysis component (Mienor.bundle), one line per face,
// with --eyes its eye centres, then the photo's time and a summary line.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bundle_host.h"

namespace {

// Returns the exit code for wrong arguments, so main can return the call directly.
int Usage() {
  std::fprintf(stderr, "usage: mienor-faces [--orient 1|2|3] [--eyes] [--bundle PATH] photo...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int32_t orientation = 1;
  bool eyes = false;
  std::string bundle;
  std::vector<std::string> photos;
  for (int i = 1; i < argc; ++i) {
    // When --orient is the last word there is no value to read. It then falls through to the dash
    // test below and gives the usage text.
    if (std::strcmp(argv[i], "--orient") == 0 && i + 1 < argc) {
      const std::string value = argv[++i];
      if (value != "1" && value != "2" && value != "3") {
        std::fprintf(stderr, "mienor-faces: --orient takes 1, 2 or 3\n");
        return 2;
      }
      // The value is known to be one of three digits, so subtracting '0' turns "3" into 3.
      orientation = value[0] - '0';
    } else if (std::strcmp(argv[i], "--eyes") == 0) {
      eyes = true;
    } else if (std::strcmp(argv[i], "--bundle") == 0 && i + 1 < argc) {
      bundle = argv[++i];
    } else if (argv[i][0] == '-') {
      return Usage();
    } else {
      photos.emplace_back(argv[i]);
    }
  }
  if (photos.empty()) return Usage();
  if (bundle.empty()) bundle = mienorfaces::DefaultBundlePath();

  // One component serves all the photos, so the bundle is loaded once and a failure here ends the
  // program before any photo is opened.
  mienorfaces::MienorBundle mienor;
  std::string error;
  if (!mienor.Load(bundle, error)) {
    std::fprintf(stderr, "mienor-faces: %s\n", error.c_str());
    return 1;
  }
  int total = 0, failed = 0;
  double seconds = 0;
  for (const std::string& path : photos) {
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is the
    // name.
    const std::string name = path.substr(path.find_last_of('/') + 1);
    const mienorfaces::PhotoResult r = mienor.FindFaces(path, orientation, eyes);
    // A photo that fails is reported and skipped, and the rest are still searched. It adds nothing
    // to the totals but makes the exit code 1.
    if (r.error) {
      std::fprintf(stderr, "mienor-faces: %s\n", r.message.c_str());
      ++failed;
      continue;
    }
    for (const auto& f : r.faces) {
      std::printf("face photo=%s x=%d y=%d w=%d h=%d orient=%d\n", name.c_str(), f.x, f.y, f.w, f.h, f.orientation);
      // With --eyes each face line is followed by exactly one eyes line, either the centres or
      // "none".
      if (!eyes) continue;
      if (f.eyes)
        std::printf("eyes photo=%s left=%d,%d right=%d,%d\n", name.c_str(), f.leftEye.x, f.leftEye.y, f.rightEye.x,
                    f.rightEye.y);
      else
        std::printf("eyes photo=%s none\n", name.c_str());
    }
    std::printf("photo=%s faces=%zu seconds=%.3f\n", name.c_str(), r.faces.size(), r.seconds);
    total += static_cast<int>(r.faces.size());
    seconds += r.seconds;
  }
  std::printf("faces=%d seconds=%.3f\n", total, seconds);
  return failed ? 1 : 0;
}
