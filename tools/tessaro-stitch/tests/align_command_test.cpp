// The align and sift commands end to end: synthetic views of a real photo
// with known camera rotations and focal length, and the real photo sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "StitchTransform.h"
#include "align_command.h"
#include "load_command.h"
#include "panorama_photos.h"
#include "qim/codecs/image_file.h"
#include "qim/codecs/image_writer.h"
#include "sift_command.h"

namespace {

namespace fs = std::filesystem;
using qim::codecs::DecodedImage;

constexpr double kDeg = 0.017453292519943295;

// Camera rotation R = Ry(yaw) Rx(pitch) Rz(roll), angles in degrees.
CStitchTransform Rotation(double yaw, double pitch, double roll) {
    const double a = yaw * kDeg, b = pitch * kDeg, g = roll * kDeg;
    // A ray straight ahead, (0, 0, -1), becomes (sin a, 0, -cos a) under ry and (0, sin b, -cos b)
    // under rx, so positive yaw turns toward +x and positive pitch toward +y, which is down in the
    // rendered rows.
    CStitchTransform ry{{{std::cos(a), 0, -std::sin(a)}, {0, 1, 0}, {std::sin(a), 0, std::cos(a)}}};
    CStitchTransform rx{{{1, 0, 0}, {0, std::cos(b), -std::sin(b)}, {0, std::sin(b), std::cos(b)}}};
    CStitchTransform rz{{{std::cos(g), -std::sin(g), 0}, {std::sin(g), std::cos(g), 0}, {0, 0, 1}}};
    // Multiple takes a pointer, so the inner product needs a named variable. Roll is applied to a
    // ray first, then pitch, then yaw.
    const CStitchTransform rxz = rx.Multiple(&rz);
    return ry.Multiple(&rxz);
}

// The view of a camera turned by R with focal length f, of a scene that a
// camera at rest with focal length sourceFocal photographed as `source`;
// brightness scaled by gain.
DecodedImage RenderView(const DecodedImage& source, double sourceFocal, const CStitchTransform& R,
                        double f, int w, int h, double gain) {
    DecodedImage view;
    view.width = w;
    view.height = h;
    view.pixels.assign(static_cast<size_t>(w) * h * 3, 0);
    // Pixel centres sit on whole numbers, so the optical axis of a 400-pixel row falls at 199.5,
    // between pixels 199 and 200.
    const double cx = (w - 1) * 0.5, cy = (h - 1) * 0.5;
    const double scx = (source.width - 1) * 0.5, scy = (source.height - 1) * 0.5;
    for (int v = 0; v < h; ++v)
        for (int u = 0; u < w; ++u) {
            // The camera looks along -z with y growing downward, as the rows do. R carries this
            // ray from the turned camera into the frame of the scene camera.
            const double ray[3] = {u - cx, v - cy, -f};
            double world[3];
            R.MultipleVector(ray, world);
            // Projects the ray back onto the source. Points outside repeat the border, and the
            // limit of width - 1.001 keeps a right-hand neighbour for the interpolation: at width
            // 1024 the largest sx is 1022.999, so ix is 1022 and pixel 1023 still exists. The
            // division needs world[2] below zero, so R must not turn a ray to the side or
            // backwards.
            const double sx =
                std::clamp(sourceFocal * world[0] / -world[2] + scx, 0.0, source.width - 1.001);
            const double sy =
                std::clamp(sourceFocal * world[1] / -world[2] + scy, 0.0, source.height - 1.001);
            const int ix = static_cast<int>(sx), iy = static_cast<int>(sy);
            const double fx = sx - ix, fy = sy - iy;
            const uint8_t* p = &source.pixels[(static_cast<size_t>(iy) * source.width + ix) * 3];
            // Bytes from a pixel to the one beneath it. Source rows are taken as three bytes a
            // pixel with no padding, so a grey picture must not be passed in.
            const size_t down = static_cast<size_t>(source.width) * 3;
            uint8_t* out = &view.pixels[(static_cast<size_t>(v) * w + u) * 3];
            for (int c = 0; c < 3; ++c) {
                const double top = p[c] * (1 - fx) + p[c + 3] * fx;
                const double bottom = p[c + down] * (1 - fx) + p[c + down + 3] * fx;
                // Adding 0.5 rounds to the nearest value before the cast cuts the fraction. The
                // clamp is needed for gains above 1: 230 at gain 1.2 gives 276, which is held at
                // 255 instead of wrapping.
                out[c] = static_cast<uint8_t>(
                    std::clamp(gain * (top * (1 - fy) + bottom * fy) + 0.5, 0.0, 255.0));
            }
        }
    return view;
}

// Owns a temporary folder for the length of one test. The process id in its name keeps test
// programs running at the same time apart, but two of these alive in one process would share the
// folder, and the first destroyed would delete the other's files.
class ScratchFolder {
public:
    ScratchFolder() {
        path_ = fs::temp_directory_path() / ("align-test-" + std::to_string(::getpid()));
        fs::create_directories(path_);
    }
    ~ScratchFolder() { fs::remove_all(path_); }
    // Saves as PNG, which is lossless, so the command reads exactly the pixels rendered. A failed
    // write is recorded by EXPECT_EQ and does not stop the test; the path is returned either way.
    std::string Write(const std::string& name, const DecodedImage& image) const {
        const std::string file = (path_ / name).string();
        qim::codecs::EncodeOptions options;
        options.format = qim::codecs::ImageFormat::kPng;
        // The view only points into image.pixels, so the image must outlive the encoding. Its rows
        // are 3 * width bytes, and the depth is given as 24 whatever image.bitsPerPixel says.
        const qim::codecs::ImageView view{image.pixels.data(), image.width, image.height,
                                          image.width * 3, 24};
        EXPECT_EQ(qim::codecs::EncodeImageFile(file, view, options), 0) << file;
        return file;
    }

private:
    fs::path path_;
};

// One photo's result, with angles in degrees. When aligned is false the angles stay at zero and
// mean nothing.
struct PhotoLine {
    bool aligned = false;
    double yaw = 0, pitch = 0, roll = 0;
};

// What Parse collects from the printed text. The map sorts by name, so names keeps the printed
// order separately; the rotation test takes the first of them as its reference.
struct AlignOutput {
    std::vector<std::string> names;  // in the order printed
    std::map<std::string, PhotoLine> photos;
    // The -1 defaults show that no summary line was read, which a real count, residual or focal
    // length would not be confused with.
    long aligned = -1, total = -1;
    long pairsMeasured = -1, pairs = -1;  // from " matched=<measured>/<pairs>"
    double residual = -1, focal = -1;
};

// Listed in the output, and not joined to any other photo.
bool ListedAlone(const AlignOutput& out, const std::string& name) {
    // A name absent from the output gives false, so a photo the command forgot to list does not
    // pass as one it left out.
    const auto it = out.photos.find(name);
    return it != out.photos.end() && !it->second.aligned;
}

// Tries each line as an aligned photo, then as a photo left alone, then as the summary. Lines of
// another form are skipped without an error, so callers must check the totals to notice a changed
// format.
AlignOutput Parse(const std::string& text) {
    AlignOutput result;
    std::istringstream in(text);
    std::string line;
    const std::string lonely = "  not aligned";
    while (std::getline(in, line)) {
        // %n gives how much was read: only whole lines count.
        char name[1024];
        double yaw = 0, pitch = 0, roll = 0, residual = 0, focal = 0;
        long aligned = 0, total = 0;
        // Stays -1 unless sscanf reaches %n, so a line cut short can never equal the line length,
        // and neither can one with text after the last number.
        int read = -1;
        const int length = static_cast<int>(line.size());
        if (std::sscanf(line.c_str(), "%1023s yaw=%lf pitch=%lf roll=%lf%n", name, &yaw, &pitch,
                        &roll, &read) == 4 &&
            read == length) {
            // %1023s stops at white space, so photo names with spaces are not recognised.
            result.names.push_back(name);
            result.photos[name] = PhotoLine{true, yaw, pitch, roll};
        } else if (line.size() > lonely.size() && line.ends_with(lonely) &&
                   line.find(' ') == line.size() - lonely.size()) {
            // The suffix is 13 characters and must begin at the line's first space. In
            // "image03.jpg  not aligned", 24 characters long, that space is at 11 = 24 - 13, which
            // leaves the bare name.
            result.names.push_back(line.substr(0, line.size() - lonely.size()));
            result.photos[result.names.back()] = PhotoLine{};
        } else if (std::sscanf(line.c_str(),
                               "aligned=%ld/%ld residual_px=%lf focal_px=%lf matched=%ld/%ld%n",
                               &aligned, &total, &residual, &focal, &result.pairsMeasured,
                               &result.pairs, &read) == 6 &&
                   read == length) {
            // These four are copied only once the whole summary has matched; otherwise they keep
            // their -1.
            result.aligned = aligned;
            result.total = total;
            result.residual = residual;
            result.focal = focal;
        }
    }
    return result;
}

// Runs the command in-process and returns what it printed. A bad exit code fails the test but does
// not end it, so the caller still gets the text to show with its own checks.
std::string RunAlignOn(const std::vector<std::string>& photos, tagStitchStyle style,
                       tagStitchOutputSize size, std::string* errText = nullptr) {
    AlignRequest request;
    request.style = style;
    request.size = size;
    request.photos = photos;
    std::ostringstream out, err;
    EXPECT_EQ(RunAlign(request, out, err, false), kExitOk) << err.str();
    if (errText) *errText = err.str();
    return out.str();
}

// Three views of slope/image03.jpg taken as a wide scene, with known yaw
// steps of 17 and 19 degrees, pitch, roll, focal length and brightness.
TEST(AlignCommand, RecoversKnownRotationsAndFocalLength) {
    qim::codecs::DecodeOptions fit;
    fit.fitWidth = 1024;
    fit.fitHeight = 768;
    DecodedImage scene;
    ASSERT_EQ(qim::codecs::DecodeImageFile(kPanorama + "slope/image03.jpg", scene, fit), 0);
    // RenderView steps through the source three bytes at a time, so any other depth has to stop
    // the test here.
    ASSERT_EQ(scene.bitsPerPixel, 24);

    // At focal length 560 a 400-pixel view spans about 39 degrees (twice atan(199.5 / 560)), so
    // yaw steps of 17 and 19 degrees leave neighbours sharing roughly half their width.
    struct View {
        const char* name;
        double yaw, pitch, roll, gain;
    } views[] = {{"view0.png", -17.0, 10.0, 0.0, 1.0},
                 {"view1.png", 0.0, 7.5, 0.8, 0.8},
                 {"view2.png", 19.0, 9.0, -0.6, 1.2}};
    // Looking down on the town rather than into the fog above it.
    constexpr double kFocal = 560.0, kSceneFocal = 480.0;
    ScratchFolder folder;
    std::vector<std::string> files;
    std::map<std::string, CStitchTransform> truth;
    for (const View& v : views) {
        const CStitchTransform R = Rotation(v.yaw, v.pitch, v.roll);
        files.push_back(
            folder.Write(v.name, RenderView(scene, kSceneFocal, R, kFocal, 400, 300, v.gain)));
        // Keyed by the bare file name, because that is how the command's photo lines are looked up
        // below.
        truth[v.name] = R;
    }

    // Given out of order: the command orders them first.
    std::rotate(files.begin(), files.begin() + 2, files.end());
    // After the rotation the files are given as view2, view0, view1.
    const std::string first = RunAlignOn(files, STITCH_HORIZONTAL, OUTPUT_FULL);
    const AlignOutput out = Parse(first);
    ASSERT_EQ(out.aligned, 3) << first;
    // Five percent of 560 allows 28 pixels either way, so 532 to 588 passes.
    EXPECT_NEAR(out.focal, kFocal, 0.05 * kFocal) << first;

    // Rendered rows run top-down, the engine's rows bottom-up: in its frame a
    // rotation R reads M R M with M = diag(1, -1, 1).
    const auto engineFrame = [](const CStitchTransform& R) {
        // M R M changes the sign of the entries with exactly one index equal to 1, which are
        // [0][1], [1][0], [1][2] and [2][1]; the rest stay as they are.
        CStitchTransform m = R;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                if ((i == 1) != (j == 1)) m.m_dMatrix[i][j] = -m.m_dMatrix[i][j];
        return m;
    };
    // The printed angles are relative to the first photo listed, so the known rotations are
    // brought into that photo's frame before they are compared.
    const std::string reference = out.names.front();
    CStitchTransform referenceInverse;
    // The transpose of a rotation is its inverse. For the reference itself the product below is
    // therefore the identity, and its expected angles are zero.
    engineFrame(truth[reference]).Transpose(&referenceInverse);
    for (const std::string& name : out.names) {
        SCOPED_TRACE(name);
        const PhotoLine& found = out.photos.at(name);
        ASSERT_TRUE(found.aligned);
        const CStitchTransform expectedWorld = engineFrame(truth[name]);
        const CStitchTransform expected = referenceInverse.Multiple(&expectedWorld);
        double yaw, pitch, roll;
        // The angles come back in radians, hence the division by kDeg to compare them with the
        // printed degrees.
        RotationAngles(expected, yaw, pitch, roll);
        EXPECT_NEAR(found.yaw, yaw / kDeg, 0.3);
        EXPECT_NEAR(found.pitch, pitch / kDeg, 0.3);
        EXPECT_NEAR(found.roll, roll / kDeg, 0.3);
    }
    // Nothing random is left: a second run prints the same.
    EXPECT_EQ(RunAlignOn(files, STITCH_HORIZONTAL, OUTPUT_FULL), first);
}

// Real photos have no known rotations, so this checks how many were joined, which were left out,
// and that the residual stays under 1.5 pixels.
TEST(AlignCommand, RealSetsAlignWithSmallResiduals) {
    struct Case {
        const char* set;
        std::vector<const char*> photos;
        tagStitchStyle style;
        long aligned;
        std::vector<const char*> dropped;
    } cases[] = {
        // 03 nearly covers 01 and is left out of the row.
        {"slope",
         {"image01.jpg", "image02.jpg", "image03.jpg", "image04.jpg", "image05.jpg"},
         STITCH_HORIZONTAL,
         4,
         {"image03.jpg"}},
        {"village", {"image06.jpg", "image07.jpg", "image08.jpg"}, STITCH_HORIZONTAL, 3, {}},
        {"forest", {"image10.jpg", "image11.jpg", "image12.jpg"}, STITCH_VERTICAL, 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        std::vector<std::string> files;
        for (const char* p : c.photos) files.push_back(kPanorama + c.set + "/" + p);
        const std::string text = RunAlignOn(files, c.style, OUTPUT_HALF);
        const AlignOutput out = Parse(text);
        EXPECT_EQ(out.aligned, c.aligned) << text;
        // The total counts every photo given, including those left out: slope expects 4 aligned of
        // 5.
        EXPECT_EQ(out.total, static_cast<long>(files.size())) << text;
        // Being above zero also rules out the -1 left when no summary was parsed.
        EXPECT_GT(out.residual, 0.0) << text;
        EXPECT_LT(out.residual, 1.5) << text;
        for (const char* d : c.dropped) EXPECT_TRUE(ListedAlone(out, d)) << text;
    }
}

// Two slope photos are mixed with three from elsewhere. Only the three strangers are checked;
// nothing is asserted about the slope pair itself.
TEST(AlignCommand, DistractorsAreNeverJoined) {
    std::vector<std::string> files;
    for (const char* p : {"slope/image01.jpg", "slope/image02.jpg", "distractors/image00.jpg",
                          "distractors/image09.jpg", "village/image06.jpg"})
        files.push_back(kPanorama + p);
    std::string err;
    const std::string text = RunAlignOn(files, STITCH_HORIZONTAL, OUTPUT_HALF, &err);
    const AlignOutput out = Parse(text);
    ASSERT_EQ(out.total, 5) << text;
    EXPECT_TRUE(ListedAlone(out, "image00.jpg")) << text << err;
    EXPECT_TRUE(ListedAlone(out, "image09.jpg")) << text << err;
    EXPECT_TRUE(ListedAlone(out, "image06.jpg")) << text << err;
}

// RunSift takes file paths, so the photos are decoded small and saved as PNGs first.
TEST(SiftCommand, MatchesOverlappingPhotosOnly) {
    qim::codecs::DecodeOptions fit;
    fit.fitWidth = 512;
    fit.fitHeight = 384;
    ScratchFolder folder;
    std::map<std::string, std::string> files;
    for (const char* p : {"slope/image01.jpg", "slope/image03.jpg", "distractors/image00.jpg"}) {
        DecodedImage image;
        ASSERT_EQ(qim::codecs::DecodeImageFile(kPanorama + p, image, fit), 0) << p;
        const std::string name = fs::path(p).filename().replace_extension(".png").string();
        // Keyed by the path within the panorama folder, as the cases below name the photos. The
        // PNGs share one folder, so their file names must differ.
        files[p] = folder.Write(name, image);
    }
    struct Case {
        const char* a;
        const char* b;
        bool overlap;
    } cases[] = {{"slope/image01.jpg", "slope/image03.jpg", true},
                 {"slope/image01.jpg", "distractors/image00.jpg", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " " + c.b);
        std::ostringstream out, err;
        ASSERT_EQ(RunSift(files[c.a], files[c.b], out, err), kExitOk) << err.str();
        const std::string text = out.str();
        const auto at = text.find("matches=");
        ASSERT_NE(at, std::string::npos) << text;
        // "matches=" is 8 characters long, and stol stops at the first character after the number.
        const long n = std::stol(text.substr(at + 8));
        // An overlapping pair needs at least five matches and a printed affine; an unrelated pair
        // must give exactly zero, not merely few.
        if (c.overlap) {
            EXPECT_GE(n, 5) << text;
            EXPECT_NE(text.find("affine: "), std::string::npos) << text;
        } else {
            EXPECT_EQ(n, 0) << text;
        }
    }
}

TEST(SiftCommand, UnreadablePhotoFails) {
    std::ostringstream out, err;
    EXPECT_EQ(RunSift("/nonexistent/a.jpg", kPanorama + "slope/image01.jpg", out, err),
              kExitFailed);
    EXPECT_NE(err.str().find("cannot read /nonexistent/a.jpg"), std::string::npos) << err.str();
}

}  // namespace
