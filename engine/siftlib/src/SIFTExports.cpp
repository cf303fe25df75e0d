// The C boundary of the SIFT code: no exception leaves these functions.

#include <siftlib/SIFT.h>
#include <siftlib/SIFTMatching.h>
#include <siftlib/SIFTObject.h>

#include <exception>
#include <new>

using tessaro::SIFTObject;

extern "C" {

SIFTObject* ZQUV_CreateObject(const _tagPixelArray* pixels) {
    if (pixels == nullptr) return nullptr;
    try {
        // The unique_ptr deletes the object on a failed conversion or an exception; release passes
        // ownership to the caller, who gives it back through ZQUV_ReleaseObject.
        auto object = std::make_unique<SIFTObject>();
        if (tessaro::GetNormalizedGrayImg(object.get(), pixels) != 0) return nullptr;
        // Must follow the image conversion, because the octave count comes from the width and
        // height set there.
        object->SetScaleSpaceParam();
        return object.release();
    } catch (const std::exception&) {
        return nullptr;
    }
}

// Takes the address of the caller's pointer so it can be nulled; a repeated call then deletes
// null, which does nothing.
void ZQUV_ReleaseObject(SIFTObject** object) {
    if (object == nullptr) return;
    delete *object;
    *object = nullptr;
}

long ZQUV_SIFTDetecting(SIFTObject* object, int32_t progressStart, int32_t progressEnd,
                        void* userData, SIFTProgressCallback progress) {
    if (object == nullptr) return -2;
    // Stored first, because the progress reporter reads both from the object.
    object->userData = userData;
    object->pfnProgress = progress;
    try {
        return tessaro::SIFTDetecting(object, progressStart, progressEnd);
    } catch (const std::exception&) {
        object->FreeBuffers();
        return -2;
    }
}

long ZQUV_SIFTMatching(SIFTObject* first, SIFTObject* second, std::vector<tagSIFTPOINT>* points) {
    if (first == nullptr || second == nullptr || points == nullptr) return -2;
    try {
        return tessaro::SIFTMatching(first, second, *points);
    } catch (const std::exception&) {
        // A failure leaves no partial pairs behind.
        points->clear();
        return -2;
    }
}

}  // extern "C"
