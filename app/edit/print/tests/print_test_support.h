// Pictures with a known pattern and a job host that records what the job asked of it.
#pragma once

#include <string>
#include <vector>

#include "app/edit/print/print_job.h"
#include "qim/picture/layer.h"
#include "qim/picture/picture.h"

namespace app::edit::print::testing {

// Blue = x, green = y, red = the high bits of both: every pixel of a 4096 x 4096 picture differs.
inline void PatternAt(int32_t x, int32_t y, uint8_t bgr[3]) {
  bgr[0] = uint8_t(x);
  bgr[1] = uint8_t(y);
  bgr[2] = uint8_t((x >> 8) * 16 + (y >> 8));
}

// A picture of one layer whose pixels `paint(x, y, bytes)` gives, row by row.
template <class Paint>
qim::Picture* PaintedPicture(int32_t width, int32_t height, Paint paint) {
  qim::Picture* picture = qim::Picture::Create(width, height);
  qim::Layer* layer = qim::Layer::Create({0, 0, width, height});
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) paint(x, y, layer->Pixels() + y * layer->Stride() + x * 3);
  picture->InsertLayer(-1, layer);
  return picture;
}

inline qim::Picture* PatternPicture(int32_t width, int32_t height) {
  return PaintedPicture(width, height, PatternAt);
}

class RecordingHost : public PrintJobHost {
 public:
  bool Progress(int32_t percent) override {
    events.push_back("progress " + std::to_string(percent));
    return ++progressCalls != cancelAtProgress;
  }
  void Begin() override { events.push_back("begin"); }
  void End() override { events.push_back("end"); }
  void AfterDialog() override { events.push_back("dialog closed"); }
  void MergeLayers() override {
    events.push_back("merge");
    ++merged;
  }
  void RemoveMergedLayers() override {
    events.push_back("remove");
    --merged;
  }
  void ShowError(int32_t message) override { events.push_back("message " + std::to_string(message)); }
  void ShowWriteError(const std::string& file, int32_t code) override {
    events.push_back("write error " + file + " " + std::to_string(code));
  }
  int Count(const std::string& event) const {
    int n = 0;
    for (const auto& e : events) n += e == event;
    return n;
  }

  std::vector<std::string> events;
  int progressCalls = 0, cancelAtProgress = -1, merged = 0;
};

}  // namespace app::edit::print::testing
