// A stand-in engine with the engine's C interface, for faults the real engine cannot be made
// to give. Each entry point records its call, reports the scripted percentages through the
// progress callback (noting the stitcher's shown percent after each) and returns its code, or
// -1 when a report came back cancelled.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tessaro/tessaro.h"

struct FakeEngine {
  // Codes by entry point name ("PSLoadImages", ...); missing ones answer 0.
  std::map<std::string, long> codes;
  // Percentages reported by the next call of an entry point, by name.
  std::map<std::string, std::vector<long>> progress;
  // The stitcher's shown percent after each report.
  std::vector<int> shown;
  std::vector<std::string> calls;
  // PSLoadImages loads every photo through the get-image callback first.
  bool loadThroughHost = false;
  // PSAutoOrder and PSAutoStyleStitch write the loaded paths in this order (indexes).
  std::vector<int> order;
  // What the stitch entry points give back.
  int resultWidth = 100, resultHeight = 1000;
  tagRECT crop{10, 20, 990, 970};
  tagStitchStyle style = STITCH_HORIZONTAL;
  // The grid PSAutoOrder writes, and PSAutoStyleStitch when set.
  long columns = 0, rows = 0;
  bool createFails = false;
  // The output size of the last PSCreateStitch.
  tagStitchOutputSize outputSize = OUTPUT_FULL;
  // The pairs PSGetUnmatchedPairs reports (indexes in the loaded order).
  std::vector<std::pair<long, long>> unmatched;
  // Runs inside the next entry point before its reports (a user pressing Cancel meanwhile).
  std::function<void()> duringCall;

  StitchCallbackTable table{};
  std::vector<std::string> loaded;
  char** result = nullptr;

  int CallCount(const std::string& name) const;
  void Reset();
};

FakeEngine& Fake();
