// The layer between the check-out dialog and its web view: the listener that turns the view's
// reports into the dialog's entry points, and the page operations of the hand-shake.
//
// Reports: a finished main-frame load → ShowCheckOutDlg (with the page's title); a started
// load → BeforeNavigate; a sub-frame's finished load or its going → SubframeLoaded or
// SubframeLeaving; a failed load → PostToCleanUp, except a cancelled one; an alert →
// HelpClickRequest (never shown); a page or frame the view refused → PageRefused; a request
// for a new window → opened in the user's browser
// when it is an http or https address (other schemes are dropped), never in the view; a
// resource request → BeforeLoadResource (the view cannot hold a request back).
#pragma once

#include <cstddef>
#include <string>

#include "platform/web/web_view.h"

namespace OrderProducts {

class CDlgCheckOut;

// The text of the alerts that carry an action of the page.
inline constexpr char kClickMarker[] = "MYREQUEST-BTCLICK:";
// Longest action text SetupDoClickAction accepts.
inline constexpr std::size_t kMaxClickAction = 64;

// How a request for a new window is opened outside (the desktop opener, or a test's).
using FPOpenOutside = bool (*)(const std::string& url);

class WebCtrlOPREventListener final : public web::WebViewListener {
 public:
  void setActiveDlgLoader(CDlgCheckOut* dialog) { m_dialog = dialog; }
  void setWebView(web::WebView* view) { m_view = view; }
  CDlgCheckOut* activeDlgLoader() const { return m_dialog; }

  void LoadStarted() override;
  void LoadFinished() override;
  void LoadFailed(int code) override;
  void SubframeFinished() override;
  void SubframeLeaving() override;
  void ScriptAlert(const std::string& message) override;
  void PageRefused(const std::string& uri, web::Refusal why) override;
  void NewWindowRequested(const std::string& uri) override;
  void ResourceRequested(const std::string& uri) override;

 private:
  CDlgCheckOut* m_dialog = nullptr;
  web::WebView* m_view = nullptr;
};

// A listener bound to the dialog; null for a null dialog.
WebCtrlOPREventListener* CreateWebCtrlEventListener(CDlgCheckOut* dialog);
void DestroyWebCtrlEventListener(WebCtrlOPREventListener* listener);

// POSTs the body's bytes (none when null) to the address in the view and makes the listener
// hear its reports: 1, or 0 without listener or view, or for an address that is not http(s).
int LoadURL(web::WebView* view, const std::string& url, const char* body, std::size_t length,
            WebCtrlOPREventListener* listener);
// 1, or 0 without a view.
int StopLoadURL(web::WebView* view);
// The form value of the element of that id in the main frame's document: 1, or 0 without a
// view or such an element.
int ExtractXMLFromDoc(web::WebView* view, std::string& out, const char* elementId);
// Clicks the element of that id, as a person would; always 0.
int ClickHideButton(web::WebView* view, const char* elementId);
// Makes the element raise the alert kClickMarker + action when clicked: nothing when an
// argument is null, the action is empty or longer than kMaxClickAction, or there is no
// such element. 1 when set.
int SetupDoClickAction(web::WebView* view, const char* elementId, const char* action);

// Replaces how new windows are opened outside (null: the desktop opener); the previous one.
FPOpenOutside SetOpenOutside(FPOpenOutside opener);

}  // namespace OrderProducts
