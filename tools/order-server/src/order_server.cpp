#include "order_server/order_server.h"

#include <httplib.h>

#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "billing_pages.h"
#include "bounded_server.h"
#include "growing_pool.h"
#include "money.h"
#include "order_book.h"
#include "order_server/self_signed_certificate.h"
#include "upload_store.h"
#include "platform/mac/atomic_file.h"
#include "xml_text.h"

namespace ordersrv {
namespace fs = std::filesystem;

namespace {

constexpr const char* kXmlType = "text/xml; charset=utf-8";
constexpr const char* kHtmlType = "text/html; charset=utf-8";
// These two names are recorded like the others, but IsRouteName does not list them, so
// ParseFaultOption refuses them. SetFault takes them, since it checks no names.
constexpr const char* kRouteBillingConfirm = "billing-confirm";
constexpr const char* kRouteBillingSubmit = "billing-submit";
// Charged once for each suborder of a request, however many lines it holds: two suborders cost
// 1000 cents, shown as "10.00".
constexpr int64_t kShippingCentsPerVendor = 500;
// A print longer than this many extension units is not something we print.
constexpr long long kMaxExtensionUnits = 100;

// Server error codes of our own; 10021 (cancelled) refuses the pictures of an
// order the server has cancelled, 10044 (expired) comes only from switched faults.
constexpr int kErrorBadRequest = 10002;
constexpr int kErrorOrderCanceled = 10021;
constexpr int kErrorUnknownOrder = 10010;
constexpr int kErrorNoPreviousFile = 10030;

// What a route's function makes. It is kept apart from the library's response so that Answer can
// delay, cut or discard it before anything is sent.
struct Reply {
  int status = 200;
  std::string body;
  std::string contentType = kXmlType;
};

std::string ErrorFrame(int code, const std::string& message) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<error code=\"" + std::to_string(code) + "\" message=\"" +
         Escape(message) + "\" language=\"en\"/>\n";
}

// The failure travels in the XML body under HTTP status 200, so a client has to read the root
// element to notice it.
Reply ErrorReply(int code, const std::string& message) {
  return {200, ErrorFrame(code, message)};
}

// A file that cannot be read gives the same empty text as an empty file; the document routes turn
// both into a 500.
std::string ReadFile(const std::string& path) {
  std::string bytes;
  if (!platform::mac::ReadWholeFile(path, bytes)) return {};
  return bytes;
}

// The search goes on behind the inserted text, so a replacement that itself contains the searched
// text is not replaced again without end.
void ReplaceAll(std::string& text, std::string_view from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// Extensions are compared with their case, so "a.PNG" is sent as application/octet-stream.
std::string ContentTypeOf(const std::string& name) {
  const std::string extension = fs::path(name).extension().string();
  if (extension == ".png") return "image/png";
  if (extension == ".jpg" || extension == ".jpeg") return "image/jpeg";
  if (extension == ".xml") return kXmlType;
  if (extension == ".icc" || extension == ".icm") return "application/vnd.iccprofile";
  return "application/octet-stream";
}

// Ids in queries are decimal numbers and nothing else.
bool ParseId(const httplib::Request& request, const char* name, uint32_t& id) {
  if (!request.has_param(name)) return false;
  const std::string text = request.get_param_value(name);
  if (text.empty() || text.size() > 10) return false;
  const long long value = ToNumber(text, -1);
  // Writing the number back and comparing it refuses other spellings of the same id, such as
  // "007". The largest id, 4294967295, has ten digits, which is why longer texts are refused
  // above. On failure id keeps its old value.
  if (value < 0 || value > 0xFFFFFFFFLL || std::to_string(value) != text) return false;
  id = static_cast<uint32_t>(value);
  return true;
}

// The time is UTC, as the closing Z says. gmtime_r fills the local structure instead of one shared
// by all threads.
std::string Now() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

}  // namespace

// An unknown name leaves kind as it was. kNone and kEmptyReply have no name here, so they can be
// chosen only from code.
bool FaultKindFromName(const std::string& name, FaultKind& kind) {
  static const std::map<std::string, FaultKind> kNames = {{"error", FaultKind::kErrorFrame},
                                                          {"notfound", FaultKind::kNotFound},
                                                          {"servererror", FaultKind::kServerError},
                                                          {"stall", FaultKind::kStall},
                                                          {"drip", FaultKind::kSlowDrip},
                                                          {"redirect", FaultKind::kRedirect},
                                                          {"wrongroot", FaultKind::kWrongRoot},
                                                          {"truncated", FaultKind::kTruncatedBody},
                                                          {"drop", FaultKind::kDrop},
                                                          {"delay", FaultKind::kDelay},
                                                          {"busy", FaultKind::kBusy},
                                                          {"late", FaultKind::kLate}};
  const auto found = kNames.find(name);
  if (found == kNames.end()) return false;
  kind = found->second;
  return true;
}

bool IsRouteName(const std::string& name) {
  for (const char* route : {kRouteHosts, kRouteCatalog, kRouteCatalogVersion, kRouteResources, kRouteOrderStatus,
                            kRouteFileSize, kRouteUpload, kRouteComplete, kRouteBilling})
    if (name == route) return true;
  return false;
}

namespace {

// A whole decimal number of at most nine digits; -1 otherwise.
long Count(const std::string& text) {
  // Nine digits at most keep the value within an int, to which the repeat count is cast: 999999999
  // is below 2147483647.
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return -1;
  return std::strtol(text.c_str(), nullptr, 10);
}

}  // namespace

// Splits the text at the first equals sign and then at commas: "upload=delay,times=2,ms=300" gives
// the route "upload" and the parts "delay", "times=2" and "ms=300". The first part has to be the
// kind; the others may come in any order. When this returns false, route and fault may already be
// partly filled, so the caller must drop them.
bool ParseFaultOption(const std::string& text, std::string& route, Fault& fault) {
  const size_t equals = text.find('=');
  if (equals == std::string::npos) return false;
  route = text.substr(0, equals);
  std::vector<std::string> parts;
  for (size_t start = equals + 1;;) {
    const size_t comma = text.find(',', start);
    parts.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (!IsRouteName(route) || !FaultKindFromName(parts[0], fault.kind)) return false;
  for (size_t i = 1; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    if (part.rfind("times=", 0) == 0) {
      fault.times = static_cast<int>(Count(part.substr(6)));
      // Refuses zero as well as the -1 that Count gives for text that is not a number.
      if (fault.times < 1) return false;
    } else if (part.rfind("ms=", 0) == 0) {
      const long ms = Count(part.substr(3));
      if (ms < 0) return false;
      // All three durations are set because the kind decides which one is read: a stall, a drip
      // and a delay each use their own.
      fault.stallFor = fault.dripInterval = fault.delayFor = std::chrono::milliseconds(ms);
    } else {
      return false;
    }
  }
  return true;
}

// Everything the handlers share. The mutex guards the fields from stopping to giveTransactionId
// and the pending addresses; it is not recursive, so code that holds it must not call Record,
// TakeFault, Pause or Document. The server, port, certificate and last error are set by Start.
struct OrderServer::Impl {
  // opts is moved away first, so the two stores read the path from the member. That works because
  // options is declared before them and is therefore initialized before them.
  explicit Impl(ServerOptions opts) : options(std::move(opts)), uploads(options.storeDir), orders(options.storeDir) {}

  ServerOptions options;
  SelfSignedCertificate certificate;
  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  int port = 0;
  std::string lastError;

  mutable std::mutex mutex;
  std::condition_variable wake;  // stalls, drips and delays wait on it; Stop and ClearFaults wake them
  bool stopping = false;
  uint64_t clears = 0;  // ClearFaults calls: a cleared fault's delay ends at once
  std::map<std::string, Fault> faults;
  OrderServer::FaultChooser chooser;
  std::map<std::string, std::string> overrides;
  std::vector<RecordedRequest> requests;
  bool giveTransactionId = true;

  UploadStore uploads;
  OrderBook orders;

  std::string Site() const { return "127.0.0.1:" + std::to_string(port); }

  // Only the start of the body is kept, up to kRecordedBodyLimit, while bodySize holds the full
  // length, so a large upload can still be checked by its size.
  void Record(const std::string& route, const httplib::Request& request) {
    RecordedRequest recorded;
    recorded.route = route;
    recorded.method = request.method;
    recorded.path = request.path;
    const size_t query = request.target.find('?');
    if (query != std::string::npos) recorded.query = request.target.substr(query + 1);
    recorded.body = request.body.substr(0, kRecordedBodyLimit);
    recorded.bodySize = request.body.size();
    std::lock_guard lock(mutex);
    // Written under the lock so that lines from requests handled at the same time do not mix. The
    // file is opened anew for each request, and closing it brings the line to the file at once.
    if (options.logToFile) {
      std::ofstream log(options.storeDir + "/requests.log", std::ios::app);
      log << Now() << ' ' << request.method << ' ' << request.target << ' ' << request.body.size()
          << " bytes route=" << (route.empty() ? "-" : route) << '\n';
    }
    if (options.keepRequests) requests.push_back(std::move(recorded));
  }

  // The ClearFaults count when this thread's request took its fault: a clear that comes before
  // its wait begins still ends that wait.
  static inline thread_local uint64_t requestClears = 0;

  // Decides the fault for one request and uses up one of its times. With times=2 the first request
  // leaves 1, the second removes the entry and still gets the fault, and the third finds none. A
  // negative count is not lowered, so such a fault stays until it is replaced or cleared.
  Fault TakeFault(const std::string& route) {
    std::lock_guard lock(mutex);
    requestClears = clears;
    const auto found = faults.find(route);
    // A fault set for the route goes before the chooser. The chooser runs with the mutex held, so
    // it must not call back into methods of the server that lock it.
    if (found == faults.end()) return chooser ? chooser(route) : Fault{};
    Fault fault = found->second;
    if (found->second.times > 0 && --found->second.times == 0) faults.erase(found);
    return fault;
  }

  // false when the server is stopping.
  // Waits out duration; false when the server stops meanwhile. Clearing the faults ends the
  // wait early, so a test holds a request for as long as it needs and then lets it go.
  bool Pause(std::chrono::milliseconds duration) {
    std::unique_lock lock(mutex);
    const uint64_t seen = requestClears;
    // Compares with the count seen when the fault was taken, not with the count now. If that was 3
    // and a clear made it 4 before this line, the wait ends at once instead of lasting its full
    // time.
    wake.wait_for(lock, duration, [&] { return stopping || clears != seen; });
    return !stopping;
  }

  // Gives the override for the route, or else the data file, which is read again on each call, so
  // an edited file takes effect without a restart. The site is filled in here because with port 0
  // the address is known only after binding. Slow file reading happens outside the lock.
  std::string Document(const std::string& route, const char* fileName) {
    std::string body;
    {
      std::lock_guard lock(mutex);
      const auto found = overrides.find(route);
      if (found != overrides.end()) body = found->second;
    }
    if (body.empty()) body = ReadFile(options.dataDir + "/" + fileName);
    ReplaceAll(body, "{{site}}", Site());
    return body;
  }

  // Records before the fault is chosen, so a request that is dropped or answered with an error
  // still appears in the list and the log. make is called only by the faults that need the real
  // reply.
  void Serve(const std::string& route, const httplib::Request& request, httplib::Response& response,
             const std::function<Reply()>& make) {
    Record(route, request);
    Answer(TakeFault(route), route, request, response, make);
  }

  // Ends the exchange without an answer: the connection closes before a status line is complete.
  static void CloseWithoutAnswer(httplib::Response& response) {
    response.set_header("Connection", "close");
    // Announces one byte and then refuses to deliver it, which makes the library give up the
    // connection.
    response.set_content_provider(1, "application/octet-stream",
                                  [](size_t, size_t, httplib::DataSink&) { return false; });
  }

  // Carries out the fault. Some kinds replace the reply without calling make, so the order and
  // upload stores stay untouched; others call make and spoil only what the client gets back. That
  // difference decides what a client finds when it tries again.
  void Answer(const Fault& fault, const std::string& route, const httplib::Request& request,
              httplib::Response& response, const std::function<Reply()>& make) {
    Reply reply;
    switch (fault.kind) {
      case FaultKind::kNone:
        reply = make();
        break;
      case FaultKind::kErrorFrame:
        // The billing routes are pages for a web view, so their error is an HTML page. The prefix
        // test also covers the confirm and submit steps, provided their names begin with
        // kRouteBilling.
        reply = route.rfind(kRouteBilling, 0) == 0
                    ? Reply{200, BillingFailedPage(fault.errorMessage, "Error " + std::to_string(fault.errorCode)),
                            kHtmlType}
                    : ErrorReply(fault.errorCode, fault.errorMessage);
        break;
      case FaultKind::kNotFound:
        reply = {404, "<html><body>Not found</body></html>", kHtmlType};
        break;
      case FaultKind::kServerError:
        reply = {500, "<html><body>Internal server error</body></html>", kHtmlType};
        break;
      case FaultKind::kStall:
        // The result is not needed: the 503 follows whether the time ran out, the faults were
        // cleared or the server is stopping. The route's own work is not done.
        Pause(fault.stallFor);
        reply = {503, "", kHtmlType};
        break;
      case FaultKind::kRedirect:
        // With no location given, the client is sent back to the same target on this server. With
        // times=1 its second try then gets the real answer.
        response.set_redirect(fault.location.empty() ? BaseUrl() + request.target : fault.location,
                              fault.redirectStatus);
        return;
      case FaultKind::kWrongRoot:
        reply.body =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<unexpected><note>not the "
            "document asked for</note></unexpected>\n";
        break;
      case FaultKind::kDrop:
        CloseWithoutAnswer(response);
        return;
      case FaultKind::kDelay:
        // The work is done before the wait, so an upload or order is already stored even if the
        // client gives up meanwhile.
        reply = make();
        if (!Pause(fault.delayFor)) {
          CloseWithoutAnswer(response);
          return;
        }
        break;
      case FaultKind::kLate:
        // The wait comes first here, so the work takes effect only after it, and not at all when
        // the server stops in between.
        if (!Pause(fault.delayFor)) {
          CloseWithoutAnswer(response);
          return;
        }
        reply = make();
        break;
      case FaultKind::kEmptyReply:
        // The call is made for its effects only: the request is carried out, but the client gets a
        // 200 with nothing in it.
        make();
        reply = {200, "", kXmlType};
        break;
      case FaultKind::kBusy:
        response.set_header("Retry-After", "1");
        reply = {503, "<html><body>The server is busy</body></html>\n", kHtmlType};
        break;
      case FaultKind::kSlowDrip:
      case FaultKind::kTruncatedBody:
        reply = make();
        break;
    }
    response.status = reply.status;
    if (fault.kind == FaultKind::kSlowDrip || fault.kind == FaultKind::kTruncatedBody) {
      const bool truncate = fault.kind == FaultKind::kTruncatedBody;
      // The library calls the provider after this function has returned, so the lambda shares
      // ownership of the body and holds its own copy of the fault.
      auto body = std::make_shared<std::string>(std::move(reply.body));
      // A truncated reply announces its full length but ends half-way: of 10 bytes, 5 are sent in
      // one piece, and the next call returns false. A drip of the same body with dripBytes 4 sends
      // 4, 4 and 2 bytes, pausing before the second and third piece.
      const size_t stopAt = truncate ? body->size() / 2 : body->size();
      // At least one byte per piece, because a step of zero would make no progress.
      const size_t step = truncate ? stopAt : std::max<size_t>(1, fault.dripBytes);
      response.set_content_provider(
          body->size(), reply.contentType,
          [this, body, stopAt, step, fault, truncate](size_t offset, size_t, httplib::DataSink& sink) {
            if (offset >= stopAt) return false;  // truncated: close with bytes missing
            if (!truncate && offset > 0 && !Pause(fault.dripInterval)) return false;
            const size_t count = std::min(step, stopAt - offset);
            return sink.write(body->data() + offset, count);
          });
      return;
    }
    response.set_content(reply.body, reply.contentType);
  }

  // The upload route reads its body itself, so a dropped request stops half-way through it.
  void ServeUpload(const httplib::Request& request, httplib::Response& response, const httplib::ContentReader& reader) {
    // Taken before the body is read, because a drop decides how much of it is read at all. The
    // body is collected in a copy, since the library hands over the request as const.
    const Fault fault = TakeFault(kRouteUpload);
    httplib::Request received = request;
    const long long announced = ToNumber(request.get_header_value("Content-Length"), 0);
    // A drop keeps half the announced length; otherwise the largest size_t means no limit. With
    // 1000 bytes announced, keep is 500. A missing or negative length gives 0, and the body is
    // then not read.
    const size_t keep =
        fault.kind == FaultKind::kDrop ? static_cast<size_t>(std::max(0LL, announced) / 2) : static_cast<size_t>(-1);
    bool whole = true;
    if (keep > 0) {
      whole = reader([&](const char* data, size_t length) {
        // Takes only what still fits: with keep at 500, two blocks of 300 bytes add 300 and then
        // 200. Returning false then ends the reading, so whole is also false for a drop that went
        // as planned.
        received.body.append(data, std::min(length, keep - received.body.size()));
        return received.body.size() < keep;
      });
    }
    // Recorded after reading, so the list and the log show the bytes that arrived, which for a
    // dropped request is the half that was kept.
    Record(kRouteUpload, received);
    // A body cut short (its client went silent or fell below the server's pace) is not
    // stored: the library answers it 400, as it does a cut body on any other route.
    if (!whole && fault.kind != FaultKind::kDrop) return;
    Answer(fault, kRouteUpload, received, response, [&] { return Upload(received); });
  }

  std::string BaseUrl() const { return (options.https ? "https://" : "http://") + Site(); }

  // Routes ------------------------------------------------------------------

  Reply OrderStatus(const std::string& body) {
    const XmlDoc doc = ParseXml(body);
    xmlNode* request = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    xmlNode* query = NameIs(request, "request") ? FirstChild(request, "orderstatus") : nullptr;
    if (!query) return ErrorReply(kErrorBadRequest, "The status request could not be read.");
    std::string answer = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<orderstatus>\n";
    for (xmlNode* line : Children(query, "orderlist")) {
      const long long id = ToNumber(Attribute(line, "orderid"), -1);
      // Checked before the cast, which would otherwise turn 4294967297 into order 1.
      if (id <= 0 || id > 0xFFFFFFFFLL) continue;
      const auto order = orders.Find(static_cast<uint32_t>(id));
      if (!order || !order->submitted) continue;
      answer += "  <orderlist orderid=\"" + std::to_string(id) + "\" transactionid=\"" + Escape(order->transactionId) +
                "\" status=\"" + std::to_string(order->status) + "\"/>\n";
    }
    answer += "</orderstatus>\n";
    return {200, answer};
  }

  // All three ids have to be present and well formed, since together they name one stored picture.
  Reply FileSize(const httplib::Request& request) {
    UploadKey key;
    if (!ParseId(request, "orderid", key.orderId) || !ParseId(request, "imageid", key.imageId) ||
        !ParseId(request, "bundleid", key.bundleId)) {
      return ErrorReply(kErrorBadRequest, "The file size query names no picture.");
    }
    return {200, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<filesize>\n  <size>" +
                     std::to_string(uploads.Size(key)) + "</size>\n  <MD5>" + uploads.Md5(key) +
                     "</MD5>\n</filesize>\n"};
  }

  // Stores a picture in one of two ways: from the request body, or as a copy of a picture sent
  // earlier for the same order. The order need not be known here; only a known and cancelled one
  // is refused.
  Reply Upload(const httplib::Request& request) {
    UploadKey key;
    if (!ParseId(request, "orderid", key.orderId) || !ParseId(request, "imageid", key.imageId) ||
        !ParseId(request, "bundleid", key.bundleId)) {
      return ErrorReply(kErrorBadRequest, "The upload names no picture.");
    }
    const auto order = orders.Find(key.orderId);
    if (order && order->status == kOrderCanceled) {
      return ErrorReply(kErrorOrderCanceled, "The order has been cancelled.");
    }
    if (request.has_param("previousimageid")) {
      // The order id is taken from the new key, so a copy cannot reach into another order. The two
      // zeros are filled in by the ParseId calls below.
      UploadKey previous{key.orderId, 0, 0};
      if (!ParseId(request, "previousimageid", previous.imageId) ||
          !ParseId(request, "previousbundleid", previous.bundleId)) {
        return ErrorReply(kErrorBadRequest, "The upload names no earlier picture.");
      }
      if (!uploads.CopyFrom(previous, key)) {
        return ErrorReply(kErrorNoPreviousFile, "The earlier picture is not on the server.");
      }
    } else {
      // "1" adds the body to what is stored under the key; any other value, or none, writes it
      // without appending.
      const bool append = request.get_param_value("UploadType") == "1";
      if (!uploads.Write(key, request.body, append)) {
        return {500, "<html><body>The picture could not be stored</body></html>", kHtmlType};
      }
    }
    return {200,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<fileupload>\n  <code>0</code>\n"
            "</fileupload>\n"};
  }

  // Marks a submitted order as completed and returns the totals fixed when it was opened. A
  // repeated request gets the same answer, so a client that lost the first reply can ask again.
  Reply Complete(const std::string& body) {
    const XmlDoc doc = ParseXml(body);
    xmlNode* request = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    xmlNode* complete = NameIs(request, "request") ? FirstChild(request, "completeorder") : nullptr;
    if (!complete) return ErrorReply(kErrorBadRequest, "The completion request could not be read.");
    const long long id = ToNumber(Text(FirstChild(complete, "orderid")), -1);
    const std::string transactionId = Text(FirstChild(complete, "transactionid"));
    const auto order = id > 0 && id <= 0xFFFFFFFFLL ? orders.Find(static_cast<uint32_t>(id)) : std::nullopt;
    // The transaction id is compared only when the order holds one; an order submitted while
    // SetBillingGivesTransactionId was off has none to compare.
    if (!order || !order->submitted || (!order->transactionId.empty() && order->transactionId != transactionId)) {
      return ErrorReply(kErrorUnknownOrder, "The order is not known to the server.");
    }
    orders.SetStatus(order->id, kOrderCompleted);
    const std::string none = "0.00";
    return {200, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<completeorder>\n  <coupontotal>" + none +
                     "</coupontotal>\n  <discounttotal>" + none + "</discounttotal>\n  <producttotal>" +
                     order->productTotal + "</producttotal>\n  <shippingtotal>" + order->shippingTotal +
                     "</shippingtotal>\n  <taxtotal>" + none + "</taxtotal>\n  <total>" + order->total +
                     "</total>\n</completeorder>\n"};
  }

  // Prices the submitted order from the server's own catalog, not from figures in the request, and
  // opens it. A single bad line refuses the whole order. The order is opened only after all checks
  // have passed, so a refused request uses up no id.
  Reply BillingForm(const std::string& body) {
    const XmlDoc doc = ParseXml(body);
    xmlNode* request = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    xmlNode* submit = NameIs(request, "request") ? FirstChild(request, "submitorder") : nullptr;
    if (!submit) {
      return {200, BillingFailedPage("The order request could not be read.", ""), kHtmlType};
    }
    // Goes through Document, so an overridden catalog also changes the prices used here.
    const XmlDoc catalogDoc = ParseXml(Document(kRouteCatalog, "catalog.xml"));
    xmlNode* catalogRoot = catalogDoc ? xmlDocGetRootElement(catalogDoc.get()) : nullptr;
    std::map<std::string, std::pair<std::string, int64_t>> products;  // id -> name, cents
    for (xmlNode* group : Children(FirstChild(catalogRoot, "catalogs"), "catalog")) {
      for (xmlNode* product : Children(group, "product")) {
        const auto cents = ParseCents(Attribute(product, "price"));
        // A product whose price cannot be parsed is left out, and a line naming it is then refused
        // as not offered. When an id appears twice, emplace keeps the first product.
        if (cents) products.emplace(Attribute(product, "id"), std::make_pair(Attribute(product, "name"), *cents));
      }
    }
    BillingSummary summary;
    summary.currency = Text(FirstChild(FirstChild(submit, "clientinfo"), "reqcurrency"));
    for (xmlNode* region : Children(FirstChild(catalogRoot, "regions"), "region")) {
      summary.countries.push_back(Attribute(region, "name"));
    }
    int64_t productCents = 0, shippingCents = 0;
    for (xmlNode* suborder : Children(submit, "suborder")) {
      shippingCents += kShippingCentsPerVendor;
      for (xmlNode* line : Children(suborder, "orderline")) {
        const auto product = products.find(Attribute(line, "productid"));
        const long long quantity = ToNumber(Text(FirstChild(line, "quantity")), 0);
        // Text that is not a number falls back to 0 and is refused by the same test.
        if (product == products.end() || quantity < 1 || quantity > 99) {
          return {200, BillingFailedPage("The order names a product or quantity we do not offer.", ""), kHtmlType};
        }
        // A long print carries its extension units in the line's custom "page" element.
        int64_t unitCents = product->second.second;
        if (xmlNode* page = FirstChild(FirstChild(line, "spec"), "page")) {
          const auto extension = products.find(Attribute(page, "productid"));
          const long long units = ToNumber(Attribute(page, "num"), -1);
          if (extension == products.end() || units < 0 || units > kMaxExtensionUnits) {
            return {200, BillingFailedPage("The order names a product or quantity we do not offer.", ""), kHtmlType};
          }
          // A product at 19.99 with 3 extension units at 2.00 costs 1999 + 600 = 2599 cents; two
          // of them give 5198, shown as "51.98". With the limits on price, units and quantity, the
          // amount for a line stays far inside 64 bits.
          unitCents += extension->second.second * units;
        }
        const int64_t cents = unitCents * quantity;
        productCents += cents;
        summary.lines.push_back({product->first, product->second.first, std::to_string(quantity), FormatCents(cents)});
      }
    }
    // Tested on the lines and not on the total, because suborders without lines have already added
    // shipping.
    if (summary.lines.empty()) {
      return {200, BillingFailedPage("The order holds no products.", ""), kHtmlType};
    }
    ServerOrder draft;
    draft.request = body;
    draft.productTotal = FormatCents(productCents);
    draft.shippingTotal = FormatCents(shippingCents);
    draft.total = FormatCents(productCents + shippingCents);
    summary.productTotal = draft.productTotal;
    summary.shippingTotal = draft.shippingTotal;
    summary.total = draft.total;
    // The order id serves as the session of the next two steps. The totals were copied into the
    // summary first, because the draft is moved away here.
    summary.orderId = orders.Open(std::move(draft));
    return {200, BillingFormPage(summary), kHtmlType};
  }

  // Second step: builds the address and holds it until the submission. The order itself does not
  // change yet, so the buyer may confirm again, and the later address replaces the earlier one.
  Reply BillingConfirm(const httplib::Request& request) {
    uint32_t id = 0;
    const auto order = ParseId(request, "session", id) ? orders.Find(id) : std::nullopt;
    if (!order || order->submitted) {
      return {200, BillingFailedPage("The check-out session has ended.", ""), kHtmlType};
    }
    // The ship-to address under the element names the program's order history reads.
    std::string address = "<address>";
    const std::pair<const char*, const char*> fields[] = {{"shipname", "name"},
                                                          {"shipstreet", "address1"},
                                                          {"shipcity", "city"},
                                                          {"shipzip", "zip"},
                                                          {"shipcountry", "countrycode"}};
    for (const auto& [field, element] : fields) {
      // The buyer's text is escaped here because the finished address is later written as markup,
      // both into the order's file and into the data of the last page. A missing field gives an
      // empty element.
      address += std::string("<") + element + ">" + Escape(request.get_param_value(field)) + "</" + element + ">";
    }
    address += "</address>";
    {
      std::lock_guard lock(mutex);
      pendingAddresses[id] = address;
    }
    return {200, BillingConfirmPage(id), kHtmlType};
  }

  // Last step: joins the held address to the order. The address is taken out of the map under the
  // lock, so of two submissions at the same moment only one finds it, and the other gets the page
  // saying the session has ended.
  Reply BillingSubmit(const httplib::Request& request) {
    uint32_t id = 0;
    std::string address;
    bool gives = true;
    if (ParseId(request, "session", id)) {
      std::lock_guard lock(mutex);
      const auto found = pendingAddresses.find(id);
      if (found != pendingAddresses.end()) {
        address = found->second;
        pendingAddresses.erase(found);
      }
      gives = giveTransactionId;
    }
    // An empty address means that no confirmation came first, since a stored one holds at least
    // its own tags. The mutex is already released here; the order book has its own.
    const auto order = address.empty() ? std::nullopt : orders.Submit(id, address, gives);
    if (!order) return {200, BillingFailedPage("The check-out session has ended.", ""), kHtmlType};
    // The numbers and the total are made by the server and hold no markup characters, and the
    // address was escaped when it was built, so the parts can be joined as they are.
    const std::string data = "<requests><randomnum>" + order->randomNumber + "</randomnum><orderid>" +
                             std::to_string(order->id) + "</orderid><transactionid>" + order->transactionId +
                             "</transactionid><total>" + order->total + "</total>" + order->addressXml + "</requests>";
    return {200, BillingDonePage(order->id, data), kHtmlType};
  }

  // The two parts come from the pattern in InstallRoutes, which allows no slash in either, so the
  // path stays directly inside the folder of that id.
  Reply Resource(const httplib::Request& request) {
    const std::string id = request.matches[1];
    const std::string name = request.matches[2];
    const std::string path = options.dataDir + "/resources/" + id + "/" + name;
    std::error_code error;
    // The error_code form makes a missing file a plain false instead of an exception.
    if (name.front() == '.' || !fs::is_regular_file(path, error)) {
      return {404, "<html><body>Not found</body></html>", kHtmlType};
    }
    return {200, ReadFile(path), ContentTypeOf(name)};
  }

  // Addresses confirmed but not yet submitted, by order id, guarded by mutex. They live only in
  // memory, so after a restart the buyer has to confirm again.
  std::map<uint32_t, std::string> pendingAddresses;

  // A client that pauses longer than this while sending a request is dropped, and one that
  // trickles when its request's time is up (BoundedServer). Past the pool a new connection
  // takes the worker of the slowest one still sending its request; only when there is none is
  // it told at once that the server is busy (503) rather than left waiting for a worker.
  static constexpr int kReadPauseSeconds = 5;
  static constexpr size_t kWorkers = 256;

  // Has to run before the server listens, because the library asks for the task queue when it
  // begins to accept connections. The library owns the returned pool and deletes it.
  void BoundSlowClients() {
    httplib::Server& s = *server;
    s.set_read_timeout(kReadPauseSeconds, 0);
    // Null for the HTTPS server, which is a plain SSLServer. The pool then has nothing to shed,
    // and a connection past the last worker goes straight to the refuser.
    auto* bounded = dynamic_cast<BoundedServer*>(&s);
    s.new_task_queue = [bounded] {
      return new GrowingPool(kWorkers, bounded ? std::function<bool()>([bounded] { return bounded->ShedSlowest(); })
                                               : std::function<bool()>());
    };
    // A body length that is not one plain number is refused before any body is read.
    s.set_pre_routing_handler([](const httplib::Request& request, httplib::Response& response) {
      const size_t lengths = request.get_header_value_count("Content-Length");
      const std::string length = request.get_header_value("Content-Length");
      const bool plain =
          !length.empty() && length.size() <= 18 && length.find_first_not_of("0123456789") == std::string::npos;
      // A request without the header passes, as a GET normally has none. Two headers are refused
      // even when they agree, and 18 digits at most keep the number within 64 bits. A refused
      // request does not reach a route, so it is not recorded.
      if (lengths == 0 || (lengths == 1 && plain)) return httplib::Server::HandlerResponse::Unhandled;
      response.status = 400;
      response.set_content("<html><body>Bad Content-Length</body></html>", kHtmlType);
      return httplib::Server::HandlerResponse::Handled;
    });
  }

  // The library tries the patterns in the order they were added, so the two that match everything
  // must stay last; placed earlier they would answer 404 for the routes after them.
  void InstallRoutes() {
    httplib::Server& s = *server;
    // A body above 8 MiB is refused by the library, so a larger picture has to come in several
    // appending uploads.
    s.set_payload_max_length(8u * 1024 * 1024);
    // Builds the handler for a route that serves one data file. The route and file pointers are
    // captured by value because the handler outlives this call; the inner lambda may capture by
    // reference, since Serve uses it before returning.
    const auto document = [this](const char* route, const char* file) {
      return [this, route, file](const httplib::Request& request, httplib::Response& response) {
        Serve(route, request, response, [&] {
          std::string body = Document(route, file);
          if (body.empty()) return Reply{500, "<html><body>Data file missing</body></html>", kHtmlType};
          return Reply{200, std::move(body)};
        });
      };
    };
    s.Post(kHostsPath, document(kRouteHosts, "hosts.xml"));
    s.Post(kCatalogPath, document(kRouteCatalog, "catalog.xml"));
    s.Post(kCatalogVersionPath, document(kRouteCatalogVersion, "resversion.xml"));
    s.Get(R"(/ovelt/resources/(\d{1,10})/([A-Za-z0-9_][A-Za-z0-9._-]{0,127}))",
          [this](const httplib::Request& request, httplib::Response& response) {
            Serve(kRouteResources, request, response, [&] { return Resource(request); });
          });
    s.Post(kOrderStatusPath, [this](const httplib::Request& request, httplib::Response& response) {
      Serve(kRouteOrderStatus, request, response, [&] { return OrderStatus(request.body); });
    });
    s.Post(kFileSizePath, [this](const httplib::Request& request, httplib::Response& response) {
      Serve(kRouteFileSize, request, response, [&] { return FileSize(request); });
    });
    // The form with a ContentReader makes the library leave the body unread, so that ServeUpload
    // can stop in the middle of it.
    s.Post(kUploadPath, [this](const httplib::Request& request, httplib::Response& response,
                               const httplib::ContentReader& reader) { ServeUpload(request, response, reader); });
    s.Post(kCompletePath, [this](const httplib::Request& request, httplib::Response& response) {
      Serve(kRouteComplete, request, response, [&] { return Complete(request.body); });
    });
    s.Post(kBillingPath, [this](const httplib::Request& request, httplib::Response& response) {
      Serve(kRouteBilling, request, response, [&] { return BillingForm(request.body); });
    });
    s.Post(kBillingConfirmPath, [this](const httplib::Request& request, httplib::Response& response) {
      Serve(kRouteBillingConfirm, request, response, [&] { return BillingConfirm(request); });
    });
    s.Post(kBillingSubmitPath, [this](const httplib::Request& request, httplib::Response& response) {
      Serve(kRouteBillingSubmit, request, response, [&] { return BillingSubmit(request); });
    });
    const auto unknown = [this](const httplib::Request& request, httplib::Response& response) {
      // The empty route name appears as "-" in the log, and no fault is looked up for such a
      // request.
      Record("", request);
      response.status = 404;
      response.set_content("<html><body>Not found</body></html>", kHtmlType);
    };
    s.Get(".*", unknown);
    s.Post(".*", unknown);
  }
};

// The directory has to exist for requests.log, which Record opens without creating the path.
OrderServer::OrderServer(ServerOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {
  std::error_code error;
  fs::create_directories(impl_->options.storeDir, error);
}

// A std::thread that is still joinable when destroyed ends the process, so the server has to be
// stopped first.
OrderServer::~OrderServer() {
  Stop();
}

// Returns true at once when the server is already running. On failure the reason is left in
// lastError, and the server can be started again, also after a Stop; faults and recorded requests
// are kept in between.
bool OrderServer::Start() {
  Impl& d = *impl_;
  if (d.server) return true;
  if (d.options.https) {
    d.certificate = MakeSelfSignedCertificate(d.options.certificateNames);
    if (!d.certificate.certificate) {
      d.lastError = "the HTTPS certificate could not be made";
      return false;
    }
    d.server = std::make_unique<httplib::SSLServer>(d.certificate.certificate.get(), d.certificate.key.get());
  } else {
    d.server = std::make_unique<BoundedServer>();
  }
  if (!d.server->is_valid()) {
    d.lastError = "the server could not be set up";
    // Without the reset, the next Start would find a server object and report success although
    // nothing listens.
    d.server.reset();
    return false;
  }
  d.InstallRoutes();
  d.BoundSlowClients();
  // For port 0 the library picks a free one. The chosen number is kept in port, not in the
  // options, so a later Start picks again. Both ways give a value that is not positive on failure.
  if (d.options.port == 0) {
    d.port = d.server->bind_to_any_port("127.0.0.1");
  } else {
    d.port = d.server->bind_to_port("127.0.0.1", d.options.port) ? d.options.port : -1;
  }
  if (auto* wide = dynamic_cast<WideQueueServer*>(d.server.get()); wide && d.port > 0) wide->WidenAcceptQueue();
  if (d.port <= 0) {
    d.lastError = "127.0.0.1 port " + std::to_string(d.options.port) + " is not free";
    d.server.reset();
    return false;
  }
  {
    std::lock_guard lock(d.mutex);
    // Cleared before the thread starts; left over from an earlier Stop, it would end every pause
    // of the new run at once.
    d.stopping = false;
  }
  // The thread gets the bare pointer, so the server object must outlive it; Stop joins before it
  // resets.
  d.thread = std::thread([server = d.server.get()] { server->listen_after_bind(); });
  // A stop before the accept loop runs would be lost, so Start returns only once it runs.
  while (!d.server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return true;
}

// Does nothing when the server is not running, so the destructor may call it after an explicit
// Stop.
void OrderServer::Stop() {
  Impl& d = *impl_;
  if (!d.server) return;
  {
    std::lock_guard lock(d.mutex);
    d.stopping = true;
  }
  // Must come before the join: the server waits for its workers to finish, and a handler in a long
  // stall would hold it up for the rest of that time.
  d.wake.notify_all();
  d.server->stop();
  if (d.thread.joinable()) d.thread.join();
  d.server.reset();
}

int OrderServer::Port() const {
  return impl_->port;
}
std::string OrderServer::Site() const {
  return impl_->Site();
}
std::string OrderServer::BaseUrl() const {
  return impl_->BaseUrl();
}
std::string OrderServer::CertificatePem() const {
  return impl_->certificate.pem;
}
std::string OrderServer::LastError() const {
  return impl_->lastError;
}

// False before the first HTTPS start, when there is no certificate yet, as well as when the file
// cannot be written.
bool OrderServer::WriteCertificate(const std::string& path) const {
  return !impl_->certificate.pem.empty() && platform::mac::WriteFileAtomically(path, impl_->certificate.pem);
}

// A fault of kind kNone or with zero times removes the entry, so TakeFault does not meet a stored
// count of zero. A new fault for a route replaces the old one together with its remaining times.
void OrderServer::SetFault(const std::string& route, Fault fault) {
  std::lock_guard lock(impl_->mutex);
  if (fault.kind == FaultKind::kNone || fault.times == 0) {
    impl_->faults.erase(route);
  } else {
    impl_->faults[route] = std::move(fault);
  }
}

// The chooser is asked for routes without a fault of their own, and its answer holds for that one
// request.
void OrderServer::SetFaultChooser(FaultChooser chooser) {
  std::lock_guard lock(impl_->mutex);
  impl_->chooser = std::move(chooser);
}

// Raising the count under the lock is what releases the waiting requests: their condition compares
// it with the value they saw. Waking them without it would only send them back to sleep.
void OrderServer::ClearFaults() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->faults.clear();
    impl_->chooser = nullptr;
    ++impl_->clears;
  }
  impl_->wake.notify_all();
}

// An empty body takes the override away, so this cannot be used to serve an empty document. The
// {{site}} mark is replaced in the given text as it is in a file.
void OrderServer::OverrideDocument(const std::string& route, std::string body) {
  std::lock_guard lock(impl_->mutex);
  if (body.empty()) {
    impl_->overrides.erase(route);
  } else {
    impl_->overrides[route] = std::move(body);
  }
}

// Read when an order is submitted, so orders submitted earlier keep what they were given.
void OrderServer::SetBillingGivesTransactionId(bool gives) {
  std::lock_guard lock(impl_->mutex);
  impl_->giveTransactionId = gives;
}

// Also works for an id the book does not hold: it then creates a submitted order with that status.
void OrderServer::SetOrderStatus(uint32_t orderId, int status) {
  impl_->orders.SetStatus(orderId, status);
}

// Returns a copy, since handlers may add to the list as soon as the lock is released. It stays
// empty when keepRequests is off.
std::vector<RecordedRequest> OrderServer::Requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

// Routes appear in the order their requests were recorded, which for an upload is after its body
// was read. Requests to unknown paths show up as empty names.
std::vector<std::string> OrderServer::RouteSequence() const {
  std::lock_guard lock(impl_->mutex);
  std::vector<std::string> routes;
  for (const RecordedRequest& request : impl_->requests) routes.push_back(request.route);
  return routes;
}

void OrderServer::ClearRequests() {
  std::lock_guard lock(impl_->mutex);
  impl_->requests.clear();
}

uint64_t OrderServer::UploadBytesWritten() const {
  return impl_->uploads.BytesWritten();
}

std::string OrderServer::UploadedBytes(uint32_t orderId, uint32_t imageId, uint32_t bundleId) const {
  return impl_->uploads.Bytes({orderId, imageId, bundleId});
}

}  // namespace ordersrv
