// Stands in for the movie builder: reports a movie on standard output as the builder does, then
// writes the arguments it was started with, one a line, to the file $DORVEX_STUB_RECORD.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/mac/atomic_file.h"

int main(int argc, char** argv) {
  const char* record = std::getenv("DORVEX_STUB_RECORD");
  if (!record) return 2;
  std::printf("movie=pano.MOV tiles=24\n");
  std::fflush(stdout);
  std::string text;
  for (int i = 1; i < argc; ++i) text += std::string(argv[i]) + "\n";
  return platform::mac::WriteFileAtomically(record, text) ? 0 : 1;
}
