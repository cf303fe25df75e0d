/*
 * Builds the check-out's HTML pages as strings, keeping no state between calls. The billing form
 * posts to the confirmation path, whose page posts on to the submit path, and the done or failed
 * page closes the exchange. The order id travels through both forms as the hidden field "session",
 * which ties the steps together. Messages for the program are XML documents placed in hidden
 * fields, so their ids and the page title are part of the protocol and not mere wording.
 */
#include "billing_pages.h"

#include "order_server/order_server.h"
#include "xml_text.h"

namespace ordersrv {
namespace {

// Leaves the body element open: each page builder has to end its text with the closing body and
// html tags.
std::string PageStart(const std::string& title) {
  return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + Escape(title) +
         "</title>\n<style>body{font-family:sans-serif;margin:2em}table{border-collapse:collapse}"
         "td,th{padding:4px 10px;border-bottom:1px solid #ccc}label{display:block;margin:6px 0}"
         "</style></head>\n<body>\n";
}

// The value may itself be an XML document; escaping keeps its quotes and angle brackets from
// ending the attribute, and the reader of the parsed page gets the original text back. The id is
// inserted as it is, so pass only literals.
std::string HiddenField(const char* id, const std::string& value) {
  return std::string("<input type=\"hidden\" id=\"") + id + "\" name=\"" + id + "\" value=\"" + Escape(value) + "\">\n";
}

// Name and label go in unescaped, so they must be plain literals too.
std::string TextInput(const char* name, const char* label, bool required) {
  return std::string("<label>") + label + " <input type=\"text\" id=\"" + name + "\" name=\"" + name + "\"" +
         (required ? " required" : "") + "></label>\n";
}

}  // namespace

std::string BillingFormPage(const BillingSummary& summary) {
  std::string page = PageStart(kActionPageTitle);
  page += "<h1>Check out</h1>\n<table>\n<tr><th>Product</th><th>Quantity</th><th>Amount (" + Escape(summary.currency) +
          ")</th></tr>\n";
  // With no lines the table still shows the shipping and total rows.
  for (const BillingLine& line : summary.lines) {
    page += "<tr><td>" + Escape(line.name) + "</td><td>" + Escape(line.quantity) + "</td><td>" + Escape(line.amount) +
            "</td></tr>\n";
  }
  page += "<tr><td>Shipping</td><td></td><td>" + Escape(summary.shippingTotal) + "</td></tr>\n";
  page += "<tr><th>Total</th><td></td><th>" + Escape(summary.total) + "</th></tr>\n</table>\n";
  page += std::string("<form id=\"billing\" method=\"post\" action=\"") + kBillingConfirmPath + "\">\n";
  page += "<input type=\"hidden\" name=\"session\" value=\"" + std::to_string(summary.orderId) +
          "\">\n<fieldset><legend>Ship to</legend>\n";
  page += TextInput("shipname", "Name", true);
  page += TextInput("shipstreet", "Street", true);
  page += TextInput("shipcity", "City", true);
  page += TextInput("shipzip", "Postal code", true);
  page += "<label>Country <select id=\"shipcountry\" name=\"shipcountry\">\n";
  // The options have no value attribute, so the browser posts the country's name itself.
  for (const std::string& country : summary.countries) {
    page += "<option>" + Escape(country) + "</option>\n";
  }
  page += "</select></label>\n</fieldset>\n<fieldset><legend>Payment</legend>\n";
  page += TextInput("creditnum", "Card number", true);
  page += TextInput("cvv2Number", "Security code", true);
  page += "</fieldset>\n";
  // The ids listed here must equal those of the two buttons below, or the program would watch for
  // clicks on elements that don't exist.
  page += HiddenField("doc-request-area",
                      "<requests><doclick id=\"Button_presubmit\" action=\"pre_submit\"/>"
                      "<doclick id=\"Button_back\" action=\"back\"/></requests>");
  page +=
      "<button type=\"submit\" id=\"Button_presubmit\">Place order</button>\n"
      "<button type=\"button\" id=\"Button_back\">Back</button>\n</form>\n</body></html>\n";
  return page;
}

std::string BillingConfirmPage(unsigned orderId) {
  std::string page = PageStart("Preparing your order");
  page +=
      "<h1>Preparing your pictures</h1>\n<p>Please wait while your pictures are prepared "
      "for printing.</p>\n";
  // Only the session is posted from here, so whatever the buyer typed has to be taken from the
  // previous post.
  page += std::string("<form id=\"submitform\" method=\"post\" action=\"") + kBillingSubmitPath +
          "\">\n<input type=\"hidden\" name=\"session\" value=\"" + std::to_string(orderId) +
          "\">\n<button type=\"submit\" id=\"Button_submit\" style=\"display:none\">Submit"
          "</button>\n</form>\n</body></html>\n";
  return page;
}

std::string BillingDonePage(unsigned orderId, const std::string& orderData) {
  std::string page = PageStart(kActionPageTitle);
  page += "<h1>Thank you</h1>\n<p>Your order " + std::to_string(orderId) +
          " was received. Your pictures are now being uploaded.</p>\n";
  page += HiddenField("submit-request-ok", orderData);
  page += "</body></html>\n";
  return page;
}

std::string BillingFailedPage(const std::string& message, const std::string& info) {
  std::string page = PageStart(kActionPageTitle);
  page += "<h1>Your order could not be submitted</h1>\n<p>" + Escape(message) + "</p>\n";
  // Message and info are escaped twice: here as XML text, then by HiddenField as part of an
  // attribute. Parsing the page removes the outer layer and leaves a well-formed document.
  page += HiddenField("submit-failed", "<failed><msg>" + Escape(message) + "</msg><info>" + Escape(info) +
                                           "</info><button>OK</button></failed>");
  page +=
      "<button type=\"button\" id=\"Button_back\" onclick=\"history.back()\">Back</button>\n"
      "</body></html>\n";
  return page;
}

}  // namespace ordersrv
