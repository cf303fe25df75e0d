// The web engine module: WebKitGTK's pages, one engine per process.
#include <pango/pangofc-fontmap.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>

#include "address.h"
#include "engine_module.h"

namespace web::engine {

namespace {

// The longest wait for a script's answer or a snapshot.
constexpr guint kScriptTimeoutMs = 10000;
// Engine events handled per pump, so a busy page cannot starve the toolkit's own events.
constexpr int kIterationsPerPump = 200;
// Nested script results are converted this deep at most.
constexpr int kValueDepth = 8;

// The channel and script through which sub-frames report their loads. The script runs in
// every frame before the page's own and stays silent in the main frame.
constexpr char kFrameChannel[] = "quilloraFrameLoad";
constexpr char kFrameScript[] =
    "if (window !== window.top) {"
    "  const post = (what) => window.webkit.messageHandlers.quilloraFrameLoad.postMessage(what);"
    "  window.addEventListener('load', () => post('finished'));"
    "  window.addEventListener('pagehide', () => post('leaving'));"
    "}";

// A report, or the main frame's response held until the listener has heard of the load's start.
struct Queued {
  Report report;
  WebKitPolicyDecision* held = nullptr;
};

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

class WebPage final : public Page {
 public:
  WebPage(WebKitWebContext* context, bool offscreen, const qim::Rect& frame, PageOwner* owner);

  void Destroy() noexcept override;
  void SetScreenFrame(const qim::Rect& frame) noexcept override;
  void Show(bool show) noexcept override;
  void FetchStarted() noexcept override { loading_ = true; }
  void FetchFailed(int code) noexcept override {
    loading_ = false;
    Queue({Report::Kind::kFailed, code, {}});
  }
  void ShowFetched(const std::string& html, const std::string& url) noexcept override;
  void Load(const std::string& url) noexcept override { webkit_web_view_load_uri(view_, url.c_str()); }
  void SetHomeHost(const std::string& host) noexcept override { homeHost_ = host; }
  void Stop() noexcept override;
  bool IsBusy() const noexcept override {
    return loading_ || scriptsWaiting_ > 0 || !queue_.empty() || webkit_web_view_is_loading(view_);
  }
  std::string Uri() const noexcept override { return shownUri_; }
  std::optional<ScriptValue> CallFunction(std::string_view body, const ScriptArguments& arguments) noexcept override;
  bool Snapshot(std::vector<uint8_t>& rgba, qim::Size& size) noexcept override;
  bool NextReport(Report& report) noexcept override;
  void StartHeard() noexcept override { --startsUnheard_; }

 private:
  void Queue(Report report, WebKitPolicyDecision* held = nullptr) { queue_.push_back({std::move(report), held}); }
  void RefuseHeld();
  bool IsPlainHttpElsewhere(std::string_view uri) const;
  // Queues the refusal when the response may not be shown.
  bool MayShow(WebKitResponsePolicyDecision* decision);
  void Refuse(const gchar* uri, Refusal why) {
    if (uri) Queue({Report::Kind::kRefused, int(why), uri});
  }

  static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer user);
  static gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer user);
  static gboolean OnScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer user);
  static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer user);
  static GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }
  static void OnFrameMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer user);
  static void OnResourceStarted(WebKitWebView*, WebKitWebResource*, WebKitURIRequest* request, gpointer user);

  PageOwner* owner_;
  bool offscreen_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::deque<Queued> queue_;
  bool skipNextStart_ = false;
  // Reported starts the listener has not yet handled: the old page stays until it has.
  int startsUnheard_ = 0;
  bool failedThisLoad_ = false;
  bool loading_ = false;
  int scriptsWaiting_ = 0;
  std::string homeHost_;  // lower case; empty: any host
  // The address of the document shown: the engine's own address is already the next one's
  // while that load is under way.
  std::string shownUri_;
};

WebPage::WebPage(WebKitWebContext* context, bool offscreen, const qim::Rect& frame, PageOwner* owner)
    : owner_(owner), offscreen_(offscreen) {
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  // Pages never reach local files, and scripts open no windows of their own.
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  if (offscreen) {
    window_ = gtk_offscreen_window_new();
  } else {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_decorated(GTK_WINDOW(window_), FALSE);
    gtk_window_set_keep_above(GTK_WINDOW(window_), TRUE);
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window_), TRUE);
    gtk_window_set_skip_pager_hint(GTK_WINDOW(window_), TRUE);
  }
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  g_signal_connect(view_, "load-changed", G_CALLBACK(&WebPage::OnLoadChanged), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(&WebPage::OnLoadFailed), this);
  g_signal_connect(view_, "script-dialog", G_CALLBACK(&WebPage::OnScriptDialog), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(&WebPage::OnDecidePolicy), this);
  g_signal_connect(view_, "create", G_CALLBACK(&WebPage::OnCreate), this);
  g_signal_connect(view_, "resource-load-started", G_CALLBACK(&WebPage::OnResourceStarted), this);
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view_);
  const std::string frameSignal = std::string("script-message-received::") + kFrameChannel;
  g_signal_connect(content, frameSignal.c_str(), G_CALLBACK(&WebPage::OnFrameMessage), this);
  webkit_user_content_manager_register_script_message_handler(content, kFrameChannel);
  WebKitUserScript* frameScript = webkit_user_script_new(kFrameScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, frameScript);
  webkit_user_script_unref(frameScript);
  SetScreenFrame(frame);
  // An offscreen window is always realised, so its picture can be taken.
  if (offscreen) gtk_widget_show_all(window_);
}

void WebPage::Destroy() noexcept {
  RefuseHeld();
  g_signal_handlers_disconnect_by_data(view_, this);
  g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(view_), this);
  webkit_web_view_stop_loading(view_);
  gtk_widget_destroy(window_);
  delete this;
}

void WebPage::SetScreenFrame(const qim::Rect& frame) noexcept {
  const int width = std::max(1, frame.right - frame.left), height = std::max(1, frame.bottom - frame.top);
  gtk_widget_set_size_request(GTK_WIDGET(view_), width, height);
  gtk_window_resize(GTK_WINDOW(window_), width, height);
  if (!offscreen_) gtk_window_move(GTK_WINDOW(window_), frame.left, frame.top);
}

void WebPage::Show(bool show) noexcept {
  if (offscreen_) return;
  if (show) {
    gtk_widget_show_all(window_);
  } else {
    gtk_widget_hide(window_);
  }
}

void WebPage::ShowFetched(const std::string& html, const std::string& url) noexcept {
  GBytes* bytes = g_bytes_new(html.data(), html.size());
  skipNextStart_ = true;
  webkit_web_view_load_bytes(view_, bytes, "text/html", nullptr, url.c_str());
  g_bytes_unref(bytes);
}

void WebPage::Stop() noexcept {
  // Stopped first, so the load ends as cancelled: a held answer refused first would end it as
  // interrupted by policy, and the stop would then find nothing to cancel.
  webkit_web_view_stop_loading(view_);
  RefuseHeld();
}

// Held responses are refused: their loads were stopped or their view goes.
void WebPage::RefuseHeld() {
  std::erase_if(queue_, [](const Queued& queued) {
    if (!queued.held) return false;
    webkit_policy_decision_ignore(queued.held);
    g_object_unref(queued.held);
    return true;
  });
}

bool WebPage::NextReport(Report& report) noexcept {
  while (!queue_.empty()) {
    Queued next = std::move(queue_.front());
    queue_.pop_front();
    if (next.held) {
      webkit_policy_decision_use(next.held);
      g_object_unref(next.held);
      continue;
    }
    report = std::move(next.report);
    return true;
  }
  return false;
}

void WebPage::OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer user) {
  auto* self = static_cast<WebPage*>(user);
  if (event == WEBKIT_LOAD_STARTED) {
    self->failedThisLoad_ = false;
    self->loading_ = true;
    if (self->skipNextStart_) {
      self->skipNextStart_ = false;
    } else {
      ++self->startsUnheard_;
      self->Queue({Report::Kind::kStarted, 0, {}});
    }
  } else if (event == WEBKIT_LOAD_COMMITTED) {
    const gchar* uri = webkit_web_view_get_uri(view);
    self->shownUri_ = uri ? uri : "";
  } else if (event == WEBKIT_LOAD_FINISHED) {
    self->loading_ = false;
    if (self->failedThisLoad_) return;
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

gboolean WebPage::OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer user) {
  auto* self = static_cast<WebPage*>(user);
  self->failedThisLoad_ = true;
  self->loading_ = false;
  const bool cancelled = (error->domain == WEBKIT_NETWORK_ERROR && error->code == WEBKIT_NETWORK_ERROR_CANCELLED) ||
                         (error->domain == WEBKIT_POLICY_ERROR &&
                          error->code == WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE);
  self->Queue({Report::Kind::kFailed, cancelled ? kLoadCancelled : kLoadNetworkFailed, {}});
  return TRUE;  // no engine error page: the program shows its own state
}

gboolean WebPage::OnScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer user) {
  auto* self = static_cast<WebPage*>(user);
  if (webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_ALERT) {
    self->Queue({Report::Kind::kAlert, 0, webkit_script_dialog_get_message(dialog)});
  }
  // Never shown; confirmations and prompts keep their defaults (not confirmed, no text).
  return TRUE;
}

// Only pages of the web (and blank frames) load: no file:, no other scheme.
bool IsLoadableScheme(std::string_view uri) {
  return IsHttpScheme(uri) || uri.starts_with("about:") || uri.starts_with("blob:");
}

// A response the engine would save as a file rather than show: an attachment, or a type it
// cannot show.
bool IsDownload(WebKitResponsePolicyDecision* decision) {
  if (!webkit_response_policy_decision_is_mime_type_supported(decision)) return true;
  WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
  SoupMessageHeaders* headers = response ? webkit_uri_response_get_http_headers(response) : nullptr;
  const char* disposition = headers ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
  return disposition && g_ascii_strncasecmp(disposition, "attachment", 10) == 0;
}

// Another host than the home host, over anything but https: its pages and what is sent to it
// could be read or changed on the way.
bool WebPage::IsPlainHttpElsewhere(std::string_view uri) const {
  std::string scheme, host, port, rest;
  if (homeHost_.empty() || !SplitAddress(uri, scheme, host, port, rest)) return false;
  return scheme != "https" && host != homeHost_;
}

bool WebPage::MayShow(WebKitResponsePolicyDecision* decision) {
  WebKitURIRequest* request = webkit_response_policy_decision_get_request(decision);
  const gchar* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  if (!uri) return false;
  if (IsDownload(decision)) {
    Refuse(uri, Refusal::kWouldSaveFile);
    return false;
  }
  // A redirect may lead there without a navigation of its own to refuse.
  if (IsHttpScheme(uri) && IsPlainHttpElsewhere(uri)) {
    Refuse(uri, Refusal::kNotHttps);
    return false;
  }
  if (webkit_response_policy_decision_is_main_frame_main_resource(decision))
    return homeHost_.empty() || IsHttpScheme(uri);
  // A frame's document comes from the page's own origin; so every script that can raise the
  // page's alerts is the page's own.
  if (SameOrigin(uri, shownUri_)) return true;
  Refuse(uri, Refusal::kFrameOfOtherSite);
  return false;
}

gboolean WebPage::OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer user) {
  auto* self = static_cast<WebPage*>(user);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!self->MayShow(response)) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    // The new page would replace the old one before the listener, told of the start later from
    // the toolkit's loop, could read what was typed into it.
    if (self->startsUnheard_ == 0 || !webkit_response_policy_decision_is_main_frame_main_resource(response))
      return FALSE;
    g_object_ref(decision);
    self->Queue({}, decision);
    return TRUE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
  const gchar* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    self->Queue({Report::Kind::kNewWindow, 0, uri ? uri : ""});
  } else if (uri && IsHttpScheme(uri) && self->IsPlainHttpElsewhere(uri)) {
    // Refused before the request leaves: a form sent there would travel in the clear.
    self->Refuse(uri, Refusal::kNotHttps);
  } else if (uri && IsLoadableScheme(uri)) {
    return FALSE;
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// The engine reports loads of the main frame only; a script in every sub-frame tells of the
// sub-frame's document finishing its load and going.
void WebPage::OnFrameMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer user) {
  auto* self = static_cast<WebPage*>(user);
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

void WebPage::OnResourceStarted(WebKitWebView*, WebKitWebResource*, WebKitURIRequest* request, gpointer user) {
  const gchar* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  static_cast<WebPage*>(user)->owner_->ResourceRequested(uri ? uri : "");
}

std::optional<ScriptValue> WebPage::CallFunction(std::string_view body, const ScriptArguments& arguments) noexcept {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
  for (const auto& [name, value] : arguments) {
    g_variant_builder_add(&builder, "{sv}", name.c_str(), g_variant_new_string(value.c_str()));
  }
  using State = Awaited<std::optional<ScriptValue>>;
  auto state = std::make_shared<State>();
  ++scriptsWaiting_;
  const std::string text(body);
  webkit_web_view_call_async_javascript_function(
      view_, text.c_str(), gssize(text.size()), g_variant_builder_end(&builder), nullptr, nullptr, nullptr,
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
  --scriptsWaiting_;
  return state->done ? state->result : std::nullopt;
}

bool WebPage::Snapshot(std::vector<uint8_t>& rgba, qim::Size& size) noexcept {
  using State = Awaited<cairo_surface_t*>;
  auto state = std::make_shared<State>();
  ++scriptsWaiting_;
  webkit_web_view_get_snapshot(
      view_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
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
  --scriptsWaiting_;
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

// Nothing is ever saved: a download the engine starts anyway ends before it has a file.
gboolean RefuseDestination(WebKitDownload* download, gchar*, gpointer) {
  webkit_download_cancel(download);
  return TRUE;
}

void OnDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(&RefuseDestination), nullptr);
  webkit_download_cancel(download);
}

// The toolkit's text engine releases fontconfig at exit; the engine's font map holds fontconfig
// caches that must go first, or that release fails.
void ReleaseFontCaches() {
  PangoFontMap* map = pango_cairo_font_map_get_default();
  if (PANGO_IS_FC_FONT_MAP(map)) pango_fc_font_map_shutdown(PANGO_FC_FONT_MAP(map));
  pango_cairo_font_map_set_default(nullptr);
}

class WebEngine final : public Engine {
 public:
  bool Start(const char* extraCaFile);
  Page* CreatePage(bool offscreen, const qim::Rect& frame, PageOwner* owner) noexcept override {
    return new WebPage(context_, offscreen, frame, owner);
  }
  void Iterate() noexcept override {
    for (int i = 0; i < kIterationsPerPump && g_main_context_iteration(nullptr, FALSE); ++i) {
    }
  }

 private:
  WebKitWebContext* context_ = nullptr;
};

bool WebEngine::Start(const char* extraCaFile) {
  if (!gtk_init_check(nullptr, nullptr)) return false;
  std::atexit(&ReleaseFontCaches);
  // Nothing of a session is kept on disk; certificate errors always fail the load.
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
  webkit_website_data_manager_set_tls_errors_policy(data, WEBKIT_TLS_ERRORS_POLICY_FAIL);
  context_ = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  g_signal_connect(context_, "download-started", G_CALLBACK(&OnDownloadStarted), nullptr);
  if (extraCaFile && *extraCaFile) {
    GError* error = nullptr;
    if (GTlsCertificate* certificate = g_tls_certificate_new_from_file(extraCaFile, &error)) {
      for (const char* host : {"127.0.0.1", "localhost"}) {
        webkit_web_context_allow_tls_certificate_for_host(context_, certificate, host);
      }
      g_object_unref(certificate);
    } else {
      g_clear_error(&error);
    }
  }
  return true;
}

}  // namespace

}  // namespace web::engine

extern "C" __attribute__((visibility("default"))) web::engine::Engine* QuilloraWebEngine(
    const char* extraCaFile) noexcept {
  static web::engine::Engine* engine = [extraCaFile]() -> web::engine::Engine* {
    auto* made = new web::engine::WebEngine();
    if (!made->Start(extraCaFile)) {
      delete made;
      return nullptr;
    }
    return made;
  }();
  return engine;
}
