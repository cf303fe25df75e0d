// order-checkout: runs the order core's check-out dialog, or the check-out from the cart,
// against an order server.
//
//   order-checkout dialog --site HOST:PORT [--port 80|443] --body request.xml
//       [--fill ID=TEXT]... [--press ID]... [--finish after-load|before-load|fail|none]
//       [--snap FILE.png] [--display]
//   Last line: result=R codes=C,C returned=BYTES seconds=T
//
//   order-checkout cart [--app Quillora.app] --item PHOTO:PRODUCT:QTY[:crop|fitin]...
//       [--preprocess ok|fail|slow] [--fill ID=TEXT]... [--press ID]... [--snap FILE.png] [--display]
//   Last line: result=R order=ID state=WORD cart=N uploader=started|failed seconds=T
//
//   order-checkout start [--app Quillora.app]
//       A start of the order core that orders nothing: what the person is told of earlier
//       check-outs, one "told: TEXT" line each.
//   Last line: placed=N notplaced=N maybe=N cart=N upload=waiting|none
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cart_run.h"
#include "dialog_run.h"
#include "platform/mac/bundle.h"
#include "qim/display/display_back_end.h"
#include "qim/timer.h"
#include "qim/window/application.h"
#include "qim/window/back_end.h"

namespace {

// Toolkit time from the system's steady clock, so the dialog's time-out runs in real time.
class SteadyClock final : public qim::Clock {
 public:
  int64_t NowTicks() const override {
    const auto elapsed = std::chrono::steady_clock::now() - start_;
    return std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count() * 60 / 1000000;
  }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

int Usage() {
  std::cerr
      << "usage: order-checkout dialog --site HOST:PORT [--port 80|443] --body request.xml\n"
         "         [--fill ID=TEXT]... [--press ID]... [--finish after-load|before-load|fail|none]\n"
         "         [--snap FILE.png] [--display]\n"
         "       order-checkout cart [--app Quillora.app] --item PHOTO:PRODUCT:QTY[:crop|fitin]...\n"
         "         [--preprocess ok|fail|slow] [--fill ID=TEXT]... [--press ID]... [--snap FILE.png] [--display]\n"
         "       order-checkout start [--app Quillora.app]\n";
  return 2;
}

bool ReadFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  out = bytes.str();
  return true;
}

// Headless unless asked for the display; either way the toolkit runs on real time.
bool InstallBackEnd(bool display) {
  qim::Application& app = qim::Application::Get();
  if (display) {
    std::unique_ptr<qim::display::DisplayBackEnd> backEnd = qim::display::DisplayBackEnd::Open();
    if (!backEnd) return false;
    app.SetBackEnd(std::move(backEnd));
  } else {
    auto backEnd = std::make_unique<qim::HeadlessBackEnd>();
    // Nobody types headless: a dialog left with nothing to do ends after this long.
    backEnd->SetStallMs(15000);
    app.SetBackEnd(std::move(backEnd));
  }
  qim::Timers().SetClock(std::make_shared<SteadyClock>());
  return true;
}

// The cart mode: the order core of the application folder's Cartane bundle, in this process.
int RunCart(int argc, char** argv) {
  std::string app = QUILLORA_APP_FOLDER;
  bool display = false;
  ordercheckout::CartOptions options;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--display") {
      display = true;
    } else if (arg == "--app" && hasValue) {
      app = argv[++i];
    } else if (arg == "--item" && hasValue) {
      ordercheckout::CartItemSpec item;
      if (!ordercheckout::ParseCartItem(argv[++i], item)) return Usage();
      options.items.push_back(item);
    } else if (arg == "--preprocess" && hasValue) {
      if (!ordercheckout::ParsePreProcess(argv[++i], options.preProcess)) return Usage();
    } else if (arg == "--fill" && hasValue) {
      const std::string fill = argv[++i];
      const size_t equals = fill.find('=');
      if (equals == std::string::npos || equals == 0) return Usage();
      options.fills.emplace_back(fill.substr(0, equals), fill.substr(equals + 1));
    } else if (arg == "--press" && hasValue) {
      options.presses.emplace_back(argv[++i]);
    } else if (arg == "--snap" && hasValue) {
      options.snapPath = argv[++i];
    } else {
      return Usage();
    }
  }
  if (options.items.empty()) return Usage();
  const std::string bundle = app + "/Contents/PlugIns/Cartane.bundle";
  if (!platform::mac::Bundle::Open(bundle)) {
    std::cerr << "order-checkout: no Cartane bundle at " << bundle << "\n";
    return 1;
  }
  if (!InstallBackEnd(display)) {
    std::cerr << "order-checkout: no display\n";
    return 1;
  }
  const ordercheckout::CartRun run = ordercheckout::RunCartCheckOut(options);
  if (!run.error.empty()) std::cerr << "order-checkout: " << run.error << "\n";
  for (const std::string& told : run.told) std::cout << "told: " << told << "\n";
  std::cout << ordercheckout::SummaryLine(run) << std::endl;
  return run.error.empty() ? 0 : 1;
}

// The start mode: the order core's start on the application folder's Cartane bundle.
int RunStart(int argc, char** argv) {
  std::string app = QUILLORA_APP_FOLDER;
  for (int i = 2; i < argc; ++i) {
    if (std::string(argv[i]) == "--app" && i + 1 < argc)
      app = argv[++i];
    else
      return Usage();
  }
  const std::string bundle = app + "/Contents/PlugIns/Cartane.bundle";
  if (!platform::mac::Bundle::Open(bundle)) {
    std::cerr << "order-checkout: no Cartane bundle at " << bundle << "\n";
    return 1;
  }
  if (!InstallBackEnd(false)) return 1;
  const ordercheckout::StartRun run = ordercheckout::RunStart();
  if (!run.error.empty()) std::cerr << "order-checkout: " << run.error << "\n";
  for (const std::string& told : run.told) std::cout << "told: " << told << "\n";
  std::cout << ordercheckout::SummaryLine(run) << std::endl;
  return run.error.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::string(argv[1]) == "cart") return RunCart(argc, argv);
  if (argc >= 2 && std::string(argv[1]) == "start") return RunStart(argc, argv);
  if (argc < 2 || std::string(argv[1]) != "dialog") return Usage();
  std::string site, port = "80", bodyFile;
  bool display = false;
  ordercheckout::DialogOptions options;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--display") {
      display = true;
    } else if (arg == "--site" && hasValue) {
      site = argv[++i];
    } else if (arg == "--port" && hasValue) {
      port = argv[++i];
    } else if (arg == "--body" && hasValue) {
      bodyFile = argv[++i];
    } else if (arg == "--fill" && hasValue) {
      const std::string fill = argv[++i];
      const size_t equals = fill.find('=');
      if (equals == std::string::npos || equals == 0) return Usage();
      options.fills.emplace_back(fill.substr(0, equals), fill.substr(equals + 1));
    } else if (arg == "--press" && hasValue) {
      options.presses.emplace_back(argv[++i]);
    } else if (arg == "--finish" && hasValue) {
      if (!ordercheckout::ParseFinish(argv[++i], options.finish)) return Usage();
    } else if (arg == "--snap" && hasValue) {
      options.snapPath = argv[++i];
    } else {
      return Usage();
    }
  }
  if (site.empty() || bodyFile.empty() || (port != "80" && port != "443")) return Usage();
  if (!ReadFile(bodyFile, options.body)) {
    std::cerr << "order-checkout: cannot read " << bodyFile << "\n";
    return 1;
  }
  // The same address the order core builds: the port word picks the scheme.
  options.address = (port == "443" ? "https://" : "http://") + site + "/ovelt/webbilling.aspx";
  if (!platform::mac::Bundle::Open(CARTANE_BUNDLE_DIR)) {
    std::cerr << "order-checkout: no Cartane bundle at " << CARTANE_BUNDLE_DIR << "\n";
    return 1;
  }
  if (!InstallBackEnd(display)) {
    std::cerr << "order-checkout: no display\n";
    return 1;
  }
  const ordercheckout::DialogRun run = ordercheckout::RunDialog(options);
  if (!options.snapPath.empty() && !run.snapped) std::cerr << "order-checkout: no snapshot was taken\n";
  std::cout << ordercheckout::SummaryLine(run) << std::endl;
  return 0;
}
