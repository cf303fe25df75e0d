// The program started over a test application tree (the fakes of "full", or "bare"), with the
// calls the fakes report and the message boxes it shows.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/framework/qim_app.h"
#include "fakes/test_hooks.h"
#include "qim/window/headless_driver.h"

namespace bindings_test {

// Calls reported by the fakes since the last ClearRecords.
std::vector<std::string> Records(const std::string& prefix = {});
void ClearRecords();
// Waits (at most `timeoutMs`) until a fake reported `call`.
bool WaitForRecord(const std::string& call, int timeoutMs);
inline std::atomic<int32_t> queryDelayMs{0};
inline std::atomic<int32_t> productsAvailable{1};
// What the order fake names as the cause when ordering cannot work; set before the test asks.
inline std::u16string orderingProblem;
MediaFixture& Media();

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Starts the program with `app` as its bundle and handles the events of its start; false when
  // it did not start.
  bool Start(const char* app);
  // The same up to the main window, before any event is handled.
  bool Open(const char* app);
  void Stop();

  qim::Window& Main();
  qim::Element* FindInMain(const char* name);
  // The next message box records its text and is answered with the named button.
  void AnswerBox(const char* button);
  std::u16string Text(int32_t id);
  // A grey JPEG photo at `path`: the photo step reads the photos it is handed.
  static void WritePhoto(const std::filesystem::path& path, int32_t width, int32_t height);

  std::filesystem::path scratch_;
  std::unique_ptr<qim::HeadlessDriver> driver_;
  std::unique_ptr<CQUVQimApp> app_;
  std::vector<std::u16string> shown_;
};

}  // namespace bindings_test
