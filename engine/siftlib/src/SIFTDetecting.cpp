/*
 * Runs keypoint detection on an object whose gray image and scale parameters are already set. The
 * stages go in a fixed order: allocate buffers, fill the Gaussian levels octave by octave, take
 * differences, find and refine extrema, then turn refined extrema into one keypoint per
 * orientation. The stages share the buffers of the SIFTObject, and the results collect in its
 * keypoints list. Progress goes through one reporter, whose cancel answer travels up as false and
 * ends the run with -1.
 */
#include "Extrema.h"
#include "KeypointDescriptor.h"
#include "ScaleSpace.h"

#include <siftlib/SIFTObject.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace tessaro {

namespace {

// Reports progress through the object's callback; a cancel flag left set by
// the callback stops the run.
class ProgressReporter {
public:
    explicit ProgressReporter(const SIFTObject* object) : m_object(object) {}

    void StartPhase() { m_cancel = 0; }

    // True when the callback asked to stop.
    bool Report(double percent) {
        if (m_object->pfnProgress == nullptr) return false;
        m_object->pfnProgress(static_cast<long>(percent), &m_cancel, m_object->userData);
        return m_cancel != 0;
    }

private:
    const SIFTObject* m_object;
    int m_cancel = 0;
};

// Builds the Gaussian levels of every octave; false when cancelled.
bool BuildScaleSpace(SIFTObject* object, ProgressReporter& progress, long start, long p20) {
    const ScaleSpaceParam& p = object->ssParam;
    const float sigmak = std::pow(2.0f, 1.0f / static_cast<float>(p.S));
    // Dividing by sigmak makes the kernel for level smin + 1 come out at sigma0: with S = 3 and
    // sigma0 = 1.6 the base is about 1.27, and one factor of about 1.26 restores 1.6.
    const float sigmaBase = p.sigma0 / sigmak;
    float* scratch = object->gradBuffer.data();

    float* first = object->GetLevel(p.omin, p.smin);
    UpsampleTwice(first, object->grayImage.data(), object->width, object->height);
    GaussianSmooth(first, scratch, first, object->GetOctaveWidth(p.omin),
                   object->GetOctaveHeight(p.omin), sigmaBase);

    const long p1 = static_cast<long>(start + 0.12 * (p20 - start) + 0.08 * (p20 - start));
    if (progress.Report(p1)) return false;

    // The range left up to p20 is shared equally among the octaves. For start 0, p20 20 and three
    // octaves, p1 is 4, step is 5.33 and the octaves begin at 4, 9 and 14.
    const double step = static_cast<double>(p20 - p1) / (p.omax - p.omin + 1);
    for (int32_t o = p.omin, k = 0; o <= p.omax; ++o, ++k) {
        const auto c = static_cast<long>(p1 + k * step);
        const auto n = static_cast<long>(p1 + (k + 1) * step);
        if (progress.Report(static_cast<double>(c))) return false;
        const int32_t w = object->GetOctaveWidth(o);
        const int32_t h = object->GetOctaveHeight(o);
        // The first octave came from the input above; later ones take every second pixel of level
        // smin + S of the octave before, which must therefore be complete.
        if (o > p.omin)
            Subsample(object->GetLevel(o, p.smin), w, h,
                      object->GetLevel(o - 1, std::min(p.smin + p.S, p.smax)),
                      object->GetOctaveWidth(o - 1));
        for (int32_t s = p.smin + 1; s <= p.smax; ++s) {
            if (progress.Report(c +
                                static_cast<double>(s - p.smin - 1) * (n - c) / (p.smax - p.smin)))
                return false;
            // Each level is smoothed from the previous one with the full sigma of its index.
            const float sigma = sigmaBase * std::pow(sigmak, static_cast<float>(s - p.smin));
            GaussianSmooth(object->GetLevel(o, s), scratch, object->GetLevel(o, s - 1), w, h,
                           sigma);
        }
    }
    object->grayImage = {};
    return !progress.Report(static_cast<double>(p20));
}

// Orientations and descriptors of every refined extremum; false when cancelled.
bool DescribeKeypoints(SIFTObject* object, ProgressReporter& progress, long p20, long end) {
    const auto& raw = object->rawKeypoints;
    const auto count = static_cast<float>(raw.size());
    // Gradients are kept for one octave at a time and recomputed when the octave changes, so a
    // list grouped by octave costs one computation per octave.
    int32_t gradientOctave = kNoGradientOctave;
    for (size_t i = 0; i < raw.size(); ++i) {
        // An empty list skips the loop, so count is never a zero divisor. With p20 20, end 100 and
        // 10 keypoints the last report is 92.
        if (progress.Report(static_cast<float>(p20) +
                            static_cast<float>(i) * static_cast<float>(end - p20) / count))
            return false;
        const Keypoint& key = raw[i];
        if (!HasOrientationSupport(object, key)) continue;
        if (gradientOctave != key.itsOctave) {
            ComputeGradient(object, key.itsOctave);
            gradientOctave = key.itsOctave;
        }
        float orientations[4];
        const int found = ComputeOrientations(object, key, orientations);
        // A spot with two orientations becomes two keypoints that share position and scale but
        // have their own itsOri and descriptor.
        for (int k = 0; k < found; ++k) {
            auto oriented = std::make_unique<Keypoint>();
            oriented->itsOctave = key.itsOctave;
            oriented->itsIx = key.itsIx;
            oriented->itsIy = key.itsIy;
            oriented->itsIs = key.itsIs;
            oriented->itsX = key.itsX;
            oriented->itsY = key.itsY;
            oriented->itsS = key.itsS;
            oriented->itsSigma = key.itsSigma;
            oriented->itsOri = orientations[k];
            ComputeDescriptor(object, key, orientations[k], oriented->itsOriFV);
            object->keypoints.push_back(std::move(oriented));
        }
    }
    return true;
}

}  // namespace

int SIFTDetecting(SIFTObject* object, int32_t start, int32_t end) {
    if (object == nullptr) return -2;
    if (object->detected) return -3;
    // Set before any work, so a cancelled or failed run also blocks a second one with -3.
    object->detected = true;

    ProgressReporter progress(object);
    progress.StartPhase();
    const auto p20 = static_cast<long>(start + 0.2 * (static_cast<long>(end) - start));
    try {
        if (progress.Report(start)) {
            object->FreeBuffers();
            return -1;
        }
        if (object->PrepareBuffers() != 0) return -2;
        if (progress.Report(start + 0.08 * (p20 - start)) ||
            !BuildScaleSpace(object, progress, start, p20)) {
            object->FreeBuffers();
            return -1;
        }
        ComputeDifferences(object);
        FindExtrema(object);
        RefineLocalExtrema(object);

        progress.StartPhase();
        // Keypoints finished before a cancel stay in the object, since FreeBuffers leaves that
        // list alone.
        if (!DescribeKeypoints(object, progress, p20, end)) {
            object->FreeBuffers();
            return -1;
        }
    } catch (const std::bad_alloc&) {
        object->FreeBuffers();
        return -2;
    }
    object->FreeBuffers();
    return 0;
}

}  // namespace tessaro
