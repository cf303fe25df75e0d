// Form auto-fill on the check-out page: when a page has loaded, its empty text fields and its
// selection lists are filled from the store; before the view leaves a page (and when the
// auto-fill ends) what the user entered is remembered. Runs on the UI thread inside the web
// view's reports; the store is not locked.
//
// Fields that look like payment data (the store's sensitive-field rule, and whatever the
// configuration excludes) and fields the page marks autocomplete="off" or with a card token
// ("cc-...") are neither filled nor remembered; a value that looks like a card, IBAN or
// identity number (secret_value.h) is never remembered, whatever its field is called. One
// page remembers at most 100 fields and 8,192 units of values, a site at most 32 pages. A stored list value selects the
// options whose value equals one of its "&"-separated parts, case ignored.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "order/autofill/data_autofill.h"
#include "platform/web/web_view.h"

namespace OrderProducts {

// Which sites, pages and fields take part; a null configuration lets everything take part.
class IConfiguration {
 public:
  virtual int AddConfiguration(const char16_t* text, uint32_t value) = 0;
  // 0: the site takes no part.
  virtual int InitSiteConfig(const char16_t* site) = 0;
  // 0: the page takes no part.
  virtual int IsUriInConfig(const char16_t* page) = 0;
  // 0: the field is neither filled nor remembered.
  virtual int IsNeedOperate(const char16_t* mainType, const char16_t* subType, const char16_t* name) = 0;
  // One fill or save pass is over.
  virtual void UninitSiteConfig() = 0;

 protected:
  ~IConfiguration() = default;
};

// What a host that forwards its own page reports calls, with the object it was handed.
class IHTMLDocumentLoadEventSink {
 public:
  virtual void OnDocumentLoaded(void* object) = 0;
  virtual void OnBeforeNavigate(void* object) = 0;

 protected:
  ~IHTMLDocumentLoadEventSink() = default;
};

// Hands a host the sink and the object to call it with (a sink setter).
using FPSetDocLoadEventSink = int (*)(IHTMLDocumentLoadEventSink* sink, void* object, void* context);

// The auto-fill of one web view. Without a sink setter it listens to the view itself.
class OPRWebAutoFill final : public web::WebViewListener {
 public:
  void setContext(FPSetDocLoadEventSink context, IConfiguration* configuration, web::WebView* view) {
    m_ctx = context;
    m_pIConf = configuration;
    m_pWebView = view;
  }
  FPSetDocLoadEventSink getContext() const { return m_ctx; }
  IConfiguration* getPIConf() const { return m_pIConf; }
  web::WebView* getPWebViewRef() const { return m_pWebView; }

  void LoadFinished() override;
  void LoadStarted() override;
  void SubframeFinished() override;
  void SubframeLeaving() override;

 private:
  web::WebView* m_pWebView = nullptr;
  FPSetDocLoadEventSink m_ctx = nullptr;
  IConfiguration* m_pIConf = nullptr;
};

// Forwards a host's reports to the object's view and configuration.
class CMyHTMLDocumentLoadEventSink final : public IHTMLDocumentLoadEventSink {
 public:
  void OnDocumentLoaded(void* object) override;
  void OnBeforeNavigate(void* object) override;
};
extern CMyHTMLDocumentLoadEventSink g_sinkHelper;

// The auto-fill object of each web view.
class CMyEventSinkMgr {
 public:
  // 1 when linked; 0 (the object is let go) when the view has one already or a value is null.
  int AddSinkLink(std::unique_ptr<OPRWebAutoFill> object, web::WebView* view);
  // The view's object, unlinked; null when it has none.
  std::unique_ptr<OPRWebAutoFill> RemoveSinkLink(web::WebView* view);
  OPRWebAutoFill* Find(web::WebView* view) const;

 private:
  std::map<web::WebView*, std::unique_ptr<OPRWebAutoFill>> m_links;
};
extern CMyEventSinkMgr g_EventMgr;

// Fills the current page, links the view's object and hands it to the sink setter (when
// given): 1, or 0 for a null view.
int StartWebAutoFill(web::WebView* view, IConfiguration* configuration, FPSetDocLoadEventSink setter, void* context);
// Remembers the current page, writes the site's file and unlinks the object: 1, or 0 for a
// null view or when no object was linked.
int EndWebAutoFill(web::WebView* view, IConfiguration* configuration);
// The fill pass and the save pass on the current page: 1 when the pass ran or had nothing to
// do, 0 without an address or with one that holds no "://".
int OnDocumentLoaded(web::WebView* view, IConfiguration* configuration);
int OnBeforeNavigate(web::WebView* view, IConfiguration* configuration);

// The new object for the view; without a setter it becomes the view's listener.
std::unique_ptr<OPRWebAutoFill> SetupEventCallbacksFor(web::WebView* view, FPSetDocLoadEventSink setter,
                                                       IConfiguration* configuration);
void CleanEventCallbacksFor(std::unique_ptr<OPRWebAutoFill> object);

// The main frame's address, or "" without one.
std::u16string GetDocSiteUri(web::WebView* view);
// Site (after "://", up to the next "/", without any user-info part) and page (from that "/"
// up to the first "?", or "/"): 1, or 0 for null or an address without "://".
int ParseDocumentUrl(const char16_t* address, std::u16string& site, std::u16string& page);

// Whether a stored list value selects an option of this value.
bool StoredListValueSelects(std::u16string_view stored, std::u16string_view optionValue);

}  // namespace OrderProducts
