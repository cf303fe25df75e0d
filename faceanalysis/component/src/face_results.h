// The result objects the component hands across its interface. Each is created with count 0
// and empty fields, owns the buffer it was given (freed with array delete) and answers its
// own interface id and IID_ITvlUnknown.
#pragma once

#include "mienor/mienor.h"

namespace Tarvel {

// An image in engine pixels; the component fills the fields directly.
class CFaceImgInfo final : public ITvlFaceImgInfo, public CTvlUnknown {
public:
    TVL_FORWARD_UNKNOWN
    ~CFaceImgInfo() override { delete[] pixels; }
    TvlResult DefaultQueryInterface(const TVL_GUID& iid, void** out) override;

    int32_t width = 0;
    int32_t height = 0;
    FT_PixelArrayFormat format{};
    int32_t pitch = 0;  // bytes per row
    uint8_t* pixels = nullptr;
};

class CFaceInfoSet final : public ITvlFaceInfoSet, public CTvlUnknown {
public:
    TVL_FORWARD_UNKNOWN
    ~CFaceInfoSet() override { delete[] faces_; }
    TvlResult DefaultQueryInterface(const TVL_GUID& iid, void** out) override;

    FT_FACEINFO* GetFaceInfoByIndex(unsigned index) override {
        return index < count_ ? &faces_[index] : nullptr;
    }
    unsigned GetFaceInfoCount() override { return count_; }
    // Takes the array (allocated with new[]) when count and array are given; else TVL_E_FAIL and
    // the caller keeps it.
    TvlResult Init(unsigned count, FT_FACEINFO* faces);

private:
    unsigned count_ = 0;
    FT_FACEINFO* faces_ = nullptr;
};

class CFaceFeatureInfo final : public ITvlFaceFeatureInfo, public CTvlUnknown {
public:
    TVL_FORWARD_UNKNOWN
    ~CFaceFeatureInfo() override { delete[] bytes_; }
    TvlResult DefaultQueryInterface(const TVL_GUID& iid, void** out) override;

    unsigned char* GetFaceFeatureVec() override { return bytes_; }
    long GetFaceFeatureLen() override { return length_; }
    // Takes the bytes (allocated with new[]) when both are given; else TVL_E_FAIL.
    TvlResult Init(unsigned char* bytes, long length);

private:
    unsigned char* bytes_ = nullptr;
    long length_ = 0;
};

class CFacePicFeatureInfo final : public ITvlFacePicFeatureInfo, public CTvlUnknown {
public:
    TVL_FORWARD_UNKNOWN
    ~CFacePicFeatureInfo() override { delete[] vector_; }
    TvlResult DefaultQueryInterface(const TVL_GUID& iid, void** out) override;

    unsigned short* GetFacePicFeatureVec() override { return vector_; }
    double GetFacePicFeatureLen() override { return length_; }
    // Takes the vector (allocated with new[]) unless it is null or the length 0.0.
    TvlResult Init(unsigned short* vector, double length);

private:
    unsigned short* vector_ = nullptr;
    double length_ = 0;
};

}  // namespace Tarvel
