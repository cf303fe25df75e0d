// qim_pc_sys_lock_holder <folder> <name>: takes the named lock, prints "locked", holds
// it until a line (or end of input) arrives on stdin, then lets go and prints "released".
#include "qim/pc/named_lock.h"

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  qim::pc::QimNamedLock lock(argv[1], argv[2]);
  if (!lock.Lock()) return 1;
  std::printf("locked\n");
  std::fflush(stdout);
  for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar()) {
  }
  lock.Unlock();
  std::printf("released\n");
  return 0;
}
