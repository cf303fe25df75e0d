/*
 * Decodes a photo, brings it to three bytes per pixel, converts it to YUYV and offers it to the
 * face engine under one orientation code after another until faces turn up.
 */
#include "face_search.h"

#include <chrono>
#include <vector>

#include "facepicture/full_range_yuyv.h"
#include "qim/codecs/image_file.h"
#include "tracking/zmfpaf.h"

namespace mienorfaces {
namespace {

// The component's pool: 16 MB.
constexpr uint32_t kPoolBytes = 16u << 20;

}  // namespace

PhotoResult FindFaces(const std::string& path, int32_t firstOrientation) {
  PhotoResult out;
  const auto start = std::chrono::steady_clock::now();
  qim::codecs::DecodedImage photo;
  if (const int code = qim::codecs::DecodeImageFile(path, photo)) {
    out.error = code;
    out.message = "cannot decode " + path;
    return out;
  }
  // The converter is called with a pitch of three bytes per pixel, so each grey value is repeated
  // for blue, green and red.
  if (photo.bitsPerPixel == 8) {
    std::vector<uint8_t> bgr(photo.pixels.size() * 3);
    for (size_t i = 0; i < photo.pixels.size(); ++i) bgr[3 * i] = bgr[3 * i + 1] = bgr[3 * i + 2] = photo.pixels[i];
    photo.pixels = std::move(bgr);
  }
  int32_t pitch = 0;
  const std::vector<uint8_t> yuyv =
      facepicture::BgrToFullRangeYuyv(photo.pixels.data(), photo.width, photo.height, int64_t{photo.width} * 3, pitch);

  // The pool hands out memory from this buffer, so the buffer must outlive every engine.
  std::vector<uint8_t> buffer(kPoolBytes);
  MHandle pool = MMemMgrCreate(buffer.data(), kPoolBytes);
  ZmfpafImageInfo info{photo.width, photo.height, 4, pitch};
  int32_t code = firstOrientation;
  // The codes go round: starting from 2 they are 2, 3, 1. Each try makes and ends its own engine,
  // so no engine state passes between tries.
  for (int frame = 0; frame < 3 && out.faces.empty(); ++frame, code = code % 3 + 1) {
    FaceTrackResult result{};
    ZmfpafHandle* engine = nullptr;
    if (const int32_t made = ZMFPAF_InitialFaceEngine(pool, &info, &result, &engine, 6, 28, 20)) {
      out.error = made;
      out.message = "the face engine could not be made (code " + std::to_string(made) + ")";
      break;
    }
    ZMFPAF_FaceFeatureDetect(pool, engine, yuyv.data(), &result, code, nullptr, nullptr);
    for (int32_t k = 0; k < result.count; ++k) {
      const FaceRect16& r = result.rects[k];
      // Copied before the engine is shut down, because that call is given result as well.
      out.faces.push_back({r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1, code});
    }
    ZMFPAF_UninitialFaceEngine(pool, &engine, &result);
  }
  out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return out;
}

}  // namespace mienorfaces
