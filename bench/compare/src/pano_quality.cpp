// pano-quality: measures a panorama against the photos it was made from and
// prints one line of key=value pairs ("-" where a measure does not apply):
//   placed   photos found in the panorama / photos given
//   rms      mean over photos of the RMS residual of a homography fit of the
//            photo's SIFT matches into the panorama; rms_max the worst photo
//   reproj   with --truth: mean and worst photo's RMS distance from the known
//            geometry (reproj, reproj_max)
//   psnr     mean PSNR of overlapping photo pairs warped into the panorama
//   seam     mean grey step across changes of photo beyond the photos' own
//   coverage covered fraction of the panorama rectangle
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "overlap_measures.h"
#include "photo_placement.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: pano-quality [--truth truth.txt] panorama photos...\n");
    return 2;
}

// truth.txt lines: "<file name> a b c d e f"; '#' starts a comment.
bool ReadTruth(const std::string& path, const std::vector<std::string>& photos,
               std::vector<cv::Matx23d>& truth) {
    std::ifstream in(path);
    if (!in) return false;
    std::vector<std::pair<std::string, cv::Matx23d>> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string name;
        cv::Matx23d a;
        fields >> name;
        for (int k = 0; k < 6; ++k) fields >> a(k / 3, k % 3);
        if (!fields) return false;
        lines.emplace_back(name, a);
    }
    for (const std::string& photo : photos) {
        const std::string name = photo.substr(photo.find_last_of('/') + 1);
        const auto found = std::find_if(lines.begin(), lines.end(),
                                        [&](const auto& l) { return l.first == name; });
        if (found == lines.end()) return false;
        truth.push_back(found->second);
    }
    return true;
}

// 8-bit BGR and an alpha plane (empty when the file has none).
bool ReadPanorama(const std::string& path, cv::Mat& colour, cv::Mat& alpha) {
    cv::Mat raw = cv::imread(path, cv::IMREAD_UNCHANGED);
    if (raw.empty()) return false;
    if (raw.depth() == CV_16U) raw.convertTo(raw, CV_8U, 1.0 / 257.0);
    if (raw.depth() != CV_8U) return false;
    switch (raw.channels()) {
        case 1:
            cv::cvtColor(raw, colour, cv::COLOR_GRAY2BGR);
            break;
        case 3:
            colour = raw;
            break;
        case 4:
            cv::cvtColor(raw, colour, cv::COLOR_BGRA2BGR);
            cv::extractChannel(raw, alpha, 3);
            break;
        default:
            return false;
    }
    return true;
}

void PrintValue(const char* key, bool valid, double value, int decimals) {
    if (valid)
        std::printf(" %s=%.*f", key, decimals, value);
    else
        std::printf(" %s=-", key);
}

}  // namespace

int main(int argc, char** argv) {
    std::string truthPath, panoramaPath;
    std::vector<std::string> photoPaths;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--truth" && i + 1 < argc)
            truthPath = argv[++i];
        else if (arg.rfind("-", 0) == 0)
            return Usage();
        else if (panoramaPath.empty())
            panoramaPath = arg;
        else
            photoPaths.push_back(arg);
    }
    if (panoramaPath.empty() || photoPaths.empty()) return Usage();

    cv::Mat panorama, alpha;
    if (!ReadPanorama(panoramaPath, panorama, alpha)) {
        std::fprintf(stderr, "pano-quality: cannot read %s\n", panoramaPath.c_str());
        return 1;
    }
    std::vector<cv::Mat> photos, photosGrey;
    for (const std::string& path : photoPaths) {
        cv::Mat photo = cv::imread(path, cv::IMREAD_COLOR);
        if (photo.empty()) {
            std::fprintf(stderr, "pano-quality: cannot read %s\n", path.c_str());
            return 1;
        }
        cv::Mat grey;
        cv::cvtColor(photo, grey, cv::COLOR_BGR2GRAY);
        photos.push_back(std::move(photo));
        photosGrey.push_back(std::move(grey));
    }
    std::vector<cv::Matx23d> truth;
    if (!truthPath.empty() && !ReadTruth(truthPath, photoPaths, truth)) {
        std::fprintf(stderr, "pano-quality: %s does not give every photo's geometry\n",
                     truthPath.c_str());
        return 1;
    }

    cv::Mat panoramaGrey;
    cv::cvtColor(panorama, panoramaGrey, cv::COLOR_BGR2GRAY);
    const std::vector<Placement> placements = PlacePhotos(panoramaGrey, photosGrey);
    int placed = 0;
    double rmsSum = 0.0, rmsMax = 0.0;
    for (const Placement& p : placements) {
        if (!p.placed) continue;
        ++placed;
        rmsSum += p.rms;
        rmsMax = std::max(rmsMax, p.rms);
    }
    const TruthError truthError =
        truth.empty() ? TruthError{} : CompareWithTruth(placements, truth, panorama.size());
    const OverlapMeasures overlaps = MeasureOverlaps(panorama, alpha, photos, placements);

    std::printf("placed=%d/%zu", placed, photoPaths.size());
    PrintValue("rms", placed > 0, placed ? rmsSum / placed : 0.0, 2);
    PrintValue("rms_max", placed > 0, rmsMax, 2);
    PrintValue("reproj", truthError.valid, truthError.mean, 2);
    PrintValue("reproj_max", truthError.valid, truthError.max, 2);
    PrintValue("psnr", overlaps.pairs > 0, overlaps.psnr, 2);
    PrintValue("seam", overlaps.seamPixels > 0, overlaps.seamJump, 2);
    PrintValue("coverage", true, overlaps.coverage, 4);
    std::printf(" size=%dx%d\n", panorama.cols, panorama.rows);
    return 0;
}
