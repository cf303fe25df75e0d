/*
 * Maps points between the flattened panorama picture and a camera's film plane, by way of
 * three-dimensional rays. Picture2Film lifts a picture point onto the surface and turns it into
 * the camera's frame; Film2Picture goes the opposite way and scales the ray to the surface first.
 * m_lMethod selects a sphere or a cylinder, and m_lStyle the cylinder's axis. Callers fill in
 * p->z, the surface radius, and f->z, the film distance, before either call.
 */
#include "Projection.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "tessaro/tessaro.h"

namespace {

// Below this distance from the surface's axis a ray is moved off the axis.
constexpr double kMinAxisDistance = 0.01;

// Angle around an axis, 0 straight ahead (-z) and growing towards +side.
// Rounding can push |z| / radius past 1; the angle stays finite.
double AngleAround(double side, double z, double radius) {
    // A point on the axis has no direction; 0 avoids the division by zero.
    if (radius <= 0) return 0;
    const double a = std::acos(std::clamp(-z / radius, -1.0, 1.0));
    // The result runs from 0 to 2 pi and is never negative: with z at 0, side 1 gives pi / 2 and
    // side -1 gives 3 pi / 2. A ray just to the negative side of straight ahead thus lands near 2
    // pi, not near 0.
    return side >= 0 ? a : 2 * std::numbers::pi - a;
}

}  // namespace

void CProjection::Spherical2Cartesian(const SphericalCoord* s, CartesianCoord* c) const {
    const double cosPhi = std::cos(s->phi);
    c->x = s->r * cosPhi * std::sin(s->theta);
    c->y = s->r * std::sin(s->phi);
    c->z = -s->r * cosPhi * std::cos(s->theta);
}

void CProjection::Cartesian2Spherical(const CartesianCoord* c, SphericalCoord* s) const {
    s->r = std::sqrt(c->x * c->x + c->y * c->y + c->z * c->z);
    const double rho = std::sqrt(c->x * c->x + c->z * c->z);
    s->theta = AngleAround(c->x, c->z, rho);
    // At the poles rho is 0 and the quotient is undefined, so the sign of y decides; the origin
    // gets 0.
    s->phi = rho > 0 ? std::atan(c->y / rho) : c->y > 0 ? M_PI / 2 : c->y < 0 ? -M_PI / 2 : 0;
}

// The vertical style wraps around the x axis, the other styles around the y axis; h is the
// coordinate along that axis and stays unscaled.
void CProjection::Cylindrical2Cartesian(const CylindricalCoord* y, CartesianCoord* c) const {
    if (m_lStyle == STITCH_VERTICAL) {
        c->x = y->h;
        c->y = y->r * std::sin(y->theta);
    } else {
        c->x = y->r * std::sin(y->theta);
        c->y = y->h;
    }
    c->z = -y->r * std::cos(y->theta);
}

void CProjection::Cartesian2Cylindrical(const CartesianCoord* c, CylindricalCoord* y) const {
    const double side = m_lStyle == STITCH_VERTICAL ? c->y : c->x;
    y->r = std::sqrt(side * side + c->z * c->z);
    y->theta = AngleAround(side, c->z, y->r);
    y->h = m_lStyle == STITCH_VERTICAL ? c->x : c->y;
}

void CProjection::Picture2Cylindrical(const PictureCoord* p, CylindricalCoord* y) const {
    y->r = p->z;
    if (m_lStyle == STITCH_VERTICAL) {
        // Distance along the unrolled surface divided by the radius is the angle: 500 at radius
        // 1000 is 0.5 radians. p->z must not be 0.
        y->theta = p->y / p->z;
        y->h = p->x;
    } else {
        y->theta = p->x / p->z;
        y->h = p->y;
    }
}

// With any other method c is left untouched, so callers must initialise it.
void CProjection::Picture2Cartesian(const PictureCoord* p, CartesianCoord* c) const {
    if (m_lMethod == METHOD_WIDEANGLE) {
        const SphericalCoord s{p->z, p->x / p->z, p->y / p->z};
        Spherical2Cartesian(&s, c);
    } else if (m_lMethod == METHOD_AUTO) {
        CylindricalCoord y;
        Picture2Cylindrical(p, &y);
        Cylindrical2Cartesian(&y, c);
    }
}

// The sphere takes its radius from the point and overwrites p->z, whereas the cylinder uses the
// p->z it is given. For the cylinder, c must already lie at that radius, or the height will not
// match the angle's scale.
void CProjection::Cartesian2Picture(const CartesianCoord* c, PictureCoord* p) const {
    if (m_lMethod == METHOD_WIDEANGLE) {
        SphericalCoord s;
        Cartesian2Spherical(c, &s);
        *p = PictureCoord{s.theta * s.r, s.phi * s.r, s.r};
    } else if (m_lMethod == METHOD_AUTO) {
        CylindricalCoord y;
        Cartesian2Cylindrical(c, &y);
        if (m_lStyle == STITCH_VERTICAL) {
            p->y = p->z * y.theta;
            p->x = y.h;
        } else {
            p->x = y.theta * p->z;
            p->y = y.h;
        }
    }
}

bool CProjection::Cartesian2Film(const CartesianCoord* c, FilmCoord* f,
                                 const CStitchTransform* G) const {
    const auto& m = G->m_dMatrix;
    // G maps camera rays into the frame, so its transpose maps them back.
    const double ax = m[0][0] * c->x + m[1][0] * c->y + m[2][0] * c->z;
    const double ay = m[0][1] * c->x + m[1][1] * c->y + m[2][1] * c->z;
    const double az = m[0][2] * c->x + m[1][2] * c->y + m[2][2] * c->z;
    // The camera looks along -z: anything else would land on a mirrored ghost position.
    if (!(az < 0)) return false;
    const double x = -ax / az * f->z;
    const double y = -ay / az * f->z;
    // A ray almost parallel to the film can overflow the division.
    if (!std::isfinite(x) || !std::isfinite(y)) return false;
    f->x = x;
    f->y = y;
    return true;
}

void CProjection::Film2Picture(const FilmCoord* f, PictureCoord* p,
                               const CStitchTransform* G) const {
    const double ray[3] = {f->x, f->y, -f->z};
    CartesianCoord c{0, 0, 0};
    const auto& m = G->m_dMatrix;
    c.x = m[0][0] * ray[0] + m[0][1] * ray[1] + m[0][2] * ray[2];
    c.y = m[1][0] * ray[0] + m[1][1] * ray[1] + m[1][2] * ray[2];
    c.z = m[2][0] * ray[0] + m[2][1] * ray[1] + m[2][2] * ray[2];
    // With any other method n stays p->z, so the ray is not rescaled.
    double n = p->z;
    if (m_lMethod == METHOD_WIDEANGLE) {
        n = std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z);
        if (n < kMinAxisDistance) {
            c = CartesianCoord{0, kMinAxisDistance, 0};
            n = kMinAxisDistance;
        }
    } else if (m_lMethod == METHOD_AUTO && m_lStyle == STITCH_VERTICAL) {
        n = std::sqrt(c.y * c.y + c.z * c.z);
        if (n < kMinAxisDistance) {
            c.y = kMinAxisDistance;
            c.z = 0;
            n = kMinAxisDistance;
        }
    } else if (m_lMethod == METHOD_AUTO) {
        // Only the distance from the axis counts, so the height scales along with it: at radius
        // 800, the ray (0, 300, -1000) is scaled by 0.8 and lands at height 240. The lower bound
        // keeps the scale finite for rays along the axis.
        n = std::sqrt(c.x * c.x + c.z * c.z);
        if (n < kMinAxisDistance) {
            c.x = kMinAxisDistance;
            c.z = 0;
            n = kMinAxisDistance;
        }
    }
    const double scale = p->z / n;
    c.x *= scale;
    c.y *= scale;
    c.z *= scale;
    Cartesian2Picture(&c, p);
}

bool CProjection::Picture2Film(const PictureCoord* p, FilmCoord* f,
                               const CStitchTransform* G) const {
    // The zero start matters: if the method sets nothing, the ray has no forward part and
    // Cartesian2Film returns false.
    CartesianCoord c{0, 0, 0};
    Picture2Cartesian(p, &c);
    return Cartesian2Film(&c, f, G);
}
