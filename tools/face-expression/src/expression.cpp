/*
 * Lays a decoded photo out in the pixel format the engines are given, runs the smile engine and
 * then the blink engine over the same faces, and gathers their answers by face index. The picture
 * and face list hold bare pointers into local vectors, which therefore have to live until both
 * engines are done. A failure in one engine does not keep the other from running.
 */
#include "expression.h"

#include <cstdio>

#include "blink/zsbd.h"
#include "facepicture/full_range_yuyv.h"
#include "smile/zssd.h"

namespace faceexpression {

Answers Analyse(const qim::codecs::DecodedImage& photo, const std::vector<FaceRect16>& faces,
                const std::vector<int32_t>& orients, bool yuyv) {
  EngineOffscreen picture{};
  picture.width = photo.width;
  picture.height = photo.height;
  std::vector<uint8_t> pixels;
  if (yuyv) {
    pixels = facepicture::BgrToFullRangeYuyv(photo.pixels.data(), photo.width, photo.height, int64_t{photo.width} * 3,
                                             picture.pitch);
    picture.format = kEngineYuyv;
  } else {
    // Rounds the row up to a multiple of 4: a width of 5 needs 15 bytes and gets 16.
    picture.pitch = (photo.width * 3 + 3) & ~3;
    pixels.assign(size_t(picture.pitch) * photo.height, 0);
    for (int32_t y = 0; y < photo.height; ++y)
      std::copy_n(&photo.pixels[size_t(y) * photo.width * 3], size_t(photo.width) * 3,
                  &pixels[size_t(y) * picture.pitch]);
    picture.format = kEngineBgr24;
  }
  picture.pixels = pixels.data();
  // Copied because the list takes pointers to mutable data and the arguments are const. The count
  // comes from the faces alone, so orients must hold at least as many entries.
  std::vector<FaceRect16> rects = faces;
  std::vector<int32_t> codes = orients;
  FaceList list{rects.data(), codes.data(), int32_t(rects.size())};

  std::vector<uint8_t> buffer(16u << 20);
  MHandle pool = MMemMgrCreate(buffer.data(), uint32_t(buffer.size()));
  Answers answers;
  answers.faces.resize(faces.size());

  ZssdEngine* smile = nullptr;
  answers.smileResult = ZSSD_InitSmileEngine(pool, &smile, 0);
  if (answers.smileResult == 0) {
    ZSSD_SetKidsPriority(smile, 1);
    ZssdResult result{};
    answers.smileResult = ZSSD_SmileDetect_STATICIMG(pool, smile, &picture, &list, &result, nullptr, nullptr);
    // After a refusal the loop body never runs, and the faces keep their zero defaults.
    for (size_t i = 0; answers.smileResult == 0 && i < faces.size(); ++i) {
      answers.faces[i].smile = result.codes[i];
      answers.faces[i].mouth = result.rects[i];
    }
    ZSSD_UninitSmileEngine(pool, &smile);
  }

  ZsbdEngine* blink = nullptr;
  answers.blinkResult = ZSBD_InitBlinkEngine(pool, &blink);
  if (answers.blinkResult == 0) {
    ZsbdResult result{};
    answers.blinkResult = ZSBD_BlinkDetect(pool, blink, &picture, &list, &result, nullptr, nullptr);
    for (size_t i = 0; answers.blinkResult == 0 && i < faces.size(); ++i) {
      answers.faces[i].open = result.codes[i];
      answers.faces[i].eyes = result.rects[i];
    }
    ZSBD_UninitBlinkEngine(pool, &blink);
  }
  return answers;
}

std::string FaceLine(int32_t index, const FaceAnswer& f) {
  char line[200];
  // Eleven numbers of at most 11 characters plus 37 of fixed text make 158, within the 200 of the
  // buffer.
  std::snprintf(line, sizeof line, "face=%d smile=%d open=%d mouth=%d,%d,%d,%d eyes=%d,%d,%d,%d", index, f.smile,
                f.open, f.mouth.left, f.mouth.top, f.mouth.right, f.mouth.bottom, f.eyes.left, f.eyes.top, f.eyes.right,
                f.eyes.bottom);
  return line;
}

}  // namespace faceexpression
