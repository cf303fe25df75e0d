// A host for engine tests on real photos: serves decoded pictures (or crops
// of them) by name as packed 24-bit DIBs, counts images handed out and given
// back, records progress and can cancel after a given number of reports.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "qim/codecs/image_file.h"
#include "tessaro/tessaro.h"

// A photo of the shared panorama sets ("slope/image01.jpg") fitted into the
// box; the test fails when it cannot be read.
qim::codecs::DecodedImage LoadTestPhoto(const std::string& relativePath, int boxWidth,
                                        int boxHeight);

// The w x h part of the picture whose top-left pixel is (x, y), rows top-down.
qim::codecs::DecodedImage Crop(const qim::codecs::DecodedImage& picture, int x, int y, int w,
                               int h);

class PhotoHost {
public:
    PhotoHost() = default;
    void Add(const std::string& name, qim::codecs::DecodedImage image) {
        images[name] = std::move(image);
    }
    // The host's callbacks with the engine's own memory services.
    StitchCallbackTable Table();

    std::map<std::string, qim::codecs::DecodedImage> images;
    long gets = 0;
    long deletes = 0;
    long cancelAfter = -1;  // cancel at this many progress reports (0-based)
    std::vector<long> reports;
};

// Creates an instance and loads the named images of the host in this order;
// null when creating or loading fails.
StitchHandle LoadSet(PhotoHost& host, StitchCallbackTable& table,
                     const std::vector<std::string>& names, tagStitchStyle style,
                     tagStitchOutputSize size = OUTPUT_FULL, long lens = 0);
