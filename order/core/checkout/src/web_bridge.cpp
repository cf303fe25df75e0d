/*
 * Connects the web view's events to the check-out dialog and offers the small operations the
 * dialog performs on a page. The listener holds the dialog and, once LoadURL has succeeded, the
 * view, and forwards each event to the matching free function. Those operations accept null
 * arguments and report 0 for a call that did nothing.
 */
#include "order/checkout/web_bridge.h"

#include <cstring>

#include "order/checkout/dlg_checkout.h"
#include "platform/mac/launch.h"

namespace OrderProducts {

namespace {

bool OpenWithDesktop(const std::string& url) {
  return platform::mac::OpenURL(url);
}

// Replaceable through SetOpenOutside; it is never null, so it can be called without a test.
FPOpenOutside g_openOutside = &OpenWithDesktop;

bool IsWebAddress(const std::string& url) {
  auto starts = [&](const char* prefix) {
    const std::size_t n = std::strlen(prefix);
    return url.size() > n && strncasecmp(url.c_str(), prefix, n) == 0;
  };
  return starts("http://") || starts("https://");
}

}  // namespace

// Null restores the desktop opener. The previous one is returned so that a caller can put it back.
FPOpenOutside SetOpenOutside(FPOpenOutside opener) {
  const FPOpenOutside previous = g_openOutside;
  g_openOutside = opener ? opener : &OpenWithDesktop;
  return previous;
}

void WebCtrlOPREventListener::LoadStarted() {
  BeforeNavigate(m_dialog);
}

void WebCtrlOPREventListener::LoadFinished() {
  // The view is unknown until LoadURL has set it.
  if (!m_view) return;
  ShowCheckOutDlg(m_dialog, m_view, m_view->Title());
}

void WebCtrlOPREventListener::SubframeFinished() {
  SubframeLoaded(m_dialog);
}

void WebCtrlOPREventListener::SubframeLeaving() {
  OrderProducts::SubframeLeaving(m_dialog);
}

void WebCtrlOPREventListener::LoadFailed(int code) {
  // A load that a newer one replaced is no failure.
  if (code != web::kLoadCancelled) PostToCleanUp(m_dialog);
}

void WebCtrlOPREventListener::ScriptAlert(const std::string& message) {
  HelpClickRequest(m_dialog, m_view, message);
}

void WebCtrlOPREventListener::PageRefused(const std::string& uri, web::Refusal why) {
  OrderProducts::PageRefused(m_dialog, uri, why);
}

void WebCtrlOPREventListener::NewWindowRequested(const std::string& uri) {
  // New windows never open inside the dialog: web addresses go to the opener, others are dropped.
  if (IsWebAddress(uri)) g_openOutside(uri);
}

void WebCtrlOPREventListener::ResourceRequested(const std::string&) {
  BeforeLoadResource();
}

WebCtrlOPREventListener* CreateWebCtrlEventListener(CDlgCheckOut* dialog) {
  if (!dialog) return nullptr;
  auto* listener = new WebCtrlOPREventListener();
  listener->setActiveDlgLoader(dialog);
  return listener;
}

void DestroyWebCtrlEventListener(WebCtrlOPREventListener* listener) {
  delete listener;
}

// View and listener are connected only after the load was accepted; a refused load leaves both as
// they were. A null body is sent as an empty string.
int LoadURL(web::WebView* view, const std::string& url, const char* body, std::size_t length,
            WebCtrlOPREventListener* listener) {
  if (!view || !listener) return 0;
  if (!view->LoadPost(url, body ? std::string(body, length) : std::string())) return 0;
  listener->setWebView(view);
  view->SetListener(listener);
  return 1;
}

int StopLoadURL(web::WebView* view) {
  if (!view) return 0;
  view->Stop();
  return 1;
}

// On failure out keeps its old content, so callers must look at the returned value. An element
// with an empty value still counts as found.
int ExtractXMLFromDoc(web::WebView* view, std::string& out, const char* elementId) {
  if (!view || !elementId) return 0;
  const auto value = view->ElementValue(elementId);
  if (!value) return 0;
  out = *value;
  return 1;
}

int ClickHideButton(web::WebView* view, const char* elementId) {
  if (view && elementId) view->ClickElement(elementId);
  return 0;
}

int SetupDoClickAction(web::WebView* view, const char* elementId, const char* action) {
  if (!view || !elementId || !action) return 0;
  const std::size_t length = std::strlen(action);
  // The limit applies to the action's bytes before escaping, so escapes do not use it up; an empty
  // or too long action leaves the element without a handler.
  if (length == 0 || length > kMaxClickAction) return 0;
  // The action goes into the handler as a string literal of the handler's own: quotes,
  // backslashes and line ends in it are escaped so it cannot end the literal.
  std::string literal;
  for (const char* c = action; *c; ++c) {
    if (*c == '\'' || *c == '\\') literal += '\\';
    if (*c == '\n' || *c == '\r' || *c == '<') {
      char escaped[8];
      // Two hex digits are always written: a line feed becomes \x0a and a less-than sign \x3c,
      // four characters that fit the buffer with its end mark.
      std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(*c));
      literal += escaped;
      continue;
    }
    literal += *c;
  }
  return view->SetElementAttribute(elementId, "onclick", "alert('" + std::string(kClickMarker) + literal + "')") ? 1
                                                                                                                 : 0;
}

}  // namespace OrderProducts
