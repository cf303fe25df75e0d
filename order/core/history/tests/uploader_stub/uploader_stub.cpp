// Stands in for the uploader: appends one line to the file named by
// HISTORY_UPLOADER_RECORD: the number of arguments after the program name and
// the program's own path.
#include <climits>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

int main(int argc, char**) {
  const char* record = std::getenv("HISTORY_UPLOADER_RECORD");
  if (!record) return 1;
  char self[PATH_MAX] = {};
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (length > 0) self[length] = 0;
  FILE* file = std::fopen(record, "a");
  if (!file) return 1;
  std::fprintf(file, "%d %s\n", argc - 1, self);
  std::fclose(file);
  return 0;
}
