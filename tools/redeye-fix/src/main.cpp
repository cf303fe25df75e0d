// redeye-fix photo -o out.(jpg|png) [--detect-only] [--face L,T,R,B]...: finds the red eyes of a
// photo with the red-eye engine, prints one line per eye and a summary, and writes the corrected
// photo (with --detect-only the photo unchanged).
#include <cstdio>
#include <string>
#include <vector>

#include "qim/codecs/image_writer.h"
#include "redeye_fix.h"

namespace {

// Returns the exit code for bad arguments, so main can return the call directly.
int Usage() {
  std::fprintf(stderr, "usage: redeye-fix photo -o out.(jpg|png) [--detect-only] [--face L,T,R,B]...\n");
  return 2;
}

// The extra %c catches trailing text: "1,2,3,4" converts four fields and is accepted, while
// "1,2,3,4x" converts five and is refused. Empty or reversed rectangles fail the comparisons.
bool ParseFace(const std::string& text, redeye::RedEyeFaceRect& face) {
  char tail = 0;
  return std::sscanf(text.c_str(), "%d,%d,%d,%d%c", &face.left, &face.top, &face.right, &face.bottom, &tail) == 4 &&
         face.left >= 0 && face.top >= 0 && face.right > face.left && face.bottom > face.top;
}

}  // namespace

int main(int argc, char** argv) {
  std::string input, output;
  bool detectOnly = false;
  std::vector<redeye::RedEyeFaceRect> faces;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-o" && i + 1 < argc) {
      output = argv[++i];
    } else if (arg == "--detect-only") {
      detectOnly = true;
    } else if (arg == "--face" && i + 1 < argc) {
      redeye::RedEyeFaceRect face{};
      // The index has already moved on here, so argv[i] in the message is the rejected value, not
      // the option.
      if (!ParseFace(argv[++i], face)) {
        std::fprintf(stderr, "redeye-fix: --face wants L,T,R,B with L < R and T < B, not %s\n", argv[i]);
        return 2;
      }
      faces.push_back(face);
    } else if (input.empty() && !arg.empty() && arg[0] != '-') {
      input = arg;
    } else {
      // A second photo name, an unknown option, or -o or --face as the last argument without a
      // value ends up here.
      return Usage();
    }
  }
  if (input.empty() || output.empty()) return Usage();
  // The output name is checked before any decoding, so an unsupported extension costs no detection
  // time. Exit code 2 means bad arguments; 1 means that reading, fixing or writing failed.
  const qim::codecs::ImageFormat format = qim::codecs::FormatFromFileName(output);
  if (format != qim::codecs::ImageFormat::kJpeg && format != qim::codecs::ImageFormat::kPng) {
    std::fprintf(stderr, "redeye-fix: the output must be a .jpg or .png file: %s\n", output.c_str());
    return 2;
  }

  qim::codecs::DecodedImage photo;
  if (const int code = qim::codecs::DecodeImageFile(input, photo)) {
    std::fprintf(stderr, "redeye-fix: cannot read %s (error %d)\n", input.c_str(), code);
    return 1;
  }
  const redeyefix::FixResult r = redeyefix::FixPhoto(photo, faces, detectOnly);
  if (r.error) {
    std::fprintf(stderr, "redeye-fix: %s\n", r.message.c_str());
    return 1;
  }
  // Eyes are printed before the file is written, so a failed write still leaves these lines but no
  // summary.
  for (const auto& eye : r.eyes) std::printf("eye x=%d y=%d r=%d\n", eye.x, eye.y, eye.radius);
  qim::codecs::EncodeOptions options;
  options.format = format;
  options.jpegQuality = 95;
  // Built after FixPhoto because a grey photo may have become 24-bit: a width of 100 then needs a
  // stride of 300 bytes, not 100.
  const qim::codecs::ImageView view{photo.pixels.data(), photo.width, photo.height,
                                    ptrdiff_t(photo.width) * (photo.bitsPerPixel / 8), photo.bitsPerPixel};
  if (const int code = qim::codecs::EncodeImageFile(output, view, options)) {
    std::fprintf(stderr, "redeye-fix: cannot write %s (error %d)\n", output.c_str(), code);
    return 1;
  }
  std::printf("eyes=%zu corrected=%d seconds=%.3f\n", r.eyes.size(), r.corrected, r.seconds);
  return 0;
}
