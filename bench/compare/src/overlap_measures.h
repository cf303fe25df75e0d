// Measures of a panorama that need the source photos warped into its frame:
// overlap consistency, seam visibility and coverage.
#pragma once

#include <vector>

#include <opencv2/core.hpp>

#include "photo_placement.h"

struct OverlapMeasures {
    int pairs = 0;          // photo pairs overlapping in the panorama
    double psnr = 0.0;      // mean over pairs of the two warped photos' PSNR in their overlap, dB
    long seamPixels = 0;    // neighbouring pixel pairs taken from different photos
    double seamJump = 0.0;  // mean grey step there beyond the photos' own gradient
    double coverage = 0.0;  // covered fraction of the panorama rectangle
};

// `panorama` is 8-bit BGR; `alpha` (8-bit, may be empty) marks its covered pixels.
OverlapMeasures MeasureOverlaps(const cv::Mat& panorama, const cv::Mat& alpha,
                                const std::vector<cv::Mat>& photos,
                                const std::vector<Placement>& placements);
