// The labelled pictures both detectors are measured on, made from the packaged face data
// (tools/fetch-face-data) with a fixed seed, so every run sees the same pictures.
#pragma once

#include <string>
#include <vector>

#include "qim/codecs/image_file.h"

namespace facescompare {

struct TrueBox {
  int x, y, w, h;
};

struct LabelledPicture {
  std::string name;   // PNG file name, unique in the set
  std::string group;  // "mosaics", "portraits" or "face-free photos"
  qim::codecs::DecodedImage bgr;
  std::vector<TrueBox> faces;
};

// Mosaics of the 100 LFW face crops (x4) on textures cut from grass, gravel and brick, mosaics
// of the 100 non-face crops the same way, the two portraits with their labelled boxes, and the
// face-free photos. False with `error` set when the data is missing.
bool MakeLabelledSet(const std::string& dataDir, const std::string& labelsCsv, std::vector<LabelledPicture>& out,
                     std::string& error);

}  // namespace facescompare
