// cv-stitch: OpenCV's panorama stitcher with its default settings, or with
// SIFT features in place of its default ORB, on the photos given; --mode scans
// takes its mode for flat scans (affine, as video frames of a pan are compared).
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <opencv2/features2d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/stitching.hpp>

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: cv-stitch [--features default|sift] [--mode panorama|scans] -o out.jpg "
                 "photos...\n");
    return 2;
}

// Turns a stitcher status into the text printed on failure. A value outside the listed cases
// leaves the switch and gives "unknown error".
const char* StatusText(cv::Stitcher::Status status) {
    switch (status) {
        case cv::Stitcher::OK:
            return "ok";
        case cv::Stitcher::ERR_NEED_MORE_IMGS:
            return "not enough overlapping photos";
        case cv::Stitcher::ERR_HOMOGRAPHY_EST_FAIL:
            return "homography estimation failed";
        case cv::Stitcher::ERR_CAMERA_PARAMS_ADJUST_FAIL:
            return "camera adjustment failed";
    }
    return "unknown error";
}

}  // namespace

int main(int argc, char** argv) {
    std::string features = "default";
    std::string mode = "panorama";
    std::string output;
    std::vector<std::string> photos;
    // Each option takes the next argument as its value and needs one to exist. A trailing "-o"
    // therefore matches no option test, reaches the leading dash test and ends in the usage text.
    // Anything without a dash is a photo, kept in the order given; a repeated option keeps its
    // last value.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--features" && i + 1 < argc) {
            features = argv[++i];
        } else if (arg == "--mode" && i + 1 < argc) {
            mode = argv[++i];
        } else if (arg == "-o" && i + 1 < argc) {
            output = argv[++i];
        } else if (arg.rfind("-", 0) == 0) {
            return Usage();
        } else {
            photos.push_back(arg);
        }
    }
    if (output.empty() || photos.size() < 2 || (features != "default" && features != "sift") ||
        (mode != "panorama" && mode != "scans"))
        return Usage();

    // The clock starts before the photos are read and stops after the panorama is written, so the
    // printed seconds include decoding and encoding as well as stitching.
    const auto start = std::chrono::steady_clock::now();
    std::vector<cv::Mat> images;
    for (const std::string& path : photos) {
        cv::Mat image = cv::imread(path, cv::IMREAD_COLOR);  // honours EXIF orientation
        if (image.empty()) {
            std::fprintf(stderr, "cv-stitch: cannot read %s\n", path.c_str());
            return 1;
        }
        images.push_back(std::move(image));
    }

    cv::Ptr<cv::Stitcher> stitcher =
        cv::Stitcher::create(mode == "scans" ? cv::Stitcher::SCANS : cv::Stitcher::PANORAMA);
    // Replaces only the feature finder; the rest of the setup chosen by the mode stays. It has to
    // happen before stitch(), which uses the finder.
    if (features == "sift") stitcher->setFeaturesFinder(cv::SIFT::create());
    cv::Mat panorama;
    const cv::Stitcher::Status status = stitcher->stitch(images, panorama);
    if (status != cv::Stitcher::OK) {
        std::fprintf(stderr, "cv-stitch: %s\n", StatusText(status));
        return 1;
    }
    // imwrite picks the file format from the extension of the output name.
    if (!cv::imwrite(output, panorama)) {
        std::fprintf(stderr, "cv-stitch: cannot write %s\n", output.c_str());
        return 1;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // component() lists the photos the stitcher kept, which can be fewer than were given:
    // images=4/5 means one of five was left out although the run succeeded.
    std::printf("panorama=%dx%d images=%zu/%zu seconds=%.2f\n", panorama.cols, panorama.rows,
                stitcher->component().size(), photos.size(), seconds);
    return 0;
}
