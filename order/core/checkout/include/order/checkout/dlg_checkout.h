// The check-out dialog: the buyer completes an order on the order server's billing page in a
// web view over the dialog's "hcata_loading" rectangle. The program talks with the page
// through a fixed hand-shake:
//   - a page with requests for the program has the title "Zovanta Browser Action Request"
//     (case ignored) and hidden fields holding XML texts: "doc-request-area" (buttons to
//     watch, "doclick", or an "error"), "submit-failed" (the submission failed),
//     "submit_request_paypal" / "paypal-request-ok" (the payment service), "submit-request-ok"
//     (the order data, root "requests");
//   - watched buttons raise the alert "MYREQUEST-BTCLICK:<action>" ("back", "pre_submit");
//   - the program answers by clicking the page's hidden "Button_submit" once the page load
//     after the pre-submit click and the owner's pre-processing (message 2145) have both
//     finished, and waits 90 s of toolkit clock for the page's answer.
// All of it is acted on only for a page whose scheme, host and port are the billing
// address's. The pages may lead to a payment service on another host, over https only; a page
// or frame the view refuses is told in a message box naming its address. Field texts are read
// as UTF-8.
//
// Results of DoModal: 0 the page returned the order data; 2 the buyer left; 3 the dialog
// could not be built (no layout, no web engine); -3 the page reported a failed submission;
// -5 the page's request area held an error; -6 a page failed to load; -4 none of these.
// Submit callback codes: 0 pre-submit clicked, 2 the order is about to be submitted (the
// session is known; an answer other than 0 keeps it from leaving: what is paid for must be on
// disk first), 1 the page returned the order data (in returnedXml, before the dialog acts on
// it), -1 failed submission, -4 a page without the marker loaded after a payment-service
// request, -6 a page failed to load, -8 time-out.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "order/autofill/web_autofill.h"
#include "order/checkout/web_bridge.h"
#include "platform/web/web_view.h"
#include "qim/strings/qim_string.h"
#include "qim/window/window.h"

namespace OrderProducts {

// Program messages of the dialog.
enum ECheckOutMessage : uint32_t {
  kMsgPreProcessFinished = 2145,  // word 1: the owner's pre-processing has finished
  kMsgAllowWebView = 2150,        // word 0 or 1: web view allowed, close button enabled
  kMsgQuitCheckOut = 2151,        // the buyer leaves
};

enum ECheckOutResult : int32_t {
  kCheckOutOrderReturned = 0,
  kCheckOutLeft = 2,
  kCheckOutNotBuilt = 3,
  kCheckOutSubmitFailed = -3,
  kCheckOutNothing = -4,
  kCheckOutRequestError = -5,
  kCheckOutLoadFailed = -6,
};

enum ESubmitCode : int32_t {
  kSubmitPreSubmit = 0,
  kSubmitOrderReturned = 1,
  kSubmitSending = 2,
  kSubmitFailed = -1,
  kSubmitPaymentPageLeft = -4,
  kSubmitLoadFailed = -6,
  kSubmitTimedOut = -8,
};

enum EPreSubmitState : int32_t {
  kPreSubmitIdle = 0,
  kPreSubmitClicked = 1,
  kPreSubmitPageLoaded = 2,
  kPreSubmitProcessedFirst = 3,
  kPreSubmitHiddenClicked = 4,
};

inline constexpr char16_t kActionPageTitle[] = u"Zovanta Browser Action Request";
// How long the dialog waits for the page's answer once the submit has left.
inline constexpr double kSubmitTimeoutSeconds = 90;
// Tests shorten it: a positive number of seconds in this variable stands for it, in the dialog's
// wait and in the settling's judgement of whether a submit may still arrive (set it for every
// process that takes part).
inline constexpr char kSubmitTimeoutVariable[] = "QUILLORA_SUBMIT_TIMEOUT_SECONDS";
// The time-out in force: kSubmitTimeoutSeconds, or what the variable says.
double SubmitTimeoutSeconds();
// How long after it left a submit may still reach the order server: the time-out and a third of
// it again, for a submit that set out late and a clock a little off. Until then an order the
// server does not hold yet is not taken for one it never got.
double SubmitArrivalSeconds();

using FPSubmitCallback = long (*)(unsigned long code, int paymentFlag, void* context);

// The auto-fill configuration of the dialog: the card number and security code fields
// ("creditnum", "cvv2Number", case ignored) are neither filled nor stored.
class CCheckOutConf final : public IConfiguration {
 public:
  int AddConfiguration(const char16_t*, uint32_t) override { return 1; }
  int InitSiteConfig(const char16_t*) override { return 1; }
  int IsUriInConfig(const char16_t*) override { return 1; }
  int IsNeedOperate(const char16_t* mainType, const char16_t* subType, const char16_t* field) override;
  void UninitSiteConfig() override {}
};

class CDlgCheckOut : public qim::Dialog {
 public:
  // returnedXml receives the page's order data (and a failure page's XML); may be null.
  CDlgCheckOut(qim::Window* parent, const char16_t* title, const char16_t* address, std::string* returnedXml,
               FPSubmitCallback submit, void* context);
  ~CDlgCheckOut() override;

  // Keeps a copy of the request body; null is ignored.
  void SetPostData(const char* data, int length);
  // Runs the dialog; one of the results above.
  int32_t DoModal();

  // --- the bridge's entry points (the dialog may be null) ---
  friend void ShowCheckOutDlg(CDlgCheckOut* dialog, web::WebView* view, const std::string& title);
  friend void BeforeNavigate(CDlgCheckOut* dialog);
  friend void SubframeLoaded(CDlgCheckOut* dialog);
  friend void SubframeLeaving(CDlgCheckOut* dialog);
  friend void PostToCleanUp(CDlgCheckOut* dialog);
  friend void HelpClickRequest(CDlgCheckOut* dialog, web::WebView* view, const std::string& message);
  friend void PageRefused(CDlgCheckOut* dialog, const std::string& uri, web::Refusal why);
  // The auto-fill's sink setter: 0 for a null dialog.
  static int SetDocLoadEventSink(IHTMLDocumentLoadEventSink* sink, void* sinkContext, void* dialog);

  // --- for hosts and tests ---
  // Runs after every page the dialog has handled (also pages from elsewhere).
  void SetPageObserver(std::function<void(CDlgCheckOut&)> observer) { m_pageObserver = std::move(observer); }
  // The same for every dialog without an observer of its own (a host driving the check-out
  // from the cart, which makes its dialog itself); null removes it.
  static void SetDefaultPageObserver(std::function<void(CDlgCheckOut&)> observer);
  web::WebView* GetWebView() const { return m_webView.get(); }
  int32_t GetResult() const { return m_result; }
  int32_t GetPreSubmitState() const { return m_preSubmitState; }
  // The billing session of the order being submitted (the "session" field of the form that
  // holds the hidden submit button), read just before the submit; "" when the page has none.
  const std::string& GetSession() const { return m_session; }
  // The owner could not write the order down before it leaves: the dialog shows why in place
  // of its general failure words (the order is not sent).
  void TellOrderNotWritten(const std::u16string& path, int errnoValue);
  bool HasSubmitTimer() const { return m_timer != 0; }
  // The dialog as shown, the page drawn into its rectangle, as PNG; false when it cannot be
  // written.
  bool Snapshot(const std::string& utf8Path);

 protected:
  // The time-out goes and a web view that still exists is torn down.
  void OnClose() override;

 private:
  static int32_t HandleMessage(qim::Window& window, uint32_t message, intptr_t word, intptr_t lparam, int32_t& handled,
                               void* user);
  static int32_t OnCloseClicked(qim::Element* element, int32_t code, void* data, void* user);

  void DocLoaded(web::WebView& view, const std::string& title);
  bool IsBillingPage(web::WebView& view) const;
  void HandleRequestArea(web::WebView& view);
  void HandleSubmitFailed(web::WebView& view, const std::string& text);
  bool TakeOrderData(const std::string& text);
  void PressHiddenSubmit();
  void OnPreProcessFinished();
  void OnTimeOut();
  void Leave();
  void TearDownWebView();
  void RemoveTimer();
  void ShowPrompt(int prompt);
  void ShowWebView(bool show);
  void PlaceWebView();
  void StartAutoFill();
  long Submit(int32_t code, int paymentFlag);
  std::string ReadSession();

  CQimStringW m_address;
  CQimStringW m_message, m_buttonText;
  qim::Window* m_parent;
  qim::Element* m_loading = nullptr;
  std::unique_ptr<web::WebView> m_webView;
  WebCtrlOPREventListener* m_listener = nullptr;
  IHTMLDocumentLoadEventSink* m_sink = nullptr;
  void* m_sinkContext = nullptr;
  uint64_t m_timer = 0;
  uint32_t m_positionSource = 0;
  qim::Rect m_panelRect{};
  int32_t m_result = kCheckOutNothing;
  std::string* m_returnedXml;
  std::string m_postData;
  std::string m_session;
  bool m_hasPostData = false;
  int m_autoFillActive = 1;
  int m_paymentFlag = 0;
  int m_autoFillStartPending = 1;
  FPSubmitCallback m_submit;
  void* m_submitContext;
  std::unique_ptr<CCheckOutConf> m_conf;
  int m_webViewAllowed = 1;
  int32_t m_preSubmitState = kPreSubmitIdle;
  std::function<void(CDlgCheckOut&)> m_pageObserver;
  // Addresses of refused pages already told: a page that keeps asking is told once.
  std::set<std::string> m_toldRefusals;
};

void ShowCheckOutDlg(CDlgCheckOut* dialog, web::WebView* view, const std::string& title);
void BeforeNavigate(CDlgCheckOut* dialog);
// A sub-frame of the page loaded or is going: the auto-fill sink fills or remembers; the
// dialog's own page handling follows the main frame only.
void SubframeLoaded(CDlgCheckOut* dialog);
void SubframeLeaving(CDlgCheckOut* dialog);
void PostToCleanUp(CDlgCheckOut* dialog);
void HelpClickRequest(CDlgCheckOut* dialog, web::WebView* view, const std::string& message);
// The view did not show the page or frame at this address: the buyer is told why.
void PageRefused(CDlgCheckOut* dialog, const std::string& uri, web::Refusal why);
// Asked before each resource request: 0, every request is allowed.
int BeforeLoadResource();

}  // namespace OrderProducts
