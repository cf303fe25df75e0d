// CMienor: the component object. It owns one 16 MiB MMem pool for the engines (made on the
// first call that needs it), keeps at most one engine alive at a time and releases it before a
// call returns; only the recognition engine may stay loaded between MatchTwoFace calls. Every
// interface call holds the object's one re-entrant critical section, so the engines, the pool
// and the quality engine's process-wide state see one thread at a time.
//
// Engine records are the engines' own (conversion/engine_input.h, recognition/zffr.h, ...),
// whose 64-bit layouts are documented there.
#pragma once

#include "face_results.h"
#include "landmarks/zsfl.h"
#include "qim/pc/critical_section.h"
#include "qim/strings/qim_string.h"
#include "recognition/zffr.h"
#include "tracking/zmfpaf.h"

struct ZssdEngine;
struct ZsbdEngine;

namespace Tarvel {

class CMienor final : public ITvlMienor, public CTvlUnknown {
public:
    CMienor();
    ~CMienor() override;
    CMienor(const CMienor&) = delete;
    CMienor& operator=(const CMienor&) = delete;

    // False when the critical section could not be made; such an object must not be handed out.
    bool IsUsable() const { return section_ != nullptr; }

    TVL_FORWARD_UNKNOWN
    TvlResult DefaultQueryInterface(const TVL_GUID& iid, void** out) override;

    TvlResult ConvertQimPic(QimPicture* picture, FT_PixelArrayFormat format,
                            ITvlFaceImgInfo** out) override;
    TvlResult ConvertQimPic(ITvlFaceImgInfo* rgb24, ITvlFaceImgInfo** out) override;
    TvlResult GetFaceImgFromPic(QimPicture* photo, SRect32* face, FT_FaceOrientCode orientation,
                                SIZE* size, QimPicture** out) override;
    TvlResult DetectFace(ITvlFaceImgInfo* image, ITvlFaceInfoSet** out,
                         FT_FaceOrientCode* orientation) override;
    TvlResult ExtractFaceFeature(ITvlFaceImgInfo* image, SRect32* face,
                                 FT_FaceOrientCode orientation, POINT* leftEye, POINT* rightEye,
                                 ITvlFaceFeatureInfo** out) override;
    TvlResult DetectSmile(ITvlFaceImgInfo* image, FT_FaceOrientCode orientation,
                          ITvlFaceInfoSet** faces) override;
    TvlResult DetectBlink(ITvlFaceImgInfo* image, FT_FaceOrientCode orientation,
                          ITvlFaceInfoSet** faces) override;
    TvlResult DetectEyes(ITvlFaceImgInfo* image, FT_FaceOrientCode orientation,
                         ITvlFaceInfoSet** faces) override;
    TvlResult MatchTwoFace(ITvlFaceFeatureInfo* a, ITvlFaceFeatureInfo* b, float* score) override;
    TvlResult DetectQuality(ITvlFaceImgInfo* image, unsigned long* defects) override;
    TvlResult UninitMemoryManager() override;
    TvlResult CreateUserFaceFeatureInfo(unsigned char* bytes, long length,
                                        ITvlFaceFeatureInfo** out) override;
    TvlResult DetectScene(ITvlFaceImgInfo* image, FT_FaceOrientCode orientation,
                          ITvlFaceInfoSet* faces, _tagFT_SceneMode* out) override;
    TvlResult ExtractFacePicFeature(ITvlFaceImgInfo* image, ITvlFacePicFeatureInfo** out) override;
    TvlResult MatchTwoFacePic(ITvlFacePicFeatureInfo* a, ITvlFacePicFeatureInfo* b,
                              double* score) override;

private:
    class Held;  // the critical section for one call

    TvlResult InitMemoryManager(uint32_t megabytes);
    TvlResult CheckUninitEngine(FT_DetectionMode mode);
    TvlResult InitEngine(const CFaceImgInfo* image, FT_DetectionMode mode);
    bool RecognitionReady() const { return !recognitionStale_ && recognitionEngine_; }
    bool AnyEngine() const;
    // DetectEyes, DetectSmile and DetectBlink.
    TvlResult DetectPerFace(ITvlFaceImgInfo* image, FT_FaceOrientCode orientation,
                            ITvlFaceInfoSet** faces, FT_DetectionMode mode);
    TvlResult RunPerFaceEngine(const CFaceImgInfo& image, FT_DetectionMode mode,
                               const FaceList& list, ITvlFaceInfoSet& faces);
    TvlResult QimPicToRGB24(QimPicture* picture, ITvlFaceImgInfo** out);
    TvlResult QimPicToYUV422(QimPicture* picture, const CFaceImgInfo* rgb24, ITvlFaceImgInfo** out);

    CQimStringW recognitionModelPath_;
    CQimStringW sceneModelPath_;
    int recognitionStale_ = 1;  // 1: the recognition engine must be made anew before use
    qim::pc::QimCriticalSection section_ = nullptr;
    uint8_t* poolBuffer_ = nullptr;
    MHandle pool_ = nullptr;
    ZmfpafHandle* faceEngine_ = nullptr;
    FaceTrackResult faceResult_{};
    ZffrEngine* recognitionEngine_ = nullptr;
    ZsflEngine* landmarkEngine_ = nullptr;
    ZssdEngine* smileEngine_ = nullptr;
    ZsbdEngine* blinkEngine_ = nullptr;
};

}  // namespace Tarvel
