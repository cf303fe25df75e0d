/*
 * Passes the arguments after the program name to solvikprobe::Run with both standard streams.
 */
#include <iostream>

#include "solvik_probe.h"

int main(int argc, char** argv) {
    return solvikprobe::Run(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
