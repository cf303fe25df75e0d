// The three pages of the check-out hand-shake: the billing form (asks the
// program to watch its buttons), the confirmation page with the hidden submit
// button the program presses once the pictures are prepared, and the result
// page that hands back the order data (or the failure).
#pragma once

#include <string>
#include <vector>

namespace ordersrv {

// Title that tells the program a page carries requests for it.
inline constexpr const char* kActionPageTitle = "Zovanta Browser Action Request";

struct BillingLine {
  std::string productId;
  std::string name;
  std::string quantity;
  std::string amount;  // decimal text
};

struct BillingSummary {
  unsigned orderId = 0;  // the billing session
  std::string currency;
  std::vector<BillingLine> lines;
  std::string productTotal, shippingTotal, total;
  std::vector<std::string> countries;  // shipping region names
};

std::string BillingFormPage(const BillingSummary& summary);
std::string BillingConfirmPage(unsigned orderId);
// orderData: the <requests> document handed back to the program.
std::string BillingDonePage(unsigned orderId, const std::string& orderData);
std::string BillingFailedPage(const std::string& message, const std::string& info);

}  // namespace ordersrv
