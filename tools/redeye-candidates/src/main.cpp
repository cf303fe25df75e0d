// redeye-candidates photo: the red pupils the red-eye engine's candidate search finds in a photo
// before eye verification, one line per pupil, then the count and the time.
#include <cstdio>

#include "candidate_search.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: redeye-candidates photo\n");
    return 2;
  }
  const redeyecandidates::PhotoResult r = redeyecandidates::SearchPhoto(argv[1]);
  if (r.error) {
    std::fprintf(stderr, "redeye-candidates: %s\n", r.message.c_str());
    return 1;
  }
  for (const auto& p : r.pupils) std::printf("candidate x=%d y=%d r=%d\n", p.x, p.y, p.radius);
  std::printf("candidates=%zu seconds=%.3f\n", r.pupils.size(), r.seconds);
  return 0;
}
