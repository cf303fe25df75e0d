/*
 * Drives one modal check-out dialog to its end and gathers what happened into a DialogRun. While
 * the dialog's loop runs, control comes back through callbacks: submit codes reach Owner, which
 * records and answers them, and page events pass through Owner to PageDriver, which types, snaps
 * and clicks. Owner's flags join the two paths, because a pre-submit code may get its finish
 * message only at a later page. This shared state lives in RunDialog's frame.
 */
#include "dialog_run.h"

#include <chrono>
#include <cstdio>

#include "qim/window/application.h"

namespace ordercheckout {

using OrderProducts::CDlgCheckOut;

// The match is exact, and an unknown word leaves finish as it was.
bool ParseFinish(const std::string& word, Finish& finish) {
  if (word == "after-load")
    finish = Finish::kAfterLoad;
  else if (word == "before-load")
    finish = Finish::kBeforeLoad;
  else if (word == "fail")
    finish = Finish::kFail;
  else if (word == "none")
    finish = Finish::kNone;
  else
    return false;
  return true;
}

// The flag vectors take their sizes from the members, not from the moved-from parameters; this
// relies on fills_ and presses_ being declared before them.
PageDriver::PageDriver(std::vector<std::pair<std::string, std::string>> fills, std::vector<std::string> presses,
                       std::string snapPath)
    : fills_(std::move(fills)),
      presses_(std::move(presses)),
      snapPath_(std::move(snapPath)),
      filled_(fills_.size(), false),
      pressed_(presses_.size(), false) {}

void PageDriver::OnPage(CDlgCheckOut& dialog) {
  web::WebView* view = dialog.GetWebView();
  if (!view) return;
  for (size_t i = 0; i < fills_.size(); ++i) {
    // An entry whose element is absent, or whose typing reports false, stays pending and is tried
    // again at the next page.
    if (filled_[i] || !view->HasElement(fills_[i].first)) continue;
    filled_[i] = view->TypeIntoElement(fills_[i].first, fills_[i].second);
  }
  // Limits each page to one snapshot attempt; when that fails, snapped_ stays false and a later
  // page may try again.
  bool snapDue = !snapPath_.empty() && !snapped_;
  for (size_t i = 0; i < presses_.size(); ++i) {
    if (pressed_[i] || !view->HasElement(presses_[i])) continue;
    if (snapDue) snapped_ = dialog.Snapshot(snapPath_);
    snapDue = false;
    pressed_[i] = view->ClickElement(presses_[i]);
  }
  if (snapDue && presses_.empty()) snapped_ = dialog.Snapshot(snapPath_);
}

namespace {

// Holds borrowed pointers only. The dialog's is filled in after construction, since the dialog's
// constructor already needs the owner's address.
struct Owner {
  const DialogOptions* options = nullptr;
  CDlgCheckOut* dialog = nullptr;
  DialogRun* run = nullptr;
  PageDriver* driver = nullptr;
  bool preSubmitted = false;
  bool finishSent = false;

  static long Submit(unsigned long code, int, void* context) {
    auto& owner = *static_cast<Owner*>(context);
    const long signedCode = static_cast<long>(code);
    owner.run->codes.push_back(signedCode);
    if (owner.options->onSubmitCode) owner.options->onSubmitCode(signedCode);
    // The session is copied now, even when the owner goes on to refuse with 1.
    if (signedCode == OrderProducts::kSubmitSending) {
      owner.run->session = owner.dialog->GetSession();
      return owner.options->refuseSending ? 1 : 0;
    }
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
      default:
        break;
    }
    // Pre-submit is answered with 1 in every finish mode, kNone included.
    return 1;
  }

  void OnPage(CDlgCheckOut& dialogShown) {
    // Posts once: finishSent stops later pages in the same state from posting again.
    if (options->finish == Finish::kAfterLoad && preSubmitted && !finishSent &&
        dialogShown.GetPreSubmitState() == OrderProducts::kPreSubmitPageLoaded) {
      finishSent = true;
      qim::Application::Get().PostMessage(&dialogShown, OrderProducts::kMsgPreProcessFinished, 1, 0);
    }
    driver->OnPage(dialogShown);
    run->snapped = driver->Snapped();
    if (options->onPage) options->onPage(dialogShown, *run);
  }
};

}  // namespace

DialogRun RunDialog(const DialogOptions& options, qim::Window* parent) {
  DialogRun run;
  Owner owner;
  owner.options = &options;
  owner.run = &run;
  PageDriver driver(options.fills, options.presses, options.snapPath);
  owner.driver = &driver;
  // Widens char by char, so the address has to be plain ASCII.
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
  // The turn callback refers to locals of this function, so it must be gone before they are.
  app.RemoveEventSource(turns);
  return run;
}

// Codes 0 and 2, result 0, nothing returned and 3.04 seconds give "result=0 codes=0,2 returned=0
// seconds=3.0".
std::string SummaryLine(const DialogRun& run) {
  std::string codes;
  for (long code : run.codes) {
    if (!codes.empty()) codes += ',';
    codes += std::to_string(code);
  }
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f", run.seconds);
  return "result=" + std::to_string(run.result) + " codes=" + codes +
         " returned=" + std::to_string(run.returned.size()) + " seconds=" + seconds;
}

}  // namespace ordercheckout
