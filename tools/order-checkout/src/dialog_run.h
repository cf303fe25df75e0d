// Runs the check-out dialog modally with a stand-in owner, as tools and tests do: the owner
// records every submit code and, on code 0, tells the dialog that its pre-processing has
// finished as the finish mode says; fills and presses act on the page as a person would.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "order/checkout/dlg_checkout.h"

namespace ordercheckout {

enum class Finish {
  kAfterLoad,   // 2145 once the page load after the pre-submit click has finished
  kBeforeLoad,  // 2145 at once, before that load finishes
  kFail,        // the pre-processing failed: the view is allowed again (2150 with 1)
  kNone,        // nothing
};

// "after-load", "before-load", "fail", "none"; false for another word.
bool ParseFinish(const std::string& word, Finish& finish);

// Acts on the pages as a person would: types the fills and clicks the presses once a page
// holding their element has loaded (each once, presses after that page's fills), and takes
// the dialog's snapshot before the first press (or at the first page without presses).
class PageDriver {
 public:
  PageDriver(std::vector<std::pair<std::string, std::string>> fills, std::vector<std::string> presses,
             std::string snapPath);
  void OnPage(OrderProducts::CDlgCheckOut& dialog);
  bool Snapped() const { return snapped_; }

 private:
  std::vector<std::pair<std::string, std::string>> fills_;
  std::vector<std::string> presses_;
  std::string snapPath_;
  std::vector<bool> filled_, pressed_;
  bool snapped_ = false;
};

struct DialogOptions {
  std::string address;  // the billing page
  std::string body;     // the request, posted byte for byte
  // Typed into the element of that id once a page holding it has loaded (each once).
  std::vector<std::pair<std::string, std::string>> fills;
  // Clicked once a page holding it has loaded, after that page's fills (each once).
  std::vector<std::string> presses;
  Finish finish = Finish::kAfterLoad;
  // The owner cannot keep the order about to be submitted (answers 1 to code 2).
  bool refuseSending = false;
  // Written before the first press (or at the first page without presses).
  std::string snapPath;
  // Called after every page the dialog handled, and on every turn of its loop, with the run
  // so far.
  std::function<void(OrderProducts::CDlgCheckOut&, const struct DialogRun&)> onPage;
  std::function<void(OrderProducts::CDlgCheckOut&, const struct DialogRun&)> onTurn;
  // Called with each submit code as it comes, before the owner answers it.
  std::function<void(long code)> onSubmitCode;
};

struct DialogRun {
  int result = 0;
  std::vector<long> codes;
  std::string returned;
  std::string session;  // the dialog's session when the order was about to be submitted
  double seconds = 0;
  bool snapped = false;
};

DialogRun RunDialog(const DialogOptions& options, qim::Window* parent = nullptr);

// "result=R codes=C,C returned=BYTES seconds=T"
std::string SummaryLine(const DialogRun& run);

}  // namespace ordercheckout
