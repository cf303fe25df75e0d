// Quillora [photos...]: the panorama program. Photos given are opened as if dropped on it.
// With a display the windows are on screen (QUILLORA_BACKEND=headless|display forces one);
// without one the program runs headless until it is asked to quit (SIGTERM).
#include <cstring>
#include <memory>
#include <string>

#include "app/quillora/program_panels.h"
#include "app/shell/mainwindow/main_window.h"
#include "platform/mac/app_requests.h"
#include "platform/mac/bundle.h"
#include "platform/mac/heap_reuse.h"
#include "qim/as.h"
#include "qim/display/display_back_end.h"
#include "qim/window/application.h"
#include "qim/window/back_end.h"

namespace {

std::unique_ptr<qim::BackEnd> MakeBackEnd() {
  auto backEnd = qim::display::MakeBackEnd();
  // Nothing arrives headless but a quit request: wait for it.
  if (auto* headless = qim::As<qim::HeadlessBackEnd>(backEnd.get())) headless->SetStallMs(0);
  return backEnd;
}

// The layouts' folder, relative to the bundle, where "about.aui" lies; empty when missing.
void FindUiFolder(QimAppEnvironment& environment) {
  const auto bundle = platform::mac::MainBundle();
  const std::string about = bundle ? bundle->resolve("Contents/Resources/UI/about.aui") : std::string();
  if (about.empty()) return;
  std::strcpy(environment.uiFolder, "Contents/Resources/UI");
}

}  // namespace

int main(int argc, char** argv) {
  // Before any thread starts: the stitch's photos, packed copies and strips are reused in one
  // arena instead of being mapped and faulted in afresh each time.
  platform::mac::KeepLargeBlocksForReuse();
  platform::mac::SetLaunchArguments(argc, argv);
  platform::mac::InstallQuitSignalHandler();
  qim::Application::Get().SetBackEnd(MakeBackEnd());
  RegisterProgramPanels();
  QimAppEnvironment environment;
  std::strcpy(environment.controlsFolder, "contents/QimraUIControl");
  FindUiFolder(environment);
  int32_t result = 0;
  {
    CMyQimApp app(&environment);
    result = app.Run();
  }
  // Back to a plain back end before the display goes, so no window outlives it.
  qim::Application::Get().SetBackEnd(std::make_unique<qim::HeadlessBackEnd>());
  return result;
}
