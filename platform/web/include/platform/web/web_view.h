// A web view over WebKitGTK for pages the program talks with (the check-out pages).
//
// Threads and loops: everything runs on the UI thread. The engine's GLib main context is
// pumped from the toolkit's event and modal loops (an event source of the application), and
// what a view reports reaches its listener from those loops, one report at a time, never
// while another report is being handled (a report may run a modal loop of its own).
//
// Placement: with a display back end the view is a borderless window kept over a rectangle
// of a toolkit window (SetScreenFrame); without one, an offscreen window of that size.
// Either way an X display must be reachable for the engine; without one nothing is created.
//
// Loading: the engine is a module of its own beside the program's libraries, opened when the
// first view is made; when it cannot be opened nothing is created and the reason is logged.
//
// Trust: certificate errors always fail the load. The certificate in the file named by
// QUILLORA_EXTRA_CA_FILE (net::ExtraCaFile) is accepted for 127.0.0.1 and localhost only.
//
// Pages: only http, https, about: and blob: addresses load; nothing is ever downloaded (an
// attachment or a type the engine cannot show is refused, a download ends before it has a
// file); a frame's document must share the page's origin; scripts open no windows (a link's
// new window is reported and not opened). With a home host (SetHomeHost), pages of other
// hosts load only over https. A page or frame refused is reported (PageRefused).
//
// Scripts: DOM reads and writes run as JavaScript function bodies; arguments travel as
// named string values (never pasted into the script's text) and results come back as a
// ScriptValue tree, awaited on the engine's loop.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qim/geometry.h"

namespace web {

// Load failure codes besides HTTP status codes (400 and above) and the engine's own.
inline constexpr int kLoadCancelled = -999;  // a new load or Stop replaced it: no failure
inline constexpr int kLoadNetworkFailed = -1;

// Why a page or frame was not shown.
enum class Refusal {
  kNotHttps,          // another host than the home host, over plain http
  kFrameOfOtherSite,  // a frame whose origin is not the page's
  kWouldSaveFile,     // an attachment or a type the engine cannot show
};

// What a view reports, on the UI thread.
class WebViewListener {
 public:
  // A main-frame load starts. The old page stays until this report has been handled, so it
  // can still be read here.
  virtual void LoadStarted() {}
  // The main frame finished loading a page.
  virtual void LoadFinished() {}
  // The main frame's load failed: kLoadCancelled, kLoadNetworkFailed, an HTTP status of 400
  // and above, or an engine error code.
  virtual void LoadFailed(int /*code*/) {}
  // A sub-frame's document finished loading, or is about to go (before its frame shows
  // another page or is removed). The main frame's loads are the three reports above.
  virtual void SubframeFinished() {}
  virtual void SubframeLeaving() {}
  // A script raised an alert; it is never shown.
  virtual void ScriptAlert(const std::string& /*message*/) {}
  // A page (main frame or sub-frame) at this address was not shown.
  virtual void PageRefused(const std::string& /*uri*/, Refusal /*why*/) {}
  // A link or script asked for a new window; the view has ignored it.
  virtual void NewWindowRequested(const std::string& /*uri*/) {}
  // A resource is about to be requested (the view cannot hold it back).
  virtual void ResourceRequested(const std::string& /*uri*/) {}

 protected:
  ~WebViewListener() = default;
};

// A script's result, converted from the page's values.
struct ScriptValue {
  enum class Kind { kUndefined, kNull, kBool, kNumber, kString, kArray, kObject };
  Kind kind = Kind::kUndefined;
  bool boolean = false;
  double number = 0;
  std::string string;
  std::vector<ScriptValue> items;
  std::map<std::string, ScriptValue> fields;

  bool IsString() const { return kind == Kind::kString; }
  // The field, or an undefined value.
  const ScriptValue& Field(const std::string& name) const;
};

using ScriptArguments = std::map<std::string, std::string>;

class WebView {
 public:
  // Null when the engine cannot run here (no X display, or its module cannot be opened).
  static std::unique_ptr<WebView> Create(bool offscreen);
  // True when a view could be created (an X display is reachable and the module opens).
  static bool EngineAvailable();
  // The view made last of those still alive: the page in front, which a person would act on.
  // Null without one.
  static WebView* Front();
  ~WebView();
  WebView(const WebView&) = delete;
  WebView& operator=(const WebView&) = delete;

  void SetListener(WebViewListener* listener) { listener_ = listener; }
  bool IsOffscreen() const { return offscreen_; }

  // Where the view shows: screen coordinates (an offscreen view takes the size only).
  void SetScreenFrame(const qim::Rect& frame);
  qim::Rect GetScreenFrame() const { return frame_; }
  void Show(bool show);
  bool IsVisible() const { return visible_; }

  // Loads the answer to a POST of exactly these bytes to the http or https address, fetched
  // through the program's HTTP client (certificate checks on) and shown with the address as
  // the page's own. The start of this load is not reported: the listener joins a load already
  // under way. False (nothing loads) for an address that is not http or https.
  bool LoadPost(const std::string& url, std::string body);
  // Loads an http or https address with a GET; false for other schemes.
  bool Load(const std::string& url);
  // From now on pages (and frames) of another host than this address's (any port) load only
  // over https; one refused is reported as kNotHttps and, in the main frame, its load as
  // kLoadCancelled. An address without a host lifts it.
  void SetHomeHost(const std::string& url);
  // Stops the current load; a stopped load reports kLoadCancelled.
  void Stop();
  // True while a load or a script is under way or reports wait.
  bool IsBusy() const;

  // The main frame's document title ("" without one) and address: the page shown, not a
  // load under way (the address changes when the next page replaces it).
  std::string Title();
  std::string Uri() const;

  // Runs `body` as the body of a function whose parameters are the arguments' names; its
  // return value (promises are awaited). None when the script failed or took longer than
  // the time-out.
  std::optional<ScriptValue> CallFunction(std::string_view body, const ScriptArguments& arguments = {});

  // DOM helpers over CallFunction, all on the main frame's document.
  // The form value of the element of that id; none without such an element or value.
  std::optional<std::string> ElementValue(const std::string& id);
  bool HasElement(const std::string& id);
  // False without such an element.
  bool SetElementAttribute(const std::string& id, const std::string& name, const std::string& value);
  bool ClickElement(const std::string& id);
  // As a person types: focus, value, "input" and "change" events. False without the element.
  bool TypeIntoElement(const std::string& id, const std::string& text);

  // The view's visible picture as RGBA rows; false when it cannot be had.
  bool Snapshot(std::vector<uint8_t>& rgba, qim::Size& size);

  struct Impl;

 private:
  explicit WebView(bool offscreen);
  friend struct Impl;

  std::unique_ptr<Impl> impl_;
  WebViewListener* listener_ = nullptr;
  bool offscreen_;
  bool visible_ = false;
  qim::Rect frame_{0, 0, 800, 600};
};

// "scheme://host:port" of an address, scheme and host in lower case, the port written out
// (80 for http, 443 for https); "" for an address without "://" or host. User info is dropped.
std::string OriginOf(std::string_view url);
// True when both addresses have an origin and it is the same.
bool SameOrigin(std::string_view a, std::string_view b);

}  // namespace web
