/*
 * Checks CProjection's conversions between flat picture, cylinder or sphere surface, space and
 * film coordinates. Expected values follow from a camera looking along -z, with the picture's z as
 * the surface radius and the film's z as the focal distance. Single points are first compared with
 * hand-worked positions, then a grid of film points is sent to the picture and back under several
 * camera turns. Outputs are often filled with marker values beforehand, which shows whether a
 * conversion left them untouched.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Projection.h"
#include "tessaro/tessaro.h"
#include "turns.h"

namespace {

CStitchTransform Identity() {
    return CStitchTransform{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
}

// A small turn about all three axes, as hand-held photos have.
CStitchTransform Tilted() {
    // The angles are in radians, roughly 11.5, -5.7 and 2.9 degrees. All differ and none is zero,
    // so swapped axes or a transposed matrix would not go unnoticed as they could with the
    // identity.
    const double a = 0.2, b = -0.1, c = 0.05;
    const CStitchTransform x{
        {{1, 0, 0}, {0, std::cos(a), -std::sin(a)}, {0, std::sin(a), std::cos(a)}}};
    const CStitchTransform z{
        {{std::cos(c), -std::sin(c), 0}, {std::sin(c), std::cos(c), 0}, {0, 0, 1}}};
    const CStitchTransform y = RotationY(b);
    CStitchTransform xy = x.Multiple(&y);
    return xy.Multiple(&z);
}

TEST(Projection, PictureToFrameOnTheSurfaces) {
    // Picture x is arc length on a surface of radius z, so the angle is x / z. For x = 1000 * pi /
    // 2 and z = 1000 that is a quarter turn, giving (1000 * sin, y, -1000 * cos) = (1000, 50, 0).
    // On the sphere y is an arc too: 60 degrees up gives height 1000 * sin 60 and depth -1000 *
    // cos 60 = -500.
    struct Case {
        const char* name;
        long style, method;
        PictureCoord picture;
        CartesianCoord expected;
    } cases[] = {
        {"cylinder straight ahead", STITCH_HORIZONTAL, METHOD_AUTO, {0, 0, 1000}, {0, 0, -1000}},
        {"cylinder a quarter turn right",
         STITCH_HORIZONTAL,
         METHOD_AUTO,
         {1000 * kPi / 2, 50, 1000},
         {1000, 50, 0}},
        {"lying cylinder turns towards +y",
         STITCH_VERTICAL,
         METHOD_AUTO,
         {50, 1000 * kPi / 2, 1000},
         {50, 1000, 0}},
        {"sphere equator", STITCH_TILE, METHOD_WIDEANGLE, {1000 * kPi / 2, 0, 1000}, {1000, 0, 0}},
        {"sphere 60 degrees up",
         STITCH_TILE,
         METHOD_WIDEANGLE,
         {0, 1000 * kPi / 3, 1000},
         {0, 1000 * std::sin(kPi / 3), -500}},
        {"telephoto leaves the output as it was",
         STITCH_HORIZONTAL,
         METHOD_TELEPHOTO,
         {1, 2, 3},
         {7, 8, 9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CProjection projection(c.style, c.method);
        // The telephoto case expects exactly these markers back, since that method has no curved
        // surface to convert to.
        CartesianCoord out{7, 8, 9};
        projection.Picture2Cartesian(&c.picture, &out);
        EXPECT_NEAR(out.x, c.expected.x, 1e-9);
        EXPECT_NEAR(out.y, c.expected.y, 1e-9);
        EXPECT_NEAR(out.z, c.expected.z, 1e-9);
        // The radius goes in with the output: z must be set before the call, because x and y are
        // arc lengths on that radius.
        PictureCoord back{7, 8, c.picture.z};
        projection.Cartesian2Picture(&out, &back);
        if (c.method == METHOD_TELEPHOTO) {
            EXPECT_EQ(back.x, 7);
            EXPECT_EQ(back.y, 8);
        } else {
            EXPECT_NEAR(back.x, c.picture.x, 1e-9);
            EXPECT_NEAR(back.y, c.picture.y, 1e-9);
        }
    }
}

// Theta runs from straight ahead (-z) towards +x and stays in 0 to 2 pi. The point (-1, 0, -1)
// lies at -pi / 4 and must come out as 7 pi / 4. On the axis, where x and z are both 0, the angle
// is undefined and 0 is expected.
TEST(Projection, AnglesAroundTheAxisStayInOneTurnAndFinite) {
    struct Case {
        const char* name;
        CartesianCoord point;
        double theta;
    } cases[] = {
        {"left of ahead wraps below a full turn", {-1, 0, -1}, 2 * kPi - kPi / 4},
        {"right of ahead", {1, 0, -1}, kPi / 4},
        {"behind", {0, 0, 1}, kPi},
        {"on the axis", {0, 5, 0}, 0},
    };
    const CProjection projection(STITCH_HORIZONTAL, METHOD_AUTO);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CylindricalCoord cyl;
        projection.Cartesian2Cylindrical(&c.point, &cyl);
        EXPECT_NEAR(cyl.theta, c.theta, 1e-12);
        SphericalCoord sph;
        projection.Cartesian2Spherical(&c.point, &sph);
        EXPECT_NEAR(sph.theta, c.theta, 1e-12);
        EXPECT_TRUE(std::isfinite(sph.phi));
    }
    SphericalCoord pole;
    // With x = z = 0 the height has no horizontal distance to be divided by, yet phi must still
    // reach plus or minus pi / 2.
    const CartesianCoord up{0, 5, 0}, down{0, -5, 0};
    projection.Cartesian2Spherical(&up, &pole);
    EXPECT_NEAR(pole.phi, kPi / 2, 1e-12);
    projection.Cartesian2Spherical(&down, &pole);
    EXPECT_NEAR(pole.phi, -kPi / 2, 1e-12);
}

TEST(Projection, FilmToPictureOnTheCylinder) {
    const CProjection projection(STITCH_HORIZONTAL, METHOD_AUTO);
    const CStitchTransform identity = Identity();
    // A film point 1000 to the side at focal distance 1000 is seen at atan(1) = 45 degrees, hence
    // the arc 1000 * pi / 4.
    struct Case {
        FilmCoord film;
        double x, y;
    } cases[] = {{{0, 0, 1000}, 0, 0}, {{1000, 0, 1000}, 1000 * kPi / 4, 0}};
    for (const auto& c : cases) {
        PictureCoord p{0, 0, 1000};
        projection.Film2Picture(&c.film, &p, &identity);
        EXPECT_NEAR(p.x, c.x, 1e-9);
        EXPECT_NEAR(p.y, c.y, 1e-9);
        EXPECT_EQ(p.z, 1000);
    }
    // A ray along the axis is moved off it before it meets the surface.
    const CStitchTransform lookUp{{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}};
    const FilmCoord centre{0, 0, 1000};
    PictureCoord p{0, 0, 1000};
    projection.Film2Picture(&centre, &p, &lookUp);
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    // A quarter turn is the angle of a point with positive x and no depth, so the ray is expected
    // to be shifted towards +x.
    EXPECT_NEAR(p.x, 1000 * kPi / 2, 1e-9);
}

TEST(Projection, PictureFilmRoundTripsInFrontOfTheCamera) {
    struct Case {
        const char* name;
        long style, method;
        CStitchTransform transform;
    } cases[] = {
        {"cylinder, tilted camera", STITCH_HORIZONTAL, METHOD_AUTO, Tilted()},
        {"cylinder, camera turned 120 degrees", STITCH_360, METHOD_AUTO, RotationY(2.1)},
        {"lying cylinder", STITCH_VERTICAL, METHOD_AUTO, Tilted()},
        {"sphere", STITCH_TILE, METHOD_WIDEANGLE, Tilted()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CProjection projection(c.style, c.method);
        // Nine by nine film points per case. Both step sizes are whole numbers, exact in a double,
        // so the loops do reach the end values.
        for (double fx = -600; fx <= 600; fx += 150)
            for (double fy = -400; fy <= 400; fy += 100) {
                // The surface radius 900 differs from the focal distance 800, so mixing up the two
                // scales would break the round trip.
                PictureCoord p{0, 0, 900};
                const FilmCoord film{fx, fy, 800};
                projection.Film2Picture(&film, &p, &c.transform);
                FilmCoord back{0, 0, 800};
                // Asserted rather than expected, because a refused point leaves no film position
                // to compare.
                ASSERT_TRUE(projection.Picture2Film(&p, &back, &c.transform));
                EXPECT_NEAR(back.x, fx, 1e-6);
                EXPECT_NEAR(back.y, fy, 1e-6);
            }
    }
}

TEST(Projection, PointsBehindTheCameraHaveNoFilmPosition) {
    // Without the check these land on a mirrored ghost position in the image.
    const CProjection projection(STITCH_HORIZONTAL, METHOD_AUTO);
    const CStitchTransform identity = Identity();
    // Depth decides: a point exactly beside the camera, at depth 0, already counts as not in
    // front, and so does the eye itself, where the projection would divide by zero.
    struct Case {
        const char* name;
        CartesianCoord point;
        bool inFront;
    } cases[] = {{"ahead", {10, 20, -1000}, true},
                 {"behind", {10, 20, 1000}, false},
                 {"beside", {1000, 0, 0}, false},
                 {"at the eye", {0, 0, 0}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FilmCoord film{-1, -1, 1000};
        EXPECT_EQ(projection.Cartesian2Film(&c.point, &film, &identity), c.inFront);
        // A refused point must leave the marker in the film position.
        if (!c.inFront) {
            EXPECT_EQ(film.x, -1);
        }
    }
}

}  // namespace
