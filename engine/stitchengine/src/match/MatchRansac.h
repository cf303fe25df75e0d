// CMatchRansac: RANSAC over point twins. An item points at two consecutive
// points, [0] in the first image and [1] in the second; the model carries
// second-image points onto the first: a rotation of the viewing rays, or a
// planar rigid motion for the telephoto lens.
#pragma once

#include <siftlib/Ransac.h>

#include "StitchTransform.h"
#include "tessaro/tessaro.h"

// Every matcher run starts the same random sequence.
inline constexpr uint32_t kTwinRansacSeed = 2003;

class CMatchRansac : public tessaro::CRansac<tagPOINT*> {
public:
    // Centres and focal length in pixels of the level being matched; the
    // planar model is used when the instance's telephoto switch is given.
    CMatchRansac(double centerAX, double centerAY, double centerBX, double centerBY, double focal,
                 bool telephoto);

    double Distance(tagPOINT* twin) override;
    bool FitModel(int n, tagPOINT** twins) override;
    // True when the points lie on one line within a pixel (or are fewer than 3).
    static bool IsCoLine(int n, const tagPOINT* points);

    CStitchTransform m_model{};
    double m_dCenterAX;
    double m_dCenterAY;
    double m_dCenterBX;
    double m_dCenterBY;
    double m_dFocal;
    bool m_bTelephoto;
};
