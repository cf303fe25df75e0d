#include "platform/web/web_view.h"

#include <pango/pangofc-fontmap.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <thread>

#include "platform/net/http_contact.h"
#include "platform/net/tls_settings.h"
#include "qim/pc/utf.h"
#include "qim/text/face.h"
#include "qim/window/application.h"

namespace web {

namespace {

// The longest wait for a script's answer or a snapshot.
constexpr guint kScriptTimeoutMs = 10000;
// Silence allowed in the first POST before it counts as failed.
constexpr long kFetchStallMs = 60000;
// Engine events handled per pump, so a busy page cannot starve the toolkit's own events.
constexpr int kIterationsPerPump = 200;
// Nested script results are converted this deep at most.
constexpr int kValueDepth = 8;

const ScriptValue kUndefinedValue{};

// The channel and script through which sub-frames report their loads. The script runs in
// every frame before the page's own and stays silent in the main frame.
constexpr char kFrameChannel[] = "quilloraFrameLoad";
constexpr char kFrameScript[] =
    "if (window !== window.top) {"
    "  const post = (what) => window.webkit.messageHandlers.quilloraFrameLoad.postMessage(what);"
    "  window.addEventListener('load', () => post('finished'));"
    "  window.addEventListener('pagehide', () => post('leaving'));"
    "}";

struct Report {
  enum class Kind { kStarted, kFinished, kFailed, kAlert, kNewWindow, kSubframeLeaving, kSubframeFinished, kResume };
  Kind kind;
  int code = 0;
  std::string text;
  // kResume: the main frame's response, held until the listener has heard of the load's start.
  WebKitPolicyDecision* held = nullptr;
};

// The first POST, fetched on a worker thread; the pump picks the answer up.
struct Fetch {
  std::atomic<int> stop{0};
  std::atomic<bool> done{false};
  int result = kContactFailed;
  std::string answer;
  std::thread worker;
};

bool IsHttpScheme(std::string_view url) {
  auto starts = [&](std::string_view prefix) {
    return url.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), url.begin(), [](char a, char b) {
             return a == std::tolower(static_cast<unsigned char>(b));
           });
  };
  return starts("http://") || starts("https://");
}

void ConvertValue(JSCValue* value, ScriptValue& out, int depth) {
  if (!value || jsc_value_is_undefined(value)) return;
  if (jsc_value_is_null(value)) {
    out.kind = ScriptValue::Kind::kNull;
  } else if (jsc_value_is_boolean(value)) {
    out.kind = ScriptValue::Kind::kBool;
    out.boolean = jsc_value_to_boolean(value);
  } else if (jsc_value_is_number(value)) {
    out.kind = ScriptValue::Kind::kNumber;
    out.number = jsc_value_to_double(value);
  } else if (jsc_value_is_string(value)) {
    out.kind = ScriptValue::Kind::kString;
    gchar* text = jsc_value_to_string(value);
    out.string = text ? text : "";
    g_free(text);
  } else if (depth < kValueDepth && jsc_value_is_array(value)) {
    out.kind = ScriptValue::Kind::kArray;
    JSCValue* length = jsc_value_object_get_property(value, "length");
    const int32_t count = jsc_value_to_int32(length);
    g_object_unref(length);
    for (int32_t i = 0; i < count; ++i) {
      JSCValue* item = jsc_value_object_get_property_at_index(value, guint(i));
      out.items.emplace_back();
      ConvertValue(item, out.items.back(), depth + 1);
      g_object_unref(item);
    }
  } else if (depth < kValueDepth && jsc_value_is_object(value)) {
    out.kind = ScriptValue::Kind::kObject;
    gchar** names = jsc_value_object_enumerate_properties(value);
    for (gchar** name = names; name && *name; ++name) {
      JSCValue* field = jsc_value_object_get_property(value, *name);
      ConvertValue(field, out.fields[*name], depth + 1);
      g_object_unref(field);
    }
    g_strfreev(names);
  }
}

// Splits "scheme://[user@]host[:port]/rest" into its parts; false without "://" or host.
bool SplitAddress(std::string_view url, std::string& scheme, std::string& host, std::string& port, std::string& rest) {
  const size_t sep = url.find("://");
  if (sep == std::string_view::npos || sep == 0) return false;
  scheme.assign(url.substr(0, sep));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  std::string_view after = url.substr(sep + 3);
  const size_t end = after.find_first_of("/?#");
  std::string_view authority = after.substr(0, end);
  rest = end == std::string_view::npos ? "/" : std::string(after.substr(end));
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  size_t colon = std::string_view::npos;
  if (!authority.empty() && authority.front() == '[') {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) return false;
    if (close + 1 < authority.size() && authority[close + 1] == ':') colon = close + 1;
  } else {
    colon = authority.rfind(':');
  }
  host.assign(authority.substr(0, colon));
  port = colon == std::string_view::npos ? "" : std::string(authority.substr(colon + 1));
  std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return std::tolower(c); });
  if (port.empty()) port = scheme == "https" ? "443" : scheme == "http" ? "80" : "";
  return !host.empty();
}

}  // namespace

const ScriptValue& ScriptValue::Field(const std::string& name) const {
  const auto found = fields.find(name);
  return found == fields.end() ? kUndefinedValue : found->second;
}

std::string OriginOf(std::string_view url) {
  std::string scheme, host, port, rest;
  if (!SplitAddress(url, scheme, host, port, rest)) return {};
  return scheme + "://" + host + ":" + port;
}

bool SameOrigin(std::string_view a, std::string_view b) {
  const std::string origin = OriginOf(a);
  return !origin.empty() && origin == OriginOf(b);
}

// --- the engine: one per process, pumped by the toolkit's loops ---

namespace {

class Engine {
 public:
  static Engine* Get() {
    static Engine* engine = [] {
      auto* made = new Engine();
      if (!made->Start()) {
        delete made;
        return static_cast<Engine*>(nullptr);
      }
      return made;
    }();
    return engine;
  }

  WebKitWebContext* Context() const { return context_; }
  void Add(WebView::Impl* view) { views_.push_back(view); }
  void Remove(WebView::Impl* view) { std::erase(views_, view); }
  bool Has(const WebView::Impl* view) const { return std::find(views_.begin(), views_.end(), view) != views_.end(); }
  bool Pump();

 private:
  bool Start();

  WebKitWebContext* context_ = nullptr;
  std::vector<WebView::Impl*> views_;
  int delivering_ = 0;
};

}  // namespace

struct WebView::Impl {
  WebView* owner = nullptr;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  std::deque<Report> reports;
  bool skipNextStart = false;
  // Reported starts the listener has not yet handled: the old page stays until it has.
  int startsUnheard = 0;
  bool failedThisLoad = false;
  bool loading = false;
  int scriptsWaiting = 0;
  std::string fetchUrl;
  std::unique_ptr<Fetch> fetch;
  std::string keptHost;  // lower case; empty: any host

  void Queue(Report report) { reports.push_back(std::move(report)); }

  // Held responses are refused: their loads were stopped or their view goes.
  void RefuseHeld() {
    std::erase_if(reports, [](const Report& report) {
      if (!report.held) return false;
      webkit_policy_decision_ignore(report.held);
      g_object_unref(report.held);
      return true;
    });
  }

  void CancelFetch() {
    if (!fetch) return;
    fetch->stop = 1;
    if (fetch->worker.joinable()) fetch->worker.join();
    fetch.reset();
  }

  // Called by the pump when the first POST has its answer.
  void FetchDone() {
    std::unique_ptr<Fetch> done = std::move(fetch);
    done->worker.join();
    if (done->result != kContactOk) {
      loading = false;
      Queue({Report::Kind::kFailed, done->result == kContactNotFound ? 404 : kLoadNetworkFailed, {}});
      return;
    }
    GBytes* bytes = g_bytes_new(done->answer.data(), done->answer.size());
    skipNextStart = true;
    webkit_web_view_load_bytes(view, bytes, "text/html", nullptr, fetchUrl.c_str());
    g_bytes_unref(bytes);
  }

  // Hands queued reports to the listener until none are left or the view goes.
  void Deliver(Engine& engine) {
    while (!reports.empty()) {
      const Report report = reports.front();
      reports.pop_front();
      if (report.kind == Report::Kind::kResume) {
        webkit_policy_decision_use(report.held);
        g_object_unref(report.held);
        continue;
      }
      WebViewListener* listener = owner->listener_;
      if (!listener) {
        if (report.kind == Report::Kind::kStarted) --startsUnheard;
        continue;
      }
      switch (report.kind) {
        case Report::Kind::kStarted:
          // The old page is still shown (its new one waits), so the listener can read it.
          listener->LoadStarted();
          if (!engine.Has(this)) return;
          --startsUnheard;
          break;
        case Report::Kind::kFinished:
          listener->LoadFinished();
          break;
        case Report::Kind::kFailed:
          listener->LoadFailed(report.code);
          break;
        case Report::Kind::kAlert:
          listener->ScriptAlert(report.text);
          break;
        case Report::Kind::kNewWindow:
          listener->NewWindowRequested(report.text);
          break;
        case Report::Kind::kSubframeLeaving:
          listener->SubframeLeaving();
          break;
        case Report::Kind::kSubframeFinished:
          listener->SubframeFinished();
          break;
        case Report::Kind::kResume:
          break;
      }
      if (!engine.Has(this)) return;  // the listener let the view go
    }
  }

  static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer user) {
    auto* self = static_cast<Impl*>(user);
    if (event == WEBKIT_LOAD_STARTED) {
      self->failedThisLoad = false;
      self->loading = true;
      if (self->skipNextStart) {
        self->skipNextStart = false;
      } else {
        ++self->startsUnheard;
        self->Queue({Report::Kind::kStarted, 0, {}});
      }
    } else if (event == WEBKIT_LOAD_FINISHED) {
      self->loading = false;
      if (self->failedThisLoad) return;
      // An error page the server sent is a failed load for the program.
      guint status = 0;
      if (WebKitWebResource* resource = webkit_web_view_get_main_resource(view)) {
        if (WebKitURIResponse* response = webkit_web_resource_get_response(resource)) {
          status = webkit_uri_response_get_status_code(response);
        }
      }
      if (status >= 400) {
        self->Queue({Report::Kind::kFailed, int(status), {}});
      } else {
        self->Queue({Report::Kind::kFinished, 0, {}});
      }
    }
  }

  static gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer user) {
    auto* self = static_cast<Impl*>(user);
    self->failedThisLoad = true;
    self->loading = false;
    const bool cancelled = (error->domain == WEBKIT_NETWORK_ERROR && error->code == WEBKIT_NETWORK_ERROR_CANCELLED) ||
                           (error->domain == WEBKIT_POLICY_ERROR &&
                            error->code == WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE);
    self->Queue({Report::Kind::kFailed, cancelled ? kLoadCancelled : kLoadNetworkFailed, {}});
    return TRUE;  // no engine error page: the program shows its own state
  }

  static gboolean OnScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer user) {
    auto* self = static_cast<Impl*>(user);
    if (webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_ALERT) {
      self->Queue({Report::Kind::kAlert, 0, webkit_script_dialog_get_message(dialog)});
    }
    // Never shown; confirmations and prompts keep their defaults (not confirmed, no text).
    return TRUE;
  }

  // Only pages of the web (and blank frames) load: no file:, no other scheme.
  static bool IsLoadableScheme(std::string_view uri) {
    return IsHttpScheme(uri) || uri.starts_with("about:") || uri.starts_with("blob:");
  }

  // A response the engine would save as a file rather than show: an attachment, or a type
  // it cannot show.
  static bool IsDownload(WebKitResponsePolicyDecision* decision) {
    if (!webkit_response_policy_decision_is_mime_type_supported(decision)) return true;
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
    SoupMessageHeaders* headers = response ? webkit_uri_response_get_http_headers(response) : nullptr;
    const char* disposition = headers ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
    return disposition && g_ascii_strncasecmp(disposition, "attachment", 10) == 0;
  }

  bool MayShow(WebKitResponsePolicyDecision* decision) const {
    WebKitURIRequest* request = webkit_response_policy_decision_get_request(decision);
    const gchar* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    if (!uri || IsDownload(decision)) return false;
    if (webkit_response_policy_decision_is_main_frame_main_resource(decision)) {
      if (keptHost.empty()) return true;
      std::string scheme, host, port, rest;
      return IsHttpScheme(uri) && SplitAddress(uri, scheme, host, port, rest) && host == keptHost;
    }
    // A frame's document comes from the page's own origin; so every script that can raise
    // the page's alerts is the page's own.
    const gchar* page = webkit_web_view_get_uri(view);
    return page && SameOrigin(uri, page);
  }

  static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer user) {
    auto* self = static_cast<Impl*>(user);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      if (!self->MayShow(response)) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      // The new page would replace the old one before the listener, told of the start later
      // from the toolkit's loop, could read what was typed into it.
      if (self->startsUnheard == 0 || !webkit_response_policy_decision_is_main_frame_main_resource(response))
        return FALSE;
      g_object_ref(decision);
      self->Queue({Report::Kind::kResume, 0, {}, decision});
      return TRUE;
    }
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
    const gchar* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      self->Queue({Report::Kind::kNewWindow, 0, uri ? uri : ""});
    } else if (uri && IsLoadableScheme(uri)) {
      return FALSE;
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  // Nothing is ever saved: a download the engine starts anyway ends before it has a file.
  static void OnDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer) {
    g_signal_connect(download, "decide-destination", G_CALLBACK(&Impl::RefuseDestination), nullptr);
    webkit_download_cancel(download);
  }

  static gboolean RefuseDestination(WebKitDownload* download, gchar*, gpointer) {
    webkit_download_cancel(download);
    return TRUE;
  }

  static GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

  // The engine reports loads of the main frame only; a script in every sub-frame tells of
  // the sub-frame's document finishing its load and going.
  static void OnFrameMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer user) {
    auto* self = static_cast<Impl*>(user);
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!value || !jsc_value_is_string(value)) return;
    gchar* text = jsc_value_to_string(value);
    const std::string_view what = text ? text : "";
    if (what == "finished")
      self->Queue({Report::Kind::kSubframeFinished, 0, {}});
    else if (what == "leaving")
      self->Queue({Report::Kind::kSubframeLeaving, 0, {}});
    g_free(text);
  }

  static void OnResourceStarted(WebKitWebView*, WebKitWebResource*, WebKitURIRequest* request, gpointer user) {
    auto* self = static_cast<Impl*>(user);
    const gchar* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    if (self->owner->listener_) self->owner->listener_->ResourceRequested(uri ? uri : "");
  }
};

// The toolkit's text engine releases fontconfig at exit; the engine's font map holds
// fontconfig caches that must go first, or that release fails.
void ReleaseFontCaches() {
  PangoFontMap* map = pango_cairo_font_map_get_default();
  if (PANGO_IS_FC_FONT_MAP(map)) pango_fc_font_map_shutdown(PANGO_FC_FONT_MAP(map));
  pango_cairo_font_map_set_default(nullptr);
}

bool Engine::Start() {
  // The toolkit's fontconfig user starts first, so its release at exit runs after ours.
  qim::text::FindFace({});
  if (!gtk_init_check(nullptr, nullptr)) return false;
  std::atexit(&ReleaseFontCaches);
  // Nothing of a session is kept on disk; certificate errors always fail the load.
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
  webkit_website_data_manager_set_tls_errors_policy(data, WEBKIT_TLS_ERRORS_POLICY_FAIL);
  context_ = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  g_signal_connect(context_, "download-started", G_CALLBACK(&WebView::Impl::OnDownloadStarted), nullptr);
  const std::string extra = net::ExtraCaFile();
  if (!extra.empty()) {
    GError* error = nullptr;
    if (GTlsCertificate* certificate = g_tls_certificate_new_from_file(extra.c_str(), &error)) {
      for (const char* host : {"127.0.0.1", "localhost"}) {
        webkit_web_context_allow_tls_certificate_for_host(context_, certificate, host);
      }
      g_object_unref(certificate);
    } else {
      g_clear_error(&error);
    }
  }
  qim::Application::Get().AddEventSource([this] { return Pump(); });
  return true;
}

bool Engine::Pump() {
  for (int i = 0; i < kIterationsPerPump && g_main_context_iteration(nullptr, FALSE); ++i) {
  }
  // Reports wait while one is being handled (its modal loops pump here too).
  if (delivering_ == 0) {
    ++delivering_;
    for (size_t i = 0; i < views_.size(); ++i) {
      WebView::Impl* view = views_[i];
      if (view->fetch && view->fetch->done) view->FetchDone();
      view->Deliver(*this);
    }
    --delivering_;
  }
  return std::any_of(views_.begin(), views_.end(), [](const WebView::Impl* v) { return v->owner->IsBusy(); });
}

// --- the view ---

namespace {

// Live views, oldest first (UI thread only).
std::vector<WebView*>& LiveViews() {
  static std::vector<WebView*> views;
  return views;
}

}  // namespace

bool WebView::EngineAvailable() {
  return Engine::Get() != nullptr;
}

WebView* WebView::Front() {
  return LiveViews().empty() ? nullptr : LiveViews().back();
}

std::unique_ptr<WebView> WebView::Create(bool offscreen) {
  Engine* engine = Engine::Get();
  if (!engine) return nullptr;
  std::unique_ptr<WebView> made(new WebView(offscreen));
  Impl& impl = *made->impl_;
  impl.owner = made.get();
  impl.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", engine->Context(), nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(impl.view);
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  // Pages never reach local files, and scripts open no windows of their own.
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  if (offscreen) {
    impl.window = gtk_offscreen_window_new();
  } else {
    impl.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_decorated(GTK_WINDOW(impl.window), FALSE);
    gtk_window_set_keep_above(GTK_WINDOW(impl.window), TRUE);
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(impl.window), TRUE);
    gtk_window_set_skip_pager_hint(GTK_WINDOW(impl.window), TRUE);
  }
  gtk_container_add(GTK_CONTAINER(impl.window), GTK_WIDGET(impl.view));
  g_signal_connect(impl.view, "load-changed", G_CALLBACK(&Impl::OnLoadChanged), &impl);
  g_signal_connect(impl.view, "load-failed", G_CALLBACK(&Impl::OnLoadFailed), &impl);
  g_signal_connect(impl.view, "script-dialog", G_CALLBACK(&Impl::OnScriptDialog), &impl);
  g_signal_connect(impl.view, "decide-policy", G_CALLBACK(&Impl::OnDecidePolicy), &impl);
  g_signal_connect(impl.view, "create", G_CALLBACK(&Impl::OnCreate), &impl);
  g_signal_connect(impl.view, "resource-load-started", G_CALLBACK(&Impl::OnResourceStarted), &impl);
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(impl.view);
  const std::string frameSignal = std::string("script-message-received::") + kFrameChannel;
  g_signal_connect(content, frameSignal.c_str(), G_CALLBACK(&Impl::OnFrameMessage), &impl);
  webkit_user_content_manager_register_script_message_handler(content, kFrameChannel);
  WebKitUserScript* frameScript = webkit_user_script_new(kFrameScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, frameScript);
  webkit_user_script_unref(frameScript);
  made->SetScreenFrame(made->frame_);
  // An offscreen window is always realised, so its picture can be taken.
  if (offscreen) gtk_widget_show_all(impl.window);
  engine->Add(&impl);
  LiveViews().push_back(made.get());
  return made;
}

WebView::WebView(bool offscreen) : impl_(std::make_unique<Impl>()), offscreen_(offscreen) {}

WebView::~WebView() {
  std::erase(LiveViews(), this);
  if (Engine* engine = Engine::Get()) engine->Remove(impl_.get());
  impl_->CancelFetch();
  impl_->RefuseHeld();
  if (impl_->view) {
    g_signal_handlers_disconnect_by_data(impl_->view, impl_.get());
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(impl_->view), impl_.get());
    webkit_web_view_stop_loading(impl_->view);
  }
  if (impl_->window) gtk_widget_destroy(impl_->window);
}

void WebView::SetScreenFrame(const qim::Rect& frame) {
  frame_ = frame;
  const int width = std::max(1, frame.right - frame.left), height = std::max(1, frame.bottom - frame.top);
  gtk_widget_set_size_request(GTK_WIDGET(impl_->view), width, height);
  gtk_window_resize(GTK_WINDOW(impl_->window), width, height);
  if (!offscreen_) gtk_window_move(GTK_WINDOW(impl_->window), frame.left, frame.top);
}

void WebView::Show(bool show) {
  visible_ = show;
  if (offscreen_) return;
  if (show) {
    gtk_widget_show_all(impl_->window);
  } else {
    gtk_widget_hide(impl_->window);
  }
}

bool WebView::LoadPost(const std::string& url, std::string body) {
  std::string scheme, host, port, rest;
  if (!IsHttpScheme(url) || !SplitAddress(url, scheme, host, port, rest)) return false;
  const size_t sep = url.find("://") + 3;
  const size_t pathStart = url.find_first_of("/?#", sep);
  const std::string site = url.substr(sep, pathStart == std::string::npos ? std::string::npos : pathStart - sep);
  const std::string path = pathStart == std::string::npos ? "/" : url.substr(pathStart);
  Stop();
  impl_->fetchUrl = url;
  impl_->loading = true;
  impl_->fetch = std::make_unique<Fetch>();
  Fetch* fetch = impl_->fetch.get();
  // The client chooses https by the port word 443 and never writes it into the address.
  const int portWord = scheme == "https" ? 443 : 80;
  fetch->worker = std::thread([fetch, site, path, portWord, body = std::move(body)] {
    CHttpContact contact(kFetchStallMs, 0);
    contact.WatchStopFlag(&fetch->stop);
    const std::u16string site16 = qim::pc::ToUtf16(site), path16 = qim::pc::ToUtf16(path);
    contact.StartServerContact(
        body.data(), body.size(), nullptr, nullptr, nullptr,
        [](int result, char* data, unsigned long length, void* context) {
          auto* f = static_cast<Fetch*>(context);
          f->result = result;
          if (data) f->answer.assign(data, length);
        },
        fetch, site16.c_str(), path16.c_str(), nullptr, 0, "POST", portWord);
    fetch->done = true;
  });
  return true;
}

bool WebView::Load(const std::string& url) {
  if (!IsHttpScheme(url)) return false;
  Stop();
  webkit_web_view_load_uri(impl_->view, url.c_str());
  return true;
}

void WebView::KeepOnHost(const std::string& url) {
  std::string scheme, host, port, rest;
  impl_->keptHost = SplitAddress(url, scheme, host, port, rest) ? host : "";
}

void WebView::Stop() {
  if (impl_->fetch) {
    impl_->CancelFetch();
    impl_->loading = false;
    impl_->Queue({Report::Kind::kFailed, kLoadCancelled, {}});
  }
  // Stopped first, so the load ends as cancelled: a held answer refused first would end it as
  // interrupted by policy, and the stop would then find nothing to cancel.
  webkit_web_view_stop_loading(impl_->view);
  impl_->RefuseHeld();
}

bool WebView::IsBusy() const {
  return impl_->loading || impl_->fetch || impl_->scriptsWaiting > 0 || !impl_->reports.empty() ||
         webkit_web_view_is_loading(impl_->view);
}

std::string WebView::Title() {
  // Read from the document: the engine's own copy may trail a finished load.
  const auto title = CallFunction("return document.title;");
  return title && title->IsString() ? title->string : "";
}

std::string WebView::Uri() const {
  const gchar* uri = webkit_web_view_get_uri(impl_->view);
  return uri ? uri : "";
}

namespace {

// An asynchronous engine call awaited on the engine's loop; the state outlives a wait that
// timed out, so a late answer lands safely.
template <class Result>
struct Awaited {
  bool done = false;
  Result result{};
};

template <class Result>
bool AwaitOnLoop(std::shared_ptr<Awaited<Result>>& state) {
  bool timedOut = false;
  const guint timer = g_timeout_add(
      kScriptTimeoutMs,
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &timedOut);
  while (!state->done && !timedOut) g_main_context_iteration(nullptr, TRUE);
  if (!timedOut) g_source_remove(timer);
  return state->done;
}

}  // namespace

std::optional<ScriptValue> WebView::CallFunction(std::string_view body, const ScriptArguments& arguments) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
  for (const auto& [name, value] : arguments) {
    g_variant_builder_add(&builder, "{sv}", name.c_str(), g_variant_new_string(value.c_str()));
  }
  using State = Awaited<std::optional<ScriptValue>>;
  auto state = std::make_shared<State>();
  ++impl_->scriptsWaiting;
  const std::string text(body);
  webkit_web_view_call_async_javascript_function(
      impl_->view, text.c_str(), gssize(text.size()), g_variant_builder_end(&builder), nullptr, nullptr, nullptr,
      [](GObject* object, GAsyncResult* result, gpointer user) {
        std::unique_ptr<std::shared_ptr<State>> held(static_cast<std::shared_ptr<State>*>(user));
        GError* error = nullptr;
        JSCValue* value =
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(object), result, &error);
        if (value) {
          ScriptValue converted;
          ConvertValue(value, converted, 0);
          (*held)->result = std::move(converted);
          g_object_unref(value);
        }
        g_clear_error(&error);
        (*held)->done = true;
      },
      new std::shared_ptr<State>(state));
  AwaitOnLoop(state);
  --impl_->scriptsWaiting;
  return state->done ? state->result : std::nullopt;
}

std::optional<std::string> WebView::ElementValue(const std::string& id) {
  const auto value = CallFunction(
      "const e = document.getElementById(id);"
      "return e && typeof e.value === 'string' ? e.value : null;",
      {{"id", id}});
  if (!value || !value->IsString()) return std::nullopt;
  return value->string;
}

bool WebView::HasElement(const std::string& id) {
  const auto value = CallFunction("return document.getElementById(id) !== null;", {{"id", id}});
  return value && value->boolean;
}

bool WebView::SetElementAttribute(const std::string& id, const std::string& name, const std::string& value) {
  const auto done = CallFunction(
      "const e = document.getElementById(id);"
      "if (!e) return false;"
      "e.setAttribute(name, value);"
      "return true;",
      {{"id", id}, {"name", name}, {"value", value}});
  return done && done->boolean;
}

bool WebView::ClickElement(const std::string& id) {
  // The click runs after the answer, so an alert it raises does not hold the script up.
  const auto done = CallFunction(
      "const e = document.getElementById(id);"
      "if (!e) return false;"
      "setTimeout(() => e.click(), 0);"
      "return true;",
      {{"id", id}});
  return done && done->boolean;
}

bool WebView::TypeIntoElement(const std::string& id, const std::string& text) {
  const auto done = CallFunction(
      "const e = document.getElementById(id);"
      "if (!e || !('value' in e)) return false;"
      "e.focus();"
      "e.value = text;"
      "e.dispatchEvent(new Event('input', {bubbles: true}));"
      "e.dispatchEvent(new Event('change', {bubbles: true}));"
      "return true;",
      {{"id", id}, {"text", text}});
  return done && done->boolean;
}

bool WebView::Snapshot(std::vector<uint8_t>& rgba, qim::Size& size) {
  using State = Awaited<cairo_surface_t*>;
  auto state = std::make_shared<State>();
  ++impl_->scriptsWaiting;
  webkit_web_view_get_snapshot(
      impl_->view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject* object, GAsyncResult* result, gpointer user) {
        std::unique_ptr<std::shared_ptr<State>> held(static_cast<std::shared_ptr<State>*>(user));
        GError* error = nullptr;
        (*held)->result = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(object), result, &error);
        g_clear_error(&error);
        (*held)->done = true;
        // A snapshot that came after the wait gave up is nobody's.
        if (held->use_count() == 1 && (*held)->result) cairo_surface_destroy((*held)->result);
      },
      new std::shared_ptr<State>(state));
  AwaitOnLoop(state);
  --impl_->scriptsWaiting;
  cairo_surface_t* surface = state->done ? state->result : nullptr;
  if (!surface) return false;
  cairo_surface_flush(surface);
  const bool image = cairo_surface_get_type(surface) == CAIRO_SURFACE_TYPE_IMAGE &&
                     cairo_image_surface_get_format(surface) == CAIRO_FORMAT_ARGB32;
  if (image) {
    size = {cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface)};
    const int stride = cairo_image_surface_get_stride(surface);
    const uint8_t* data = cairo_image_surface_get_data(surface);
    rgba.resize(size_t(size.width) * size_t(size.height) * 4);
    for (int y = 0; y < size.height; ++y) {
      for (int x = 0; x < size.width; ++x) {
        uint32_t pixel;
        std::memcpy(&pixel, data + ptrdiff_t(y) * stride + x * 4, 4);
        const uint32_t alpha = pixel >> 24;
        uint8_t* out = rgba.data() + (size_t(y) * size_t(size.width) + size_t(x)) * 4;
        // Premultiplied ARGB, laid over white.
        for (int c = 0; c < 3; ++c) {
          const uint32_t channel = (pixel >> (16 - 8 * c)) & 0xFF;
          out[c] = uint8_t(std::min<uint32_t>(255, channel + (255 - alpha)));
        }
        out[3] = 255;
      }
    }
  }
  cairo_surface_destroy(surface);
  return image;
}

}  // namespace web
