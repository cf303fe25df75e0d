/*
 * Checks images, faces and points against the pixels an image holds and copies face rectangles
 * into the two list layouts the engines take. CreateFaceInputInfo fills a list of any length that
 * points into its own vectors, BuildSceneFaceList a fixed block of three slots. Both stop at the
 * first bad face and leave the output partly written, so a caller must drop it on false.
 */
#include "input_checks.h"

#include <cstring>

namespace Tarvel {

bool CheckImgInfo(const CFaceImgInfo* image, FT_PixelArrayFormat format) {
    if (!image || image->width <= 0 || image->height <= 0 || image->pitch <= 0 || !image->pixels)
        return false;
    if (image->format != format) return false;
    // Widened so that width * 24 cannot overflow 32 bits. Width 5 needs 12 bytes a row as YUYV and
    // 16 as RGB24.
    const int64_t width = image->width;
    // The scene engine steps RGB24 rows at their padded length, whatever the pitch says.
    const int64_t rowBytes =
        format == FT_PIXEL_YUYV ? (width + 1) / 2 * 4 : (width * 24 + 31) / 32 * 4;
    return image->pitch >= rowBytes;
}

bool FaceInsideImage(const CFaceImgInfo& image, const SRect32& face) {
    return face.left >= 0 && face.top >= 0 && face.left <= face.right && face.top <= face.bottom &&
           face.right < image.width && face.bottom < image.height;
}

bool PointInsideImage(const CFaceImgInfo& image, const POINT& point) {
    return point.x >= 0 && point.y >= 0 && point.x < image.width && point.y < image.height;
}

bool CreateFaceInputInfo(ITvlFaceInfoSet& faces, const CFaceImgInfo& image,
                         FT_FaceOrientCode orientation, FaceInput& out) {
    const unsigned count = faces.GetFaceInfoCount();
    out.rects.clear();
    out.orients.assign(count, orientation);
    for (unsigned i = 0; i < count; ++i) {
        const FT_FACEINFO* face = faces.GetFaceInfoByIndex(i);
        if (!face || !FaceInsideImage(image, face->face)) return false;
        out.rects.push_back({face->face.left, face->face.top, face->face.right, face->face.bottom});
    }
    // Set after the last push_back, because growing the vector moves its data. The list is valid
    // as long as out lives and its vectors stay unchanged.
    out.list = {out.rects.data(), out.orients.data(), int32_t(count)};
    return true;
}

bool BuildSceneFaceList(ITvlFaceInfoSet* faces, const CFaceImgInfo& image,
                        FT_FaceOrientCode orientation, SceneFaceList& out) {
    constexpr unsigned kSlots = 3;
    std::memset(&out, 0xFF, sizeof out);
    // Faces past the third are not looked at, so a fourth one outside the image does not fail the
    // call.
    const unsigned count = faces ? std::min(faces->GetFaceInfoCount(), kSlots) : 0;
    out.count = uint16_t(count);
    const uint16_t angle = orientation == FT_ORIENT_TOP_LEFT    ? 90
                           : orientation == FT_ORIENT_TOP_RIGHT ? 270
                                                                : 0;
    for (unsigned i = 0; i < count; ++i) {
        const FT_FACEINFO* face = faces->GetFaceInfoByIndex(i);
        if (!face || !FaceInsideImage(image, face->face)) return false;
        out.faces[i] = {uint16_t(face->face.left), uint16_t(face->face.top),
                        uint16_t(face->face.right), uint16_t(face->face.bottom), angle};
    }
    return true;
}

}  // namespace Tarvel
