// A real engine of a chosen working size for the tests, with a builder of tracked-face list
// states, picture planes drawn by the test, and the three detection sequences of a frame.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "tracking/association.h"
#include "tracking/engine_records.h"
#include "tracking/zmfpaf.h"

namespace zftest {

struct FaceSpec {
  FaceRect16 rect;
  int32_t confirmation = 1;
  int32_t reported = 0;
  int32_t found = 0;
  int32_t frames = 0;
  int32_t slot = 0;
};

struct Colour {
  uint8_t y, u, v;
};

class EngineFixture {
 public:
  // A YUYV engine whose working picture is width x height (ratio 1).
  EngineFixture(int32_t width, int32_t height, int32_t maxFaces = 5) : buffer_(16 << 20) {
    pool_ = MMemMgrCreate(buffer_.data(), uint32_t(buffer_.size()));
    ZmfpafImageInfo info{width, height, 4, 4 * ((width + 1) / 2)};
    const int32_t scale = (std::max(width, height) + 19) / 20 + 1;
    EXPECT_EQ(ZMFPAF_InitialFaceEngine(pool_, &info, &result_, &handle_, 1, scale, maxFaces), 0);
    storage_ = zf::CreateSequenceStorage();
    raw_ = zf::CreateFaceSequence(storage_);
    groups_ = zf::CreateFaceSequence(storage_);
    scratch_ = zf::CreateFaceSequence(storage_);
  }
  ~EngineFixture() {
    zf::ReleaseSequenceStorage(&storage_);
    ZMFPAF_UninitialFaceEngine(pool_, &handle_, &result_);
  }

  MHandle pool() { return pool_; }
  ZmfpafHandle* handle() { return handle_; }
  FaceEngineState& state() { return *handle_->state; }
  TrackedFaceList& list() { return *handle_->faces; }
  FaceTrackResult& result() { return result_; }
  CvSeq* raw() { return raw_; }
  CvSeq* groups() { return groups_; }
  CvSeq* scratch() { return scratch_; }

  // Replaces the list by these faces; slots named are marked in use.
  void SetFaces(const std::vector<FaceSpec>& faces) {
    TrackedFaceList& l = list();
    for (int32_t i = 0; i < state().maxFaces; ++i) {
      l.confirmation[i] = l.reported[i] = l.foundFlag[i] = l.framesWithoutDetection[i] = 0;
      l.histogramSlot[i] = l.slotInUse[i] = 0;
    }
    l.count = int32_t(faces.size());
    for (size_t i = 0; i < faces.size(); ++i) {
      const FaceSpec& f = faces[i];
      l.rect[i] = f.rect;
      l.confirmation[i] = f.confirmation;
      l.reported[i] = f.reported;
      l.foundFlag[i] = f.found;
      l.framesWithoutDetection[i] = f.frames;
      l.histogramSlot[i] = f.slot;
      if (f.slot) l.slotInUse[f.slot - 1] = 1;
      const int32_t cx = (f.rect.left + f.rect.right + 1) >> 1, cy = (f.rect.top + f.rect.bottom + 1) >> 1;
      int32_t* h = l.history + kHistoryWords * i;
      h[0] = h[1] = cx;
      h[2] = h[3] = cy;
      h[4] = h[5] = f.rect.right - f.rect.left + 1;
    }
  }

  // Paints every working pixel with colour(x, y); U and V per 2 x 2 cell from its top-left pixel.
  void Paint(const std::function<Colour(int, int)>& colour) {
    FaceEngineState& s = state();
    for (int y = 0; y < s.grey->height; ++y)
      for (int x = 0; x < s.grey->width; ++x) {
        const Colour c = colour(x, y);
        s.grey->pixels[y * s.grey->rowStep + x] = c.y;
        if (x % 2 == 0 && y % 2 == 0) {
          s.planeU->pixels[(y / 2) * s.planeU->rowStep + x / 2] = c.u;
          s.planeV->pixels[(y / 2) * s.planeV->rowStep + x / 2] = c.v;
        }
      }
    Integrate();
  }

  // The sum image of the grey picture.
  void Integrate() {
    FaceEngineState& s = state();
    const int n = s.sum->rowStep / 4;
    auto* sum = reinterpret_cast<int32_t*>(s.sum->pixels);
    std::memset(sum, 0, size_t(s.sum->rowStep) * s.sum->height);
    for (int y = 0; y < s.grey->height; ++y) {
      int32_t row = 0;
      for (int x = 0; x < s.grey->width; ++x) {
        row += s.grey->pixels[y * s.grey->rowStep + x];
        sum[(y + 1) * n + x + 1] = sum[y * n + x + 1] + row;
      }
    }
  }

  void FillSearchMap(uint8_t value) {
    WorkImage& map = *state().searchMap;
    std::memset(map.pixels, value, size_t(map.rowStep) * map.height);
  }

  // Pushes a raw hit as the cascade does and runs the association; true when it says stop.
  bool Hit(int32_t score, int32_t x, int32_t y, int32_t w) {
    EXPECT_TRUE(zf::PushFace(raw_, {score, x, y, w, 0, 1}));
    return GroupSeqEleandDataAssociation(pool_, raw_, groups_, scratch_, &state(), &list(), &result_, nullptr,
                                         nullptr) != nullptr;
  }

  // Bytes of the pool's free blocks: what a call takes and gives back must leave it unchanged.
  uint64_t PoolFreeBytes() {
    uint64_t free = 0;
    uint32_t header[2];
    for (auto* p = static_cast<uint8_t*>(pool_);; p += 8 + header[0]) {
      std::memcpy(header, p, 8);
      if (header[0] == 0xFFFFFFFFu) break;
      if (!header[1]) free += header[0];
    }
    return free;
  }

 private:
  std::vector<uint8_t> buffer_;
  MHandle pool_ = nullptr;
  FaceTrackResult result_{};
  ZmfpafHandle* handle_ = nullptr;
  CvMemStorage* storage_ = nullptr;
  CvSeq *raw_ = nullptr, *groups_ = nullptr, *scratch_ = nullptr;
};

}  // namespace zftest
