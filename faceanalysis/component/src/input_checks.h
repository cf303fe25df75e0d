// What the component checks of a host's images, faces and eye points before an engine reads
// any pixel, and the face records it builds for the engines from a face set.
#pragma once

#include <cstdint>
#include <vector>

#include "conversion/engine_input.h"
#include "face_results.h"
#include "scene/zsd.h"

namespace Tarvel {

// Sizes, pitch and pixels set, the format as asked and rows long enough for it (YUYV:
// (width + 1) / 2 x 4 bytes, RGB24: width x 3 padded to 4 bytes).
bool CheckImgInfo(const CFaceImgInfo* image, FT_PixelArrayFormat format);

// Inclusive rectangle inside the image, left <= right and top <= bottom.
bool FaceInsideImage(const CFaceImgInfo& image, const SRect32& face);
bool PointInsideImage(const CFaceImgInfo& image, const POINT& point);

// The engines' face list of a set: one rectangle and the orientation per face.
struct FaceInput {
    std::vector<FaceRect16> rects;
    std::vector<int32_t> orients;
    FaceList list{};
};
// False when an entry is missing or a face lies outside the image.
bool CreateFaceInputInfo(ITvlFaceInfoSet& faces, const CFaceImgInfo& image,
                         FT_FaceOrientCode orientation, FaceInput& out);

// The scene engine's face list: the first three faces of the set (none without a set), their
// rectangles cut to 16 bits, the angle 90 for orientation 2 and 270 for 3; unused slots 0xFFFF.
// False when an entry is missing or a face lies outside the image.
bool BuildSceneFaceList(ITvlFaceInfoSet* faces, const CFaceImgInfo& image,
                        FT_FaceOrientCode orientation, SceneFaceList& out);

}  // namespace Tarvel
