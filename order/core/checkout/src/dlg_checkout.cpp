/*
 * Runs a modal check-out around an embedded web page and turns what the page shows into a result,
 * codes for the owner's callback and order data. DoModal builds the window, starts auto-fill and
 * loads the address; from then on the web listener calls the free functions here, while window
 * messages reach HandleMessage. DocLoaded reads each finished page and advances m_preSubmitState,
 * so the hidden submit is pressed once both the page and the owner's pre-processing are ready. The
 * paths share m_result, which DoModal returns, and m_webView, which may vanish whenever a nested
 * loop or a closing window runs.
 */
#include "order/checkout/dlg_checkout.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "order/common/aui_loading.h"
#include "order/common/xml_node.h"
#include "order/common/xml_wrapper.h"
#include "order/checkout/order_not_written.h"
#include "order/windows/msg_box.h"
#include "qim/as.h"
#include "qim/events.h"
#include "qim/pc/utf.h"
#include "qim/pc/wstring.h"
#include "qim/render/window_frame.h"
#include "qim/timer.h"
#include "qim/window/application.h"
#include "qim/window/back_end.h"
#include "qim/window/keyboard_focus.h"

namespace OrderProducts {

namespace {

// Counted in char16_t units, as GetAuiPath gets it, not in bytes.
constexpr std::size_t kPathCapacity = 1100;
// The window message the toolkit sends when a window's bounds changed.
constexpr uint32_t kMsgBoundsChanged = 0x1B;

// The static lives inside the function so that it is constructed on first use, even when another
// static initialiser sets the observer. It is shared by the dialogs of the whole process.
std::function<void(CDlgCheckOut&)>& DefaultPageObserver() {
  static std::function<void(CDlgCheckOut&)> observer;
  return observer;
}

// The buffer starts zeroed, so a lookup that writes nothing yields an empty path.
std::u16string LayoutPath(const char16_t* name) {
  char16_t path[kPathCapacity] = {};
  GetAuiPath(name, path, nullptr, kPathCapacity);
  return path;
}

// A missing child is not reported: the caller gets the text as it was constructed, just as for a
// child without content.
std::u16string ChildText(CPubXmlNode parent, const char16_t* name) {
  CPubXmlNode child;
  CQimStringW text;
  if (parent.GetFirstChildByName(name, child)) child.GetContentValue(text);
  return static_cast<const char16_t*>(text);
}

// The switch has no default, so a compiler can point out a new refusal kind that lacks a sentence;
// a value outside the enumeration gives an empty text.
std::u16string RefusalText(const std::u16string& uri, web::Refusal why) {
  switch (why) {
    case web::Refusal::kNotHttps:
      return u"The page " + uri +
             u" was not opened: pages of other sites than the order site open here only over a secure "
             u"connection (https).";
    case web::Refusal::kFrameOfOtherSite:
      return u"A part of this page, " + uri + u", was not shown: it comes from another site than the page.";
    case web::Refusal::kWouldSaveFile:
      return u"The page " + uri + u" was not opened: it would be saved as a file, and the check-out saves no files.";
  }
  return {};
}

}  // namespace

// The environment can shorten the wait but never lengthen it. "2.5" gives 2.5 seconds; "2s" stops
// the parse at the s and falls back to kSubmitTimeoutSeconds, as do zero, negative numbers and
// values above that constant.
double SubmitTimeoutSeconds() {
  const char* text = std::getenv(kSubmitTimeoutVariable);
  if (!text || !*text) return kSubmitTimeoutSeconds;
  char* end = nullptr;
  const double seconds = std::strtod(text, &end);
  return end && *end == '\0' && seconds > 0 && seconds <= kSubmitTimeoutSeconds ? seconds : kSubmitTimeoutSeconds;
}

// Adds a third on top of the page's own timeout, so the result is later than the moment OnTimeOut
// fires: 90 seconds give 90 + 30 = 120.
double SubmitArrivalSeconds() {
  const double timeout = SubmitTimeoutSeconds();
  return timeout + timeout / 3;
}

// Answers 0 for the two card fields, compared without regard to case, and 1 for other names and
// for null. The first two arguments play no part.
int CCheckOutConf::IsNeedOperate(const char16_t*, const char16_t*, const char16_t* field) {
  if (!field) return 1;
  return qim_wcsicmp(field, u"cvv2Number") == 0 || qim_wcsicmp(field, u"creditnum") == 0 ? 0 : 1;
}

// Stores its arguments and creates no window; that waits for DoModal. The returnedXml string and
// the context must outlive the dialog, since both are used while pages are handled.
CDlgCheckOut::CDlgCheckOut(qim::Window* parent, const char16_t*, const char16_t* address, std::string* returnedXml,
                           FPSubmitCallback submit, void* context)
    : m_address(address), m_parent(parent), m_returnedXml(returnedXml), m_submit(submit), m_submitContext(context) {}

CDlgCheckOut::~CDlgCheckOut() {
  // A window still open closes while the dialog's parts exist.
  if (Exists()) Close();
  // Does nothing if closing has already dropped the view. It comes before the listener is deleted
  // because it is what detaches the listener from the view.
  TearDownWebView();
  DestroyWebCtrlEventListener(m_listener);
}

// Must be called before DoModal, which sends the data with the first load. The explicit length
// keeps zero bytes inside the data; a null pointer or negative length leaves earlier data in
// place.
void CDlgCheckOut::SetPostData(const char* data, int length) {
  if (!data || length < 0) return;
  m_postData.assign(data, std::size_t(length));
  m_hasPostData = true;
}

// Returns m_result, not the value given to EndDialog. The two can differ: a finished order ends
// the loop with 1 while m_result is kCheckOutOrderReturned.
int32_t CDlgCheckOut::DoModal() {
  const std::u16string layout = LayoutPath(u"opCheckOutdlg");
  qim::Ref<qim::Panel> root = qim::Ref<qim::Panel>::Adopt(CreateLayout(layout.c_str()));
  if (!root || !Dialog::Create(root.get(), {}, m_parent)) return kCheckOutNotBuilt;
  // This element marks the area the page covers. PlaceWebView cannot compute a frame without it,
  // so the dialog is given up.
  m_loading = Find("hcata_loading");
  if (!m_loading) {
    Close();
    return kCheckOutNotBuilt;
  }
  if (qim::Element* close = Find("butn_close")) {
    close->SetCallback(&CDlgCheckOut::OnCloseClicked, this);
    qim::SetCancelButton(*this, close);  // Escape leaves as Close does
  }
  SetMessageHandler(&CDlgCheckOut::HandleMessage, this);

  // Without a display the page lives in an offscreen window; the dialog's snapshot shows it.
  const bool headless = qim::As<qim::HeadlessBackEnd>(&qim::Application::Get().GetBackEnd()) != nullptr;
  m_webView = web::WebView::Create(headless);
  if (!m_webView) {
    Close();
    return kCheckOutNotBuilt;
  }
  // The page stays hidden behind the loading prompt until it is allowed on screen, normally by
  // kMsgAllowWebView.
  ShowWebView(false);
  // The billing pages may hand the buyer to a payment service elsewhere: over https only.
  m_webView->SetHomeHost(qim::pc::ToUtf8(static_cast<const char16_t*>(m_address)));
  // Auto-fill receives a raw pointer to this object, so it is created first and kept until the
  // modal loop has returned.
  m_conf = std::make_unique<CCheckOutConf>();
  StartWebAutoFill(m_webView.get(), m_conf.get(), &CDlgCheckOut::SetDocLoadEventSink, this);

  // The listener must exist before the load, because LoadURL refuses a null one.
  m_listener = CreateWebCtrlEventListener(this);
  ShowPrompt(1);
  LoadURL(m_webView.get(), qim::pc::ToUtf8(static_cast<const char16_t*>(m_address)),
          m_hasPostData ? m_postData.data() : nullptr, m_postData.size(), m_listener);

  // Centring comes before placing the page, whose frame is computed from the dialog's bounds on
  // the screen.
  Reposition(qim::kCentreOnScreen);
  PlaceWebView();
  Dialog::DoModal();

  m_conf.reset();
  DestroyWebCtrlEventListener(m_listener);
  // Cleared so that the destructor does not delete the listener a second time.
  m_listener = nullptr;
  return m_result;
}

// Serves dialogs that have no page observer of their own. An empty function switches it off again.
void CDlgCheckOut::SetDefaultPageObserver(std::function<void(CDlgCheckOut&)> observer) {
  DefaultPageObserver() = std::move(observer);
}

// Callback through which StartWebAutoFill hands over its sink. The last argument must be the
// dialog passed along there; 1 means the sink was stored, 0 that there was no dialog.
int CDlgCheckOut::SetDocLoadEventSink(IHTMLDocumentLoadEventSink* sink, void* sinkContext, void* dialog) {
  if (!dialog) return 0;
  auto* self = static_cast<CDlgCheckOut*>(dialog);
  self->m_sink = sink;
  self->m_sinkContext = sinkContext;
  return 1;
}

// --- the bridge's entry points ---

void ShowCheckOutDlg(CDlgCheckOut* dialog, web::WebView* view, const std::string& title) {
  // A notice from a view the dialog no longer holds is dropped.
  if (!dialog || !view || view != dialog->m_webView.get()) return;
  // The sink hears of the page before DocLoaded, which may end the dialog and clear the sink.
  if (dialog->m_sink) dialog->m_sink->OnDocumentLoaded(dialog->m_sinkContext);
  dialog->DocLoaded(*view, title);
  // Order data ends the dialog inside DocLoaded, and observers are called only while its window
  // still exists.
  if (!dialog->Exists()) return;
  if (dialog->m_pageObserver) {
    dialog->m_pageObserver(*dialog);
  } else if (DefaultPageObserver()) {
    DefaultPageObserver()(*dialog);
  }
}

void BeforeNavigate(CDlgCheckOut* dialog) {
  if (!dialog || !dialog->m_webView) return;
  // Both flags are set by a page that named Button_cancel in its request area. Leaving such a page
  // ends auto-fill altogether, and with the sink cleared the notice at the end of this function is
  // not sent.
  if (dialog->m_autoFillStartPending && dialog->m_autoFillActive) {
    EndWebAutoFill(dialog->m_webView.get(), dialog->m_conf.get());
    dialog->m_sink = nullptr;
    dialog->m_sinkContext = nullptr;
    dialog->m_autoFillStartPending = 0;
    dialog->m_autoFillActive = 0;
    dialog->ShowWebView(true);
  }
  if (dialog->m_sink) dialog->m_sink->OnBeforeNavigate(dialog->m_sinkContext);
}

// Frames reach the auto-fill sink only. They bypass DocLoaded, so a frame's content cannot set a
// result or advance the submit state.
void SubframeLoaded(CDlgCheckOut* dialog) {
  if (dialog && dialog->m_webView && dialog->m_sink) dialog->m_sink->OnDocumentLoaded(dialog->m_sinkContext);
}

// Unlike BeforeNavigate, a frame that leaves never ends auto-fill, since the page around it stays.
void SubframeLeaving(CDlgCheckOut* dialog) {
  if (dialog && dialog->m_webView && dialog->m_sink) dialog->m_sink->OnBeforeNavigate(dialog->m_sinkContext);
}

// The dialog stays open on the failure prompt. The timer goes first so that the same attempt is
// not also reported as timed out; Leave later replaces the result set here.
void PostToCleanUp(CDlgCheckOut* dialog) {
  if (!dialog) return;
  dialog->m_result = kCheckOutLoadFailed;
  dialog->RemoveTimer();
  dialog->Submit(kSubmitLoadFailed, dialog->m_paymentFlag);
  dialog->ShowWebView(false);
  dialog->ShowPrompt(2);
}

// Pages talk to the program through alert texts. "myrequest-btclick:BACK" passes the marker test,
// which ignores case, leaves "BACK" as the action and ends the dialog. "pre_submit" must match
// exactly, and alerts without the marker are ignored.
void HelpClickRequest(CDlgCheckOut* dialog, web::WebView* view, const std::string& message) {
  if (!dialog || !view || view != dialog->m_webView.get()) return;
  const std::size_t markerLength = std::strlen(kClickMarker);
  if (message.size() < markerLength || strncasecmp(message.c_str(), kClickMarker, markerLength) != 0) return;
  // Actions count only from the billing site's own pages.
  if (!dialog->IsBillingPage(*view)) return;
  const std::string action = message.substr(markerLength);
  if (strcasecmp(action.c_str(), "back") == 0) {
    dialog->m_result = kCheckOutLeft;
    dialog->EndDialog(kCheckOutLeft);
  } else if (action == "pre_submit") {
    // Set before the owner is told: if the callback reports the end of pre-processing at once, a
    // later assignment would overwrite that step.
    dialog->m_preSubmitState = kPreSubmitClicked;
    dialog->Submit(kSubmitPreSubmit, dialog->m_paymentFlag);
  }
}

void PageRefused(CDlgCheckOut* dialog, const std::string& uri, web::Refusal why) {
  // The insert succeeds once per address, so a page that retries a refused address does not raise
  // the box again.
  if (!dialog || !dialog->m_webView || !dialog->m_toldRefusals.insert(uri).second) return;
  const std::u16string text = RefusalText(qim::pc::ToUtf16(uri), why);
  // The page's window stays above the dialog's own windows: it steps aside while the box is up.
  const bool shown = dialog->m_webView->IsVisible();
  dialog->ShowWebView(false);
  DoMsgBox(dialog, text.c_str(), u"Page not shown", nullptr, nullptr, kMsgBoxOk);
  // Restores the page only if it was visible before. ShowWebView copes with a view that went away
  // while the box was up.
  if (shown) dialog->ShowWebView(true);
}

// Called for each resource the page requests; it has no effect, and the listener ignores the
// returned 0.
int BeforeLoadResource() {
  return 0;
}

// --- page handling ---

bool CDlgCheckOut::IsBillingPage(web::WebView& view) const {
  // Compares the view's address at this moment with the check-out address by origin, so another
  // port on the same host does not count as the billing site.
  return web::SameOrigin(view.Uri(), qim::pc::ToUtf8(static_cast<const char16_t*>(m_address)));
}

// Hand-shake elements count only when the page has the action title and the billing site's origin.
// A page with that title from elsewhere is neither read nor reported as a payment page.
void CDlgCheckOut::DocLoaded(web::WebView& view, const std::string& title) {
  if (m_webViewAllowed && !view.IsVisible()) ShowWebView(true);
  if (m_autoFillStartPending) {
    m_autoFillStartPending = 0;
    StartAutoFill();
  }
  const bool marker = qim_wcsicmp(qim::pc::ToUtf16(title).c_str(), kActionPageTitle) == 0;
  if (marker && IsBillingPage(view)) {
    HandleRequestArea(view);
    std::string failed;
    // A failure wins over the other elements, and the return keeps the submit state where it was.
    if (ExtractXMLFromDoc(&view, failed, "submit-failed")) {
      HandleSubmitFailed(view, failed);
      return;
    }
    // Recomputed on each action page of the billing site, so a flag from an earlier page does not
    // linger.
    m_paymentFlag = view.HasElement("submit_request_paypal") ? 1 : 0;
    std::string data;
    // This element hands over order data but leaves the dialog open; submit-request-ok below is
    // what ends it.
    if (ExtractXMLFromDoc(&view, data, "paypal-request-ok")) {
      m_paymentFlag = 1;
      TakeOrderData(data);
    }
    // Both conditions are needed: data that does not parse as an order leaves the page on screen.
    if (ExtractXMLFromDoc(&view, data, "submit-request-ok") && TakeOrderData(data)) {
      // Destroys the object behind view, so nothing may touch that reference afterwards.
      TearDownWebView();
      EndDialog(1);
      return;
    }
  } else if (!marker && m_paymentFlag) {
    // The buyer is now on the payment service's page, where the time limit for the hidden submit
    // no longer applies.
    RemoveTimer();
    Submit(kSubmitPaymentPageLeft, 1);
  }
  // Page load and end of pre-processing may come in either order, and the second presses the
  // button. Click, load, finish: PageLoaded here, then OnPreProcessFinished presses. Click,
  // finish, load: ProcessedFirst there, then the press happens here.
  if (m_preSubmitState == kPreSubmitClicked) {
    m_preSubmitState = kPreSubmitPageLoaded;
  } else if (m_preSubmitState == kPreSubmitProcessedFirst) {
    PressHiddenSubmit();
    m_preSubmitState = kPreSubmitHiddenClicked;
  }
}

// Carries out the page's wishes. A doclick entry with id Button_pay and action pre_submit gives
// that button a handler whose alert comes back to HelpClickRequest.
void CDlgCheckOut::HandleRequestArea(web::WebView& view) {
  std::string text;
  if (!ExtractXMLFromDoc(&view, text, "doc-request-area")) return;
  CPubXmlParser parser;
  if (!parser.Open(text.data(), int(text.size()))) return;
  for (CPubXmlNode child = parser.GetRootNode().GetChild(); child.IsValid(); child = child.NextSibling()) {
    // White space between the entries forms text nodes, which carry no request.
    if (child.GetNode()->type != XML_ELEMENT_NODE) continue;
    if (child.CompareNodeName(u"error")) {
      // Only records the result; the page stays open and the entries after it are still handled.
      m_result = kCheckOutRequestError;
    } else if (child.CompareNodeName(u"doclick")) {
      CQimStringW id, action;
      if (!child.GetPropValue(u"id", id) || !child.GetPropValue(u"action", action)) continue;
      const std::string elementId = qim::pc::ToUtf8(static_cast<const char16_t*>(id));
      SetupDoClickAction(&view, elementId.c_str(), qim::pc::ToUtf8(static_cast<const char16_t*>(action)).c_str());
      // A page with this button gets auto-fill again, and the two flags let BeforeNavigate end it
      // when the page is left.
      if (elementId == "Button_cancel") {
        m_autoFillActive = 1;
        m_autoFillStartPending = 1;
        StartAutoFill();
      }
    }
  }
}

// Collects the texts first, then informs the owner, then shows the box. A msg of "Card declined."
// and an info of "Try another card." become two lines; without info no line end is added.
void CDlgCheckOut::HandleSubmitFailed(web::WebView& view, const std::string& text) {
  CPubXmlParser parser;
  if (parser.Open(text.data(), int(text.size()))) {
    const CPubXmlNode root = parser.GetRootNode();
    m_message = ChildText(root, u"msg").c_str();
    const std::u16string info = ChildText(root, u"info");
    if (!info.empty()) {
      m_message += u"\n";
      m_message += info.c_str();
    }
    m_buttonText = ChildText(root, u"button").c_str();
  }
  // The owner gets the page's text as it came, even when it does not parse.
  if (m_returnedXml) *m_returnedXml = text;
  // The message box runs a nested loop in which the timer could still fire.
  RemoveTimer();
  m_result = kCheckOutSubmitFailed;
  Submit(kSubmitFailed, m_paymentFlag);
  const std::u16string layout = LayoutPath(u"opMessageBox");
  DoSubmitFailMsgBox(this, m_message, u"Paypal fail", layout.c_str(), nullptr, kMsgBoxOk,
                     m_buttonText.IsEmpty() ? nullptr : static_cast<const char16_t*>(m_buttonText));
  // The box ran a loop of its own: the view may have gone meanwhile.
  if (m_webView.get() == &view) ClickHideButton(&view, "Button_back");
}

// Accepts only a document whose root is named requests and passes it on re-written as UTF-8. True
// means the owner has been told; false leaves m_result and the returned text unchanged.
bool CDlgCheckOut::TakeOrderData(const std::string& text) {
  CPubXmlParser parser;
  if (!parser.Open(text.data(), int(text.size())) || !parser.GetRootNode().CompareNodeName(u"requests")) return false;
  // Detach hands the document to this function, which frees it before looking at whether the dump
  // succeeded, so both outcomes release it.
  xmlDocPtr document = parser.Detach();
  unsigned char* dumped = nullptr;
  int length = 0;
  const int written = XMLWrapper_DumpToMemory(document, &dumped, &length, "UTF-8");
  XMLWrapper_FreeDocument(document);
  if (!written || !dumped) return false;
  // Copied with its length before the dumped buffer is released.
  if (m_returnedXml) m_returnedXml->assign(reinterpret_cast<const char*>(dumped), std::size_t(length));
  XMLWrapper_FreeMemory(dumped);
  m_result = kCheckOutOrderReturned;
  // The server holds the order now: the owner keeps it on disk before anything else happens.
  Submit(kSubmitOrderReturned, m_paymentFlag);
  return true;
}

// Looks for the session field inside the form that holds Button_submit, not anywhere on the page.
// No view, no such field or a failed script all give an empty string.
std::string CDlgCheckOut::ReadSession() {
  if (!m_webView) return {};
  const std::optional<web::ScriptValue> value = m_webView->CallFunction(
      "const button = document.getElementById('Button_submit');"
      "const field = button && button.form ? button.form.elements.namedItem('session') : null;"
      "return field && typeof field.value === 'string' ? field.value : '';");
  return value && value->IsString() ? value->string : std::string();
}

void CDlgCheckOut::PressHiddenSubmit() {
  // Read before the callback runs, so the owner can already ask for the session when it hears
  // kSubmitSending.
  m_session = ReadSession();
  // The owner keeps the order on disk before it leaves; an order it cannot keep is not sent.
  if (Submit(kSubmitSending, m_paymentFlag) != 0) {
    // The button was not pressed. Both callers still move to kPreSubmitHiddenClicked afterwards,
    // so a repeated finish does not try again.
    RemoveTimer();
    m_result = kCheckOutSubmitFailed;
    ShowWebView(false);
    ShowPrompt(2);
    return;
  }
  ClickHideButton(m_webView.get(), "Button_submit");
  // Drops an earlier timer so that a single one is running; m_timer holds its id.
  RemoveTimer();
  m_timer = qim::Timers().InstallLoopTimer(SubmitTimeoutSeconds(), 0, [this] { OnTimeOut(); });
}

// Changes only the wording of the failure prompt; ShowPrompt(2) is what makes it visible.
void CDlgCheckOut::TellOrderNotWritten(const std::u16string& path, int errnoValue) {
  if (qim::Element* failed = Find("view_Title11")) failed->SetText(OrderNotWrittenText(path, errnoValue));
}

void CDlgCheckOut::OnPreProcessFinished() {
  if (m_preSubmitState == kPreSubmitPageLoaded) {
    PressHiddenSubmit();
    m_preSubmitState = kPreSubmitHiddenClicked;
  } else if (m_preSubmitState != kPreSubmitHiddenClicked) {
    // Once pressed, a repeated finish must not submit the order a second time.
    m_preSubmitState = kPreSubmitProcessedFirst;
  }
}

// The loop timer has fired, so its id is forgotten rather than removed. m_result is left alone and
// the dialog stays open on the failure prompt.
void CDlgCheckOut::OnTimeOut() {
  m_timer = 0;
  Submit(kSubmitTimedOut, m_paymentFlag);
  ShowWebView(false);
  ShowPrompt(2);
}

void CDlgCheckOut::Leave() {
  // Auto-fill is ended while the view and m_conf still exist.
  if (m_webView) EndWebAutoFill(m_webView.get(), m_conf.get());
  m_sink = nullptr;
  m_sinkContext = nullptr;
  TearDownWebView();
  m_result = kCheckOutLeft;
  EndDialog(kCheckOutLeft);
}

// May be called repeatedly; without a view it returns at once. Auto-fill goes first because it is
// looked up by the view's address.
void CDlgCheckOut::TearDownWebView() {
  if (!m_webView) return;
  // An auto-fill still linked lets go of the view; what it remembered is written.
  if (std::unique_ptr<OPRWebAutoFill> fill = g_EventMgr.RemoveSinkLink(m_webView.get())) {
    CleanEventCallbacksFor(std::move(fill));
    g_dataMgr.UnloadSiteData();
  }
  m_sink = nullptr;
  m_sinkContext = nullptr;
  // Detached before the load is stopped, so the cancelled load is not reported back to this
  // dialog.
  m_webView->SetListener(nullptr);
  m_webView->Show(false);
  StopLoadURL(m_webView.get());
  m_webView.reset();
}

// The timer's function captures this dialog and must not outlive the window.
void CDlgCheckOut::OnClose() {
  RemoveTimer();
  TearDownWebView();
}

// Zero stands for no timer, which makes a repeated call harmless.
void CDlgCheckOut::RemoveTimer() {
  if (m_timer) qim::Timers().RemoveLoopTimer(m_timer);
  m_timer = 0;
}

// 1 shows the loading text, 2 the failure text, and another number hides both.
void CDlgCheckOut::ShowPrompt(int prompt) {
  if (qim::Element* loading = Find("view_Title1")) loading->Show(prompt == 1);
  if (qim::Element* failed = Find("view_Title11")) failed->Show(prompt == 2);
}

void CDlgCheckOut::ShowWebView(bool show) {
  if (m_webView) m_webView->Show(show);
}

// The area is relative to the window, the view wants screen coordinates. With the dialog at (100,
// 50) and an area of (10, 20, 310, 220) the page goes to (110, 70, 410, 270).
void CDlgCheckOut::PlaceWebView() {
  if (!m_webView || !m_loading) return;
  const qim::Rect inWindow = m_loading->GetWindowRect();
  const qim::Rect bounds = GetBounds();
  m_webView->SetScreenFrame({bounds.left + inWindow.left, bounds.top + inWindow.top, bounds.left + inWindow.right,
                             bounds.top + inWindow.bottom});
}

void CDlgCheckOut::StartAutoFill() {
  if (m_webView) StartWebAutoFill(m_webView.get(), m_conf.get(), &CDlgCheckOut::SetDocLoadEventSink, this);
}

// Without a callback the answer is 0, which PressHiddenSubmit reads as consent. Going through long
// first keeps the sign: -1 arrives as all bits set and turns back into -1 when cast to long.
long CDlgCheckOut::Submit(int32_t code, int paymentFlag) {
  return m_submit ? m_submit(static_cast<unsigned long>(static_cast<long>(code)), paymentFlag, m_submitContext) : 0;
}

int32_t CDlgCheckOut::HandleMessage(qim::Window& window, uint32_t message, intptr_t word, intptr_t, int32_t& handled,
                                    void* user) {
  auto& self = *static_cast<CDlgCheckOut*>(user);
  switch (message) {
    case kMsgAllowWebView:
      // The whole word decides whether the page is allowed, but only its low byte whether it
      // appears now. 0x100 allows the page and enables the close button yet hides the view until
      // DocLoaded shows it.
      self.m_webViewAllowed = word != 0;
      if (qim::Element* close = window.Find("butn_close")) close->Enable(word != 0);
      self.ShowWebView((word & 0xFF) != 0);
      handled = 1;
      break;
    case kMsgQuitCheckOut:
      self.Leave();
      handled = 1;
      break;
    case kMsgPreProcessFinished:
      // Other values are swallowed without counting as the end of pre-processing.
      if (word == 1) self.OnPreProcessFinished();
      handled = 1;
      break;
    // Leaves handled untouched: this code only follows the move and does not claim the message.
    case kMsgBoundsChanged:
      self.PlaceWebView();
      break;
    default:
      break;
  }
  return 0;
}

int32_t CDlgCheckOut::OnCloseClicked(qim::Element*, int32_t code, void*, void* user) {
  if (code == qim::kEventClick) static_cast<CDlgCheckOut*>(user)->Leave();
  return 0;
}

// Renders the dialog, then copies the page's pixels over the loading area, since the page is not
// part of the dialog's own picture. A hidden page is left out, and true means the file was
// written.
bool CDlgCheckOut::Snapshot(const std::string& utf8Path) {
  if (!Exists()) return false;
  qim::render::WindowFrame picture;
  picture.Render(*this);
  qim::render::Frame frame = picture.GetFrame();
  std::vector<uint8_t> page;
  qim::Size size{};
  if (m_webView && m_webView->IsVisible() && m_loading && m_webView->Snapshot(page, size)) {
    const qim::Rect at = m_loading->GetWindowRect();
    qim::draw::Surface surface = frame.GetSurface();
    // The narrowest of page, area and remaining surface wins. For a page 800 wide, an area from 10
    // to 610 and a surface of 600 that is min(800, 600, 590) = 590.
    const int32_t width = std::min({size.width, at.right - at.left, surface.width - at.left});
    const int32_t height = std::min({size.height, at.bottom - at.top, surface.height - at.top});
    for (int32_t y = 0; y < height; ++y) {
      // Pixels take four bytes. The source advances by the full page width even if fewer pixels
      // are copied, and max(0, width) keeps an area beyond the surface from becoming a huge byte
      // count.
      std::memcpy(surface.Row(at.top + y) + ptrdiff_t(at.left) * 4, page.data() + size_t(y) * size_t(size.width) * 4,
                  size_t(std::max(0, width)) * 4);
    }
  }
  return frame.SavePng(utf8Path) == 0;
}

}  // namespace OrderProducts
