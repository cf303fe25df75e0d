// A print-ordering library with the nine functions and OrderingProblem: its product query
// blocks as long as the test asks, as the real one does while its catalogue starts.
#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "app/shell/workflow/plugin_contracts.h"
#include "test_hooks.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT int32_t InitOrderCenter() {
  BindingsTestRecord("ordrel:InitOrderCenter");
  return 1;
}

EXPORT int32_t QueryProduct() {
  // Two records bracket the delay, so a test can wait for the moment the query begins to block or
  // for the moment it is over.
  BindingsTestRecord("ordrel:QueryProduct");
  std::this_thread::sleep_for(std::chrono::milliseconds(BindingsTestQueryDelayMs()));
  // Read after the sleep: the answer is the value the test has set by the end of the delay.
  const int32_t available = BindingsTestProductsAvailable();
  BindingsTestRecord("ordrel:QueryProduct returned");
  return available;
}

EXPORT int32_t InitOrderPanel(qim::Panel* root, OrderPanelCallback panelProc) {
  BindingsTestRecord(root && panelProc ? "ordrel:InitOrderPanel" : "ordrel:InitOrderPanel without panel");
  return 1;
}

EXPORT int32_t EnterProductSetting(qim::Picture*, int32_t source) {
  BindingsTestRecord(("ordrel:EnterProductSetting " + std::to_string(source)).c_str());
  return 1;
}

EXPORT int32_t EnterShoppingCart(int32_t) {
  BindingsTestRecord("ordrel:EnterShoppingCart");
  return 1;
}

// This and OnlineAskClose leave no record, so message traffic does not disturb the exact call
// lists in the tests.
EXPORT int32_t OnlineProcessMessage(uint32_t, intptr_t, intptr_t, int32_t&) {
  return 0;
}
EXPORT int32_t OnlineAskClose() {
  return 0;
}
EXPORT void UninitOrderPanel() {
  BindingsTestRecord("ordrel:UninitOrderPanel");
}
EXPORT void UninitOrderCenter() {
  BindingsTestRecord("ordrel:UninitOrderCenter");
}

EXPORT int32_t OrderingProblem(char16_t* text, int32_t capacity) {
  const std::u16string problem = BindingsTestOrderingProblem();
  // Leaves one unit for the closing zero, so `capacity` must be at least 1. With a capacity of 5,
  // a cause of 10 characters is cut to 4, the zero goes to text[4] and 4 is returned.
  const auto length = static_cast<int32_t>(std::min<std::size_t>(problem.size(), capacity - 1));
  problem.copy(text, length);
  text[length] = 0;
  return length;
}
