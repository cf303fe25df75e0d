// The local order server: speaks the order protocol (hosts, catalog, catalog
// version, product resources, order status, file size, chunked upload, order
// completion, the three check-out billing pages) on 127.0.0.1 over HTTP or
// HTTPS, records every request and can be switched to misbehave per route.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ordersrv {

// Route names used for faults and overrides.
inline constexpr const char* kRouteHosts = "hosts";
inline constexpr const char* kRouteCatalog = "catalog";
inline constexpr const char* kRouteCatalogVersion = "cataversion";
inline constexpr const char* kRouteResources = "resources";
inline constexpr const char* kRouteOrderStatus = "orderstatus";
inline constexpr const char* kRouteFileSize = "filesize";
inline constexpr const char* kRouteUpload = "upload";
inline constexpr const char* kRouteComplete = "complete";
inline constexpr const char* kRouteBilling = "billing";

// Paths the routes answer on (the configuration's defaults point here).
inline constexpr const char* kHostsPath = "/ovelt/hosts.aspx";
inline constexpr const char* kCatalogPath = "/ovelt/catalog.aspx";
inline constexpr const char* kCatalogVersionPath = "/ovelt/catalogversion.aspx";
inline constexpr const char* kResourcesPrefix = "/ovelt/resources/";
inline constexpr const char* kOrderStatusPath = "/ovelt/orderstatus.aspx";
inline constexpr const char* kFileSizePath = "/ovelt/filesize.aspx";
inline constexpr const char* kUploadPath = "/ovelt/fileuploader.aspx";
inline constexpr const char* kCompletePath = "/ovelt/completeorder.aspx";
inline constexpr const char* kBillingPath = "/ovelt/webbilling.aspx";
inline constexpr const char* kBillingConfirmPath = "/ovelt/webbilling-confirm.aspx";
inline constexpr const char* kBillingSubmitPath = "/ovelt/webbilling-submit.aspx";

enum class FaultKind {
  kNone,
  kErrorFrame,     // 200 with an <error code=... message=...> document
  kNotFound,       // 404
  kServerError,    // 500
  kStall,          // accepts, reads the request, sends nothing until stallMs passes or Stop
  kSlowDrip,       // the right answer, dripBytes at a time every dripInterval
  kRedirect,       // redirectStatus (307 keeps a POST a POST) to location
  kWrongRoot,      // a well-formed document with an unexpected root element
  kTruncatedBody,  // announces the full length, sends half, closes the connection
  kDrop,           // closes the connection part-way through the request body; nothing is done
  kDelay,          // does what was asked, then waits delayFor before answering
  kEmptyReply,     // does what was asked and answers 200 with an empty body (tests only)
  kBusy,           // 503 with "Retry-After: 1", nothing done: as a server past its workers answers
  kLate,           // waits delayFor first, then does what was asked and answers: a request still on
                   // its way (a slow link or proxy); nothing is done when the server stops meanwhile
};

// The fault of a name used on the command line ("error", "notfound",
// "servererror", "stall", "drip", "redirect", "wrongroot", "truncated",
// "drop", "delay", "busy", "late"); false for an unknown name.
bool FaultKindFromName(const std::string& name, FaultKind& kind);
// Whether a route name is one of the server's routes.
bool IsRouteName(const std::string& name);

struct Fault;
// The command line's "ROUTE=KIND[,times=N][,ms=M]" (ms sets the stall, the
// drip interval and the delay); false, with nothing usable, for other text.
bool ParseFaultOption(const std::string& text, std::string& route, Fault& fault);

struct Fault {
  FaultKind kind = FaultKind::kNone;
  int times = -1;  // requests it applies to; -1 = until cleared
  int errorCode = 10000;
  std::string errorMessage = "The order server refused the request.";
  std::string location;  // kRedirect target (absolute URL); empty: the same address again
  int redirectStatus = 307;
  size_t dripBytes = 64;
  std::chrono::milliseconds dripInterval{50};
  std::chrono::milliseconds stallFor{30000};
  std::chrono::milliseconds delayFor{1000};
};

struct RecordedRequest {
  std::string route;  // one of the route names, or "" for unknown paths
  std::string method;
  std::string path;
  std::string query;    // raw text after '?', empty when none
  std::string body;     // the first kRecordedBodyLimit bytes
  size_t bodySize = 0;  // the whole body's size
};

inline constexpr size_t kRecordedBodyLimit = 1u << 20;

// The catalog kept beside the server's code, which tests elsewhere serve.
std::string CatalogDataDir();

struct ServerOptions {
  std::string dataDir;   // catalog.xml, resversion.xml, hosts.xml, resources/<id>/...
  std::string storeDir;  // received orders, uploads, requests.log (created when missing)
  bool https = false;
  int port = 0;           // 0 = a free port
  bool logToFile = true;  // append each request to <storeDir>/requests.log
  // Later members keep brace-initialised options of the first five valid.
  std::string certificateNames = "IP:127.0.0.1,DNS:localhost";  // who the HTTPS certificate is for
  bool keepRequests = true;                                     // keep each request in memory for Requests() (tests)
};

class OrderServer {
 public:
  explicit OrderServer(ServerOptions options);
  ~OrderServer();  // stops
  OrderServer(const OrderServer&) = delete;
  OrderServer& operator=(const OrderServer&) = delete;

  // Binds 127.0.0.1 and serves on a thread; false when binding or the
  // certificate fails (see LastError).
  bool Start();
  void Stop();

  int Port() const;
  // "127.0.0.1:<port>": what the configuration's sites name.
  std::string Site() const;
  // Full address with scheme, e.g. "https://127.0.0.1:41234".
  std::string BaseUrl() const;
  // PEM of the HTTPS certificate (empty over HTTP); WriteCertificate saves it.
  std::string CertificatePem() const;
  bool WriteCertificate(const std::string& path) const;
  std::string LastError() const;

  void SetFault(const std::string& route, Fault fault);
  // Asked for each request of a route that has no fault switched on (tests
  // that want faults at random); it runs on the server's threads, one call at
  // a time. An empty function removes it.
  using FaultChooser = std::function<Fault(const std::string& route)>;
  void SetFaultChooser(FaultChooser chooser);
  // Switches every fault off; stalls, drips, delays and late requests under way end their wait
  // at once (a late request is then done and answered).
  void ClearFaults();
  // Serves body (with "{{site}}" replaced) instead of the data file of a
  // document route (hosts, catalog, cataversion); empty body = back to the file.
  void OverrideDocument(const std::string& route, std::string body);
  // Whether the billing result page hands out a transaction id (default yes).
  void SetBillingGivesTransactionId(bool gives);
  // Server status code of an order for the status route (-1 failed, 3 completed,
  // 4..7 in process, 8 shipped, 9 canceled).
  void SetOrderStatus(uint32_t orderId, int status);

  std::vector<RecordedRequest> Requests() const;
  // Route names in arrival order, handy for order checks.
  std::vector<std::string> RouteSequence() const;
  void ClearRequests();

  // Picture bytes stored by upload chunks since the start (copies by reference not counted).
  uint64_t UploadBytesWritten() const;
  // Bytes the server holds for one uploaded picture.
  std::string UploadedBytes(uint32_t orderId, uint32_t imageId, uint32_t bundleId) const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace ordersrv
