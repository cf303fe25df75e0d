// The face-analysis component's interfaces as an outside host sees them. The host loads
// Mienor.bundle, asks MyDllGetClassObject for CLSID_TvlMienor / IID_ITvlMienor and holds one
// reference; every object the component hands out carries one reference for the host, which
// gives it back with Release.
//
// Results: 0, or TVL_E_FAIL for any failure (bad argument, wrong pixel format, engine or
// memory failure). Pictures are toolkit pictures (qim::Picture).
//
// Pixel formats each operation expects:
//   DetectFace, DetectEyes, DetectSmile, DetectBlink, ExtractFaceFeature, DetectQuality:
//       a YUYV image (ConvertQimPic with FT_PIXEL_YUYV);
//   DetectScene: an RGB24 image (ConvertQimPic with FT_PIXEL_RGB24).
// Face rectangles are inclusive (left, top, right, bottom) in image pixels; rectangles and eye
// points must lie inside the image.
#pragma once

#include <cstdint>

#include "tarvel/tvl_unknown.h"

namespace qim {
class Picture;
}

namespace Tarvel {

using QimPicture = qim::Picture;

struct SRect32 {
    int32_t left, top, right, bottom;
};
struct POINT {
    int32_t x, y;
};
struct SIZE {
    int32_t cx, cy;
};

enum FT_PixelArrayFormat : int32_t {
    FT_PIXEL_YUYV = 1,   // 4:2:2 as Y0 U Y1 V, two pixels in 4 bytes
    FT_PIXEL_RGB24 = 4,  // bytes B, G, R per pixel
};

enum FT_FaceOrientCode : int32_t {
    FT_ORIENT_UPRIGHT = 1,
    FT_ORIENT_TOP_LEFT = 2,   // the face's top points to the picture's left
    FT_ORIENT_TOP_RIGHT = 3,  // ... to its right
};

enum FT_DetectionMode : uint32_t {
    FT_MODE_ALL = 0xFFFF0001,
    FT_MODE_FACE = 0xFFFF0002,
    FT_MODE_RECOGNITION = 0xFFFF0003,
    FT_MODE_LANDMARK = 0xFFFF0004,
    FT_MODE_SMILE = 0xFFFF0005,
    FT_MODE_BLINK = 0xFFFF0006,
    FT_MODE_QUALITY = 0xFFFF0007,
    FT_MODE_SCENE = 0xFFFF0008,
};

enum FT_MODFILETYPE : uint32_t {
    FT_MODFILE_RECOGNITION = 0xFFFFF001,  // ZFFR.mod
    FT_MODFILE_SCENE = 0xFFFFF002,        // SceneMode.dat
};

// The scene engine's code (0 none, 1 to 13), widened to 32 bits.
enum _tagFT_SceneMode : uint32_t {};

// One face; 44 bytes, the layout hosts read.
struct FT_FACEINFO {
    uint32_t size;  // 44
    SRect32 face;
    int32_t smile;       // 1 smiling
    int32_t closedEyes;  // 1 eyes closed (blink detection)
    POINT leftEye;       // eye centres, set by DetectEyes
    POINT rightEye;
};
static_assert(sizeof(FT_FACEINFO) == 44);

class ITvlFaceImgInfo : public ITvlUnknown {
protected:
    virtual ~ITvlFaceImgInfo() = default;
};

class ITvlFaceInfoSet : public ITvlUnknown {
public:
    // The entry, writable in place; null when index is not below the count.
    virtual FT_FACEINFO* GetFaceInfoByIndex(unsigned index) = 0;
    virtual unsigned GetFaceInfoCount() = 0;

protected:
    virtual ~ITvlFaceInfoSet() = default;
};

class ITvlFaceFeatureInfo : public ITvlUnknown {
public:
    virtual unsigned char* GetFaceFeatureVec() = 0;
    virtual long GetFaceFeatureLen() = 0;  // bytes

protected:
    virtual ~ITvlFaceFeatureInfo() = default;
};

class ITvlFacePicFeatureInfo : public ITvlUnknown {
public:
    virtual unsigned short* GetFacePicFeatureVec() = 0;
    virtual double GetFacePicFeatureLen() = 0;

protected:
    virtual ~ITvlFacePicFeatureInfo() = default;
};

class ITvlMienor : public ITvlUnknown {
public:
    // The picture's pixels as a new image of the given format.
    virtual TvlResult ConvertQimPic(QimPicture* picture, FT_PixelArrayFormat format,
                                    ITvlFaceImgInfo** out) = 0;
    // A YUYV image of an RGB24 image.
    virtual TvlResult ConvertQimPic(ITvlFaceImgInfo* rgb24, ITvlFaceImgInfo** out) = 0;
    // The face cut out of the photo, fitted into size when given, turned upright.
    virtual TvlResult GetFaceImgFromPic(QimPicture* photo, SRect32* face,
                                        FT_FaceOrientCode orientation, SIZE* size,
                                        QimPicture** out) = 0;
    // Searches with *orientation first, then the other two codes; *orientation becomes the code
    // that found faces. No face (or an engine failure): 0 with *out left null.
    virtual TvlResult DetectFace(ITvlFaceImgInfo* image, ITvlFaceInfoSet** out,
                                 FT_FaceOrientCode* orientation) = 0;
    virtual TvlResult ExtractFaceFeature(ITvlFaceImgInfo* image, SRect32* face,
                                         FT_FaceOrientCode orientation, POINT* leftEye,
                                         POINT* rightEye, ITvlFaceFeatureInfo** out) = 0;
    // These three fill the faces of the set in place.
    virtual TvlResult DetectSmile(ITvlFaceImgInfo* image, FT_FaceOrientCode orientation,
                                  ITvlFaceInfoSet** faces) = 0;
    virtual TvlResult DetectBlink(ITvlFaceImgInfo* image, FT_FaceOrientCode orientation,
                                  ITvlFaceInfoSet** faces) = 0;
    virtual TvlResult DetectEyes(ITvlFaceImgInfo* image, FT_FaceOrientCode orientation,
                                 ITvlFaceInfoSet** faces) = 0;
    virtual TvlResult MatchTwoFace(ITvlFaceFeatureInfo* a, ITvlFaceFeatureInfo* b,
                                   float* score) = 0;
    // Defect bits: 1 closed eyes, 2 red eye, 4 or 8 blur, 16 backlight, 32 or 64 exposure, 128
    // noise.
    virtual TvlResult DetectQuality(ITvlFaceImgInfo* image, unsigned long* defects) = 0;
    virtual TvlResult UninitMemoryManager() = 0;
    // *out must be empty.
    virtual TvlResult CreateUserFaceFeatureInfo(unsigned char* bytes, long length,
                                                ITvlFaceFeatureInfo** out) = 0;
    virtual TvlResult DetectScene(ITvlFaceImgInfo* image, FT_FaceOrientCode orientation,
                                  ITvlFaceInfoSet* faces, _tagFT_SceneMode* out) = 0;
    // No picture features exist: both always fail.
    virtual TvlResult ExtractFacePicFeature(ITvlFaceImgInfo* image,
                                            ITvlFacePicFeatureInfo** out) = 0;
    virtual TvlResult MatchTwoFacePic(ITvlFacePicFeatureInfo* a, ITvlFacePicFeatureInfo* b,
                                      double* score) = 0;

protected:
    virtual ~ITvlMienor() = default;
};

}  // namespace Tarvel

// The identifiers, exported by the bundle under these names (dlsym finds them).
#define MIENOR_EXPORTED __attribute__((visibility("default")))
extern "C" {
MIENOR_EXPORTED extern const Tarvel::TVL_GUID CLSID_TvlMienor;
MIENOR_EXPORTED extern const Tarvel::TVL_GUID IID_ITvlMienor;
MIENOR_EXPORTED extern const Tarvel::TVL_GUID IID_ITvlFacePicFeatureInfo;
MIENOR_EXPORTED extern const Tarvel::TVL_GUID IID_ITvlFaceFeatureInfo;
MIENOR_EXPORTED extern const Tarvel::TVL_GUID IID_ITvlFaceInfoSet;
MIENOR_EXPORTED extern const Tarvel::TVL_GUID IID_ITvlFaceImgInfo;
MIENOR_EXPORTED extern const Tarvel::TVL_GUID IID_ITvlUnknown;
}
