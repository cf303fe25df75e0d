/*
 * Scores a panorama by warping its placed source photos back into its frame. The warped photos are
 * first compared with each other for PSNR, then with the panorama to label each pixel with the
 * photo it most resembles. Seam steps are measured where that label changes, and coverage falls
 * back on the same labels when there is no alpha plane. The labels index the list of warped
 * photos, so that list must not change once labelling starts.
 */
#include "overlap_measures.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include <opencv2/imgproc.hpp>

namespace {

// Applied twice in PairPsnr: first to the shared box as a cheap rejection, then to the pixels both
// masks cover. A 100 x 50 overlap just passes.
constexpr int kMinOverlapPixels = 5000;
// Label for pixels no photo covers. Labels are 8-bit, which leaves 0 to 254 for photos.
constexpr uint8_t kNoPhoto = 255;

// One photo warped into the panorama's frame, kept only over its bounding box.
struct WarpedPhoto {
    cv::Rect box;    // in panorama pixels
    cv::Mat colour;  // 8-bit BGR, box-sized
    cv::Mat grey;    // float
    cv::Mat mask;    // 8-bit, 255 where the photo has pixels (edges trimmed)

    // Takes panorama coordinates. The box test comes first because it keeps the mask lookup in
    // range.
    bool Covers(int x, int y) const {
        return box.contains({x, y}) && mask.at<uint8_t>(y - box.y, x - box.x) != 0;
    }
    // Does no range check, so call it only for a pixel that Covers accepts.
    float Grey(int x, int y) const { return grey.at<float>(y - box.y, x - box.x); }
};

// Finds the box from the mapped photo corners, clipped to the panorama. A photo landing wholly
// outside returns with an empty box and no images, and the caller drops it.
WarpedPhoto Warp(const cv::Mat& photo, const cv::Matx33d& h, cv::Size panoramaSize) {
    WarpedPhoto w;
    const std::vector<cv::Point2f> corners = {{0, 0},
                                              {float(photo.cols), 0},
                                              {float(photo.cols), float(photo.rows)},
                                              {0, float(photo.rows)}};
    std::vector<cv::Point2f> mapped;
    cv::perspectiveTransform(corners, mapped, cv::Mat(h));
    w.box = cv::boundingRect(mapped) & cv::Rect(0, 0, panoramaSize.width, panoramaSize.height);
    if (w.box.empty()) return w;
    // Moves the box corner to the origin after the homography: with box.x = 300, panorama column
    // 310 becomes column 10 of the warped image.
    const cv::Matx33d shift(1, 0, -w.box.x, 0, 1, -w.box.y, 0, 0, 1);
    const cv::Matx33d toBox = shift * h;
    cv::warpPerspective(photo, w.colour, cv::Mat(toBox), w.box.size(), cv::INTER_LINEAR,
                        cv::BORDER_CONSTANT);
    const cv::Mat full(photo.size(), CV_8U, cv::Scalar(255));
    // Nearest neighbour keeps the mask at 0 or 255, with no blended values along the edge.
    cv::warpPerspective(full, w.mask, cv::Mat(toBox), w.box.size(), cv::INTER_NEAREST,
                        cv::BORDER_CONSTANT);
    // Edge pixels are interpolated with the border: leave them out.
    cv::erode(w.mask, w.mask, cv::Mat(), cv::Point(-1, -1), 2);
    cv::Mat grey8;
    cv::cvtColor(w.colour, grey8, cv::COLOR_BGR2GRAY);
    grey8.convertTo(w.grey, CV_32F);
    return w;
}

// PSNR of two warped photos where both have pixels; false when they barely meet.
bool PairPsnr(const WarpedPhoto& a, const WarpedPhoto& b, double& psnr) {
    const cv::Rect both = a.box & b.box;
    if (both.area() < kMinOverlapPixels) return false;
    // The shared rectangle in each photo's own box coordinates: if it starts at x = 400 and a.box
    // at 300, ra.x is 100.
    const cv::Rect ra = both - a.box.tl(), rb = both - b.box.tl();
    double sum = 0.0;
    long count = 0;
    for (int y = 0; y < both.height; ++y) {
        const uint8_t* ma = a.mask.ptr<uint8_t>(ra.y + y) + ra.x;
        const uint8_t* mb = b.mask.ptr<uint8_t>(rb.y + y) + rb.x;
        const uint8_t* ca = a.colour.ptr<uint8_t>(ra.y + y) + 3 * ra.x;
        const uint8_t* cb = b.colour.ptr<uint8_t>(rb.y + y) + 3 * rb.x;
        for (int x = 0; x < both.width; ++x) {
            if (!ma[x] || !mb[x]) continue;
            for (int c = 0; c < 3; ++c) {
                const double d = double(ca[3 * x + c]) - cb[3 * x + c];
                sum += d * d;
            }
            ++count;
        }
    }
    if (count < kMinOverlapPixels) return false;
    // The count is of pixels, so three channels make the divisor 3 * count. The floor avoids
    // dividing by zero for identical overlaps and caps the result near 148 dB; a mean square error
    // of 65.025 gives 30 dB.
    const double mse = std::max(sum / (3.0 * count), 1e-10);
    psnr = 10.0 * std::log10(255.0 * 255.0 / mse);
    return true;
}

}  // namespace

OverlapMeasures MeasureOverlaps(const cv::Mat& panorama, const cv::Mat& alpha,
                                const std::vector<cv::Mat>& photos,
                                const std::vector<Placement>& placements) {
    OverlapMeasures m;
    std::vector<WarpedPhoto> warped;
    for (size_t i = 0; i < photos.size(); ++i) {
        // placements must run parallel to photos. Skipped photos shift the later indexes, so an
        // index into warped is not a photo number.
        if (!placements[i].placed) continue;
        WarpedPhoto w = Warp(photos[i], placements[i].homography, panorama.size());
        if (!w.box.empty()) warped.push_back(std::move(w));
    }

    double psnrSum = 0.0;
    for (size_t i = 0; i < warped.size(); ++i) {
        for (size_t j = i + 1; j < warped.size(); ++j) {
            double psnr = 0.0;
            if (!PairPsnr(warped[i], warped[j], psnr)) continue;
            psnrSum += psnr;
            ++m.pairs;
        }
    }
    if (m.pairs) m.psnr = psnrSum / m.pairs;

    // Which photo each panorama pixel came from: the closest warped photo,
    // compared over a small window so single noisy pixels do not decide.
    cv::Mat panoramaGrey8, panoramaGrey;
    cv::cvtColor(panorama, panoramaGrey8, cv::COLOR_BGR2GRAY);
    panoramaGrey8.convertTo(panoramaGrey, CV_32F);
    cv::Mat label(panorama.size(), CV_8U, cv::Scalar(kNoPhoto));
    // Starting at the largest float lets the first photo covering a pixel claim it; later ones
    // need a strictly smaller difference, so ties keep the earlier photo.
    cv::Mat best(panorama.size(), CV_32F, cv::Scalar(std::numeric_limits<float>::max()));
    for (size_t k = 0; k < warped.size() && k < kNoPhoto; ++k) {
        const WarpedPhoto& w = warped[k];
        cv::Mat difference;
        cv::absdiff(panoramaGrey(w.box), w.grey, difference);
        cv::blur(difference, difference, cv::Size(5, 5));
        for (int y = 0; y < w.box.height; ++y) {
            const uint8_t* mask = w.mask.ptr<uint8_t>(y);
            const float* d = difference.ptr<float>(y);
            float* b = best.ptr<float>(w.box.y + y) + w.box.x;
            uint8_t* l = label.ptr<uint8_t>(w.box.y + y) + w.box.x;
            for (int x = 0; x < w.box.width; ++x) {
                if (mask[x] && d[x] < b[x]) {
                    b[x] = d[x];
                    l[x] = static_cast<uint8_t>(k);
                }
            }
        }
    }

    // Across each change of photo, the panorama's step less what the photos
    // themselves show there: what a seam adds.
    double jumpSum = 0.0;
    // Handles one pair of neighbouring pixels. Both photos must cover both pixels, so that each
    // can show its own step there. A panorama step of 30 where the photos step 10 and 14 adds 30 -
    // 12 = 18. A smaller step than the photos' mean adds 0 but still counts as a seam pixel, which
    // lowers the average.
    const auto visit = [&](int xa, int ya, int xb, int yb) {
        const uint8_t la = label.at<uint8_t>(ya, xa), lb = label.at<uint8_t>(yb, xb);
        if (la == lb || la == kNoPhoto || lb == kNoPhoto) return;
        const WarpedPhoto& wa = warped[la];
        const WarpedPhoto& wb = warped[lb];
        if (!wa.Covers(xa, ya) || !wa.Covers(xb, yb) || !wb.Covers(xa, ya) || !wb.Covers(xb, yb))
            return;
        const double step =
            std::abs(panoramaGrey.at<float>(ya, xa) - panoramaGrey.at<float>(yb, xb));
        const double own = 0.5 * (std::abs(wa.Grey(xa, ya) - wa.Grey(xb, yb)) +
                                  std::abs(wb.Grey(xa, ya) - wb.Grey(xb, yb)));
        jumpSum += std::max(0.0, step - own);
        ++m.seamPixels;
    };
    for (int y = 0; y < panorama.rows; ++y) {
        for (int x = 0; x < panorama.cols; ++x) {
            // Looking only right and down visits each neighbouring pair once.
            if (x + 1 < panorama.cols) visit(x, y, x + 1, y);
            if (y + 1 < panorama.rows) visit(x, y, x, y + 1);
        }
    }
    if (m.seamPixels) m.seamJump = jumpSum / m.seamPixels;

    // Covered: the stitcher's alpha where it wrote one; otherwise any pixel
    // that is not empty black, or that a photo lands on.
    long covered = 0;
    for (int y = 0; y < panorama.rows; ++y) {
        const cv::Vec3b* row = panorama.ptr<cv::Vec3b>(y);
        for (int x = 0; x < panorama.cols; ++x) {
            bool on;
            if (!alpha.empty()) {
                on = alpha.at<uint8_t>(y, x) != 0;
            } else {
                // The label keeps truly black scene content counted as covered when a photo lands
                // there.
                on = row[x] != cv::Vec3b(0, 0, 0) || label.at<uint8_t>(y, x) != kNoPhoto;
            }
            covered += on;
        }
    }
    m.coverage = panorama.empty() ? 0.0 : double(covered) / (double(panorama.cols) * panorama.rows);
    return m;
}
