// CProjection: conversions between the canvas (the unrolled cylinder or
// sphere), the panorama frame, the surface's own coordinates and an image's
// film plane. Lengths are pixels of the current pyramid level, angles radians;
// straight ahead is -z.
#pragma once

#include "StitchTransform.h"

struct PictureCoord {
    double x, y, z;  // arc lengths on the surface; z is the surface radius
};
struct FilmCoord {
    double x, y, z;  // offset from the image centre; z is the focal length
};
struct CartesianCoord {
    double x, y, z;
};
struct CylindricalCoord {
    double r, theta, h;
};
struct SphericalCoord {
    double r, theta, phi;
};

class CProjection {
public:
    // style: tagStitchStyle (the column style lays the cylinder on its side);
    // method: STITCHMETHOD (1 cylinder, 2 sphere, others leave outputs untouched).
    CProjection(long style, long method) : m_lStyle(style), m_lMethod(method) {}

    void Spherical2Cartesian(const SphericalCoord* s, CartesianCoord* c) const;
    // A point on the axis has longitude 0 (and latitude +-pi/2 off the origin).
    void Cartesian2Spherical(const CartesianCoord* c, SphericalCoord* s) const;
    void Cylindrical2Cartesian(const CylindricalCoord* y, CartesianCoord* c) const;
    // A point on the axis has angle 0.
    void Cartesian2Cylindrical(const CartesianCoord* c, CylindricalCoord* y) const;
    void Picture2Cylindrical(const PictureCoord* p, CylindricalCoord* y) const;
    void Picture2Cartesian(const PictureCoord* p, CartesianCoord* c) const;
    // p->z holds the surface radius on entry.
    void Cartesian2Picture(const CartesianCoord* c, PictureCoord* p) const;
    // f->z holds the focal length on entry. Only points in front of the
    // camera have a film position: otherwise false and f is left as it was.
    bool Cartesian2Film(const CartesianCoord* c, FilmCoord* f, const CStitchTransform* G) const;
    // p->z holds the surface radius on entry.
    void Film2Picture(const FilmCoord* f, PictureCoord* p, const CStitchTransform* G) const;
    // f->z holds the focal length on entry; false as for Cartesian2Film.
    bool Picture2Film(const PictureCoord* p, FilmCoord* f, const CStitchTransform* G) const;

    long m_lStyle;
    long m_lMethod;
};
