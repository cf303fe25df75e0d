// What the test-built plug-ins report to, and take their behaviour from: functions of the test
// program, which exports them, so each fake finds them when it is loaded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "solvik/media_service.h"

// The media service fake's state, set and read by the tests.
struct MediaFixture {
  int32_t initResult = 1;
  std::vector<std::u16string> folder;     // the browser's folder in display order
  std::vector<std::u16string> selection;  // the browser's selection
  std::vector<std::u16string> selected;   // the last list handed to SelectFiles
  solvik::MediaDbClickRoute route = nullptr;
  void* routeUser = nullptr;
};

extern "C" {
// One line per call a fake took ("sprocka:InitVideoPanel"); any thread.
void BindingsTestRecord(const char* call);
// How long the order fake's QueryProduct blocks, and what it answers.
int32_t BindingsTestQueryDelayMs();
int32_t BindingsTestProductsAvailable();
// The cause the order fake names for ordering that cannot work ("" for none).
const char16_t* BindingsTestOrderingProblem();
MediaFixture* BindingsTestMedia();
}
