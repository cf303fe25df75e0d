// Real AdaBoost of 48-bin look-up weak learners into landmark cascade tables
// (landmarks/ecl_cascade.h), with the trainer's rules of train.h: equal class weights per stage,
// the best of a random subset of candidate features per round, bins between the 2nd and 98th
// percentile of response x contrast factor, bin scores 0.5 ln(W+ / W-), a threshold that keeps
// the stage hit rate, and bootstrapped negatives.
//
// Windows are judged as the landmark scanner judges them: positives and negatives are canvases
// of the window at the scanner's scales 1.2, 1.44 and 1.728 (scale indices of a 6-scale load),
// and every response, contrast factor and bin comes from the landmark runtime's own code. After
// each stage the loaded table must make the trainer's decision on every training window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "train.h"

namespace lutboost {

struct LandmarkSummary {
  double hit = 0;        // training positives the whole table accepts
  double falseRate = 0;  // last stage's negatives the whole table accepts
};

// The table from grey crops and negative pictures, or false with a message. Progress lines go
// to standard output.
bool TrainLandmark(const TrainOptions& options, const std::vector<cv::Mat>& crops, const std::vector<cv::Mat>& pictures,
                   std::vector<int32_t>& table, LandmarkSummary& summary, std::string& error);

// The same over the folders of options.
bool TrainLandmarkFromFolders(const TrainOptions& options, std::vector<int32_t>& table, LandmarkSummary& summary,
                              std::string& error);

}  // namespace lutboost
