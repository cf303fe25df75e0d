// murella-mosaic: a video in, one mosaic picture out, through the Murella library as the
// video plug-in drives it.
#pragma once

#include <cstdio>
#include <string>

struct MosaicRequest {
    std::string video;
    std::string output;
    long lens = 0;         // 0 normal, 1 wide
    bool oneStep = false;  // every second frame above 10 fps, dark frames skipped
    bool crop = true;
};

// Parses the arguments after the program name; false (with a message on err) when they
// are not [--lens normal|wide] [--one-step] [--no-crop] VIDEO -o OUT.
bool ParseMosaicArguments(int argc, char** argv, MosaicRequest& request, std::FILE* err);

// Runs the request. Progress goes to err; the summary line
//   mosaic=WxH frames=k/N seconds=t direction=D
// goes to out (with " error=CODE" and mosaic=0x0 on failure). The exit status: 0 or 1.
// Frames the decoder found damaged give the line
//   murella-mosaic: warning: N damaged frames in VIDEO
// on err; they leave the status as it is (0 when a mosaic was written).
int RunMosaic(const MosaicRequest& request, std::FILE* out, std::FILE* err);

// The sampling of a video: n samples, sample i at whole part of i x step milliseconds.
struct Sampling {
    long count = 0;
    double stepMs = 0;
};
Sampling SampleVideo(long durationMs, float frameRate, bool oneStep);
