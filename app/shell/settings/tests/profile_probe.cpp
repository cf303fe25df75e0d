// profile_probe KEY DOMAIN: prints the stored number (or "absent") as a fresh process sees it.
#include "app/shell/settings/profile_shims.h"

#include <climits>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const long value = Zov_GetPrivateProfileInt(argv[1], LONG_MIN, argv[2]);
  if (value == LONG_MIN)
    std::puts("absent");
  else
    std::printf("%ld\n", value);
  return 0;
}
