// Where each source photo landed in a panorama, found by SIFT matches and a
// homography fit per photo, and how far that lies from known geometry.
#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>

struct Placement {
    bool placed = false;
    cv::Matx33d homography;  // photo pixel -> panorama pixel
    double rms = 0.0;        // residual of the fit over its inlier matches, panorama pixels
    std::vector<cv::Point2f> photoPoints;     // inlier matches, photo side
    std::vector<cv::Point2f> panoramaPoints;  // and panorama side
};

// Photos and panorama as 8-bit grey.
std::vector<Placement> PlacePhotos(const cv::Mat& panoramaGrey,
                                   const std::vector<cv::Mat>& photosGrey);

struct TruthError {
    bool valid = false;
    double mean = 0.0;  // mean over photos of each photo's RMS error, canvas pixels
    double max = 0.0;   // the worst photo's
};

// `truth` maps each photo's pixels onto the canvas the views were cut from.
// One smooth map from panorama to canvas (a cubic, which absorbs the
// stitcher's choice of projection) is fitted to all matches; what it cannot
// explain is misplacement of single photos.
TruthError CompareWithTruth(const std::vector<Placement>& placements,
                            const std::vector<cv::Matx23d>& truth, cv::Size panoramaSize);
