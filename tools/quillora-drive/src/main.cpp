// quillora-drive [--display] [--app DIR] SCRIPT [photos...]
// quillora-drive [--display] [--app DIR] --tree [photos...]
//
// Starts Quillora in this process (the photos as the documents it is asked to open) and runs
// the script against it, or prints the main window's elements. Exit 0 when every line held,
// 1 with "line N: what failed" when one did not, 2 for a wrong command line.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/quillora/program_panels.h"
#include "app/shell/framework/startup.h"
#include "drive_runner.h"
#include "drive_script.h"
#include "platform/mac/app_requests.h"
#include "platform/mac/bundle.h"
#include "qim/display/display_back_end.h"
#include "qim/window/application.h"
#include "qim/window/headless_driver.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: quillora-drive [--display] [--app DIR] SCRIPT [photos...]\n"
               "       quillora-drive [--display] [--app DIR] --tree [photos...]\n");
  return 2;
}

// The application folder given (a copy of the staged program, with its own plug-in
// settings), else the staged program's, unless this driver was started from inside one.
void UseProgramBundle(const std::string& appFolder) {
  if (!appFolder.empty()) {
    platform::mac::SetMainBundleFolder(appFolder);
    return;
  }
  const auto bundle = platform::mac::MainBundle();
  if (bundle && !bundle->resolve("Contents/Resources/UI/MainFrame.aui").empty()) return;
  platform::mac::SetMainBundleFolder(QUILLORA_APP_DIR);
}

}  // namespace

int main(int argc, char** argv) {
  bool display = false, tree = false;
  std::string appFolder;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--display")
      display = true;
    else if (arg == "--tree")
      tree = true;
    else if (arg == "--app" && i + 1 < argc)
      appFolder = argv[++i];
    else if (arg == "--help" || arg == "-h")
      return Usage();
    else if (arg.size() > 1 && arg[0] == '-' && arg != "--") {
      std::fprintf(stderr, "quillora-drive: unknown option %s\n", arg.c_str());
      return Usage();
    } else if (arg != "--")
      positional.push_back(arg);
  }
  if (!tree && positional.empty()) return Usage();

  std::vector<drive::ScriptLine> lines;
  std::string scriptName;
  if (!tree) {
    scriptName = positional.front();
    positional.erase(positional.begin());
    std::ifstream in(scriptName, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "quillora-drive: cannot read %s\n", scriptName.c_str());
      return 2;
    }
    std::ostringstream text;
    text << in.rdbuf();
    std::string error;
    if (!drive::ParseScript(text.str(), lines, error)) {
      std::fprintf(stderr, "%s: %s\n", scriptName.c_str(), error.c_str());
      return 1;
    }
  }

  if (!appFolder.empty() && !std::filesystem::is_directory(appFolder + "/Contents")) {
    std::fprintf(stderr, "quillora-drive: %s is not an application folder\n", appFolder.c_str());
    return 2;
  }
  UseProgramBundle(appFolder);
  drive::Runner runner(display);
  std::unique_ptr<qim::BackEnd> inner;
  if (display) {
    inner = qim::display::DisplayBackEnd::Open();
    if (!inner) {
      std::fprintf(stderr, "quillora-drive: no display could be opened\n");
      return 2;
    }
  } else {
    inner = std::make_unique<qim::HeadlessBackEnd>();
  }
  qim::Application& app = qim::Application::Get();
  app.SetBackEnd(std::make_unique<drive::DriveBackEnd>(std::move(inner), runner));

  std::vector<const char*> launch{argv[0], "--"};
  for (const std::string& photo : positional) launch.push_back(photo.c_str());
  platform::mac::SetLaunchArguments(int(launch.size()), launch.data());

  RegisterProgramPanels();
  std::unique_ptr<CQUVQimApp> program = QuilloraStartUp();
  if (!program) {
    std::fprintf(stderr, "quillora-drive: Quillora did not start (is %s staged?)\n",
                 appFolder.empty() ? QUILLORA_APP_DIR : appFolder.c_str());
    return 1;
  }
  app.DeliverOpenDocumentsRequest();
  app.ProcessPendingEvents();

  int status = 0;
  if (tree) {
    qim::Window* main = app.GetMainWindow();
    if (main && main->GetRoot())
      std::fputs(qim::HeadlessDriver::DumpLayout(*main->GetRoot()).c_str(), stdout);
    else
      status = 1;
  } else {
    status = runner.Run(lines);
    if (status != 0) std::fprintf(stderr, "%s: %s\n", scriptName.c_str(), runner.Failure().c_str());
  }
  QuilloraShutDown(std::move(program));
  // Back to a plain back end before the display goes, so no window outlives it.
  app.SetBackEnd(std::make_unique<qim::HeadlessBackEnd>());
  return status;
}
