// Remsa, the uploader: started by Cartane after every submitted order, it
// uploads the pictures of every waiting order, completes the orders and ends
// when nothing is left. A second instance ends at once; a lock file that cannot be
// opened ends it with a word and a non-zero status.
#include <cstdio>

#include "order/uploader/app_config.h"
#include "qim/as.h"
#include "qim/display/display_back_end.h"
#include "qim/window/application.h"
#include "rems_app.h"
#include "qlog/log.h"

int main() {
  // Diagnostics reach a log or pipe line by line.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  qlog::Debug("RemsApp Main start\n");
  remsa::CSingleInstMgr single;
  // Another instance at work is a normal end; a lock that cannot be opened is not.
  if (!single.CanIRun(nullptr, remsa::ProcessCommandCallback)) return single.LockCannotBeOpened() ? 1 : 0;
  AppConfig::ReadAppConfig();

  std::unique_ptr<qim::BackEnd> backEnd = qim::display::MakeBackEnd();
  // Without a display nothing can arrive but the worker's messages: wait for them as long as it takes.
  if (auto* headless = qim::As<qim::HeadlessBackEnd>(backEnd.get())) headless->SetStallMs(0);
  qim::Application::Get().SetBackEnd(std::move(backEnd));
  remsa::CRemsApp theApp;
  return theApp.Run();
}
