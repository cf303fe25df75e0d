/*
 * Runs keypoint detection on two photos one after the other, then matches the two results and
 * prints the affine map between them. Detect decodes a photo, brings it to 24 bits and hands back
 * an owned object, or null once it has written its message. RunSift stops at the first failure,
 * while photos without common points still count as a successful run.
 */
#include "sift_command.h"

#include <siftlib/SIFT.h>
#include <siftlib/SIFTAffine.h>
#include <siftlib/SIFTMatching.h>
#include <siftlib/SIFTObject.h>

#include <chrono>
#include <cmath>
#include <iomanip>
#include <iostream>
#include <memory>
#include <vector>

#include "command_report.h"
#include "load_command.h"
#include "qim/codecs/image_file.h"

namespace {

using Clock = std::chrono::steady_clock;

struct ReleaseObject {
    // The library wants the address of a pointer; it gets that of this parameter, a local copy, so
    // the unique_ptr's own pointer is not touched.
    void operator()(tessaro::SIFTObject* object) const { ZQUV_ReleaseObject(&object); }
};
using ObjectPtr = std::unique_ptr<tessaro::SIFTObject, ReleaseObject>;

// The photo upright, detected; null with a message on failure.
ObjectPtr Detect(const std::string& path, std::ostream& out, std::ostream& err) {
    qim::codecs::DecodedImage image;
    if (const int r = qim::codecs::DecodeImageFile(path, image); r != 0) {
        err << "tessaro-stitch sift: cannot read " << path << " (error " << r << ")\n";
        return nullptr;
    }
    // The pixel array below is described with three bytes per pixel, so a one-byte grey image has
    // to grow first: grey byte 5 fills colour bytes 15, 16 and 17.
    if (image.bitsPerPixel != 24) {
        // Grey photos are spread to three equal channels.
        qim::codecs::PixelBytes colour(image.pixels.size() * 3);
        for (size_t i = 0; i < image.pixels.size(); ++i)
            colour[3 * i] = colour[3 * i + 1] = colour[3 * i + 2] = image.pixels[i];
        image.pixels.swap(colour);
        image.bitsPerPixel = 24;
    }
    // Rows are described as packed without padding, so a photo 101 pixels wide has a stride of 303
    // bytes. The view points into image's buffer and owns nothing.
    const _tagPixelArray pixels{0, image.width, image.height, image.width * 3, image.pixels.data()};
    ObjectPtr object(ZQUV_CreateObject(&pixels));
    if (!object) {
        err << "tessaro-stitch sift: no memory for " << path << "\n";
        return nullptr;
    }
    // The clock starts after decoding, so the printed time is that of detection alone.
    const auto start = Clock::now();
    if (const long r = ZQUV_SIFTDetecting(object.get(), 0, 100, nullptr, nullptr); r != 0) {
        err << "tessaro-stitch sift: detection failed on " << path << " with " << r << "\n";
        return nullptr;
    }
    out << path << ": " << image.width << " x " << image.height << ", " << object->keypoints.size()
        << " keypoints (" << Milliseconds(Clock::now() - start) << " ms)\n";
    return object;
}

}  // namespace

int RunSift(const std::string& first, const std::string& second, std::ostream& out,
            std::ostream& err) {
    ObjectPtr a = Detect(first, out, err);
    if (!a) return kExitFailed;
    ObjectPtr b = Detect(second, out, err);
    if (!b) return kExitFailed;

    std::vector<tagSIFTPOINT> points;
    tessaro::SIFTAffine affine;
    const auto start = Clock::now();
    const int matches = tessaro::SIFTMatching(a.get(), b.get(), points, &affine);
    const long ms = Milliseconds(Clock::now() - start);
    // Negative values are errors; 0 is a valid answer, handled below before the affine map is
    // used.
    if (matches < 0) {
        err << "tessaro-stitch sift: matching failed with " << matches << "\n";
        return kExitFailed;
    }
    out << "matches=" << matches << " (" << ms << " ms)\n";
    if (matches == 0) {
        out << "no consistent pairs: the photos do not overlap\n";
        return kExitOk;
    }
    out << std::fixed << std::setprecision(4) << "affine: x' = " << affine.a11 << " x + "
        << affine.a12 << " y + " << std::setprecision(1) << affine.tx << "\n"
        << std::setprecision(4) << "        y' = " << affine.a21 << " x + " << affine.a22 << " y + "
        << std::setprecision(1) << affine.ty << "\n";
    // A determinant near zero means the map flattens the plane, so there is no useful rotation or
    // scale to print.
    if (std::fabs(affine.Determinant()) > 1e-10) {
        float rotation, scaleX, scaleY, shear;
        affine.decompose(rotation, scaleX, scaleY, shear);
        // Converts radians to degrees: 0.5 becomes about 28.65.
        out << std::setprecision(2) << "rotation " << rotation * 57.29578f << " deg, scale "
            << std::setprecision(4) << scaleX << " x " << scaleY << ", shear " << shear << "\n";
    }
    return kExitOk;
}

int SiftMain(int argc, char** argv) {
    // The arguments start after the sub-command's name, so two photos make argc 2.
    if (argc != 2) {
        std::cerr << "usage: tessaro-stitch sift a.jpg b.jpg\n";
        return kExitUsage;
    }
    return RunSift(argv[0], argv[1], std::cout, std::cerr);
}
