#include "dialog_run.h"

#include <chrono>
#include <cstdio>

#include "qim/window/application.h"

namespace ordercheckout {

using OrderProducts::CDlgCheckOut;

bool ParseFinish(const std::string& word, Finish& finish) {
  if (word == "after-load") finish = Finish::kAfterLoad;
  else if (word == "before-load") finish = Finish::kBeforeLoad;
  else if (word == "fail") finish = Finish::kFail;
  else if (word == "none") finish = Finish::kNone;
  else return false;
  return true;
}

namespace {

struct Owner {
  const DialogOptions* options = nullptr;
  CDlgCheckOut* dialog = nullptr;
  DialogRun* run = nullptr;
  bool preSubmitted = false;
  bool finishSent = false;
  std::vector<bool> filled, pressed;

  static long Submit(unsigned long code, int, void* context) {
    auto& owner = *static_cast<Owner*>(context);
    const long signedCode = static_cast<long>(code);
    owner.run->codes.push_back(signedCode);
    if (signedCode != OrderProducts::kSubmitPreSubmit) return 0;
    owner.preSubmitted = true;
    switch (owner.options->finish) {
      case Finish::kBeforeLoad:
        owner.finishSent = true;
        owner.dialog->SendMessage(OrderProducts::kMsgPreProcessFinished, 1, 0);
        break;
      case Finish::kFail:
        qim::Application::Get().PostMessage(owner.dialog, OrderProducts::kMsgAllowWebView, 1, 0);
        break;
      default: break;
    }
    return 1;
  }

  void OnPage(CDlgCheckOut& dialogShown) {
    web::WebView* view = dialogShown.GetWebView();
    if (options->finish == Finish::kAfterLoad && preSubmitted && !finishSent &&
        dialogShown.GetPreSubmitState() == OrderProducts::kPreSubmitPageLoaded) {
      finishSent = true;
      qim::Application::Get().PostMessage(&dialogShown, OrderProducts::kMsgPreProcessFinished, 1, 0);
    }
    if (view) {
      for (size_t i = 0; i < options->fills.size(); ++i) {
        if (filled[i] || !view->HasElement(options->fills[i].first)) continue;
        filled[i] = view->TypeIntoElement(options->fills[i].first, options->fills[i].second);
      }
      bool snapDue = !options->snapPath.empty() && !run->snapped;
      for (size_t i = 0; i < options->presses.size(); ++i) {
        if (pressed[i] || !view->HasElement(options->presses[i])) continue;
        if (snapDue) run->snapped = dialogShown.Snapshot(options->snapPath);
        snapDue = false;
        pressed[i] = view->ClickElement(options->presses[i]);
      }
      if (snapDue && options->presses.empty()) run->snapped = dialogShown.Snapshot(options->snapPath);
    }
    if (options->onPage) options->onPage(dialogShown, *run);
  }
};

}  // namespace

DialogRun RunDialog(const DialogOptions& options, qim::Window* parent) {
  DialogRun run;
  Owner owner;
  owner.options = &options;
  owner.run = &run;
  owner.filled.assign(options.fills.size(), false);
  owner.pressed.assign(options.presses.size(), false);
  const std::u16string address(options.address.begin(), options.address.end());
  CDlgCheckOut dialog(parent, u"", address.c_str(), &run.returned, &Owner::Submit, &owner);
  owner.dialog = &dialog;
  dialog.SetPostData(options.body.data(), int(options.body.size()));
  dialog.SetPageObserver([&owner](CDlgCheckOut& shown) { owner.OnPage(shown); });
  qim::Application& app = qim::Application::Get();
  const uint32_t turns = app.AddEventSource([&] {
    if (options.onTurn && dialog.Exists()) options.onTurn(dialog, run);
    return false;
  });
  const auto start = std::chrono::steady_clock::now();
  run.result = dialog.DoModal();
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  app.RemoveEventSource(turns);
  return run;
}

std::string SummaryLine(const DialogRun& run) {
  std::string codes;
  for (long code : run.codes) codes += (codes.empty() ? "" : ",") + std::to_string(code);
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f", run.seconds);
  return "result=" + std::to_string(run.result) + " codes=" + codes + " returned=" + std::to_string(run.returned.size()) +
         " seconds=" + seconds;
}

}  // namespace ordercheckout
