// Between the web view and its engine module. The module holds everything that touches
// WebKitGTK and is opened with dlopen when the first view is made, so a program that shows no
// page never loads the engine's libraries. The two are built together from this header.
//
// Nothing is thrown across: every call is noexcept and tells failure by its result. The module
// calls nothing of the toolkit; its loop is pumped, and its reports handed to listeners, by the
// view's side, on the UI thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/web/web_view.h"

namespace web::engine {

// extern "C" Engine* <kFactoryName>(const char* extraCaFile) noexcept: the process's one engine,
// started on the first call; null when it cannot run here (no X display). The certificate in
// `extraCaFile` (may be empty) is accepted for 127.0.0.1 and localhost.
inline constexpr char kFactoryName[] = "QuilloraWebEngine";

// What a page reports to its view's listener, in order.
struct Report {
  enum class Kind { kStarted, kFinished, kFailed, kAlert, kNewWindow, kSubframeLeaving, kSubframeFinished, kRefused };
  Kind kind = Kind::kFinished;
  int code = 0;      // kFailed: the load's code; kRefused: a Refusal
  std::string text;  // kAlert: the message; kNewWindow and kRefused: the address
};

// Told at once, from inside the engine's loop.
class PageOwner {
 public:
  virtual void ResourceRequested(const char* uri) noexcept = 0;

 protected:
  ~PageOwner() = default;
};

// One view's page and window.
class Page {
 public:
  // Refuses held answers, stops the load and destroys the window and the page.
  virtual void Destroy() noexcept = 0;

  virtual void SetScreenFrame(const qim::Rect& frame) noexcept = 0;
  // An offscreen page is always shown.
  virtual void Show(bool show) noexcept = 0;

  // The view fetches a first POST itself: the page counts as loading from FetchStarted until the
  // fetch fails (a failed load with `code`) or its answer is shown under `url`.
  virtual void FetchStarted() noexcept = 0;
  virtual void FetchFailed(int code) noexcept = 0;
  virtual void ShowFetched(const std::string& html, const std::string& url) noexcept = 0;

  // An http or https address.
  virtual void Load(const std::string& url) noexcept = 0;
  // Lower case; empty: any host.
  virtual void SetHomeHost(const std::string& host) noexcept = 0;
  virtual void Stop() noexcept = 0;
  virtual bool IsBusy() const noexcept = 0;
  // The address of the document shown, not of a load under way.
  virtual std::string Uri() const noexcept = 0;
  virtual std::optional<ScriptValue> CallFunction(std::string_view body, const ScriptArguments& arguments) noexcept = 0;
  virtual bool Snapshot(std::vector<uint8_t>& rgba, qim::Size& size) noexcept = 0;

  // The next report for the listener; false when none waits.
  virtual bool NextReport(Report& report) noexcept = 0;
  // The listener has handled a kStarted report: the new page may replace the old one.
  virtual void StartHeard() noexcept = 0;

 protected:
  ~Page() = default;
};

class Engine {
 public:
  // A page shown over `frame` (an offscreen one takes its size only).
  virtual Page* CreatePage(bool offscreen, const qim::Rect& frame, PageOwner* owner) noexcept = 0;
  // Handles the engine's waiting events, a bounded number.
  virtual void Iterate() noexcept = 0;

 protected:
  ~Engine() = default;
};

using Factory = Engine* (*)(const char* extraCaFile) noexcept;

}  // namespace web::engine
