// Videos made at test time from a photo of the shared test data with the ffmpeg program: a
// window moving over the photo, one crop expression per frame.
#pragma once

#include <string>

namespace sprocka_test {

struct VideoSpec {
  int fps = 25;
  int frames = 50;
  int width = 160, height = 120;
  // ffmpeg crop offsets; `n` is the frame number.
  std::string x = "n*4", y = "720";
};

// The video at `path` (the folder must exist; AVI with MJPEG frames); false when ffmpeg failed.
bool MakeVideo(const VideoSpec& spec, const std::string& path);
// A new folder under /tmp named after `prefix`; empty on failure.
std::string MakeTempFolder(const char* prefix);

}  // namespace sprocka_test
