// A print plug-in for tests: it records documents, pages and every image drawn, with its place
// on the sheet (points from the sheet's top-left corner) and its pixels as seen on the sheet.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "platform/mac/print_plugin.h"

struct RecordedImage {
  int page = -1;
  double left = 0, top = 0, right = 0, bottom = 0;
  int width = 0, height = 0;
  std::vector<unsigned char> argb;  // rows from the sheet's top down
};

struct RecordingLog {
  std::vector<std::string> calls;  // "document", "page", "end page", "end document"
  std::vector<RecordedImage> images;
  int pages = 0;
  // Faults to inject.
  bool failBeginDocument = false;
  std::set<int> failBeginPage;  // by the count of pages begun before
  bool cancelDialog = false;
};

// The instance: the operation table first, then the log the tests read and steer.
struct RecordingInstance {
  platform::mac::PrintPlugInInterface* table = nullptr;
  platform::mac::PMPrintSession session = nullptr;
  RecordingLog log;
  double paperHeight = 0;
};
