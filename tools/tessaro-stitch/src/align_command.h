// `tessaro-stitch align`: loads photos, orders them and runs the alignment
// stage, then prints every photo's rotation (yaw, pitch, roll in degrees)
// and the focal length, and a last summary line
// "aligned=<n>/<N> residual_px=<r> focal_px=<f>".
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "tessaro/tessaro.h"

struct CStitchOptions;
struct CStitchTransform;

struct AlignRequest {
    tagStitchStyle style = STITCH_HORIZONTAL;
    tagStitchOutputSize size = OUTPUT_FULL;
    std::vector<std::string> photos;
};

struct AlignedPhoto {
    std::string path;
    double yaw = 0, pitch = 0, roll = 0;  // degrees, in the frame of the first photo
    bool aligned = false;                 // joined to a neighbour by measured, confirmed twins
};

struct AlignedLink {
    std::string first, second;
    bool measured = false;   // false: default twins from the prediction
    bool confirmed = false;  // SIFT finds consistent pairs in the overlap
    long twins = 0;
    double residualPx = 0;   // mean at the working level
    double coarseScore = 0;  // of the coarse offset, -3 to 3
};

struct AlignReport {
    std::vector<AlignedPhoto> photos;  // in grid order; photos the stage dropped last
    std::vector<AlignedLink> links;
    long aligned = 0;
    double residualPx = 0;  // mean twin residual at the working level
    double focalPx = 0;
};

// Yaw about the vertical axis, then pitch, then roll, in radians:
// R = Ry(yaw) Rx(pitch) Rz(roll).
void RotationAngles(const CStitchTransform& R, double& yaw, double& pitch, double& roll);

// Neighbouring photos of the instance's grid, and whether alignment measured their overlap;
// a pair it could not measure was placed from default twins, side by side.
struct NeighbourPair {
    std::string first, second;
    bool measured = false;
};
std::vector<NeighbourPair> NeighbourPairs(StitchHandle h);
// " matched=<measured>/<pairs>", the summary lines' last key.
std::string MatchedKey(const std::vector<NeighbourPair>& pairs);

// Orders (when asked) and aligns the photos loaded into h; 0 or the engine's code.
long AlignLoadedPhotos(StitchHandle h, bool order, AlignReport& report);

int RunAlign(const AlignRequest& request, std::ostream& out, std::ostream& err, bool showProgress);
// The sub-command's arguments after "align": parses them and runs.
int AlignMain(int argc, char** argv);
