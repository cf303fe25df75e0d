// Runs the check-out from the cart, as a host of the order core does: starts the order
// manager, waits for its start to finish, fills the cart and checks out with a
// pre-processing hook that reports from a worker thread.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace ordercheckout {

enum class PreProcess {
  kOk,    // 20, 60 and 100 percent, then success
  kFail,  // a failure
  kSlow,  // success only after the order data came back
};

// "ok", "fail", "slow"; false for another word.
bool ParsePreProcess(const std::string& word, PreProcess& mode);

struct CartItemSpec {
  std::string photo;
  uint32_t product = 0;
  uint32_t quantity = 1;
  int position = 0;  // 0 none, 1 crop, 2 fit in
};

// "PHOTO:PRODUCT:QTY[:crop|fitin]"; false when it does not read.
bool ParseCartItem(const std::string& text, CartItemSpec& item);

struct CartOptions {
  std::vector<CartItemSpec> items;
  PreProcess preProcess = PreProcess::kOk;
  std::vector<std::pair<std::string, std::string>> fills;
  std::vector<std::string> presses;
  std::string snapPath;
};

struct CartRun {
  int result = 1;
  std::vector<std::string> told;  // what the order core said to the buyer through the result callback
  uint32_t orderId = 0;
  std::string state;
  uint32_t cartItems = 0;
  bool uploaderStarted = false;
  double seconds = 0;
  std::string error;  // why nothing ran, when it did not
};

CartRun RunCartCheckOut(const CartOptions& options);

// A start of the order core with nothing to order: what it settled of earlier check-outs.
struct StartRun {
  std::vector<std::string> told;  // what the person is told, one sentence each
  uint32_t placed = 0, notPlaced = 0, maybePlaced = 0;
  uint32_t cartItems = 0;
  bool uploadWaiting = false;  // an order waits for the uploader, which was started
  std::string error;
};

StartRun RunStart();

// "placed=N notplaced=N maybe=N cart=N upload=waiting|none"
std::string SummaryLine(const StartRun& run);

// "result=R order=ID state=WORD cart=N uploader=started|failed seconds=T"
std::string SummaryLine(const CartRun& run);

}  // namespace ordercheckout
