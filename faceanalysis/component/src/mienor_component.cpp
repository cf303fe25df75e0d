/*
 * Runs the face, recognition, eye, smile, blink, quality and scene engines behind one lock. A
 * typical call takes the lock, checks its arguments, starts an engine with InitEngine, copies the
 * results out and ends it with CheckUninitEngine. The engines share one memory pool, so InitEngine
 * tears down whatever is alive before it starts another. MatchTwoFace is the exception that may
 * leave its engine loaded, and recognitionStale_ says when that engine must not be reused.
 * DetectScene works in a pool of its own, sized by the picture.
 */
#include "mienor_component.h"

#include <cstring>
#include <limits>
#include <utility>
#include <new>
#include <string>

#include "blink/zsbd.h"
#include "facepicture/full_range_yuyv.h"
#include "img_format_converter.h"
#include "input_checks.h"
#include "model_paths.h"
#include "qim/pc/utf.h"
#include "qim/picture/picture.h"
#include "quality/zpqd.h"
#include "scene/zsd.h"
#include "smile/zssd.h"

namespace Tarvel {

namespace {

constexpr uint32_t kPoolMegabytes = 16;
constexpr int32_t kFaceOrientationMode = 6;  // the caller names the orientation of every frame
constexpr int32_t kFaceScale = 28;
constexpr int32_t kMaxFaces = 20;
constexpr int32_t kSmileModel = 0;
constexpr double kMatchThreshold = 0.6;
constexpr uint32_t kSceneModeMask = 0x3FFF;
constexpr size_t kScenePathBytes = 1024;
// The scene engine keeps several copies of the picture (about 16 bytes a pixel) besides its
// models, more than the shared pool holds for a photo above about 1 MP.
constexpr uint64_t kSceneBytesPerPixel = 16;
constexpr uint64_t kSceneFixedBytes = 8u << 20;

// The engines' pixel format codes for the component's YUYV images.
constexpr uint32_t kTrackerYuyv = 4;
constexpr uint32_t kEngineYuyvCode = kEngineYuyv;  // landmark, recognition, smile, blink
constexpr uint32_t kQualityYuyv = kQualityPictureFormat;
constexpr int32_t kSceneBgr = 1;

// Only images the component made carry pixels it may read; a host's own object is refused.
CFaceImgInfo* AsImage(ITvlFaceImgInfo* image) {
    // The cast gives null both for a null pointer and for a foreign object, and CheckImgInfo then
    // refuses either.
    return dynamic_cast<CFaceImgInfo*>(image);
}

// Clears an out-pointer that holds an object and releases that object when the call ends: the
// host may have passed the same object as an input.
template <class T>
class ReleasedAtEnd {
public:
    // held_ starts as null, so the swap also clears *out: a call that fails later leaves the host
    // with null. A null out is accepted, because the methods create this guard before or together
    // with their check of out.
    explicit ReleasedAtEnd(T** out) {
        if (out) std::swap(held_, *out);
    }
    // Callers declare this guard after their Held, so it is destroyed first and the release
    // happens while the lock is still held.
    ~ReleasedAtEnd() {
        if (held_) held_->Release();
    }
    ReleasedAtEnd(const ReleasedAtEnd&) = delete;
    ReleasedAtEnd& operator=(const ReleasedAtEnd&) = delete;

private:
    T* held_ = nullptr;
};

// Takes back a result that was already handed out, for calls whose engine teardown fails
// afterwards. The host then sees null together with the error.
template <class T>
void ReleaseHeld(T** out) {
    if (out && *out) {
        (*out)->Release();
        *out = nullptr;
    }
}

// The record borrows the pixels, so the image has to outlive the engine call that reads it. Fields
// not set here stay zero.
EngineOffscreen Offscreen(const CFaceImgInfo& image, uint32_t format) {
    EngineOffscreen record{};
    record.width = image.width;
    record.height = image.height;
    record.format = format;
    record.pitch = image.pitch;
    record.pixels = image.pixels;
    return record;
}

EngineImageInfo ImageInfo(const CFaceImgInfo& image) {
    return {image.width, image.height, image.pitch, kEngineYuyvCode, image.pixels};
}

// Hands a filled result object to the caller with one reference of its own.
template <class Interface, class T>
void HandOut(CTvlAutoPtr<T>& held, Interface** out) {
    *out = held.get();
    // The object starts at count 0, goes to 1 when held takes it and to 2 here; when held goes out
    // of scope, the caller's single reference remains.
    held->AddRef();
}

}  // namespace

class CMienor::Held {
public:
    // Locks for the rest of the enclosing scope. The same thread may enter twice, as the
    // destructor does when it calls UninitMemoryManager, so the section has to allow nested entry.
    explicit Held(CMienor& owner) : section_(&owner.section_) {
        qim::pc::QimEnterCriticalSection(section_);
    }
    ~Held() { qim::pc::QimLeaveCriticalSection(section_); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

private:
    qim::pc::QimCriticalSection* section_;
};

CMienor::CMienor() {
    qim::pc::QimInitCriticalSection(&section_);
}

CMienor::~CMienor() {
    // Without a section there is nothing to lock or delete.
    if (!section_) return;
    {
        // The inner block makes the guard leave the section before it is deleted below.
        Held held(*this);
        if (poolBuffer_ || pool_) UninitMemoryManager();
    }
    qim::pc::QimDeleteCriticalSection(&section_);
}

TvlResult CMienor::DefaultQueryInterface(const TVL_GUID& iid, void** out) {
    return AnswerQueryInterface<ITvlMienor>(this, ::IID_ITvlMienor, iid, out);
}

bool CMienor::AnyEngine() const {
    return faceEngine_ || recognitionEngine_ || landmarkEngine_ || smileEngine_ || blinkEngine_;
}

TvlResult CMienor::InitMemoryManager(uint32_t megabytes) {
    // The buffer and the pool made in it belong together: both set means ready, both null means
    // build them now.
    if (poolBuffer_ && pool_) return TVL_S_OK;
    // With one half missing the rest is dropped and the call fails. The next call finds both null
    // and starts afresh.
    if (poolBuffer_ || pool_) {
        delete[] poolBuffer_;
        poolBuffer_ = nullptr;
        pool_ = nullptr;
        return TVL_E_FAIL;
    }
    // 16 megabytes become 16,777,216 bytes. The argument has to stay below 4096, where the shift
    // would wrap around to 0.
    const uint32_t bytes = megabytes << 20;
    poolBuffer_ = new (std::nothrow) uint8_t[bytes];
    if (!poolBuffer_) return TVL_E_FAIL;
    pool_ = MMemMgrCreate(poolBuffer_, bytes);
    if (!pool_) {
        delete[] poolBuffer_;
        poolBuffer_ = nullptr;
        return TVL_E_FAIL;
    }
    return TVL_S_OK;
}

TvlResult CMienor::CheckUninitEngine(FT_DetectionMode mode) {
    // With no engine alive any mode succeeds and recognitionStale_ keeps its value.
    if (!AnyEngine()) return TVL_S_OK;
    // Marked before the teardown starts, so that a recognition engine is not reused even when a
    // step below fails.
    recognitionStale_ = 1;
    if (!pool_) return TVL_E_FAIL;
    const bool all = mode == FT_MODE_ALL;
    if (!all && (mode < FT_MODE_FACE || mode > FT_MODE_BLINK)) return TVL_E_FAIL;
    if ((all || mode == FT_MODE_FACE) && faceEngine_) {
        // A failure returns at once: the pointer is not cleared here and the engines further down
        // are not reached. A later call can try again.
        if (ZMFPAF_UninitialFaceEngine(pool_, &faceEngine_, &faceResult_) != 0) return TVL_E_FAIL;
        faceEngine_ = nullptr;
        // The result record is passed to the engine's start and end alike, so it is reset together
        // with the engine.
        faceResult_ = {};
    }
    if ((all || mode == FT_MODE_RECOGNITION) && recognitionEngine_) {
        if (ZFFR_UninitialEngine(pool_, &recognitionEngine_) != 0) return TVL_E_FAIL;
        recognitionEngine_ = nullptr;
    }
    if ((all || mode == FT_MODE_LANDMARK) && landmarkEngine_) {
        if (ZSFL_UnInitialEngine(pool_, &landmarkEngine_) != 0) return TVL_E_FAIL;
        landmarkEngine_ = nullptr;
    }
    if ((all || mode == FT_MODE_SMILE) && smileEngine_) {
        if (ZSSD_UninitSmileEngine(pool_, &smileEngine_) != 0) return TVL_E_FAIL;
        smileEngine_ = nullptr;
    }
    if ((all || mode == FT_MODE_BLINK) && blinkEngine_) {
        if (ZSBD_UninitBlinkEngine(pool_, &blinkEngine_) != 0) return TVL_E_FAIL;
        blinkEngine_ = nullptr;
    }
    return TVL_S_OK;
}

TvlResult CMienor::InitEngine(const CFaceImgInfo* image, FT_DetectionMode mode) {
    // Stale until proven otherwise: just the recognition case clears the mark, after its model has
    // loaded.
    recognitionStale_ = 1;
    if (InitMemoryManager(kPoolMegabytes) != TVL_S_OK) return TVL_E_FAIL;
    // Gives the whole pool to the engine about to start. This also drops a recognition model kept
    // from an earlier comparison.
    if (CheckUninitEngine(FT_MODE_ALL) != TVL_S_OK) return TVL_E_FAIL;
    int32_t result = 0;
    switch (mode) {
        case FT_MODE_FACE: {
            // The face engine is the one case that reads the image, as it is set up for the
            // frame's size and pitch. The other cases accept null, which MatchTwoFace passes.
            if (!CheckImgInfo(image, FT_PIXEL_YUYV)) return TVL_E_FAIL;
            faceResult_ = {};
            const ZmfpafImageInfo info{image->width, image->height, int32_t(kTrackerYuyv),
                                       image->pitch};
            result = ZMFPAF_InitialFaceEngine(pool_, &info, &faceResult_, &faceEngine_,
                                              kFaceOrientationMode, kFaceScale, kMaxFaces);
            break;
        }
        case FT_MODE_RECOGNITION: {
            // The path is looked up once and then kept. An empty path after the lookup is the sign
            // of failure, so a later call looks again.
            if (recognitionModelPath_.IsEmpty())
                GetModFilePath(FT_MODFILE_RECOGNITION, recognitionModelPath_);
            if (recognitionModelPath_.IsEmpty()) return TVL_E_FAIL;
            const std::string path =
                qim::pc::ToUtf8(static_cast<const char16_t*>(recognitionModelPath_));
            result = ZFFR_InitialEngine(pool_, path.c_str(), &recognitionEngine_);
            // This case clears its own pointer on failure. The others leave that to the caller,
            // who has to run CheckUninitEngine after a failed start too.
            if (result != 0) {
                recognitionEngine_ = nullptr;
                return TVL_E_FAIL;
            }
            recognitionStale_ = 0;
            return TVL_S_OK;
        }
        case FT_MODE_LANDMARK:
            result = ZSFL_InitialEngine(pool_, &landmarkEngine_);
            break;
        case FT_MODE_SMILE:
            result = ZSSD_InitSmileEngine(pool_, &smileEngine_, kSmileModel);
            // When this second step fails, the smile engine is already alive although the method
            // answers TVL_E_FAIL. DetectPerFace tears it down either way.
            if (result == 0) result = ZSSD_SetKidsPriority(smileEngine_, 1);
            break;
        case FT_MODE_BLINK:
            result = ZSBD_InitBlinkEngine(pool_, &blinkEngine_);
            break;
        default:
            return TVL_E_FAIL;
    }
    return result == 0 ? TVL_S_OK : TVL_E_FAIL;
}

// --- pictures ---

TvlResult CMienor::QimPicToRGB24(QimPicture* picture, ITvlFaceImgInfo** out) {
    int32_t width = 0, height = 0;
    picture->GetSize(width, height);
    // Rows are padded to 4 bytes: width 1001 has 3003 bytes of pixels and a pitch of 3004. The
    // 64-bit arithmetic lets the next check catch a pitch too large for the int32_t fields.
    const int64_t pitch = (int64_t{width} * 24 + 31) / 32 * 4;
    if (width <= 0 || height <= 0 || pitch > std::numeric_limits<int32_t>::max()) return TVL_E_FAIL;
    // Owns the image from here on, so each failure below frees it together with its pixels.
    CTvlAutoPtr<CFaceImgInfo> image;
    image = new (std::nothrow) CFaceImgInfo;
    if (!image) return TVL_E_FAIL;
    image->pixels = new (std::nothrow) uint8_t[size_t(pitch) * size_t(height)]();
    if (!image->pixels) return TVL_E_FAIL;
    qim::QimPixelBuffer buffer;
    buffer.kind = qim::kPixelBufferDib;
    buffer.firstRow = image->pixels;
    buffer.rect = {0, 0, width, height};
    buffer.bitsPerPixel = 24;
    // The toolkit writes straight into the image's memory, so its row step must equal the pitch
    // the rows were allocated with.
    buffer.rowStep = int32_t(pitch);
    if (!picture->ReadPixels(buffer)) return TVL_E_FAIL;
    image->width = width;
    image->height = height;
    image->format = FT_PIXEL_RGB24;
    image->pitch = int32_t(pitch);
    HandOut(image, out);
    return TVL_S_OK;
}

TvlResult CMienor::QimPicToYUV422(QimPicture* picture, const CFaceImgInfo* rgb24,
                                  ITvlFaceImgInfo** out) {
    // The source is either the picture, read into a temporary image, or rgb24 when picture is
    // null; one of them must be given. Declared out here because rgb24 may point to its object
    // until the conversion is done.
    CTvlAutoPtr<CFaceImgInfo> source;
    if (picture) {
        ITvlFaceImgInfo* read = nullptr;
        if (QimPicToRGB24(picture, &read) != TVL_S_OK) return TVL_E_FAIL;
        // source takes its own reference before the one from QimPicToRGB24 is given up; the other
        // way round the image would be destroyed in between.
        source = AsImage(read);
        read->Release();
        rgb24 = source.get();
    }
    const int32_t pitch = facepicture::FullRangeYuyvPitch(rgb24->width);
    CTvlAutoPtr<CFaceImgInfo> image;
    image = new (std::nothrow) CFaceImgInfo;
    if (!image) return TVL_E_FAIL;
    image->pixels = new (std::nothrow) uint8_t[size_t(pitch) * size_t(rgb24->height)]();
    if (!image->pixels) return TVL_E_FAIL;
    // The source's own pitch: a host's RGB24 image need not have padded rows.
    facepicture::BgrToFullRangeYuyv(rgb24->pixels, rgb24->width, rgb24->height, rgb24->pitch,
                                    image->pixels, pitch);
    image->width = rgb24->width;
    image->height = rgb24->height;
    image->format = FT_PIXEL_YUYV;
    image->pitch = pitch;
    HandOut(image, out);
    return TVL_S_OK;
}

TvlResult CMienor::ConvertQimPic(QimPicture* picture, FT_PixelArrayFormat format,
                                 ITvlFaceImgInfo** out) {
    Held held(*this);
    ReleasedAtEnd previous(out);
    if (!picture || !out) return TVL_E_FAIL;
    if (format == FT_PIXEL_RGB24) return QimPicToRGB24(picture, out);
    if (format == FT_PIXEL_YUYV) return QimPicToYUV422(picture, nullptr, out);
    return TVL_E_FAIL;
}

TvlResult CMienor::ConvertQimPic(ITvlFaceImgInfo* rgb24, ITvlFaceImgInfo** out) {
    Held held(*this);
    ReleasedAtEnd previous(out);
    if (!out || !CheckImgInfo(AsImage(rgb24), FT_PIXEL_RGB24)) return TVL_E_FAIL;
    return QimPicToYUV422(nullptr, AsImage(rgb24), out);
}

TvlResult CMienor::GetFaceImgFromPic(QimPicture* photo, SRect32* face,
                                     FT_FaceOrientCode orientation, SIZE* size, QimPicture** out) {
    Held held(*this);
    if (!photo || !out || !face) return TVL_E_FAIL;
    // Two opposite edges both at 0 mean a rectangle nobody filled in.
    if ((face->left == 0 && face->right == 0) || (face->top == 0 && face->bottom == 0))
        return TVL_E_FAIL;
    if (face->right < face->left || face->bottom < face->top) return TVL_E_FAIL;
    if (orientation < FT_ORIENT_UPRIGHT || orientation > FT_ORIENT_TOP_RIGHT) return TVL_E_FAIL;
    // Created after the argument checks, so a refused call leaves the host's old picture in *out.
    // From here on a failed crop or resize leaves null.
    ReleasedAtEnd previous(out);
    QimPicture* picture = CImgFormartConverter::CropPictureByRect(photo, *face);
    if (picture && size) {
        // The answer carries its own reference even when it is the same picture, so the reference
        // from the crop can be released in both cases.
        QimPicture* fitted = CImgFormartConverter::ResamplePicture(picture, *size);
        picture->Release();
        picture = fitted;
    }
    if (!picture) return TVL_E_FAIL;
    *out = picture;
    if (orientation == FT_ORIENT_UPRIGHT) return TVL_S_OK;
    // Angles count counter-clockwise, so 270 is a quarter turn clockwise. Turning comes last and
    // size applies to the unturned crop: a face scaled to 100 x 150 ends up 150 x 100. *out is
    // already set, so a failure here comes with a picture the caller has to release.
    const long angle = orientation == FT_ORIENT_TOP_LEFT ? 270 : 90;
    return CImgFormartConverter::RotatePic(picture, angle) ? TVL_S_OK : TVL_E_FAIL;
}

// --- detections ---

TvlResult CMienor::DetectFace(ITvlFaceImgInfo* image, ITvlFaceInfoSet** out,
                              FT_FaceOrientCode* orientation) {
    Held held(*this);
    ReleasedAtEnd previous(out);
    CFaceImgInfo* picture = AsImage(image);
    if (!out || !orientation || !CheckImgInfo(picture, FT_PIXEL_YUYV)) return TVL_E_FAIL;
    // A failed start can leave the engine partly set up, so it is torn down before the call gives
    // up.
    if (InitEngine(picture, FT_MODE_FACE) != TVL_S_OK) {
        CheckUninitEngine(FT_MODE_FACE);
        return TVL_E_FAIL;
    }
    TvlResult result = TVL_S_OK;
    // The host's orientation is tried first, then the other two: code % 3 + 1 makes a start at 2
    // run as 2, 3, 1. *orientation changes when faces are found, to the code that found them.
    int32_t code = *orientation;
    // An engine failure reads as "no face": the caller tells by out staying null.
    for (int attempt = 0; attempt < 3; ++attempt, code = code % 3 + 1) {
        if (ZMFPAF_FaceFeatureDetect(pool_, faceEngine_, picture->pixels, &faceResult_, code,
                                     nullptr, nullptr) != 0)
            break;
        const int32_t count = faceResult_.count;
        if (count <= 0) continue;
        // The parentheses zero the records, so eye points and flags read as 0 until other calls
        // fill them in.
        auto* faces = new (std::nothrow) FT_FACEINFO[count]();
        CTvlAutoPtr<CFaceInfoSet> set;
        set = new (std::nothrow) CFaceInfoSet;
        // After a successful Init the set owns the array, and faces is just a way to fill it. In
        // the failure branch the array still belongs to this method, and deleting null does
        // nothing.
        if (!faces || !set || set->Init(unsigned(count), faces) != TVL_S_OK) {
            delete[] faces;
            result = TVL_E_FAIL;
            break;
        }
        for (int32_t i = 0; i < count; ++i) {
            // Copied now because the teardown below clears faceResult_.
            const FaceRect16& r = faceResult_.rects[i];
            faces[i].size = sizeof(FT_FACEINFO);
            faces[i].face = {r.left, r.top, r.right, r.bottom};
        }
        *orientation = FT_FaceOrientCode(code);
        HandOut(set, out);
        break;
    }
    // Reached from each way out of the loop. If the engine cannot be ended, a set already handed
    // out is taken back and the call fails.
    if (CheckUninitEngine(FT_MODE_FACE) != TVL_S_OK) {
        ReleaseHeld(out);
        result = TVL_E_FAIL;
    }
    return result;
}

TvlResult CMienor::ExtractFaceFeature(ITvlFaceImgInfo* image, SRect32* face,
                                      FT_FaceOrientCode orientation, POINT* leftEye,
                                      POINT* rightEye, ITvlFaceFeatureInfo** out) {
    Held held(*this);
    ReleasedAtEnd previous(out);
    CFaceImgInfo* picture = AsImage(image);
    if (!face || !leftEye || !rightEye || !out || !CheckImgInfo(picture, FT_PIXEL_YUYV))
        return TVL_E_FAIL;
    if ((face->left == 0 && face->right == 0) || (face->top == 0 && face->bottom == 0))
        return TVL_E_FAIL;
    // An eye at (0, 0) counts as not located. That is the value DetectFace leaves in its records,
    // and DetectEyes keeps it for a face whose eyes it does not find.
    if ((leftEye->x == 0 && leftEye->y == 0) || (rightEye->x == 0 && rightEye->y == 0))
        return TVL_E_FAIL;
    if (!FaceInsideImage(*picture, *face) || !PointInsideImage(*picture, *leftEye) ||
        !PointInsideImage(*picture, *rightEye))
        return TVL_E_FAIL;

    TvlResult result = TVL_E_FAIL;
    // A model kept by MatchTwoFace is used as it stands; otherwise it is loaded now.
    if (RecognitionReady() || InitEngine(picture, FT_MODE_RECOGNITION) == TVL_S_OK) {
        const EngineImageInfo info = ImageInfo(*picture);
        const ZffrFaceInput input{face->left, face->top,  face->right, face->bottom,
                                  leftEye->x, leftEye->y, rightEye->x, rightEye->y,
                                  0,          0,          orientation};
        ZffrFeature feature{};
        if (ZFFR_GetFRFeature(pool_, recognitionEngine_, &info, &input, &feature) == 0 &&
            feature.byteLength > 0) {
            CTvlAutoPtr<CFaceFeatureInfo> features;
            features = new (std::nothrow) CFaceFeatureInfo;
            // The feature goes into an array of its own, so the result does not depend on the
            // engine, which is torn down before the call returns.
            auto* bytes = new (std::nothrow) unsigned char[size_t(feature.byteLength)];
            if (bytes) std::memcpy(bytes, feature.data, size_t(feature.byteLength));
            // Either allocation may have failed. Until Init succeeds the bytes belong to this
            // method, hence the delete in the other branch.
            if (features && bytes && features->Init(bytes, feature.byteLength) == TVL_S_OK) {
                HandOut(features, out);
                result = TVL_S_OK;
            } else {
                delete[] bytes;
            }
        }
    }
    // Unlike MatchTwoFace, this call does not keep the model, so the next recognition call loads
    // it again.
    if (CheckUninitEngine(FT_MODE_RECOGNITION) != TVL_S_OK) {
        ReleaseHeld(out);
        result = TVL_E_FAIL;
    }
    return result;
}

TvlResult CMienor::MatchTwoFace(ITvlFaceFeatureInfo* a, ITvlFaceFeatureInfo* b, float* score) {
    Held held(*this);
    if (!a || !b || !score) return TVL_E_FAIL;
    // Read through the interface, so features need not be objects of this component, whereas
    // images must be.
    const long lengthA = a->GetFaceFeatureLen(), lengthB = b->GetFaceFeatureLen();
    if (lengthA <= 0 || lengthB <= 0 || !a->GetFaceFeatureVec() || !b->GetFaceFeatureVec())
        return TVL_E_FAIL;
    // long can have 64 bits, while the engine's record holds the length in 32.
    if (lengthA > std::numeric_limits<int32_t>::max() ||
        lengthB > std::numeric_limits<int32_t>::max())
        return TVL_E_FAIL;

    TvlResult result = TVL_E_FAIL;
    if (RecognitionReady() || InitEngine(nullptr, FT_MODE_RECOGNITION) == TVL_S_OK) {
        // The bytes come from new[], so they are aligned for floats.
        const ZffrFeature first{reinterpret_cast<float*>(a->GetFaceFeatureVec()), int32_t(lengthA)};
        const ZffrFeature second{reinterpret_cast<float*>(b->GetFaceFeatureVec()),
                                 int32_t(lengthB)};
        // The host gets the score and not the engine's verdict against the threshold. TVL_S_OK
        // means that the comparison ran, not that the faces match.
        ZffrMatchResult match{};
        if (ZFFR_Authentication(pool_, recognitionEngine_, &first, &second, &match,
                                kMatchThreshold) == 0) {
            *score = match.score;
            result = TVL_S_OK;
        }
    }
    // A model that loaded stays for the next comparison.
    if (recognitionStale_ && CheckUninitEngine(FT_MODE_RECOGNITION) != TVL_S_OK)
        result = TVL_E_FAIL;
    return result;
}

TvlResult CMienor::DetectSmile(ITvlFaceImgInfo* image, FT_FaceOrientCode orientation,
                               ITvlFaceInfoSet** faces) {
    return DetectPerFace(image, orientation, faces, FT_MODE_SMILE);
}

TvlResult CMienor::DetectBlink(ITvlFaceImgInfo* image, FT_FaceOrientCode orientation,
                               ITvlFaceInfoSet** faces) {
    return DetectPerFace(image, orientation, faces, FT_MODE_BLINK);
}

TvlResult CMienor::DetectEyes(ITvlFaceImgInfo* image, FT_FaceOrientCode orientation,
                              ITvlFaceInfoSet** faces) {
    return DetectPerFace(image, orientation, faces, FT_MODE_LANDMARK);
}

TvlResult CMienor::DetectPerFace(ITvlFaceImgInfo* image, FT_FaceOrientCode orientation,
                                 ITvlFaceInfoSet** faces, FT_DetectionMode mode) {
    Held held(*this);
    CFaceImgInfo* picture = AsImage(image);
    // The set is input and output at once: results go into its existing records and the pointer
    // stays the same, so *faces is not cleared as in DetectFace.
    if (!faces || !*faces || !CheckImgInfo(picture, FT_PIXEL_YUYV)) return TVL_E_FAIL;
    if ((*faces)->GetFaceInfoCount() == 0) return TVL_E_FAIL;
    FaceInput input;
    // Confirms that each record exists and lies inside the image. RunPerFaceEngine relies on this
    // when it uses the records without a null check. The list points into input, which therefore
    // has to live until the engine is done.
    if (!CreateFaceInputInfo(**faces, *picture, orientation, input)) return TVL_E_FAIL;
    TvlResult result = TVL_E_FAIL;
    if (InitEngine(picture, mode) == TVL_S_OK) {
        // An exception must not skip the teardown below, or the engine would stay alive in the
        // shared pool.
        try {
            result = RunPerFaceEngine(*picture, mode, input.list, **faces);
        } catch (...) {
            result = TVL_E_FAIL;
        }
    }
    // Runs after a failed start as well, since the engine may exist by then.
    if (CheckUninitEngine(mode) != TVL_S_OK) result = TVL_E_FAIL;
    return result;
}

TvlResult CMienor::RunPerFaceEngine(const CFaceImgInfo& image, FT_DetectionMode mode,
                                    const FaceList& list, ITvlFaceInfoSet& faces) {
    const unsigned count = unsigned(list.count);
    if (mode == FT_MODE_LANDMARK) {
        const EngineImageInfo info = ImageInfo(image);
        ZsflEyeResult eyes{};
        if (ZSFL_EyeCenterLocation(pool_, landmarkEngine_, &info, &list, &eyes) != 0)
            return TVL_E_FAIL;
        for (unsigned i = 0; i < count; ++i) {
            // A face whose eyes were not found keeps the points it had.
            if (eyes.eyeFlags[i] != 1) continue;
            const auto& box = eyes.faceEyes[i].eyes;
            FT_FACEINFO* face = faces.GetFaceInfoByIndex(i);
            // A box holds left, top, width and height, and the eye is its centre: {40, 30, 20, 10}
            // gives (50, 35).
            face->leftEye = {box[0][0] + box[0][2] / 2, box[0][1] + box[0][3] / 2};
            face->rightEye = {box[1][0] + box[1][2] / 2, box[1][1] + box[1][3] / 2};
        }
        return TVL_S_OK;
    }
    // Packed 4:2:2 with luma first: the smile and blink engines' code 4.
    const EngineOffscreen offscreen = Offscreen(image, kEngineYuyvCode);
    const int32_t* codes = nullptr;
    if (mode == FT_MODE_SMILE) {
        ZssdResult smiles{};
        if (ZSSD_SmileDetect_STATICIMG(pool_, smileEngine_, &offscreen, &list, &smiles, nullptr,
                                       nullptr) != 0)
            return TVL_E_FAIL;
        codes = smiles.codes;
        // Any code other than 0 counts as a smile.
        for (unsigned i = 0; i < count; ++i)
            faces.GetFaceInfoByIndex(i)->smile = codes[i] != 0 ? 1 : 0;
    } else {
        ZsbdResult blinks{};
        if (ZSBD_BlinkDetect(pool_, blinkEngine_, &offscreen, &list, &blinks, nullptr, nullptr) !=
            0)
            return TVL_E_FAIL;
        codes = blinks.codes;
        // Here code 1 alone means open eyes; 0 and all other codes set closedEyes to 1.
        for (unsigned i = 0; i < count; ++i)
            faces.GetFaceInfoByIndex(i)->closedEyes = codes[i] != 1 ? 1 : 0;
    }
    return TVL_S_OK;
}

TvlResult CMienor::DetectQuality(ITvlFaceImgInfo* image, unsigned long* defects) {
    Held held(*this);
    CFaceImgInfo* picture = AsImage(image);
    if (!defects || !CheckImgInfo(picture, FT_PIXEL_YUYV)) return TVL_E_FAIL;
    // The detector has no engine to start and works directly in the shared pool, so the engines
    // are removed first to give it the room.
    if (InitMemoryManager(kPoolMegabytes) != TVL_S_OK || CheckUninitEngine(FT_MODE_ALL) != TVL_S_OK)
        return TVL_E_FAIL;
    const EngineOffscreen offscreen = Offscreen(*picture, kQualityYuyv);
    QualityResult quality{0, 0};
    if (ZPQD_ImageQualityDetector(pool_, &offscreen, &quality) != 0) return TVL_E_FAIL;
    *defects = quality.defects;
    // Needed here because CheckUninitEngine returns before it sets the mark when no engine was
    // alive.
    recognitionStale_ = 1;
    return TVL_S_OK;
}

TvlResult CMienor::DetectScene(ITvlFaceImgInfo* image, FT_FaceOrientCode orientation,
                               ITvlFaceInfoSet* faces, _tagFT_SceneMode* out) {
    Held held(*this);
    CFaceImgInfo* picture = AsImage(image);
    if (!out || !CheckImgInfo(picture, FT_PIXEL_RGB24)) return TVL_E_FAIL;
    // The scene engine does not use the shared pool, yet the others are still ended first, so a
    // kept recognition model has to be loaded again afterwards.
    if (InitMemoryManager(kPoolMegabytes) != TVL_S_OK || CheckUninitEngine(FT_MODE_ALL) != TVL_S_OK)
        return TVL_E_FAIL;
    const SceneImageInfo info{picture->width, picture->height, kSceneBgr, picture->pitch,
                              picture->pixels};
    SceneFaceList list;
    if (!BuildSceneFaceList(faces, *picture, orientation, list)) return TVL_E_FAIL;
    if (sceneModelPath_.IsEmpty()) GetModFilePath(FT_MODFILE_SCENE, sceneModelPath_);
    if (sceneModelPath_.IsEmpty()) return TVL_E_FAIL;
    const std::string path = qim::pc::ToUtf8(static_cast<const char16_t*>(sceneModelPath_));
    // Counts UTF-8 bytes, not characters, and keeps one for the terminator: 1023 bytes is the
    // longest path accepted.
    if (path.size() >= kScenePathBytes) return TVL_E_FAIL;

    // A photo of 4000 x 3000 takes 16 * 12,000,000 + 8,388,608 = 200,388,608 bytes. The factors
    // are widened first so that the product cannot wrap at 32 bits.
    const uint64_t poolBytes =
        kSceneBytesPerPixel * uint64_t(picture->width) * uint64_t(picture->height) +
        kSceneFixedBytes;
    // The memory manager takes a 32-bit size, which limits pictures to about 267.9 million pixels.
    if (poolBytes > std::numeric_limits<uint32_t>::max()) return TVL_E_FAIL;
    auto* buffer = new (std::nothrow) uint8_t[poolBytes];
    if (!buffer) return TVL_E_FAIL;
    const MHandle scenePool = MMemMgrCreate(buffer, uint32_t(poolBytes));
    uint16_t code = 0;
    // Without a pool the 2 merely stands for failure, so that both cases share the cleanup below.
    const uint32_t result =
        scenePool ? ZSD_SceneMode(scenePool, &info, 1, kSceneModeMask, path.c_str(), &list, &code)
                  : 2;
    // The pool lives inside the buffer and has to go first.
    MMemMgrDestroy(scenePool);
    delete[] buffer;
    if (result != 0) return TVL_E_FAIL;
    *out = _tagFT_SceneMode(code);
    recognitionStale_ = 1;
    return TVL_S_OK;
}

// --- the rest ---

TvlResult CMienor::UninitMemoryManager() {
    Held held(*this);
    // The engines give their memory back to the pool, so they end before it does. If one refuses,
    // the pool and its buffer stay as they are.
    if (CheckUninitEngine(FT_MODE_ALL) != TVL_S_OK) return TVL_E_FAIL;
    MMemMgrDestroy(pool_);
    pool_ = nullptr;
    delete[] poolBuffer_;
    poolBuffer_ = nullptr;
    return TVL_S_OK;
}

TvlResult CMienor::CreateUserFaceFeatureInfo(unsigned char* bytes, long length,
                                             ITvlFaceFeatureInfo** out) {
    Held held(*this);
    // *out must be null on entry; an object already there is refused and not released, unlike in
    // the calls that use ReleasedAtEnd.
    if (!bytes || length <= 0 || !out || *out) return TVL_E_FAIL;
    auto* copy = new (std::nothrow) unsigned char[size_t(length)];
    if (!copy) return TVL_E_FAIL;
    // The feature gets a copy, so the host keeps its bytes and may free them after the call.
    std::memcpy(copy, bytes, size_t(length));
    CTvlAutoPtr<CFaceFeatureInfo> features;
    features = new (std::nothrow) CFaceFeatureInfo;
    // If the object could not be made or refused the copy, the copy is still owned here.
    if (!features || features->Init(copy, length) != TVL_S_OK) {
        delete[] copy;
        return TVL_E_FAIL;
    }
    HandOut(features, out);
    return TVL_S_OK;
}

TvlResult CMienor::ExtractFacePicFeature(ITvlFaceImgInfo*, ITvlFacePicFeatureInfo** out) {
    Held held(*this);
    ReleasedAtEnd previous(out);
    return TVL_E_FAIL;
}

TvlResult CMienor::MatchTwoFacePic(ITvlFacePicFeatureInfo*, ITvlFacePicFeatureInfo*, double*) {
    Held held(*this);
    return TVL_E_FAIL;
}

}  // namespace Tarvel
