/*
 * Answers interface queries for the result objects and moves engine data into them. Each Init
 * takes ownership when it returns TVL_S_OK; on a refusal the object keeps what it held and the
 * caller still has to free its array.
 */
#include "face_results.h"

namespace Tarvel {

TvlResult CFaceImgInfo::DefaultQueryInterface(const TVL_GUID& iid, void** out) {
    return AnswerQueryInterface<ITvlFaceImgInfo>(this, ::IID_ITvlFaceImgInfo, iid, out);
}

TvlResult CFaceInfoSet::DefaultQueryInterface(const TVL_GUID& iid, void** out) {
    return AnswerQueryInterface<ITvlFaceInfoSet>(this, ::IID_ITvlFaceInfoSet, iid, out);
}

TvlResult CFaceInfoSet::Init(unsigned count, FT_FACEINFO* faces) {
    if (count == 0 || !faces) return TVL_E_FAIL;
    // A second Init frees the earlier array, so pointers from GetFaceInfoByIndex die with it.
    delete[] faces_;
    count_ = count;
    faces_ = faces;
    return TVL_S_OK;
}

TvlResult CFaceFeatureInfo::DefaultQueryInterface(const TVL_GUID& iid, void** out) {
    return AnswerQueryInterface<ITvlFaceFeatureInfo>(this, ::IID_ITvlFaceFeatureInfo, iid, out);
}

TvlResult CFaceFeatureInfo::Init(unsigned char* bytes, long length) {
    // Zero is the one length refused here; ExtractFaceFeature and CreateUserFaceFeatureInfo rule
    // out negative ones before they call.
    if (!bytes || length == 0) return TVL_E_FAIL;
    delete[] bytes_;
    bytes_ = bytes;
    length_ = length;
    return TVL_S_OK;
}

TvlResult CFacePicFeatureInfo::DefaultQueryInterface(const TVL_GUID& iid, void** out) {
    return AnswerQueryInterface<ITvlFacePicFeatureInfo>(this, ::IID_ITvlFacePicFeatureInfo, iid,
                                                        out);
}

TvlResult CFacePicFeatureInfo::Init(unsigned short* vector, double length) {
    if (!vector || length == 0.0) return TVL_E_FAIL;
    delete[] vector_;
    vector_ = vector;
    length_ = length;
    return TVL_S_OK;
}

}  // namespace Tarvel
