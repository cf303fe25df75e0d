// photo-quality [--measures] photo...: grades each photo with the photo quality engine and prints
// one line per photo and a summary; --measures runs the image measures only.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "photo_quality.h"

// Returns 2 for a bad command line, 1 when at least one photo could not be read or graded, and 0
// otherwise. Defects that are found do not change the status.
int main(int argc, char** argv) {
  bool measuresOnly = false;
  std::vector<std::string> photos;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--measures") {
      measuresOnly = true;
    } else if (!arg.empty() && arg[0] != '-') {
      photos.push_back(arg);
    } else {
      // An unknown option or an empty argument discards the photos collected so far, so the check
      // below prints the usage text.
      photos.clear();
      break;
    }
  }
  if (photos.empty()) {
    std::fprintf(stderr, "usage: photo-quality [--measures] photo...\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  int32_t graded = 0;
  int32_t flagged = 0;
  bool failed = false;
  for (const std::string& path : photos) {
    qim::codecs::DecodedImage photo;
    if (const int code = qim::codecs::DecodeImageFile(path, photo)) {
      std::fprintf(stderr, "photo-quality: cannot read %s (error %d)\n", path.c_str(), code);
      // One bad photo does not stop the run; it only turns the final status into 1.
      failed = true;
      continue;
    }
    const photoquality::Grade grade = photoquality::GradePhoto(photo, measuresOnly);
    if (grade.status != 0) {
      std::fprintf(stderr, "photo-quality: the engine refused %s (code %u)\n", path.c_str(), grade.status);
      failed = true;
      continue;
    }
    // Counts graded photos only: of three photos with one unreadable, the summary says photos=2.
    ++graded;
    if (grade.bits != 0) ++flagged;
    std::printf("photo=%s bits=%u %s\n", path.c_str(), grade.bits, photoquality::DefectNames(grade.bits).c_str());
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("photos=%d flagged=%d seconds=%.3f\n", graded, flagged, seconds);
  return failed ? 1 : 0;
}
