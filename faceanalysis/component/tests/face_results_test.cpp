/*
 * Checks the binary contract and the reference counting of the component and its result classes:
 * identifier bytes, record offsets, QueryInterface answers, the smart pointer and the Init rules.
 * The counting tests learn a count from what AddRef and Release return, so each probe also changes
 * it and the expected numbers depend on the order of the calls. A new object starts at zero, as
 * its first AddRef returns 1. No engine runs here; CMienor is only made and queried.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "face_results.h"
#include "mienor_component.h"

namespace {

using namespace Tarvel;

struct IdCase {
    const char* name;
    const TVL_GUID* id;
    uint8_t bytes[16];
};

// Compares the ids as raw memory, so a change of byte order inside an id fails just as a changed
// value does.
TEST(MienorIdentifiers, StoredBytes) {
    const IdCase cases[] = {
        {"CLSID_TvlMienor",
         &::CLSID_TvlMienor,
         {0x6d, 0xf8, 0x47, 0xf2, 0xf9, 0x69, 0xa8, 0x42, 0x85, 0x6a, 0x17, 0x07, 0xc3, 0xcc, 0x0e,
          0x2f}},
        {"IID_ITvlMienor",
         &::IID_ITvlMienor,
         {0xfd, 0x5e, 0x8f, 0x67, 0xba, 0xe4, 0xab, 0x41, 0x94, 0xeb, 0x05, 0xb7, 0x0d, 0x75, 0xf4,
          0x62}},
        {"IID_ITvlFacePicFeatureInfo",
         &::IID_ITvlFacePicFeatureInfo,
         {0x36, 0xb8, 0x3d, 0x24, 0xd0, 0xb4, 0xe1, 0x4d, 0x96, 0x78, 0x5e, 0x21, 0x8d, 0x9a, 0x25,
          0xcb}},
        {"IID_ITvlFaceFeatureInfo",
         &::IID_ITvlFaceFeatureInfo,
         {0x0e, 0x9d, 0x8b, 0xbf, 0xd3, 0xca, 0x70, 0x49, 0x96, 0x85, 0xd1, 0x64, 0x94, 0x47, 0x44,
          0x37}},
        {"IID_ITvlFaceInfoSet",
         &::IID_ITvlFaceInfoSet,
         {0x4e, 0x72, 0xc5, 0xfa, 0x16, 0xba, 0xec, 0x4d, 0xb3, 0x0f, 0x0e, 0xe4, 0x1c, 0xfc, 0x4f,
          0xa1}},
        {"IID_ITvlFaceImgInfo",
         &::IID_ITvlFaceImgInfo,
         {0xcc, 0xf5, 0x7a, 0x35, 0xae, 0xcb, 0x82, 0x43, 0xbc, 0x02, 0xa9, 0x03, 0x66, 0x3f, 0x6b,
          0xda}},
        {"IID_ITvlUnknown",
         &::IID_ITvlUnknown,
         {0xeb, 0xf6, 0x15, 0xfe, 0x69, 0x1e, 0x68, 0x45, 0x91, 0x11, 0x3f, 0xb8, 0xfa, 0xcb, 0xaa,
          0xf9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(std::memcmp(c.id, c.bytes, 16), 0);
    }
}

// The record has no padding: the 16-byte rectangle at 4 ends at 20, two 4-byte fields reach 28 and
// two 8-byte points fill it to 44. A POINT with 64-bit members would move rightEye and change the
// size.
TEST(MienorResults, FaceRecordLayout) {
    EXPECT_EQ(offsetof(FT_FACEINFO, face), 4u);
    EXPECT_EQ(offsetof(FT_FACEINFO, smile), 20u);
    EXPECT_EQ(offsetof(FT_FACEINFO, closedEyes), 24u);
    EXPECT_EQ(offsetof(FT_FACEINFO, leftEye), 28u);
    EXPECT_EQ(offsetof(FT_FACEINFO, rightEye), 36u);
    EXPECT_EQ(sizeof(FT_FACEINFO), 44u);
}

// One object of each class, seen through ITvlUnknown, with its own id and one id it refuses.
struct Subject {
    const char* name;
    // Returns a new object that nobody holds yet; the first AddRef of the caller takes its count
    // to 1.
    std::function<ITvlUnknown*()> make;
    const TVL_GUID* own;
    const TVL_GUID* foreign;
};

std::vector<Subject> Subjects() {
    // Each cast goes to the interface base first, so the later conversion to ITvlUnknown yields
    // the very address that QueryInterface is expected to hand out.
    return {
        {"CMienor", [] { return static_cast<ITvlMienor*>(new CMienor); }, &::IID_ITvlMienor,
         &::IID_ITvlFaceImgInfo},
        {"CFaceImgInfo", [] { return static_cast<ITvlFaceImgInfo*>(new CFaceImgInfo); },
         &::IID_ITvlFaceImgInfo, &::IID_ITvlMienor},
        {"CFaceInfoSet", [] { return static_cast<ITvlFaceInfoSet*>(new CFaceInfoSet); },
         &::IID_ITvlFaceInfoSet, &::IID_ITvlFaceFeatureInfo},
        {"CFaceFeatureInfo", [] { return static_cast<ITvlFaceFeatureInfo*>(new CFaceFeatureInfo); },
         &::IID_ITvlFaceFeatureInfo, &::IID_ITvlMienor},
        {"CFacePicFeatureInfo",
         [] { return static_cast<ITvlFacePicFeatureInfo*>(new CFacePicFeatureInfo); },
         &::IID_ITvlFacePicFeatureInfo, &::IID_ITvlFaceInfoSet},
    };
}

// The count runs 1 after the first AddRef, 2 and 3 after the two answered queries, 4 and 5 after
// the AddRef probes. The refused queries between the probes must leave it alone.
TEST(MienorResults, QueryInterfaceMatrix) {
    for (const auto& s : Subjects()) {
        SCOPED_TRACE(s.name);
        ITvlUnknown* object = s.make();
        EXPECT_EQ(object->AddRef(), 1);

        void* own = nullptr;
        EXPECT_EQ(object->QueryInterface(*s.own, &own), TVL_S_OK);
        EXPECT_EQ(own, object);
        void* unknown = nullptr;
        EXPECT_EQ(object->QueryInterface(::IID_ITvlUnknown, &unknown), TVL_S_OK);
        EXPECT_EQ(unknown, object);
        EXPECT_EQ(object->AddRef(), 4) << "each answer added one reference";

        // Holds a local's address as a marker: a refused query must leave the out-pointer as it
        // was, not clear it.
        void* untouched = &own;
        EXPECT_EQ(object->QueryInterface(*s.foreign, &untouched), TVL_E_NOINTERFACE);
        EXPECT_EQ(untouched, &own);
        EXPECT_EQ(object->QueryInterface(*s.foreign, nullptr), TVL_E_NOINTERFACE)
            << "unknown ids are tested first";
        // Together with the line before, this fixes the order of the checks: the null pointer is
        // reported only once the id is known.
        EXPECT_EQ(object->QueryInterface(*s.own, nullptr), TVL_E_POINTER);
        EXPECT_EQ(object->AddRef(), 5) << "a refused query adds nothing";

        // Gives back the five references taken above; the last Release must return 0.
        for (int n = 5; n > 0; --n) EXPECT_EQ(object->Release(), n - 1);
    }
}

TEST(MienorResults, AutoPtrHoldsOneReference) {
    auto* set = new CFaceInfoSet;
    CTvlAutoPtr<CFaceInfoSet> held;
    held = set;
    EXPECT_EQ(set->AddRef(), 2);
    held = set;
    EXPECT_EQ(set->Release(), 1) << "assigning the held object again adds nothing";
    // Keeps the object alive while `held` lets go, so the final Release can still read the count:
    // 2, then 1 after the null assignment, then 0.
    set->AddRef();
    held = nullptr;
    EXPECT_EQ(set->Release(), 0);
}

TEST(MienorResults, InitRules) {
    CTvlAutoPtr<CFaceInfoSet> set;
    set = new CFaceInfoSet;
    auto faces = std::make_unique<FT_FACEINFO[]>(2);
    // A refused Init must not take the array, since the unique_ptr still owns it and would free it
    // a second time. Only the accepted call below is given release().
    EXPECT_EQ(set->Init(0, faces.get()), TVL_E_FAIL);
    EXPECT_EQ(set->Init(2, nullptr), TVL_E_FAIL);
    EXPECT_EQ(set->GetFaceInfoCount(), 0u);
    faces[1].smile = 7;
    ASSERT_EQ(set->Init(2, faces.release()), TVL_S_OK);
    EXPECT_EQ(set->GetFaceInfoByIndex(1)->smile, 7);
    EXPECT_EQ(set->GetFaceInfoByIndex(2), nullptr) << "the count as index";
    // The largest index catches a bounds check that adds one to it and wraps to 0.
    EXPECT_EQ(set->GetFaceInfoByIndex(~0u), nullptr);

    CTvlAutoPtr<CFaceFeatureInfo> feature;
    feature = new CFaceFeatureInfo;
    auto bytes = std::make_unique<unsigned char[]>(8);
    EXPECT_EQ(feature->Init(bytes.get(), 0), TVL_E_FAIL);
    EXPECT_EQ(feature->Init(nullptr, 8), TVL_E_FAIL);
    EXPECT_EQ(feature->GetFaceFeatureVec(), nullptr);
    EXPECT_EQ(feature->GetFaceFeatureLen(), 0);
    ASSERT_EQ(feature->Init(bytes.release(), 8), TVL_S_OK);
    EXPECT_EQ(feature->GetFaceFeatureLen(), 8);

    CTvlAutoPtr<CFacePicFeatureInfo> picture;
    picture = new CFacePicFeatureInfo;
    auto vector = std::make_unique<unsigned short[]>(4);
    // The length is a double here, so the empty case is 0.0.
    EXPECT_EQ(picture->Init(vector.get(), 0.0), TVL_E_FAIL);
    EXPECT_EQ(picture->Init(nullptr, 4.0), TVL_E_FAIL);
    ASSERT_EQ(picture->Init(vector.release(), 4.0), TVL_S_OK);
    EXPECT_EQ(picture->GetFacePicFeatureLen(), 4.0);
}

}  // namespace
