// CMienor against the real engines, on the packaged photos (tools/fetch-face-data) and the
// models the build stages.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "facetest/face_data.h"
#include "input_checks.h"
#include "mienor_component.h"
#include "model_paths.h"
#include "qim/pc/utf.h"
#include "qim/picture/picture.h"

namespace {

using namespace Tarvel;
namespace fs = std::filesystem;

// A private local Application Support folder holding copies of the two models.
class ModelFolder {
public:
    // Works on copies, so a test can move a model away without touching the staged one. mkdtemp
    // writes the folder's final name over the X characters, which is why the pattern is a writable
    // string.
    ModelFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "mienor-support-XXXXXX").string();
        root_ = mkdtemp(pattern.data());
        // Must be the same subfolders that GetModFilePath appends, or the component would find no
        // models.
        gallivo_ = root_ / "Zovanta" / "Gallivo";
        fs::create_directories(gallivo_);
        for (const char* name : {"ZFFR.mod", "SceneMode.dat"})
            fs::copy_file(fs::path(MIENOR_MODEL_DIR) / name, gallivo_ / name);
        // Redirects the support folder for the whole process, so GetModFilePath now leads to the
        // copies.
        setenv("QUILLORA_LOCAL_SUPPORT", root_.c_str(), 1);
    }
    ~ModelFolder() { fs::remove_all(root_); }
    fs::path Model() const { return gallivo_ / "ZFFR.mod"; }

private:
    fs::path root_, gallivo_;
};

// A corner and a size, unlike the edges of an SRect32: the last column inside is x + w - 1.
struct Box {
    int32_t x, y, w, h;
};

// Reads the hand-made position of the face from the row that begins with the photo's name. A
// missing row fails the test and yields a zero box, but does not stop it.
Box Label(const std::string& photo) {
    std::ifstream in(FACE_LABELS_CSV);
    for (std::string line; std::getline(in, line);) {
        // With start position 0, rfind only tests the beginning of the line. The comma in the key
        // keeps a name from matching a longer one that starts the same way.
        if (line.rfind(photo + ",", 0) != 0) continue;
        std::replace(line.begin(), line.end(), ',', ' ');
        // With the commas turned to spaces, "p.png,1,2,3,4" leaves " 1 2 3 4" after the name, and
        // the stream skips the leading space.
        std::istringstream fields(line.substr(photo.size()));
        Box b{};
        fields >> b.x >> b.y >> b.w >> b.h;
        return b;
    }
    ADD_FAILURE() << "no label for " << photo;
    return {};
}

// Returns an empty reference when the photo is missing or cannot be opened, so callers test the
// result before use.
qim::Ref<qim::Picture> OpenPhoto(const std::string& name) {
    qim::Ref<qim::Picture> picture(qim::Picture::Create());
    const std::string path = facetest::FaceDataFile(name);
    if (path.empty() || picture->Open(path, {}) != 0) return {};
    return picture;
}

// Holds the host's reference to a result object.
template <class T>
struct Out {
    T* p = nullptr;
    ~Out() {
        if (p) p->Release();
    }
    // Hands out the inner pointer without releasing what it holds. A second use therefore passes
    // the old object into the call, which is how the tests see whether a method replaces, clears
    // or refuses it.
    T** operator&() { return &p; }
    T* operator->() const { return p; }
};

class MienorTest : public ::testing::Test {
protected:
    // One model folder serves the whole suite, while SetUp gives each test a new CMienor, so no
    // pool or loaded engine carries over between tests.
    static void SetUpTestSuite() { models_ = new ModelFolder; }
    static void TearDownTestSuite() { delete models_; }

    void SetUp() override { mienor_ = new CMienor; }

    // The photo through ConvertQimPic in the given format.
    CFaceImgInfo* Convert(const std::string& name, FT_PixelArrayFormat format,
                          Out<ITvlFaceImgInfo>& out) {
        auto picture = OpenPhoto(name);
        if (!picture) return nullptr;
        EXPECT_EQ(mienor_->ConvertQimPic(picture.get(), format, &out), TVL_S_OK);
        // The cast holds because the component makes its images as CFaceImgInfo. The returned
        // pointer is borrowed: `out` keeps the reference, and the image must outlive the picture,
        // which is released here.
        return static_cast<CFaceImgInfo*>(out.p);
    }

    static ModelFolder* models_;
    CTvlAutoPtr<CMienor> mienor_;
};

ModelFolder* MienorTest::models_ = nullptr;

// A set of faces made by hand (rectangles inclusive).
CFaceInfoSet* FaceSet(std::initializer_list<SRect32> rects) {
    // The empty parentheses zero the records, so smile, eye and blink fields start at 0. Init
    // takes over the array.
    auto* faces = new FT_FACEINFO[rects.size()]();
    unsigned i = 0;
    // The comma orders the two writes: the size goes into faces[i] before i++ moves on to the next
    // record.
    for (const auto& r : rects) faces[i].size = sizeof(FT_FACEINFO), faces[i++].face = r;
    auto* set = new CFaceInfoSet;
    set->Init(unsigned(rects.size()), faces);
    // This reference belongs to the caller. The tests put the set into a CTvlAutoPtr, which adds
    // its own, and then release this one.
    set->AddRef();
    return set;
}

TEST(MienorModelPaths, GallivoFolderIsMadeWhenMissing) {
    std::string pattern = (std::filesystem::temp_directory_path() / "mienor-paths-XXXXXX").string();
    const fs::path root = mkdtemp(pattern.data());
    const char* before = getenv("QUILLORA_LOCAL_SUPPORT");
    // Copied at once, because the setenv below may invalidate the pointer that getenv returned.
    const std::string saved = before ? before : "";
    setenv("QUILLORA_LOCAL_SUPPORT", (root / "support").c_str(), 1);
    struct Case {
        FT_MODFILETYPE type;
        TvlResult result;
        const char* file;
    };
    // The "support" folder does not exist yet, so the first call has to make the whole chain. The
    // last type is neither of the known ones and must leave the empty path empty.
    for (const Case& c : {Case{FT_MODFILE_RECOGNITION, TVL_S_OK, "ZFFR.mod"},
                          Case{FT_MODFILE_SCENE, TVL_S_OK, "SceneMode.dat"},
                          Case{FT_MODFILETYPE(0xFFFFF003), TVL_E_FAIL, nullptr}}) {
        CQimStringW path;
        EXPECT_EQ(GetModFilePath(c.type, path), c.result);
        if (!c.file) {
            EXPECT_TRUE(path.IsEmpty());
            continue;
        }
        EXPECT_EQ(qim::pc::ToUtf8(static_cast<const char16_t*>(path)),
                  (root / "support" / "Zovanta" / "Gallivo" / c.file).string());
    }
    EXPECT_TRUE(fs::is_directory(root / "support" / "Zovanta" / "Gallivo"));
    fs::remove_all(root);
    // An unset variable is not the same as an empty one, so it is removed again instead of being
    // set to "".
    if (before)
        setenv("QUILLORA_LOCAL_SUPPORT", saved.c_str(), 1);
    else
        unsetenv("QUILLORA_LOCAL_SUPPORT");
}

TEST_F(MienorTest, ConvertQimPicFormats) {
    auto picture = OpenPhoto("astronaut.png");
    ASSERT_TRUE(picture);
    Out<ITvlFaceImgInfo> image;
    EXPECT_EQ(mienor_->ConvertQimPic(picture.get(), FT_PixelArrayFormat(2), &image), TVL_E_FAIL);
    EXPECT_EQ(image.p, nullptr);
    EXPECT_EQ(mienor_->ConvertQimPic(nullptr, FT_PIXEL_YUYV, &image), TVL_E_FAIL);

    ASSERT_EQ(mienor_->ConvertQimPic(picture.get(), FT_PIXEL_RGB24, &image), TVL_S_OK);
    auto* rgb = static_cast<CFaceImgInfo*>(image.p);
    EXPECT_EQ(rgb->width, 512);
    EXPECT_EQ(rgb->format, FT_PIXEL_RGB24);
    // 512 pixels of 3 bytes make 1536, already a multiple of 4, so no padding is added; YUYV below
    // takes 2 bytes a pixel, 1024.
    EXPECT_EQ(rgb->pitch, 1536);

    Out<ITvlFaceImgInfo> yuyv;
    ASSERT_EQ(mienor_->ConvertQimPic(image.p, &yuyv), TVL_S_OK);
    auto* converted = static_cast<CFaceImgInfo*>(yuyv.p);
    EXPECT_EQ(converted->format, FT_PIXEL_YUYV);
    EXPECT_EQ(converted->pitch, 1024);
    // The out-pointer holds the very input: it is still read safely, then released and cleared.
    EXPECT_EQ(mienor_->ConvertQimPic(yuyv.p, &yuyv), TVL_E_FAIL)
        << "a YUYV image is no RGB24 source";
    EXPECT_EQ(yuyv.p, nullptr);
    // `same` will be a second name for the image in `image`. The call releases what the
    // out-pointer held, so this extra reference is the one it uses up and `image` keeps its own.
    image.p->AddRef();
    ITvlFaceImgInfo* same = image.p;
    ASSERT_EQ(mienor_->ConvertQimPic(same, &same), TVL_S_OK);
    EXPECT_NE(same, image.p);
    // The new image is held by a bare pointer, so nothing else would release it.
    same->Release();
}

// Shows the smallest valid pitch for an odd width of 5. YUYV stores pairs, so 5 pixels need 3
// pairs of 4 bytes, 12; RGB24 needs 15 bytes, rounded up to 16.
TEST_F(MienorTest, ImagesAreCheckedForFormatAndPitch) {
    std::vector<uint8_t> pixels(64 * 10);
    struct Case {
        const char* name;
        int32_t width, height, pitch;
        FT_PixelArrayFormat format, wanted;
        bool ok;
    };
    const Case cases[] = {
        {"YUYV", 5, 10, 12, FT_PIXEL_YUYV, FT_PIXEL_YUYV, true},
        {"YUYV rows too short for the last pair", 5, 10, 10, FT_PIXEL_YUYV, FT_PIXEL_YUYV, false},
        {"RGB24", 5, 10, 16, FT_PIXEL_RGB24, FT_PIXEL_RGB24, true},
        {"RGB24 rows without their padding", 5, 10, 15, FT_PIXEL_RGB24, FT_PIXEL_RGB24, false},
        {"RGB24 where YUYV is needed", 5, 10, 16, FT_PIXEL_RGB24, FT_PIXEL_YUYV, false},
        {"no height", 5, 0, 16, FT_PIXEL_YUYV, FT_PIXEL_YUYV, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CFaceImgInfo image;
        image.width = c.width, image.height = c.height, image.pitch = c.pitch,
        image.format = c.format;
        image.pixels = pixels.data();
        EXPECT_EQ(CheckImgInfo(&image, c.wanted), c.ok);
        // Takes the pixels back before the image is destroyed, since the vector owns them.
        image.pixels = nullptr;
    }
    EXPECT_FALSE(CheckImgInfo(nullptr, FT_PIXEL_YUYV));
}

// A host's own object behind the image interface.
class HostImage final : public ITvlFaceImgInfo, public CTvlUnknown {
public:
    TVL_FORWARD_UNKNOWN
};

// The object has the interface but none of the fields of CFaceImgInfo. Both calls must find that
// out before they read it as one, or they would read past its end.
TEST_F(MienorTest, ForeignImagesAreRefused) {
    HostImage foreign;
    Out<ITvlFaceInfoSet> faces;
    FT_FaceOrientCode orientation = FT_ORIENT_UPRIGHT;
    EXPECT_EQ(mienor_->DetectFace(&foreign, &faces, &orientation), TVL_E_FAIL);
    Out<ITvlFaceImgInfo> converted;
    EXPECT_EQ(mienor_->ConvertQimPic(&foreign, &converted), TVL_E_FAIL);
}

TEST_F(MienorTest, DetectFaceTriesTheOtherOrientations) {
    Out<ITvlFaceImgInfo> image;
    ASSERT_TRUE(Convert("astronaut.png", FT_PIXEL_YUYV, image));
    Out<ITvlFaceInfoSet> faces;
    // The orientation is both input and output: the first guess goes in, and the one under which a
    // face was found comes out. This guess is wrong for an upright photo.
    FT_FaceOrientCode orientation = FT_ORIENT_TOP_LEFT;
    ASSERT_EQ(mienor_->DetectFace(image.p, &faces, &orientation), TVL_S_OK);
    ASSERT_NE(faces.p, nullptr);
    EXPECT_EQ(orientation, FT_ORIENT_UPRIGHT) << "tried 2, 3, then 1";
    ASSERT_EQ(faces->GetFaceInfoCount(), 1u);
    const FT_FACEINFO& face = *faces->GetFaceInfoByIndex(0);
    EXPECT_EQ(face.size, 44u);
    const Box label = Label("astronaut.png");
    // Only the centre has to lie in the labelled box, so the detector is free to draw a larger or
    // smaller rectangle.
    const int32_t cx = (face.face.left + face.face.right) / 2,
                  cy = (face.face.top + face.face.bottom) / 2;
    EXPECT_TRUE(cx >= label.x && cx < label.x + label.w && cy >= label.y && cy < label.y + label.h);
}

// Finding no face is a success with a null set and the caller's orientation unchanged, so callers
// must test the pointer as well as the result.
TEST_F(MienorTest, DetectFaceWithoutFaces) {
    Out<ITvlFaceImgInfo> image;
    ASSERT_TRUE(Convert("grass.png", FT_PIXEL_YUYV, image));
    Out<ITvlFaceInfoSet> faces;
    FT_FaceOrientCode orientation = FT_ORIENT_TOP_RIGHT;
    EXPECT_EQ(mienor_->DetectFace(image.p, &faces, &orientation), TVL_S_OK);
    EXPECT_EQ(faces.p, nullptr);
    EXPECT_EQ(orientation, FT_ORIENT_TOP_RIGHT);

    Out<ITvlFaceImgInfo> rgb;
    ASSERT_TRUE(Convert("astronaut.png", FT_PIXEL_RGB24, rgb));
    EXPECT_EQ(mienor_->DetectFace(rgb.p, &faces, &orientation), TVL_E_FAIL)
        << "24-bit pixels are refused";
}

TEST_F(MienorTest, PerFaceDetectionsFillTheSet) {
    Out<ITvlFaceImgInfo> image;
    ASSERT_TRUE(Convert("astronaut.png", FT_PIXEL_YUYV, image));
    Out<ITvlFaceInfoSet> faces;
    FT_FaceOrientCode orientation = FT_ORIENT_UPRIGHT;
    ASSERT_EQ(mienor_->DetectFace(image.p, &faces, &orientation), TVL_S_OK);
    ASSERT_NE(faces.p, nullptr);

    ASSERT_EQ(mienor_->DetectEyes(image.p, orientation, &faces), TVL_S_OK);
    // Fetched after DetectEyes, which gets the address of the set pointer; the blink check
    // likewise asks for the record again instead of keeping this reference.
    const FT_FACEINFO& face = *faces->GetFaceInfoByIndex(0);
    for (const POINT& eye : {face.leftEye, face.rightEye}) {
        // In an upright face both eyes lie in the upper half of the rectangle.
        EXPECT_TRUE(eye.x > face.face.left && eye.x < face.face.right && eye.y > face.face.top &&
                    eye.y < (face.face.top + face.face.bottom) / 2)
            << eye.x << "," << eye.y;
    }
    // leftEye is the eye further left in the image, which in a frontal photo is the person's right
    // one.
    EXPECT_LT(face.leftEye.x, face.rightEye.x);
    // The smile and blink engines read the YUYV rows as their packed 4:2:2 code; a 24-bit
    // reading would run past every row.
    EXPECT_EQ(mienor_->DetectSmile(image.p, orientation, &faces), TVL_S_OK);
    EXPECT_EQ(mienor_->DetectBlink(image.p, orientation, &faces), TVL_S_OK);
    EXPECT_EQ(faces->GetFaceInfoByIndex(0)->closedEyes, 0) << "her eyes are open";

    ITvlFaceInfoSet* none = nullptr;
    EXPECT_EQ(mienor_->DetectEyes(image.p, orientation, &none), TVL_E_FAIL);
    CTvlAutoPtr<CFaceInfoSet> outside;
    // Face rectangles include their right edge. The last column of the 512-pixel photo is 511, so
    // 512 is one too many.
    outside = FaceSet({{400, 400, 512, 450}});
    outside->Release();
    // A bare copy without a reference of its own: the failing calls must neither release nor
    // replace the set, which is used again afterwards.
    ITvlFaceInfoSet* outsideSet = outside.get();
    EXPECT_EQ(mienor_->DetectEyes(image.p, orientation, &outsideSet), TVL_E_FAIL)
        << "right edge past the image";
    EXPECT_EQ(mienor_->DetectSmile(image.p, orientation, &outsideSet), TVL_E_FAIL);
}

TEST_F(MienorTest, ExtractFaceFeatureChecksEyes) {
    Out<ITvlFaceImgInfo> image;
    ASSERT_TRUE(Convert("astronaut.png", FT_PIXEL_YUYV, image));
    SRect32 face{0, 0, 199, 199};
    POINT right{60, 17};
    Out<ITvlFaceFeatureInfo> feature;
    // An eye at (0, 0) is refused, while (0, 17) is accepted further down: a zero x alone does not
    // make a position invalid.
    POINT origin{0, 0};
    EXPECT_EQ(
        mienor_->ExtractFaceFeature(image.p, &face, FT_ORIENT_UPRIGHT, &origin, &right, &feature),
        TVL_E_FAIL);
    POINT left{0, 17};
    EXPECT_EQ(
        mienor_->ExtractFaceFeature(image.p, &face, FT_ORIENT_UPRIGHT, &left, &right, &feature),
        TVL_S_OK);
    ASSERT_NE(feature.p, nullptr);
    EXPECT_GT(feature->GetFaceFeatureLen(), 0);

    // The right edge of 512 is one column past the image. `feature` still holds the earlier result
    // here, and the failing call has to release and clear it.
    SRect32 past{400, 0, 512, 100};
    POINT inside{420, 20}, beyond{512, 20};
    EXPECT_EQ(
        mienor_->ExtractFaceFeature(image.p, &past, FT_ORIENT_UPRIGHT, &inside, &right, &feature),
        TVL_E_FAIL);
    EXPECT_EQ(feature.p, nullptr);
    // The rectangle is valid this time and only the right eye, at x = 512, lies outside the image.
    EXPECT_EQ(
        mienor_->ExtractFaceFeature(image.p, &face, FT_ORIENT_UPRIGHT, &left, &beyond, &feature),
        TVL_E_FAIL);
}

TEST_F(MienorTest, MatchTwoFaceKeepsTheModelLoaded) {
    Out<ITvlFaceImgInfo> image;
    ASSERT_TRUE(Convert("astronaut.png", FT_PIXEL_YUYV, image));
    const Box label = Label("astronaut.png");
    // The label gives a size, the rectangle an inclusive edge, hence the - 1.
    SRect32 face{label.x, label.y, label.x + label.w - 1, label.y + label.h - 1};
    POINT left{205, 105}, right{245, 105};
    Out<ITvlFaceFeatureInfo> a, b;
    ASSERT_EQ(mienor_->ExtractFaceFeature(image.p, &face, FT_ORIENT_UPRIGHT, &left, &right, &a),
              TVL_S_OK);
    ASSERT_EQ(
        mienor_->CreateUserFaceFeatureInfo(a->GetFaceFeatureVec(), a->GetFaceFeatureLen(), &b),
        TVL_S_OK);

    float score = 0;
    ASSERT_EQ(mienor_->MatchTwoFace(a.p, b.p, &score), TVL_S_OK);
    EXPECT_FLOAT_EQ(score, 1.0f);
    // With the model file gone only a loaded model can answer.
    const fs::path model = models_->Model(), away = model.string() + ".away";
    fs::rename(model, away);
    EXPECT_EQ(mienor_->MatchTwoFace(a.p, b.p, &score), TVL_S_OK) << "the model was loaded once";
    FT_FaceOrientCode orientation = FT_ORIENT_UPRIGHT;
    Out<ITvlFaceInfoSet> faces;
    // Detection needs the single engine slot, so the component gives up the recognition engine and
    // the next match has to read the file again.
    ASSERT_EQ(mienor_->DetectFace(image.p, &faces, &orientation), TVL_S_OK);
    EXPECT_EQ(mienor_->MatchTwoFace(a.p, b.p, &score), TVL_E_FAIL)
        << "a detection released the model";
    // The folder is shared by the suite, so the file goes back; the match after it shows that a
    // failed load does not keep later ones from working.
    fs::rename(away, model);
    EXPECT_EQ(mienor_->MatchTwoFace(a.p, b.p, &score), TVL_S_OK);
}

// Unlike ConvertQimPic, which releases what the out-pointer holds, this method refuses a pointer
// that is not null and leaves the object in it alone.
TEST_F(MienorTest, CreateUserFaceFeatureInfoNeedsAnEmptyOut) {
    unsigned char bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    Out<ITvlFaceFeatureInfo> held;
    ASSERT_EQ(mienor_->CreateUserFaceFeatureInfo(bytes, 8, &held), TVL_S_OK);
    ITvlFaceFeatureInfo* before = held.p;
    EXPECT_EQ(mienor_->CreateUserFaceFeatureInfo(bytes, 8, &held), TVL_E_FAIL);
    EXPECT_EQ(held.p, before);
    // A result of 2 means the count was still 1 before this probe, so the refused call neither
    // added nor released a reference.
    EXPECT_EQ(held->AddRef(), 2) << "left alone";
    held->Release();
    Out<ITvlFaceFeatureInfo> other;
    // The length is signed, so a negative value has to be stopped before it is used as a size.
    EXPECT_EQ(mienor_->CreateUserFaceFeatureInfo(bytes, -1, &other), TVL_E_FAIL);
    EXPECT_EQ(mienor_->CreateUserFaceFeatureInfo(bytes, 0, &other), TVL_E_FAIL);
}

TEST_F(MienorTest, SceneFaceListTakesThreeFaces) {
    CFaceImgInfo image;
    // Only the size is set, with no pixels: building the list checks the rectangles and does not
    // look at the image data.
    image.width = 600, image.height = 400;
    CTvlAutoPtr<CFaceInfoSet> five;
    five = FaceSet({{10, 10, 50, 50},
                    {60, 10, 100, 50},
                    {110, 10, 150, 50},
                    {160, 10, 200, 50},
                    {210, 10, 250, 50}});
    five->Release();
    SceneFaceList list;
    // Five faces go in and the first three are kept in their order, so entry 2 is the one with
    // left edge 110. Orientation TOP_RIGHT turns into an angle of 270.
    ASSERT_TRUE(BuildSceneFaceList(five.get(), image, FT_ORIENT_TOP_RIGHT, list));
    EXPECT_EQ(list.count, 3);
    EXPECT_EQ(list.faces[2].left, 110);
    EXPECT_EQ(list.faces[2].angle, 270);
    // No set at all is valid and means no faces. The list is used a second time, so the 0xFFFF
    // also shows that the old entries were overwritten.
    ASSERT_TRUE(BuildSceneFaceList(nullptr, image, FT_ORIENT_TOP_LEFT, list));
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.faces[0].left, 0xFFFF);
}

TEST_F(MienorTest, DetectSceneOnPhotosOfAnySize) {
    Out<ITvlFaceImgInfo> rgb;
    ASSERT_TRUE(Convert("astronaut.png", FT_PIXEL_RGB24, rgb));
    _tagFT_SceneMode scene{};
    CTvlAutoPtr<CFaceInfoSet> faces;
    faces = FaceSet({{176, 65, 273, 162}});
    faces->Release();
    ASSERT_EQ(mienor_->DetectScene(rgb.p, FT_ORIENT_UPRIGHT, faces.get(), &scene), TVL_S_OK);
    EXPECT_EQ(uint32_t(scene), 2u) << "a face scene";

    // 2 MP: more than the shared 16 MiB pool can take for the scene engine.
    CFaceImgInfo* large = new CFaceImgInfo;
    large->AddRef();
    // 1600 * 3 = 4800 bytes a row, which needs no padding; with 1250 rows the pixels alone take
    // 6,000,000 bytes.
    large->width = 1600, large->height = 1250, large->format = FT_PIXEL_RGB24, large->pitch = 4800;
    large->pixels = new uint8_t[size_t(4800) * 1250];
    // The values pass through all of 0 to 250 before they repeat, and 4800 is not a multiple of
    // 251, so neighbouring rows differ and the image is not flat.
    for (size_t i = 0; i < size_t(4800) * 1250; ++i) large->pixels[i] = uint8_t(i * 7 % 251);
    EXPECT_EQ(mienor_->DetectScene(large, FT_ORIENT_UPRIGHT, nullptr, &scene), TVL_S_OK);
    large->Release();

    Out<ITvlFaceImgInfo> yuyv;
    ASSERT_TRUE(Convert("astronaut.png", FT_PIXEL_YUYV, yuyv));
    // The scene engine wants RGB24, the reverse of face detection, which refuses it.
    EXPECT_EQ(mienor_->DetectScene(yuyv.p, FT_ORIENT_UPRIGHT, nullptr, &scene), TVL_E_FAIL);
}

TEST_F(MienorTest, DetectQualityGradesAPhoto) {
    Out<ITvlFaceImgInfo> image;
    ASSERT_TRUE(Convert("astronaut.png", FT_PIXEL_YUYV, image));
    // Starts far above 255, so the range check below passes only if the call has written a value.
    unsigned long defects = 0xDEAD;
    EXPECT_EQ(mienor_->DetectQuality(image.p, &defects), TVL_S_OK);
    EXPECT_LT(defects, 256u);
    EXPECT_EQ(mienor_->DetectQuality(image.p, nullptr), TVL_E_FAIL);
}

TEST_F(MienorTest, GetFaceImgFromPic) {
    auto photo = OpenPhoto("astronaut.png");
    ASSERT_TRUE(photo);
    // Right and bottom are exclusive here, unlike in the face records: 274 - 176 = 98 and 163 - 65
    // = 98 give the expected size.
    SRect32 face{176, 65, 274, 163};
    SIZE large{200, 200}, small{49, 49};
    struct Case {
        const char* name;
        SRect32 rect;
        // Kept as a plain integer so that the table can hold 0 and 4, which the component must
        // refuse.
        int32_t orientation;
        SIZE* size;
        TvlResult result;
        int32_t width, height;
    };
    // A size only ever shrinks the result: 200 leaves the 98 x 98 crop as it is, while 49 halves
    // it. The turned case cuts 98 x 48 and comes back as 48 x 98.
    const Case cases[] = {
        {"upright", face, 1, nullptr, TVL_S_OK, 98, 98},
        {"larger size: unscaled", face, 1, &large, TVL_S_OK, 98, 98},
        {"smaller size", face, 1, &small, TVL_S_OK, 49, 49},
        {"turned", {176, 65, 274, 113}, 2, nullptr, TVL_S_OK, 48, 98},
        {"orientation 0", face, 0, nullptr, TVL_E_FAIL, 0, 0},
        {"orientation 4", face, 4, nullptr, TVL_E_FAIL, 0, 0},
        {"all-zero sides", {0, 65, 0, 163}, 1, nullptr, TVL_E_FAIL, 0, 0},
        {"right before left", {274, 65, 176, 163}, 1, nullptr, TVL_E_FAIL, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SRect32 rect = c.rect;
        Out<QimPicture> out;
        EXPECT_EQ(mienor_->GetFaceImgFromPic(photo.get(), &rect, FT_FaceOrientCode(c.orientation),
                                             c.size, &out),
                  c.result);
        // The refused cases have no picture to measure.
        if (c.result != TVL_S_OK) continue;
        ASSERT_NE(out.p, nullptr);
        EXPECT_EQ(out->Width(), c.width);
        EXPECT_EQ(out->Height(), c.height);
    }
}

TEST_F(MienorTest, CallsFromTwoThreadsTakeTurns) {
    Out<ITvlFaceImgInfo> image;
    ASSERT_TRUE(Convert("astronaut.png", FT_PIXEL_YUYV, image));
    // One pool and one engine slot serve both threads: only the critical section keeps them apart.
    int found[2] = {0, 0};
    // Each thread has its own set and orientation. The lock covers one call, so the other thread
    // may run between DetectFace and DetectEyes; what the second call needs must therefore come in
    // through its arguments.
    auto search = [&](int thread) {
        for (int i = 0; i < 4; ++i) {
            Out<ITvlFaceInfoSet> faces;
            FT_FaceOrientCode orientation = FT_ORIENT_UPRIGHT;
            if (mienor_->DetectFace(image.p, &faces, &orientation) == TVL_S_OK && faces.p &&
                mienor_->DetectEyes(image.p, orientation, &faces) == TVL_S_OK)
                ++found[thread];
        }
    };
    std::thread other(search, 1);
    search(0);
    // The join comes before the counts are read, which makes the other thread's writes visible
    // here.
    other.join();
    EXPECT_EQ(found[0], 4);
    EXPECT_EQ(found[1], 4);
}

TEST_F(MienorTest, PoolComesBackAfterUninit) {
    Out<ITvlFaceImgInfo> image;
    ASSERT_TRUE(Convert("astronaut.png", FT_PIXEL_YUYV, image));
    Out<ITvlFaceInfoSet> faces;
    FT_FaceOrientCode orientation = FT_ORIENT_UPRIGHT;
    ASSERT_EQ(mienor_->DetectFace(image.p, &faces, &orientation), TVL_S_OK);
    EXPECT_EQ(mienor_->UninitMemoryManager(), TVL_S_OK);
    // A second call finds no pool and still succeeds, so a host may call it at any time.
    EXPECT_EQ(mienor_->UninitMemoryManager(), TVL_S_OK);
    // The host does nothing to bring the pool back; the next call that needs it makes it again.
    ASSERT_EQ(mienor_->DetectFace(image.p, &faces, &orientation), TVL_S_OK);
    EXPECT_NE(faces.p, nullptr);
    Out<ITvlFacePicFeatureInfo> pic;
    EXPECT_EQ(mienor_->ExtractFacePicFeature(image.p, &pic), TVL_E_FAIL);
    double score = 0;
    EXPECT_EQ(mienor_->MatchTwoFacePic(nullptr, nullptr, &score), TVL_E_FAIL);
}

}  // namespace
