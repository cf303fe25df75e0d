/*
 * Starts and stops the program inside each test and keeps the log that its plug-in fakes write to.
 * SetUp prepares a scratch folder, default fake settings and a headless driver. Open then picks
 * the application bundle and starts the program up to its main window, and Start also handles the
 * events waiting after that. Fakes report through the exported C functions at the end, possibly
 * from other threads, so the log has a mutex and a condition variable. TearDown stops the program
 * before it drops the driver and the scratch folder.
 */
#include "bindings_fixture.h"

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "app/intake/photostep/get_photo_panel.h"
#include "app/quillora/bindings/quillora_bindings.h"
#include "app/shell/framework/startup.h"
#include "app/shell/framework/string_res.h"
#include "qim/codecs/image_writer.h"
#include "app/shell/workflow/main_frame.h"
#include "app/stitchui/view/result_view_entry.h"
#include "platform/mac/bundle.h"
#include "qim/window/application.h"

namespace bindings_test {
namespace {

// Guards `records`, which fakes may append to from threads other than the one the test runs on.
std::mutex recordsMutex;
std::condition_variable recorded;
std::vector<std::string> records;

}  // namespace

// Returns a copy, so the caller can compare it while fakes go on reporting. An empty prefix
// matches every record, because comparing zero characters gives equality.
std::vector<std::string> Records(const std::string& prefix) {
  std::lock_guard<std::mutex> lock(recordsMutex);
  std::vector<std::string> matching;
  for (const std::string& call : records)
    if (call.compare(0, prefix.size(), prefix) == 0) matching.push_back(call);
  return matching;
}

void ClearRecords() {
  std::lock_guard<std::mutex> lock(recordsMutex);
  records.clear();
}

bool WaitForRecord(const std::string& call, int timeoutMs) {
  std::unique_lock<std::mutex> lock(recordsMutex);
  // The predicate runs before the first wait, so a call recorded earlier returns true at once. The
  // comparison is exact: waiting for "ordrel:QueryProduct" is not satisfied by
  // "ordrel:QueryProduct returned".
  return recorded.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
    for (const std::string& r : records)
      if (r == call) return true;
    return false;
  });
}

MediaFixture& Media() {
  static MediaFixture media;
  return media;
}

void ProgramTest::SetUp() {
  // Process id and test name together keep the folders of parallel runs and of different tests
  // apart.
  scratch_ = std::filesystem::temp_directory_path() / ("quillora-bindings-" + std::to_string(::getpid()) + "-" +
                                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::create_directories(scratch_);
  ::setenv("XDG_CONFIG_HOME", (scratch_ / "config").c_str(), 1);
  ::setenv("XDG_PICTURES_DIR", scratch_.c_str(), 1);
  // The test applications' plug-ins decide the photo step's mode.
  ::unsetenv("QUILLORA_FOLDER_MODE");
  ClearRecords();
  queryDelayMs = 0;
  productsAvailable = 1;
  orderingProblem.clear();
  // Fresh state also drops the double-click route of an earlier program, whose user pointer would
  // dangle by now.
  Media() = MediaFixture{};
  driver_ = std::make_unique<qim::HeadlessDriver>();
  driver_->GetBackEnd().SetAvailableScreenBounds({0, 0, 1920, 1080});
  RegisterPhotoStep();
  RegisterResultViewStep();
}

bool ProgramTest::Open(const char* app) {
  // The bundle folder has to be in place before the start-up, which runs against the chosen
  // application tree.
  platform::mac::SetMainBundleFolder(app);
  RegisterPluginBindings();
  app_ = QuilloraStartUp();
  return app_ && g_pMainFrame;
}

bool ProgramTest::Start(const char* app) {
  if (!Open(app)) return false;
  qim::Application::Get().ProcessPendingEvents();
  return true;
}

void ProgramTest::Stop() {
  // Moving `app_` out leaves it null, so the second call that TearDown makes after a test's own
  // Stop skips the shutdown.
  if (app_) QuilloraShutDown(std::move(app_));
  SetPluginBindings(nullptr);
}

void ProgramTest::TearDown() {
  Stop();
  for (int32_t slot : {OP_GETPHOTO, OP_VIEW, OP_VIEW_V}) RegisterStepPanel(slot, nullptr);
  driver_.reset();
  platform::mac::SetMainBundleFolder("");
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of TearDown.
  std::filesystem::remove_all(scratch_, ec);
}

qim::Window& ProgramTest::Main() {
  return *qim::Application::Get().GetMainWindow();
}

qim::Element* ProgramTest::FindInMain(const char* name) {
  return Main().GetRoot()->Find(name, true);
}

void ProgramTest::AnswerBox(const char* button) {
  // The name is copied into the closure because the answer runs later, when the caller's pointer
  // may be gone. The text is read before the click, which can close the box.
  driver_->GetBackEnd().PushModalAnswer([this, name = std::string(button)](qim::Window& box) {
    if (qim::Element* text = box.Find("view_text")) shown_.push_back(text->GetText());
    driver_->ClickElement(box, name);
  });
}

std::u16string ProgramTest::Text(int32_t id) {
  char16_t buffer[1024] = {};
  ResLoadString(id, buffer, 1024);
  return buffer;
}

void ProgramTest::WritePhoto(const std::filesystem::path& path, int32_t width, int32_t height) {
  // Three bytes per pixel without row padding: a 64 by 48 photo takes 9216 bytes with a stride of
  // 192.
  std::vector<uint8_t> pixels(size_t(width) * height * 3, 128);
  qim::codecs::ImageView view{pixels.data(), width, height, width * 3, 24};
  qim::codecs::EncodeOptions options;
  options.format = qim::codecs::ImageFormat::kJpeg;
  EXPECT_EQ(qim::codecs::EncodeImageFile(path.string(), view, options), 0) << path;
}

}  // namespace bindings_test

// What the fakes call.
extern "C" __attribute__((visibility("default"))) void BindingsTestRecord(const char* call) {
  {
    // The lock ends with the inner block, so a woken waiter does not run straight into a mutex
    // still held here.
    std::lock_guard<std::mutex> lock(bindings_test::recordsMutex);
    bindings_test::records.emplace_back(call);
  }
  bindings_test::recorded.notify_all();
}

extern "C" __attribute__((visibility("default"))) int32_t BindingsTestQueryDelayMs() {
  return bindings_test::queryDelayMs.load();
}

extern "C" __attribute__((visibility("default"))) int32_t BindingsTestProductsAvailable() {
  return bindings_test::productsAvailable.load();
}

extern "C" __attribute__((visibility("default"))) const char16_t* BindingsTestOrderingProblem() {
  // Points into the string's own storage, so it holds until the test next assigns
  // `orderingProblem`.
  return bindings_test::orderingProblem.c_str();
}

extern "C" __attribute__((visibility("default"))) MediaFixture* BindingsTestMedia() {
  return &bindings_test::Media();
}
