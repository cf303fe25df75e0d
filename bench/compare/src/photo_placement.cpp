/*
 * Finds each photo inside a panorama by matching local features and fitting a homography, then
 * scores the positions against known geometry. PlacePhotos returns one Placement per photo, in
 * input order, together with the matches its fit kept. CompareWithTruth works from those stored
 * matches rather than from the homographies, so it runs on that result and needs the truth in the
 * same photo order. A photo that cannot be placed stays in the vector with placed false, which
 * keeps the indices of both lists lined up.
 */
#include "photo_placement.h"

#include <algorithm>
#include <cmath>

#include <opencv2/calib3d.hpp>
#include <opencv2/features2d.hpp>

namespace {

constexpr float kRatio = 0.75f;        // Lowe's ratio test
constexpr double kRansacPixels = 6.0;  // loose enough for the stitchers' projections
// A photo's count can only shrink from keypoints to ratio-test survivors to inliers, so testing
// the same minimum at each step drops a hopeless photo early.
constexpr int kMinInliers = 40;        // fewer: the photo is not in the panorama

std::vector<cv::Point2f> Apply(const cv::Matx33d& h, const std::vector<cv::Point2f>& points) {
    std::vector<cv::Point2f> out;
    cv::perspectiveTransform(points, out, cv::Mat(h));
    return out;
}

// Cubic terms of a point scaled into [-1, 1].
void CubicRow(double x, double y, double* row) {
    const double terms[10] = {1,     x,         y,         x * x,     x * y,
                              y * y, x * x * x, x * x * y, x * y * y, y * y * y};
    std::copy(terms, terms + 10, row);
}

}  // namespace

std::vector<Placement> PlacePhotos(const cv::Mat& panoramaGrey,
                                   const std::vector<cv::Mat>& photosGrey) {
    cv::Ptr<cv::SIFT> sift = cv::SIFT::create();
    std::vector<cv::KeyPoint> panoramaKeys;
    cv::Mat panoramaDescriptors;
    sift->detectAndCompute(panoramaGrey, cv::noArray(), panoramaKeys, panoramaDescriptors);

    std::vector<Placement> placements(photosGrey.size());
    // The placements are already sized, so the caller still gets one unplaced entry per photo.
    if (panoramaKeys.size() < static_cast<size_t>(kMinInliers)) return placements;
    cv::FlannBasedMatcher matcher;
    // The panorama is the train side and is indexed once; every photo then queries that index.
    // Hence queryIdx refers to the photo's keypoints and trainIdx to the panorama's.
    matcher.add(panoramaDescriptors);
    matcher.train();

    for (size_t i = 0; i < photosGrey.size(); ++i) {
        std::vector<cv::KeyPoint> keys;
        cv::Mat descriptors;
        sift->detectAndCompute(photosGrey[i], cv::noArray(), keys, descriptors);
        if (keys.size() < static_cast<size_t>(kMinInliers)) continue;
        std::vector<std::vector<cv::DMatch>> knn;
        matcher.knnMatch(descriptors, knn, 2);
        std::vector<cv::Point2f> from, to;
        for (const auto& pair : knn) {
            // The best match must be clearly nearer than the second best: with the second at a
            // distance of 200, 149 passes and 150 does not. Without a second neighbour there is
            // nothing to compare against.
            if (pair.size() < 2 || pair[0].distance >= kRatio * pair[1].distance) continue;
            from.push_back(keys[pair[0].queryIdx].pt);
            to.push_back(panoramaKeys[pair[0].trainIdx].pt);
        }
        if (from.size() < static_cast<size_t>(kMinInliers)) continue;
        std::vector<unsigned char> inlier;
        // The tolerance is measured on the destination side, that is in panorama pixels. At most
        // 5000 samples are tried, fewer once the confidence of 0.999 is reached.
        cv::Mat h = cv::findHomography(from, to, cv::RANSAC, kRansacPixels, inlier, 5000, 0.999);
        if (h.empty()) continue;
        Placement& p = placements[i];
        for (size_t k = 0; k < from.size(); ++k) {
            if (!inlier[k]) continue;
            p.photoPoints.push_back(from[k]);
            p.panoramaPoints.push_back(to[k]);
        }
        // A photo dropped here keeps the points just stored, so readers have to test placed before
        // using them.
        if (p.photoPoints.size() < static_cast<size_t>(kMinInliers)) continue;
        p.placed = true;
        p.homography = cv::Matx33d(h);
        const std::vector<cv::Point2f> mapped = Apply(p.homography, p.photoPoints);
        double sum = 0.0;
        for (size_t k = 0; k < mapped.size(); ++k) {
            const cv::Point2f d = mapped[k] - p.panoramaPoints[k];
            sum += d.dot(d);
        }
        // At least kMinInliers points got this far, so the divisor is not zero.
        p.rms = std::sqrt(sum / mapped.size());
    }
    return placements;
}

TruthError CompareWithTruth(const std::vector<Placement>& placements,
                            const std::vector<cv::Matx23d>& truth, cv::Size panoramaSize) {
    TruthError result;
    // Scales pixels so that the panorama spans -1 to 1: at a width of 4000, x = 3000 gives 3000 *
    // 0.0005 - 1 = 0.5. Raw pixels would put cubes in the billions beside the constant term 1 and
    // make the fit numerically poor.
    const double sx = 2.0 / std::max(1, panoramaSize.width),
                 sy = 2.0 / std::max(1, panoramaSize.height);
    // All matches: panorama point -> where the truth puts the photo point.
    std::vector<cv::Point2d> pano, canvas;
    // Runs parallel to pano and canvas and names the photo of each match, for the per-photo sums
    // at the end.
    std::vector<int> owner;
    for (size_t i = 0; i < placements.size() && i < truth.size(); ++i) {
        if (!placements[i].placed) continue;
        for (size_t k = 0; k < placements[i].photoPoints.size(); ++k) {
            const cv::Point2f& p = placements[i].photoPoints[k];
            const cv::Point2f& q = placements[i].panoramaPoints[k];
            pano.emplace_back(q.x * sx - 1.0, q.y * sy - 1.0);
            canvas.push_back(truth[i] * cv::Vec3d(p.x, p.y, 1.0));
            owner.push_back(static_cast<int>(i));
        }
    }
    // Each axis has ten unknown coefficients; with fewer than two matches per unknown the result
    // stays invalid.
    if (pano.size() < 20) return result;

    std::vector<char> kept(pano.size(), 1);
    cv::Mat coefficients;
    std::vector<double> error(pano.size());
    // Fit, drop the far matches (false ones that passed a photo's RANSAC), fit again.
    for (int pass = 0; pass < 2; ++pass) {
        // The second pass still has enough rows: the limit is never below the median, so of 20
        // matches at least 11 remain for the ten unknowns.
        const int rows = static_cast<int>(std::count(kept.begin(), kept.end(), 1));
        cv::Mat a(rows, 10, CV_64F), b(rows, 2, CV_64F);
        for (size_t k = 0, r = 0; k < pano.size(); ++k) {
            if (!kept[k]) continue;
            CubicRow(pano[k].x, pano[k].y, a.ptr<double>(static_cast<int>(r)));
            b.at<double>(static_cast<int>(r), 0) = canvas[k].x;
            b.at<double>(static_cast<int>(r), 1) = canvas[k].y;
            ++r;
        }
        // QR takes more rows than unknowns and gives the least-squares solution, one column of
        // coefficients for x and one for y.
        if (!cv::solve(a, b, coefficients, cv::DECOMP_QR)) return result;
        // Errors are taken for all matches, also those left out of the fit, because the per-photo
        // sums need them.
        for (size_t k = 0; k < pano.size(); ++k) {
            double row[10];
            CubicRow(pano[k].x, pano[k].y, row);
            double x = 0.0, y = 0.0;
            for (int t = 0; t < 10; ++t) {
                x += row[t] * coefficients.at<double>(t, 0);
                y += row[t] * coefficients.at<double>(t, 1);
            }
            error[k] = std::hypot(x - canvas[k].x, y - canvas[k].y);
        }
        std::vector<double> sorted = error;
        std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
        // Five times the median, but at least 2 pixels: a median of 0.3 gives 2, a median of 1
        // gives 5. The floor keeps a very good fit from rejecting ordinary small errors.
        const double limit = std::max(2.0, 5.0 * sorted[sorted.size() / 2]);
        for (size_t k = 0; k < pano.size(); ++k) kept[k] = error[k] <= limit;
    }

    std::vector<double> sum(placements.size(), 0.0);
    std::vector<int> count(placements.size(), 0);
    // Every match of a photo counts: a misplaced photo must not hide behind the rejection.
    for (size_t k = 0; k < pano.size(); ++k) {
        sum[owner[k]] += error[k] * error[k];
        ++count[owner[k]];
    }
    int photos = 0;
    for (size_t i = 0; i < placements.size(); ++i) {
        // Photos without matches are left out, so they do not pull the mean towards zero.
        if (count[i] == 0) continue;
        const double rms = std::sqrt(sum[i] / count[i]);
        result.mean += rms;
        result.max = std::max(result.max, rms);
        ++photos;
    }
    if (photos == 0) return result;
    result.mean /= photos;
    result.valid = true;
    return result;
}
