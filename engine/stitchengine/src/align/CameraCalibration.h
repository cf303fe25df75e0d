// CCameraCalibration: the focal length of the normal lens, in level-0 pixels,
// from the point twins of one pyramid level.
#pragma once

#include "StitchOptions.h"

class CCameraCalibration {
public:
    explicit CCameraCalibration(CStitchOptions* options) : m_pOptions(options) {}

    // Always 0; out receives the instance's lens and the new focal length.
    long Run(long level, CameraSettings* out);
    // A full-circle row: the summed advance of all images over 2 pi.
    double FocalLengthFromPanorama(long level);
    // The focal length at which twin angles agree in both images of each pair.
    double FocalLengthFromAngleDifference(long level, double maxSide);
    // The angle differences of every linked pair's twins at focal length f, summed.
    double RobustEvaluate(long level, double f);
    static double CalcMacroAngle(double ax1, double ay1, double bx1, double by1, double ax2,
                                 double ay2, double bx2, double by2, double f);

    CStitchOptions* m_pOptions;
};
