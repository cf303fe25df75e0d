/*
 * Hands the arguments after the program name to textlayer::Run and returns its exit code.
 */
#include <iostream>
#include <string>
#include <vector>

#include "text_layer_command.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return textlayer::Run(args, std::cout, std::cerr);
}
