/*
 * Passes the arguments after the program name to snaplayout::Run and exits with its result.
 */
#include <iostream>
#include <string>
#include <vector>

#include "snap_layout.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return snaplayout::Run(args, std::cerr);
}
