#include "platform/web/web_view.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "address.h"
#include "engine_module.h"
#include "platform/net/http_contact.h"
#include "platform/net/tls_settings.h"
#include "qim/pc/utf.h"
#include "qim/text/face.h"
#include "qim/window/application.h"
#include "qlog/log.h"

namespace web {

namespace {

// Silence allowed in the first POST before it counts as failed.
constexpr long kFetchStallMs = 60000;

const ScriptValue kUndefinedValue{};

// The first POST, fetched on a worker thread; the pump picks the answer up.
struct Fetch {
  std::atomic<int> stop{0};
  std::atomic<bool> done{false};
  int result = kContactFailed;
  std::string answer;
  std::thread worker;
};

// Live views, oldest first (UI thread only).
std::vector<WebView*>& LiveViews() {
  static std::vector<WebView*> views;
  return views;
}

bool IsLive(const WebView* view) {
  return std::find(LiveViews().begin(), LiveViews().end(), view) != LiveViews().end();
}

}  // namespace

const ScriptValue& ScriptValue::Field(const std::string& name) const {
  const auto found = fields.find(name);
  return found == fields.end() ? kUndefinedValue : found->second;
}

struct WebView::Impl final : engine::PageOwner {
  WebView* owner = nullptr;
  engine::Page* page = nullptr;
  std::string fetchUrl;
  std::unique_ptr<Fetch> fetch;

  void ResourceRequested(const char* uri) noexcept override {
    if (owner->listener_) owner->listener_->ResourceRequested(uri);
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
      page->FetchFailed(done->result == kContactNotFound ? 404 : kLoadNetworkFailed);
      return;
    }
    page->ShowFetched(done->answer, fetchUrl);
  }

  // Hands the page's reports to the listener until none are left or the view goes.
  void Deliver() {
    // Held apart from this object, which goes with the view.
    const WebView* const view = owner;
    engine::Report report;
    while (page->NextReport(report)) {
      WebViewListener* listener = owner->listener_;
      if (!listener) {
        if (report.kind == engine::Report::Kind::kStarted) page->StartHeard();
        continue;
      }
      switch (report.kind) {
        case engine::Report::Kind::kStarted:
          // The old page is still shown (its new one waits), so the listener can read it.
          listener->LoadStarted();
          if (!IsLive(view)) return;
          page->StartHeard();
          break;
        case engine::Report::Kind::kFinished:
          listener->LoadFinished();
          break;
        case engine::Report::Kind::kFailed:
          listener->LoadFailed(report.code);
          break;
        case engine::Report::Kind::kAlert:
          listener->ScriptAlert(report.text);
          break;
        case engine::Report::Kind::kNewWindow:
          listener->NewWindowRequested(report.text);
          break;
        case engine::Report::Kind::kSubframeLeaving:
          listener->SubframeLeaving();
          break;
        case engine::Report::Kind::kSubframeFinished:
          listener->SubframeFinished();
          break;
        case engine::Report::Kind::kRefused:
          listener->PageRefused(report.text, static_cast<Refusal>(report.code));
          break;
      }
      if (!IsLive(view)) return;  // the listener let the view go
    }
  }

  static bool Pump(engine::Engine& engine) {
    engine.Iterate();
    // Reports wait while one is being handled (its modal loops pump here too).
    static int delivering = 0;
    if (delivering == 0) {
      ++delivering;
      std::vector<WebView*>& views = LiveViews();
      for (size_t i = 0; i < views.size(); ++i) {
        Impl& view = *views[i]->impl_;
        if (view.fetch && view.fetch->done) view.FetchDone();
        view.Deliver();
      }
      --delivering;
    }
    return std::any_of(LiveViews().begin(), LiveViews().end(), [](const WebView* view) { return view->IsBusy(); });
  }
};

namespace {

// The engine module's file, looked for as the loader looks for a library of the object that
// holds this code (its run path, which leads a plug-in to the application's Frameworks): a
// sanitizer's dlopen of a bare file name would look from the sanitizer's own library instead.
// The bare name when it is in none of those folders, so that dlopen says what is missing.
std::string EngineModuleFile() {
  Dl_info info{};
  link_map* holder = nullptr;
  Dl_serinfo size{};
  if (!::dladdr1(reinterpret_cast<void*>(&EngineModuleFile), &info, reinterpret_cast<void**>(&holder),
                 RTLD_DL_LINKMAP) ||
      !holder || ::dlinfo(holder, RTLD_DI_SERINFOSIZE, &size) != 0)
    return QUILLORA_WEB_ENGINE_FILE;
  std::vector<char> buffer(size.dls_size);
  auto* folders = reinterpret_cast<Dl_serinfo*>(buffer.data());
  folders->dls_size = size.dls_size;
  folders->dls_cnt = size.dls_cnt;
  if (::dlinfo(holder, RTLD_DI_SERINFO, folders) != 0) return QUILLORA_WEB_ENGINE_FILE;
  for (unsigned i = 0; i < folders->dls_cnt; ++i) {
    const std::string file = std::string(folders->dls_serpath[i].dls_name) + "/" + QUILLORA_WEB_ENGINE_FILE;
    if (::access(file.c_str(), R_OK) == 0) return file;
  }
  return QUILLORA_WEB_ENGINE_FILE;
}

// The engine module, opened on first use and kept to the end of the process: the engine's
// libraries start threads that must not lose their code. Null when it cannot be loaded or
// cannot run here.
engine::Engine* TheEngine() {
  static engine::Engine* const started = []() -> engine::Engine* {
    const std::string file = EngineModuleFile();
    void* module = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!module) {
      qlog::Error("Web pages cannot be shown: %s", ::dlerror());
      return nullptr;
    }
    const auto factory = reinterpret_cast<engine::Factory>(::dlsym(module, engine::kFactoryName));
    if (!factory) {
      qlog::Error("Web pages cannot be shown: %s has no %s", file.c_str(), engine::kFactoryName);
      return nullptr;
    }
    // The toolkit's fontconfig user starts first, so its release at exit runs after the engine's.
    qim::text::FindFace({});
    engine::Engine* engine = factory(net::ExtraCaFile().c_str());
    if (engine) qim::Application::Get().AddEventSource([engine] { return WebView::Impl::Pump(*engine); });
    return engine;
  }();
  return started;
}

}  // namespace

bool WebView::EngineAvailable() {
  return TheEngine() != nullptr;
}

WebView* WebView::Front() {
  return LiveViews().empty() ? nullptr : LiveViews().back();
}

std::unique_ptr<WebView> WebView::Create(bool offscreen) {
  engine::Engine* engine = TheEngine();
  if (!engine) return nullptr;
  std::unique_ptr<WebView> made(new WebView(offscreen));
  made->impl_->owner = made.get();
  made->impl_->page = engine->CreatePage(offscreen, made->frame_, made->impl_.get());
  LiveViews().push_back(made.get());
  return made;
}

WebView::WebView(bool offscreen) : impl_(std::make_unique<Impl>()), offscreen_(offscreen) {}

WebView::~WebView() {
  std::erase(LiveViews(), this);
  impl_->CancelFetch();
  impl_->page->Destroy();
}

void WebView::SetScreenFrame(const qim::Rect& frame) {
  frame_ = frame;
  impl_->page->SetScreenFrame(frame);
}

void WebView::Show(bool show) {
  visible_ = show;
  impl_->page->Show(show);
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
  impl_->page->FetchStarted();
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
  impl_->page->Load(url);
  return true;
}

void WebView::SetHomeHost(const std::string& url) {
  std::string scheme, host, port, rest;
  impl_->page->SetHomeHost(SplitAddress(url, scheme, host, port, rest) ? host : "");
}

void WebView::Stop() {
  if (impl_->fetch) {
    impl_->CancelFetch();
    impl_->page->FetchFailed(kLoadCancelled);
  }
  impl_->page->Stop();
}

bool WebView::IsBusy() const {
  return impl_->fetch || impl_->page->IsBusy();
}

std::string WebView::Title() {
  // Read from the document: the engine's own copy may trail a finished load.
  const auto title = CallFunction("return document.title;");
  return title && title->IsString() ? title->string : "";
}

std::string WebView::Uri() const {
  return impl_->page->Uri();
}

std::optional<ScriptValue> WebView::CallFunction(std::string_view body, const ScriptArguments& arguments) {
  return impl_->page->CallFunction(body, arguments);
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
  return impl_->page->Snapshot(rgba, size);
}

}  // namespace web
