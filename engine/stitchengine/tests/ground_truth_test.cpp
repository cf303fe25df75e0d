// Ground truth: views rendered from a real photo by known camera turns (the
// photo seen as a flat scene, or wrapped round a full-circle cylinder about
// the camera for the 360 row; the column is the row's views handed over a
// quarter turn) are stitched. Every neighbouring pair of warped images agrees
// in its overlap, the panorama registers back onto the photo inside the crop,
// and the crop holds covered pixels only.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "Image.h"
#include "Mask.h"
#include "Rect.h"
#include "StitchOptions.h"
#include "photo_views.h"
#include "turns.h"

namespace {

// Fill colour 0x00BBGGRR = magenta: no photo pixel here has it.
constexpr long kFill = 0xFF00FF;

double Sample(const Picture& p, double x, double y, int channel, bool wrapX) {
    if (wrapX) x = std::fmod(std::fmod(x, p.width) + p.width, p.width);
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const double fx = x - x0, fy = y - y0;
    const auto at = [&](int xx, int yy) {
        if (wrapX) xx = (xx % p.width + p.width) % p.width;
        xx = std::clamp(xx, 0, p.width - 1);
        yy = std::clamp(yy, 0, p.height - 1);
        return double(p.pixels[(size_t(yy) * p.width + xx) * 3 + channel]);
    };
    return (at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx) * (1 - fy) +
           (at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx) * fy;
}

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<Vec3, 3>;

// A camera ray (x right, y up, z backwards) of a view turned by pitch
// (positive up) and then yaw (about the vertical, positive to the left),
// in the scene's frame.
Vec3 SceneRay(double yawDeg, double pitchDeg, double rx, double ry, double rz) {
    const double cy = std::cos(yawDeg * kDegree), sy = std::sin(yawDeg * kDegree);
    const double cp = std::cos(pitchDeg * kDegree), sp = std::sin(pitchDeg * kDegree);
    const double py = ry * cp - rz * sp, pz = ry * sp + rz * cp;
    return {rx * cy + pz * sy, py, -rx * sy + pz * cy};
}

// Where a scene ray meets the photo (top-down pixels): the photo seen as a
// plane at distance planeF, or wrapped round a full-circle cylinder.
void PhotoPosition(const Picture& src, bool cylinder, double planeF, const Vec3& d, double& sx,
                   double& sy) {
    if (cylinder) {
        const double radius = src.width / (2 * 3.141592653589793);
        sx = std::atan2(d[0], -d[2]) * radius + src.width / 2.0;
        sy = (src.height - 1) * 0.5 - radius * d[1] / std::hypot(d[0], d[2]);
    } else {
        sx = (src.width - 1) * 0.5 + planeF * d[0] / -d[2];
        sy = (src.height - 1) * 0.5 - planeF * d[1] / -d[2];
    }
}

// A W x H view with focal length f, turned by yaw and pitch, of the photo.
Picture RotatedView(const Picture& src, bool cylinder, double planeF, double yawDeg,
                    double pitchDeg, int W, int H, double f) {
    Picture v;
    v.width = W;
    v.height = H;
    v.pixels.resize(size_t(W) * H * 3);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            double sxp, syp;
            PhotoPosition(src, cylinder, planeF,
                          SceneRay(yawDeg, pitchDeg, x - (W - 1) * 0.5, (H - 1) * 0.5 - y, -f), sxp,
                          syp);
            for (int c = 0; c < 3; ++c)
                v.pixels[(size_t(y) * W + x) * 3 + c] =
                    static_cast<uint8_t>(std::lround(Sample(src, sxp, syp, c, cylinder)));
        }
    return v;
}

struct Turn {
    double yaw, pitch;
};

// Grid rows run up the picture: rows are counted in the bottom-up order of
// the pictures' rows, so row 0 holds the views turned lowest.
struct GroundTruthCase {
    const char* name;
    tagStitchStyle style;
    long cols, rows;
    bool cylinder;
    int width, height;
    double focal;
    std::vector<Turn> turns;   // row-major over the grid
    bool quarterTurn = false;  // views handed over turned a quarter clockwise, left edge on top

    int HandedWidth() const { return quarterTurn ? height : width; }
    int HandedHeight() const { return quarterTurn ? width : height; }
};

// The view as the engine gets it.
Picture HandedView(const GroundTruthCase& c, const Picture& view) {
    if (!c.quarterTurn) return view;
    Picture t;
    t.width = view.height;
    t.height = view.width;
    t.pixels.resize(view.pixels.size());
    for (int v = 0; v < t.height; ++v)
        for (int u = 0; u < t.width; ++u)
            std::memcpy(&t.pixels[(size_t(v) * t.width + u) * 3],
                        &view.pixels[(size_t(view.height - 1 - u) * view.width + v) * 3], 3);
    return t;
}

// The scene ray of a handed view's pixel (xs, ys), ys counting rows from the bottom.
Vec3 HandedPixelRay(const GroundTruthCase& c, const Turn& turn, double xs, double ys) {
    double x = xs, y = c.HandedHeight() - 1 - ys;  // top-down in the handed picture
    if (c.quarterTurn) {
        const double u = x;
        x = y;
        y = c.height - 1 - u;
    }
    return SceneRay(turn.yaw, turn.pitch, x - (c.width - 1) * 0.5, (c.height - 1) * 0.5 - y,
                    -c.focal);
}

// Mean absolute difference of two kept warped images over the pixels both cover.
double PairDifference(CStitchOptions& o, const tagRECT& ra, long imageA, long maskA,
                      const CStitchElement& b, long& common) {
    CImage ia, ib;
    CMask ma, mb;
    common = 0;
    if (!o.m_fileManager.LoadImageFile(imageA, &ia) || !o.m_fileManager.LoadMaskFile(maskA, &ma) ||
        !o.m_fileManager.LoadImageFile(b.m_lWarpImageFile, &ib) ||
        !o.m_fileManager.LoadMaskFile(b.m_lWarpMaskFile, &mb) || ia.Lock() || ib.Lock())
        return 1e9;
    tagRECT both;
    IntersectRect(&both, &ra, &b.m_rcWarp);
    double sum = 0;
    for (long y = both.top; y < both.bottom; ++y)
        for (long x = both.left; x < both.right; ++x) {
            const unsigned long ya = y - ra.top, xa = x - ra.left;
            const unsigned long yb = y - b.m_rcWarp.top, xb = x - b.m_rcWarp.left;
            if (!ma.GetPixel(ya, xa) || !mb.GetPixel(yb, xb)) continue;
            const uint8_t* pa = ia.m_pBits + ya * ia.m_lRowBytes + 3 * xa;
            const uint8_t* pb = ib.m_pBits + yb * ib.m_lRowBytes + 3 * xb;
            for (int c = 0; c < 3; ++c) sum += std::abs(int(pa[c]) - int(pb[c]));
            ++common;
        }
    ia.Unlock();
    ib.Unlock();
    return common ? sum / (3.0 * common) : 1e9;
}

Vec3 Unit(const Vec3& v) {
    const double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return {v[0] / n, v[1] / n, v[2] / n};
}

// The rotation nearest to m (its orthogonal polar factor): m averaged with
// its inverse transpose until it stops changing.
Mat3 NearestRotation(Mat3 m) {
    for (int step = 0; step < 40; ++step) {
        Mat3 cofactor;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                cofactor[i][j] = m[(i + 1) % 3][(j + 1) % 3] * m[(i + 2) % 3][(j + 2) % 3] -
                                 m[(i + 1) % 3][(j + 2) % 3] * m[(i + 2) % 3][(j + 1) % 3];
        const double det =
            m[0][0] * cofactor[0][0] + m[0][1] * cofactor[0][1] + m[0][2] * cofactor[0][2];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) m[i][j] = 0.5 * (m[i][j] + cofactor[i][j] / det);
    }
    return m;
}

// The panorama frame's point of canvas pixel (x, y) on the surface the
// engine unrolls: a sphere for the wide-angle method, otherwise a cylinder
// (lying on its side for a column).
Vec3 SurfacePoint(long style, long method, double radius, double x, double y) {
    const double theta = x / radius, phi = y / radius;
    if (method == METHOD_WIDEANGLE)
        return {radius * std::cos(phi) * std::sin(theta), radius * std::sin(phi),
                -radius * std::cos(phi) * std::cos(theta)};
    if (style == STITCH_VERTICAL) return {x, radius * std::sin(phi), -radius * std::cos(phi)};
    return {radius * std::sin(theta), y, -radius * std::cos(theta)};
}

Vec3 Times(const Mat3& m, const Vec3& v) {
    Vec3 out{};
    for (int i = 0; i < 3; ++i) out[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
    return out;
}

// A canvas point and the scene ray it should show.
struct Correspondence {
    double x, y;
    Vec3 scene;
};

// Canvas points of one element paired with scene rays: the engine's own
// geometry sends each point into the element's view, the view's known turn
// sends that view pixel into the scene.
void AddCorrespondences(const CStitchOptions& o, const GroundTruthCase& c, const CStitchElement& e,
                        double radius, std::vector<Correspondence>& out) {
    const double focal = o.m_camera.m_dFocalLength;  // the working level is level 0
    const double cx = (c.HandedWidth() - 1) * 0.5, cy = (c.HandedHeight() - 1) * 0.5;
    const Turn& turn = c.turns[std::stoul(reinterpret_cast<const char*>(e.m_szPath) + 4)];
    const auto& t = e.m_tfImage.m_dMatrix;
    for (long y = e.m_rcWarp.top; y < e.m_rcWarp.bottom; y += 6)
        for (long x = e.m_rcWarp.left; x < e.m_rcWarp.right; x += 6) {
            const Vec3 p = SurfacePoint(o.m_matrix.m_lStyle, o.m_lMethod, radius, x, y);
            Vec3 v{};
            for (int j = 0; j < 3; ++j) v[j] = p[0] * t[0][j] + p[1] * t[1][j] + p[2] * t[2][j];
            if (!(v[2] < 0)) continue;
            const double xs = cx + v[0] * -focal / v[2], ys = cy + v[1] * -focal / v[2];
            if (xs < 0 || ys < 0 || xs > c.HandedWidth() - 1 || ys > c.HandedHeight() - 1) continue;
            out.push_back({double(x), double(y), Unit(HandedPixelRay(c, turn, xs, ys))});
        }
}

// The panorama-to-scene mapping of canvas pixels: the engine's surface laid
// out with the given radius, then a rotation.
struct SceneMapping {
    double radius = 1;
    Mat3 rotation{};
    double residual = 1e9;  // mean distance of mapped and true unit rays
};

SceneMapping FitMapping(const CStitchOptions& o, const std::vector<Correspondence>& pairs,
                        double radius) {
    SceneMapping fit;
    fit.radius = radius;
    Mat3 sum{};
    for (const Correspondence& k : pairs) {
        const Vec3 p = Unit(SurfacePoint(o.m_matrix.m_lStyle, o.m_lMethod, radius, k.x, k.y));
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) sum[i][j] += k.scene[i] * p[j];
    }
    if (pairs.empty()) return fit;
    fit.rotation = NearestRotation(sum);
    double total = 0;
    for (const Correspondence& k : pairs) {
        const Vec3 d = Times(
            fit.rotation, Unit(SurfacePoint(o.m_matrix.m_lStyle, o.m_lMethod, radius, k.x, k.y)));
        total += std::hypot(d[0] - k.scene[0], d[1] - k.scene[1], d[2] - k.scene[2]);
    }
    fit.residual = total / pairs.size();
    return fit;
}

// Mean absolute difference between the panorama inside the crop and the
// photo the views were cut from. Each canvas pixel goes to a panorama-frame
// ray by the engine's surface and then into the scene by one similarity
// (a rotation, and a scale of the surface that takes up an overall error of
// the focal length), fitted over all views, so that misplaced views and seam
// steps show. A full circle has its radius fixed by its perimeter and
// spreads its closure error round the circle on purpose: there every pixel
// takes the rotation fitted over the view whose warp centre is nearest,
// which still shows misfits at the seams.
double RegistrationError(const CStitchOptions& o, const GroundTruthCase& c, const Picture& src,
                         const uint8_t* bits, size_t rowBytes, const tagRECT& crop,
                         long& compared) {
    const double focal = o.m_camera.m_dFocalLength;
    const long perimeter = static_cast<long>(2 * 3.141592653589793 * focal + 0.5);
    const double radius = perimeter * 0.5 / 3.141592653589793;
    const CStitchMatrix& m = o.m_matrix;
    const bool perView = m.m_lStyle == STITCH_360;
    std::vector<const CStitchElement*> elements;
    std::vector<SceneMapping> mappings;
    std::vector<Correspondence> all;
    for (long r = 0; r < m.m_lRows; ++r)
        for (long col = 0; col < m.m_lCols; ++col) {
            const CStitchElement* e = m.GetElement(col, r);
            std::vector<Correspondence> own;
            AddCorrespondences(o, c, *e, radius, perView ? own : all);
            elements.push_back(e);
            if (perView) mappings.push_back(FitMapping(o, own, radius));
        }
    if (!perView) {
        mappings.assign(1, SceneMapping{});
        for (double scale = 0.95; scale < 1.05; scale += 0.0025) {
            const SceneMapping fit = FitMapping(o, all, radius * scale);
            if (fit.residual < mappings[0].residual) mappings[0] = fit;
        }
    }
    const auto mappingAt = [&](long x, long y) -> const SceneMapping& {
        size_t best = 0;
        double nearest = 1e18;
        for (size_t k = 0; perView && k < elements.size(); ++k) {
            const tagRECT& w = elements[k]->m_rcWarp;
            const double d = std::hypot(x - 0.5 * (w.left + w.right), y - 0.5 * (w.top + w.bottom));
            if (d < nearest) nearest = d, best = k;
        }
        return mappings[best];
    };
    double total = 0;
    compared = 0;
    for (long row = crop.top; row < crop.bottom; row += 2)
        for (long col = crop.left; col < crop.right; col += 2) {
            const long x = o.m_rcCanvas.left + col, y = o.m_rcCanvas.top + row;
            const SceneMapping& map = mappingAt(x, y);
            const Vec3 d =
                Times(map.rotation, SurfacePoint(m.m_lStyle, o.m_lMethod, map.radius, x, y));
            double sx, sy;
            PhotoPosition(src, c.cylinder, 700, d, sx, sy);
            if (sy < 0 || sy > src.height - 1 || (!c.cylinder && (sx < 0 || sx > src.width - 1)))
                continue;
            const uint8_t* q = bits + row * rowBytes + 3 * col;
            for (int ch = 0; ch < 3; ++ch)
                total += std::fabs(q[ch] - Sample(src, sx, sy, ch, c.cylinder));
            ++compared;
        }
    return compared ? total / (3.0 * compared) : 1e9;
}

class GroundTruth : public ::testing::TestWithParam<GroundTruthCase> {};

TEST_P(GroundTruth, PanoramaRegistersOntoThePhotoAndTheCropIsCovered) {
    const GroundTruthCase& c = GetParam();
    const Picture& src =
        c.cylinder ? TestPhoto("slope/image01.jpg") : TestPhoto("slope/image02.jpg", 1024, 768);
    PictureHost host;
    std::vector<std::string> names;
    std::vector<tagPOINT> sizes;
    for (size_t i = 0; i < c.turns.size(); ++i) {
        names.push_back("turn" + std::to_string(i));
        host.Add(names.back(),
                 HandedView(c, RotatedView(src, c.cylinder, 700, c.turns[i].yaw, c.turns[i].pitch,
                                           c.width, c.height, c.focal)));
        sizes.push_back(tagPOINT{c.HandedWidth(), c.HandedHeight()});
    }
    auto slots = PathSlots(names);
    auto* paths = reinterpret_cast<unsigned char(*)[1024]>(slots.data());
    StitchCallbackTable table = host.Table();
    StitchHandle h = PSCreateStitch(c.style, OUTPUT_FULL, 0, &table);
    ASSERT_TRUE(h);
    ASSERT_EQ(PSLoadImages(h, static_cast<long>(names.size()), paths, sizes.data()), 0);
    long cols = c.cols, rows = c.rows;
    DIBHandle result = nullptr;
    tagRECT crop{};
    tagRECT* overlaps = nullptr;
    unsigned short** seams = nullptr;
    long overlapCount = 0, seamCount = 0;
    ASSERT_EQ(PSAutoStitch(h, kFill, &cols, &rows, paths, &result, &overlaps, &overlapCount, &seams,
                           &seamCount, &crop),
              0);
    EXPECT_EQ(cols * rows, c.cols * c.rows) << "every view is used";
    // One overlap and one seam per neighbouring pair, the closing pair of a
    // circle included; a grid adds the seams between its row strips.
    const long n = c.cols * c.rows;
    const long pairs = c.style == STITCH_360    ? n
                       : c.style == STITCH_TILE ? (c.cols + 1) * c.rows - 2
                                                : n - 1;
    EXPECT_EQ(overlapCount, pairs);
    EXPECT_EQ(seamCount, c.style == STITCH_TILE ? n - 1 : pairs);
    for (long i = 0; i < seamCount; ++i) EXPECT_TRUE(seams[i]) << "seam " << i;

    CStitchMatrix& m = h->m_matrix;
    for (long r = 0; r < m.m_lRows; ++r)
        for (long col = 0; col < m.m_lCols; ++col) {
            const CStitchElement* e = m.GetElement(col, r);
            ASSERT_TRUE(e);
            const bool closing = c.style == STITCH_360 && col == m.m_lCols - 1;
            const CStitchElement* right = m.GetElement(closing ? 0 : col + 1, r);
            const CStitchElement* down = m.GetElement(col, r + 1);
            for (const CStitchElement* n : {right, down}) {
                if (!n) continue;
                SCOPED_TRACE(testing::Message()
                             << "cell " << col << "," << r << (n == down ? " down" : " right"));
                long common = 0;
                const bool wrapped = closing && n == right;
                const double mae =
                    PairDifference(*h, wrapped ? e->m_rcExtra : e->m_rcWarp,
                                   wrapped ? e->m_lExtraImageFile : e->m_lWarpImageFile,
                                   wrapped ? e->m_lExtraMaskFile : e->m_lWarpMaskFile, *n, common);
                EXPECT_GT(common, 500);
                EXPECT_LT(mae, 3.0);
            }
        }

    // The crop holds no pixel left at the fill colour.
    int32_t width = 0, height = 0;
    std::memcpy(&width, *result + 4, 4);
    std::memcpy(&height, *result + 8, 4);
    const size_t rowBytes = (size_t(width) * 3 + 3) & ~size_t{3};
    const auto* bits = reinterpret_cast<const uint8_t*>(*result + 40);
    // The crop reaches beyond one view along the turn.
    if (c.style == STITCH_VERTICAL)
        ASSERT_GT(crop.bottom - crop.top, c.HandedHeight());
    else
        ASSERT_GT(crop.right - crop.left, c.HandedWidth());
    long uncovered = 0;
    for (long y = crop.top; y < crop.bottom; ++y)
        for (long x = crop.left; x < crop.right; ++x) {
            const uint8_t* p = bits + y * rowBytes + 3 * x;
            uncovered += p[0] == 255 && p[1] == 0 && p[2] == 255;
        }
    EXPECT_EQ(uncovered, 0);

    ASSERT_EQ(h->m_lWorkLevel, 0);
    long compared = 0;
    const double registration = RegistrationError(*h, c, src, bits, rowBytes, crop, compared);
    EXPECT_GT(compared, (crop.right - crop.left) * (crop.bottom - crop.top) / 8);
    EXPECT_LT(registration, 3.0) << "focal length " << h->m_camera.m_dFocalLength;
    PSReleaseStitch(h);
}

INSTANTIATE_TEST_SUITE_P(
    Turns, GroundTruth,
    ::testing::Values(
        GroundTruthCase{
            "row", STITCH_HORIZONTAL, 3, 1, false, 320, 240, 400, {{18, 0}, {0, 0}, {-18, 0}}},
        GroundTruthCase{"column",
                        STITCH_VERTICAL,
                        1,
                        3,
                        false,
                        320,
                        240,
                        400,
                        {{-18, 0}, {0, 0}, {18, 0}},
                        true},
        GroundTruthCase{"tile",
                        STITCH_TILE,
                        3,
                        3,
                        false,
                        320,
                        240,
                        400,
                        {{16, -12},
                         {0, -12},
                         {-16, -12},
                         {16, 0},
                         {0, 0},
                         {-16, 0},
                         {16, 12},
                         {0, 12},
                         {-16, 12}}},
        GroundTruthCase{
            "circle",
            STITCH_360,
            8,
            1,
            true,
            360,
            270,
            326,
            {{0, 0}, {-45, 0}, {-90, 0}, {-135, 0}, {-180, 0}, {-225, 0}, {-270, 0}, {-315, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
