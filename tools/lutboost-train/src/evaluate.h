// Hit rate on positive crops and false rate per window on negative pictures, judged by the
// runtime (judge.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lutboost {

struct Rates {
  double hit = 0;
  double falseRate = 0;
  int64_t windows = 0;  // negative windows judged
};

// Positive i is judged at scale i mod 5; negatives at every scale on a grid of about an eighth
// of the window. False with a message when the table or a folder cannot be used.
bool Evaluate(const std::vector<int32_t>& table, const std::string& posDir, const std::string& negDir, Rates& rates,
              std::string& error);

// Negative pictures are reduced so that their longest side is at most this.
constexpr int kNegativeSide = 320;

}  // namespace lutboost
