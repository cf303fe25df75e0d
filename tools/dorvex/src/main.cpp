// Dorvex [--version 1|2] [--hot-spots PICTURE] HANDOFF.bmp: the QuickTime VR movie builder that
// the program's export opens with its hand-off BMP. Writes "<name>.MOV" beside ".<name>.bmp"
// (a version 2.0 movie unless told otherwise), removes the hand-off file once the movie is
// complete and ends with one line on standard output:
//   movie=<name> tiles=24 image=<w>x<h> seconds=<t>
// A grey hot-spot picture (each pixel's value the number of its spot, 0 for none) adds the
// hot-spot track. Progress is shown in the program's progress window (build_progress.h); its
// Cancel, Escape, or an interrupt (Ctrl-C, SIGTERM) cancels between strips and leaves no
// movie. Exit 0 done, 1 failed, 2 wrong command line.
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/stitchui/qtvr/pano_movie.h"
#include "app/stitchui/qtvr/vr_records.h"
#include "build_progress.h"
#include "handoff.h"
#include "qim/codecs/image_file.h"

namespace {

volatile std::sig_atomic_t g_cancel = 0;

void OnInterrupt(int) {
  g_cancel = 1;
}

// Grey BMPs come out of the decoder with one byte a pixel; the movie takes B,G,R.
void ToBgr(qim::codecs::DecodedImage& image) {
  if (image.bitsPerPixel == 24) return;
  qim::codecs::PixelBytes bgr(image.pixels.size() * 3);
  for (size_t i = 0; i < image.pixels.size(); ++i) bgr[3 * i] = bgr[3 * i + 1] = bgr[3 * i + 2] = image.pixels[i];
  image.pixels = std::move(bgr);
  image.bitsPerPixel = 24;
}

struct Arguments {
  std::string handoff, hotSpots;
  int32_t version = 2;
};

bool ParseArguments(int argc, char** argv, Arguments& out) {
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if ((argument == "--version" || argument == "--hot-spots") && i + 1 < argc) {
      const std::string value = argv[++i];
      if (argument == "--hot-spots") {
        out.hotSpots = value;
      } else if (value == "1" || value == "2") {
        out.version = value[0] - '0';
      } else {
        return false;
      }
    } else if (out.handoff.empty() && !argument.empty() && argument[0] != '-') {
      out.handoff = argument;
    } else {
      return false;
    }
  }
  return !out.handoff.empty();
}

const char* Reason(int32_t error) {
  switch (error) {
    case qtvr::kParamErr:
      return "the picture cannot become a panorama movie (it needs 24 rows or more, at most 65535 wide)";
    case qtvr::kUserCanceledErr:
      return "cancelled";
    case qtvr::kCodecErr:
      return "a strip could not be compressed";
    default:
      return std::strerror(errno);
  }
}

}  // namespace

int main(int argc, char** argv) {
  Arguments arguments;
  if (!ParseArguments(argc, argv, arguments)) {
    std::fprintf(stderr, "usage: Dorvex [--version 1|2] [--hot-spots PICTURE] HANDOFF.bmp\n");
    return 2;
  }
  const std::string& handoff = arguments.handoff;
  const std::string movie = dorvex::MovieNameFor(handoff);
  if (movie.empty()) {
    std::fprintf(stderr, "Dorvex: %s names no movie\n", handoff.c_str());
    return 2;
  }
  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);
  const auto start = std::chrono::steady_clock::now();

  qim::codecs::DecodedImage image;
  qim::codecs::DecodeOptions decode;
  decode.applyExifOrientation = false;
  if (const int error = qim::codecs::DecodeImageFile(handoff, image, decode); error != 0) {
    std::fprintf(stderr, "Dorvex: cannot read %s (error %d)\n", handoff.c_str(), error);
    return 1;
  }
  ToBgr(image);
  qim::codecs::DecodedImage spots;
  qtvr::HotSpotImage hotSpots;
  qtvr::MovieOptions options;
  options.version = arguments.version;
  if (!arguments.hotSpots.empty()) {
    if (const int error = qim::codecs::DecodeImageFile(arguments.hotSpots, spots, decode); error != 0) {
      std::fprintf(stderr, "Dorvex: cannot read %s (error %d)\n", arguments.hotSpots.c_str(), error);
      return 1;
    }
    if (spots.bitsPerPixel != 8) {
      std::fprintf(stderr, "Dorvex: the hot-spot picture %s is not grey\n", arguments.hotSpots.c_str());
      return 2;
    }
    hotSpots = {spots.pixels.data(), spots.width, spots.height, ptrdiff_t(spots.width)};
    options.hotSpots = &hotSpots;
  }
  const qtvr::PanoramaImage picture{image.pixels.data(), image.width, image.height, ptrdiff_t(image.width) * 3};
  int32_t error = qtvr::kNoErr;
  {
    dorvex::BuildProgress window;
    error = qtvr::WritePanoramaMovie(picture, movie, options,
                                     [&window](int32_t percent) { return window.Report(percent) && g_cancel == 0; });
  }
  if (error != qtvr::kNoErr) {
    std::fprintf(stderr, "Dorvex: no movie made from %s: %s\n", handoff.c_str(), Reason(error));
    return 1;
  }
  if (std::remove(handoff.c_str()) != 0) {
    std::fprintf(stderr, "Dorvex: the movie is made but %s could not be removed: %s\n", handoff.c_str(),
                 std::strerror(errno));
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const size_t slash = movie.rfind('/');
  std::printf("movie=%s tiles=%d image=%dx%d seconds=%.2f\n",
              (slash == std::string::npos ? movie : movie.substr(slash + 1)).c_str(), qtvr::kTileCount, image.width,
              image.height, seconds);
  return 0;
}
