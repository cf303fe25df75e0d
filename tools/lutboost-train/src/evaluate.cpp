/*
 * Measures a finished table by loading it into a ScaledJudge, then counting accepted positive
 * crops and accepted windows slid over the negative pictures.
 */
#include "evaluate.h"

#include "judge.h"
#include "samples.h"

namespace lutboost {

bool Evaluate(const std::vector<int32_t>& table, const std::string& posDir, const std::string& negDir, Rates& rates,
              std::string& error) {
  // The size is checked first because entries 4 and 5 are read right after as the window size.
  if (table.size() < 6 || *lutcascade::ValidateLutTable(table.data(), table.size())) {
    error = "not a cascade table";
    return false;
  }
  const Geometry g(table[4], table[5]);
  ScaledJudge judge;
  if (!judge.Load(table, g)) {
    error = "the table does not load";
    return false;
  }
  std::vector<cv::Mat> positives, negatives;
  if (!LoadGreyPictures(posDir, 0, positives, error) || !LoadGreyPictures(negDir, kNegativeSide, negatives, error))
    return false;
  int64_t hits = 0;
  for (size_t i = 0; i < positives.size(); ++i) hits += judge.Accepts(CropCanvas(g, positives[i], int(i % kScales)));
  int64_t accepted = 0, windows = 0;
  for (const cv::Mat& picture : negatives) {
    for (int s = 0; s < kScales; ++s) {
      // A 24 pixel wide window is 37 wide at scale 0 and moves by (37 + 4) / 8 = 5 pixels, both
      // across and down.
      const int step = std::max(2, (g.boxWidth[s] + 4) / 8);
      for (int y = 0; y + g.boxHeight[s] <= picture.rows; y += step)
        for (int x = 0; x + g.boxWidth[s] <= picture.cols; x += step) {
          ++windows;
          accepted += judge.Accepts(CutCanvas(g, picture, x, y, s));
        }
    }
  }
  rates.hit = double(hits) / double(positives.size());
  rates.windows = windows;
  // windows stays 0 when no box fits in a picture; the rate is then 0, not 0 / 0.
  rates.falseRate = windows ? double(accepted) / double(windows) : 0;
  return true;
}

}  // namespace lutboost
