/*
 * Counts the faces with open eyes by running the blink engine once on a packed 4:2:2 picture,
 * inside a private pool that lives only for the call; -1 means that the arguments, the memory or
 * the engine failed.
 */
#include <stdlib.h>

#include "blink/zsbd.h"
#include "face_steps.h"

namespace quality {
namespace {

constexpr uint32_t kBlinkPoolBytes = 614400;
constexpr int32_t kUpright = 1;

}  // namespace

int32_t CountOpenFaces(uint8_t* pixels, int32_t width, int32_t height, int32_t pitch, const FaceBox* faces,
                       int32_t count) {
  if (pixels == nullptr || faces == nullptr || count < 1 || count > kMostFaces) return -1;
  void* memory = malloc(kBlinkPoolBytes);
  if (memory == nullptr) return -1;
  MHandle pool = MMemMgrCreate(memory, kBlinkPoolBytes);
  if (pool == nullptr) {
    free(memory);
    return -1;
  }
  int32_t open = -1;
  ZsbdEngine* engine = nullptr;
  if (ZSBD_InitBlinkEngine(pool, &engine) == 0) {
    FaceRect16 rects[kMostFaces] = {};
    int32_t orientations[10] = {};
    for (int32_t i = 0; i < count; ++i) {
      rects[i] = FaceRect16{faces[i].left, faces[i].top, faces[i].right, faces[i].bottom};
      orientations[i] = kUpright;
    }
    const EngineOffscreen picture{width, height, kEngineYuyv, pitch, pixels, 0, 0, nullptr, 0, 0, 0};
    const FaceList list{rects, orientations, count};
    ZsbdResult result{};
    if (ZSBD_BlinkDetect(pool, engine, &picture, &list, &result, nullptr, nullptr) == 0) open = result.openCount;
    ZSBD_UninitBlinkEngine(pool, &engine);
  }
  // The order matters: the engine lives in the pool and the pool in the malloc block, so each is
  // released before what holds it.
  MMemMgrDestroy(pool);
  free(memory);
  return open;
}

}  // namespace quality
