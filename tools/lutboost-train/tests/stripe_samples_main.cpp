// stripe-samples DIR COUNT SEED: the synthetic stripe crops lutboost-train is proven on.
#include <cstdio>
#include <cstdlib>

#include "stripe_samples.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: stripe-samples DIR COUNT SEED\n");
    return 2;
  }
  return lutboost::WriteStripeSamples(argv[1], std::atoi(argv[2]), uint32_t(std::strtoul(argv[3], nullptr, 10))) ? 0
                                                                                                                 : 1;
}
