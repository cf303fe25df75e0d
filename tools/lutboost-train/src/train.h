// Real AdaBoost of look-up-table weak learners into the smile and blink engines' cascade tables.
//
// Each stage starts from equal class weights and adds, round by round, the best of a random
// subset of candidate features (types 1-6, random rectangles): a feature's values x contrast
// factor are spread over the 48 bins from its 2nd to its 98th percentile, each bin scores
// 0.5 ln(W+ / W-) (x 2^20 into integers), and the feature with the smallest normaliser wins. The
// stage threshold keeps the stage hit rate on the positives; a stage is done when at most the
// stage false rate of negatives pass. Negatives that the cascade rejects are replaced by windows
// of the negative pictures that pass it (bootstrapping). Every value, bin and sum comes from the
// runtime's own functions, so the runtime makes the trainer's decisions bit for bit; the trainer
// checks so after every stage.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lutboost {

struct TrainOptions {
  int width = 0, height = 0, stages = 0;
  std::string posDir, negDir;
  uint32_t seed = 52;
  int negatives = 3000;     // negative windows per stage
  int candidates = 3000;    // candidate features per stage
  int triedPerRound = 300;  // of them tried per round
  int maxWeakPerStage = 60;
  double stageHit = 0.997;
  double stageFalse = 0.5;
};

// The table, or false with a message. Progress lines go to standard output.
bool Train(const TrainOptions& options, std::vector<int32_t>& table, std::string& error);

}  // namespace lutboost
