// An outside host: loads the staged bundle with dlopen, finds its exports by name, creates the
// component and runs every slot on a real photo, then releases all it was given.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "mienor/mienor.h"
#include "qim/picture/picture.h"
#include "tarvel/tvl_class_factory.h"

namespace {

using namespace Tarvel;

// Keeps the bundle loaded for one test at a time. Each test works only through symbols looked up
// in handle_, and it must give back every object before it ends, since TearDown then closes the
// library.
class MienorHost : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string library = std::string(MIENOR_BUNDLE) + "/Contents/MacOS/Mienor.so";
        // RTLD_NOW resolves every undefined function at load, so a missing dependency fails here
        // and not in the middle of a slot. RTLD_LOCAL keeps the symbols out of the global scope,
        // so lookups have to go through handle_.
        handle_ = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle_, nullptr) << dlerror();
    }
    void TearDown() override {
        // TearDown also runs after a failed assertion in SetUp, when handle_ is still null.
        if (handle_) dlclose(handle_);
    }
    // A missing export is recorded as a failure but yields a zero id, so the test carries on
    // without dereferencing null. The fallback is static because the function returns a reference.
    const TVL_GUID& Id(const char* name) {
        const auto* id = static_cast<const TVL_GUID*>(dlsym(handle_, name));
        EXPECT_NE(id, nullptr) << name << " is not exported";
        static const TVL_GUID none{};
        return id ? *id : none;
    }
    template <class T>
    T Export(const char* name) {
        // Null is passed through unreported, so each caller asserts on the pointer before calling
        // it.
        return reinterpret_cast<T>(dlsym(handle_, name));
    }

    void* handle_ = nullptr;
};

TEST_F(MienorHost, ExportsByName) {
    for (const char* name : {"CLSID_TvlMienor", "IID_ITvlMienor", "IID_ITvlFacePicFeatureInfo",
                             "IID_ITvlFaceFeatureInfo", "IID_ITvlFaceInfoSet",
                             "IID_ITvlFaceImgInfo", "IID_ITvlUnknown", "ZMFPAF_InitialFaceEngine",
                             "ZMFPAF_FaceFeatureDetect", "ZMFPAF_UninitialFaceEngine"}) {
        EXPECT_NE(dlsym(handle_, name), nullptr) << name;
    }
    const uint8_t clsid[16] = {0x6d, 0xf8, 0x47, 0xf2, 0xf9, 0x69, 0xa8, 0x42,
                               0x85, 0x6a, 0x17, 0x07, 0xc3, 0xcc, 0x0e, 0x2f};
    // memcmp checks the id as it lies in memory, so the byte order of its fields counts as well as
    // their values.
    EXPECT_EQ(std::memcmp(&Id("CLSID_TvlMienor"), clsid, 16), 0);
    auto canUnload = Export<MyDllCanUnloadNowProc>("MyDllCanUnloadNow");
    ASSERT_NE(canUnload, nullptr);
    EXPECT_EQ(canUnload(), TVL_E_NOINTERFACE);

    auto create = Export<MyDllGetClassObjectProc>("MyDllGetClassObject");
    ASSERT_NE(create, nullptr);
    void* object = nullptr;
    // The first argument names the class and the second the interface, so an interface id in first
    // place must be refused.
    EXPECT_EQ(create(Id("IID_ITvlMienor"), Id("IID_ITvlMienor"), &object), TVL_E_NOINTERFACE)
        << "not the class id";
    // Here the class is right but the interface belongs to another object. After both refusals
    // object must still be null.
    EXPECT_EQ(create(Id("CLSID_TvlMienor"), Id("IID_ITvlFaceInfoSet"), &object), TVL_E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
}

TEST_F(MienorHost, EverySlotOnAPhoto) {
    auto create = Export<MyDllGetClassObjectProc>("MyDllGetClassObject");
    ASSERT_NE(create, nullptr);
    void* object = nullptr;
    ASSERT_EQ(create(Id("CLSID_TvlMienor"), Id("IID_ITvlMienor"), &object), TVL_S_OK);
    auto* mienor = static_cast<ITvlMienor*>(object);

    qim::Ref<qim::Picture> photo(qim::Picture::Create());
    ASSERT_EQ(photo->Open(std::string(QUILLORA_FACE_DATA_DIR) + "/astronaut.png", {}), 0)
        << "run tools/fetch-face-data";
    ITvlFaceImgInfo *yuyv = nullptr, *rgb = nullptr, *fromRgb = nullptr;
    EXPECT_EQ(mienor->ConvertQimPic(photo.get(), FT_PIXEL_YUYV, &yuyv), TVL_S_OK);
    EXPECT_EQ(mienor->ConvertQimPic(photo.get(), FT_PIXEL_RGB24, &rgb), TVL_S_OK);
    EXPECT_EQ(mienor->ConvertQimPic(rgb, &fromRgb), TVL_S_OK);

    ITvlFaceInfoSet* faces = nullptr;
    FT_FaceOrientCode orientation = FT_ORIENT_UPRIGHT;
    // The orientation written here is an input to most of the later slots, and faces is
    // dereferenced below, so a failure has to end the test.
    ASSERT_EQ(mienor->DetectFace(yuyv, &faces, &orientation), TVL_S_OK);
    ASSERT_NE(faces, nullptr);
    // The set goes in by address and comes back through the same pointer. The host still releases
    // it just once.
    EXPECT_EQ(mienor->DetectEyes(yuyv, orientation, &faces), TVL_S_OK);
    EXPECT_EQ(mienor->DetectSmile(yuyv, orientation, &faces), TVL_S_OK);
    EXPECT_EQ(mienor->DetectBlink(yuyv, orientation, &faces), TVL_S_OK);
    // Copied after the eye, smile and blink slots have run on the set. Its face box and eye points
    // feed the feature extraction, and the box also feeds the cut below.
    FT_FACEINFO face = *faces->GetFaceInfoByIndex(0);

    ITvlFaceFeatureInfo *feature = nullptr, *copy = nullptr;
    EXPECT_EQ(mienor->ExtractFaceFeature(yuyv, &face.face, orientation, &face.leftEye,
                                         &face.rightEye, &feature),
              TVL_S_OK);
    ASSERT_NE(feature, nullptr);
    // Rebuilds a feature from the raw vector and length of the first, so a perfect score of 1
    // shows that the round trip keeps the data.
    EXPECT_EQ(mienor->CreateUserFaceFeatureInfo(feature->GetFaceFeatureVec(),
                                                feature->GetFaceFeatureLen(), &copy),
              TVL_S_OK);
    float score = 0;
    EXPECT_EQ(mienor->MatchTwoFace(feature, copy, &score), TVL_S_OK);
    EXPECT_FLOAT_EQ(score, 1.0f);

    unsigned long defects = 0;
    EXPECT_EQ(mienor->DetectQuality(yuyv, &defects), TVL_S_OK);
    _tagFT_SceneMode scene{};
    EXPECT_EQ(mienor->DetectScene(rgb, orientation, faces, &scene), TVL_S_OK);

    QimPicture* cut = nullptr;
    SIZE size{64, 64};
    EXPECT_EQ(mienor->GetFaceImgFromPic(photo.get(), &face.face, orientation, &size, &cut),
              TVL_S_OK);
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->Width(), 64);

    ITvlFacePicFeatureInfo* picFeature = nullptr;
    // This slot and MatchTwoFacePic are expected to answer TVL_E_FAIL, so picFeature is not among
    // the objects released below.
    EXPECT_EQ(mienor->ExtractFacePicFeature(yuyv, &picFeature), TVL_E_FAIL);
    double picScore = 0;
    EXPECT_EQ(mienor->MatchTwoFacePic(nullptr, nullptr, &picScore), TVL_E_FAIL);
    // Called while the host still holds objects from the component, so their releases below must
    // work after it.
    EXPECT_EQ(mienor->UninitMemoryManager(), TVL_S_OK);

    cut->Release();
    // Release returns the references left, so 0 proves that the host held the last one and that no
    // slot kept an extra.
    for (ITvlUnknown* held :
         std::initializer_list<ITvlUnknown*>{copy, feature, faces, fromRgb, rgb, yuyv})
        EXPECT_EQ(held->Release(), 0);
    EXPECT_EQ(mienor->Release(), 0);
}

}  // namespace
