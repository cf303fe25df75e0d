// `tessaro-stitch sift a.jpg b.jpg`: detects SIFT keypoints in two photos,
// matches them and prints the keypoint counts, the consistent pairs and the
// affine map from the first photo onto the second.
#pragma once

#include <ostream>
#include <string>

int RunSift(const std::string& first, const std::string& second, std::ostream& out,
            std::ostream& err);
// The sub-command's arguments after "sift".
int SiftMain(int argc, char** argv);
