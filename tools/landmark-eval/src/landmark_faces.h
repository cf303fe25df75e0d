// The labelled faces of the landmark tools: LFW faces of the packaged face data scaled x 4,
// with the eye centres of lfw_eyes.csv, and the boxes of the eye pair, each eye and the nose
// that follow from those centres.
#pragma once

#include <opencv2/core.hpp>

#include <string>
#include <vector>

namespace landmarkdata {

constexpr int kLfwScale = 4;

struct LabelledFace {
  int index = 0;
  cv::Mat grey;                   // 100 x 100
  cv::Point2d leftEye, rightEye;  // picture-left and picture-right eye centres
};

// Faces first..last of lfw_subset.npy in dataDir with their labels from csvPath; false with a
// message when a file is missing or a face has no label.
bool LoadLabelledFaces(const std::string& dataDir, const std::string& csvPath, int first, int last,
                       std::vector<LabelledFace>& out, std::string& error);
// LFW pictures first..last (the non-faces live at 100..199) scaled x 4, no labels needed.
bool LoadLfwPictures(const std::string& dataDir, int first, int last, std::vector<cv::Mat>& out, std::string& error);

// Boxes (centre, width, height) in face pixels by the distance d between the eyes.
cv::RotatedRect EyePairBox(const LabelledFace& f);
cv::RotatedRect EyeBox(const LabelledFace& f, bool right);
cv::RotatedRect NoseBox(const LabelledFace& f);

// The box turned by `turn` degrees more and scaled by k, sampled at its own size (rounded): the
// box centre lands on the crop's centre, ((width - 1) / 2, (height - 1) / 2) in pixel centres.
cv::Mat Crop(const cv::Mat& face, const cv::RotatedRect& box, double turn, double k);

}  // namespace landmarkdata
