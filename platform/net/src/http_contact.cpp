#include "platform/net/http_contact.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>

#include "download_file.h"
#include "platform/net/server_address.h"
#include "platform/net/tls_settings.h"
#include "qim/pc/utf.h"
#include "qlog/log.h"

namespace {

constexpr long kPollMs = 20;
constexpr int kMaxRedirects = 10;
// A server too busy to serve ("503" with "Retry-After") is asked again this many times, when
// it names a wait of at most kLongestBusyWaitSeconds.
constexpr int kBusyRetries = 3;
constexpr curl_off_t kLongestBusyWaitSeconds = 10;

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool WideToUtf8(const char16_t* text, std::string& out) {
  out.clear();
  if (!text) return true;
  return qim::pc::Utf16ToUtf8(std::u16string_view(text), out);
}

bool ReadWholeFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

long long NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool IsRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// An answer whose body is not the answer asked for: a redirect, or a server too busy to serve.
bool IsPassingAnswer(long status) {
  return IsRedirect(status) || status == 503;
}

// Trusts the extra CA file in addition to the store libcurl set up.
CURLcode AddExtraCa(CURL*, void* sslContext, void* caFile) {
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
  const auto* path = static_cast<const std::string*>(caFile);
  return X509_STORE_load_file(store, path->c_str()) == 1 ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct HeaderListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

struct CHttpContact::Transfer {
  CHttpContact* owner = nullptr;
  CURL* easy = nullptr;
  std::string address;
  bool isGet = false;
  bool attachBody = false;
  std::string bodyFromFile;
  const char* bodyBytes = nullptr;
  size_t bodySize = 0;
  ContactProgressProc progress = nullptr;
  void* progressContext = nullptr;
  net::DownloadFile saveFile;
  bool saving = false;
  std::string extraCaFile;
  long long stallClock = 0;
  long long deadline = 0;        // NowMs() past which the request has taken too long
  long long reportedSent = 0;    // request bytes of this hop already told to the caller
  int earlyResult = kStateIdle;  // a result decided inside a callback; kStateIdle = none yet
};

CHttpContact::CHttpContact(long stallTimeoutMs, long receiveBufferSize) : stallTimeoutMs_(stallTimeoutMs) {
  InitCurlOnce();
  if (receiveBufferSize > 0) receiveBuffer_.reserve(static_cast<size_t>(receiveBufferSize));
}

CHttpContact::~CHttpContact() = default;

int CHttpContact::StartServerContact(const char* body, unsigned long bodyLength, const char16_t* bodyFile,
                                     ContactProgressProc progress, void* progressContext, ContactEndProc end,
                                     void* endContext, const char16_t* site, const char16_t* url,
                                     const char16_t* saveFile, int asynchronous, const char* method, int port) {
  bool expected = false;
  if (!busy_.compare_exchange_strong(expected, true)) return 0;
  struct Release {
    std::atomic<bool>& flag;
    ~Release() { flag = false; }
  } release{busy_};

  state_ = kStateIdle;
  if (asynchronous) {
    qlog::Error("CHttpContact: asynchronous transfers are not supported");
    return 0;
  }
  std::string siteText, urlText, saveText, bodyFileText;
  if (!WideToUtf8(site, siteText) || !WideToUtf8(url, urlText) || !WideToUtf8(saveFile, saveText) ||
      !WideToUtf8(bodyFile, bodyFileText)) {
    return 0;
  }
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) return 0;

  Transfer transfer;
  transfer.owner = this;
  transfer.easy = easy.get();
  transfer.address = net::NormaliseAddress(net::JoinServerAddress(siteText, urlText, port));
  transfer.isGet = method && std::string_view(method) == "GET";
  transfer.attachBody = method && std::string_view(method) == "POST";
  transfer.progress = progress;
  transfer.progressContext = progressContext;
  transfer.extraCaFile = net::ExtraCaFile();
  if (transfer.attachBody) {
    if (body) {
      transfer.bodyBytes = body;
      transfer.bodySize = bodyLength;
    } else if (!bodyFileText.empty()) {
      if (!ReadWholeFile(bodyFileText, transfer.bodyFromFile)) return 0;
      transfer.bodyBytes = transfer.bodyFromFile.data();
      transfer.bodySize = transfer.bodyFromFile.size();
    }
  }

  bytesReceived_ = 0;
  if (!saveText.empty()) {
    receiveBuffer_ = {};
    transfer.saving = true;
    if (!transfer.saveFile.Open(saveText)) {
      state_ = kContactFailed;
      if (end) end(kContactFailed, nullptr, 0, endContext);
      return 0;
    }
  } else {
    receiveBuffer_.clear();
  }

  state_ = kStateBusy;
  int result = Run(transfer);
  if (transfer.saving) {
    if (result == kContactOk && !transfer.saveFile.Commit()) result = kContactFailed;
    transfer.saveFile.Discard();
  }
  state_ = result;
  if (progress) progress(result, 0, 0, progressContext);
  if (end) {
    char* data = transfer.saving || receiveBuffer_.empty() ? nullptr : receiveBuffer_.data();
    end(result, data, bytesReceived_, endContext);
  }
  return result == kContactOk ? 1 : 0;
}

int CHttpContact::Run(Transfer& transfer) {
  CURL* easy = transfer.easy;
  std::unique_ptr<curl_slist, HeaderListDeleter> headers;
  // Only Host and Content-Length go out: no Expect, no form content type.
  for (const char* line : {"Expect:", "Content-Type:", "Accept:"}) {
    curl_slist* grown = curl_slist_append(headers.get(), line);
    if (!grown) return kContactFailed;
    headers.release();
    headers.reset(grown);
  }
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  // A proxy named in the environment serves outside hosts only: a server on this machine (a
  // local order server) is never reached through one, which would refuse it every time.
  curl_easy_setopt(easy, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kChunkBytes);
  // A peer that keeps a transfer alive with a trickle fails like a silent one. The speed is
  // judged over the stall time, but never over less than a few seconds: scheduling on a busy
  // machine makes shorter windows look slow.
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, kLowSpeedBytesPerSecond);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, std::max(kMinLowSpeedSeconds, (stallTimeoutMs_ + 999) / 1000));
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!transfer.extraCaFile.empty()) {
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, AddExtraCa);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, &transfer.extraCaFile);
  }
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnReceive);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);

  transfer.deadline = NowMs() + deadlineMs_;
  std::string address = transfer.address;
  bool isGet = transfer.isGet;
  int busyRetries = 0;
  for (int hop = 0; hop <= kMaxRedirects; ++hop) {
    curl_easy_setopt(easy, CURLOPT_URL, address.c_str());
    if (isGet) {
      curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else {
      curl_easy_setopt(easy, CURLOPT_POST, 1L);
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                       static_cast<curl_off_t>(transfer.attachBody ? transfer.bodySize : 0));
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, transfer.attachBody && transfer.bodyBytes ? transfer.bodyBytes : "");
    }
    const int hopResult = PerformHop(transfer);
    if (hopResult != kContactOk) return hopResult;

    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    curl_off_t busyWait = -1;
    if (status == 503 && busyRetries < kBusyRetries &&
        curl_easy_getinfo(easy, CURLINFO_RETRY_AFTER, &busyWait) == CURLE_OK && busyWait >= 0 &&
        busyWait <= kLongestBusyWaitSeconds) {
      // The server took nothing of the request: the same request again once the wait is over.
      const int waited = WaitBeforeAsking(transfer, static_cast<long long>(busyWait) * 1000);
      if (waited != kContactOk) return waited;
      ++busyRetries;
      --hop;
      continue;
    }
    if (!IsRedirect(status)) {
      if (status == 200) return kContactOk;
      return status == 404 ? kContactNotFound : kContactFailed;
    }
    const char* next = nullptr;
    curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &next);
    if (!next || !*next) return kContactFailed;
    const std::string_view target(next);
    const bool toHttps = net::IsHttpsAddress(target);
    if (!toHttps && (net::IsHttpsAddress(address) || !net::IsHttpAddress(target))) {
      return kContactFailed;  // never from https down to http, never to another scheme
    }
    address = next;
    // Like browsers: 303, and 301/302 after a POST, continue as GET.
    if (status == 303 || ((status == 301 || status == 302) && !isGet)) isGet = true;
  }
  return kContactFailed;
}

int CHttpContact::PerformHop(Transfer& transfer) {
  std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
  if (!multi || curl_multi_add_handle(multi.get(), transfer.easy) != CURLM_OK) return kContactFailed;
  struct Detach {
    CURLM* multi;
    CURL* easy;
    ~Detach() { curl_multi_remove_handle(multi, easy); }
  } detach{multi.get(), transfer.easy};

  transfer.stallClock = NowMs();
  transfer.reportedSent = 0;
  for (;;) {
    if (stopFlag_ && stopFlag_->load() != 0) return kContactCancelled;
    int running = 0;
    if (curl_multi_perform(multi.get(), &running) != CURLM_OK) return kContactFailed;
    if (transfer.earlyResult != kStateIdle) return transfer.earlyResult;
    if (!ReportSent(transfer)) return kContactCancelled;
    if (running == 0) {
      int pending = 0;
      while (CURLMsg* message = curl_multi_info_read(multi.get(), &pending)) {
        if (message->msg == CURLMSG_DONE) {
          return message->data.result == CURLE_OK ? kContactOk : kContactFailed;
        }
      }
      return kContactFailed;
    }
    if (NowMs() - transfer.stallClock > stallTimeoutMs_ || NowMs() > transfer.deadline) return kContactTimedOut;
    curl_multi_poll(multi.get(), nullptr, 0, kPollMs, nullptr);
  }
}

int CHttpContact::WaitBeforeAsking(const Transfer& transfer, long long waitMs) {
  const long long until = NowMs() + waitMs;
  if (until > transfer.deadline) return kContactTimedOut;
  while (NowMs() < until) {
    if (stopFlag_ && stopFlag_->load() != 0) return kContactCancelled;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min<long long>(kPollMs, until - NowMs())));
  }
  return kContactOk;
}

bool CHttpContact::ReportSent(Transfer& transfer) {
  curl_off_t sent = 0;
  curl_easy_getinfo(transfer.easy, CURLINFO_SIZE_UPLOAD_T, &sent);
  if (sent == transfer.reportedSent) return true;
  transfer.reportedSent = sent;
  transfer.stallClock = NowMs();
  return !transfer.progress ||
         transfer.progress(CONTACT_PROGRESS_SENT, static_cast<long>(sent), 0, transfer.progressContext) == 0;
}

size_t CHttpContact::OnReceive(char* data, size_t size, size_t count, void* transfer) {
  auto& current = *static_cast<Transfer*>(transfer);
  return current.owner->Receive(current, data, size * count);
}

size_t CHttpContact::Receive(Transfer& transfer, const char* data, size_t size) {
  transfer.stallClock = NowMs();
  long status = 0;
  curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
  if (IsPassingAnswer(status)) return size;  // the body of a redirect or a busy answer is never the answer
  if (transfer.saving) {
    if (!transfer.saveFile.Write(data, size)) {
      transfer.earlyResult = kContactFailed;
      return 0;
    }
  } else {
    if (size > kMaxAnswerBytes - receiveBuffer_.size()) {
      transfer.earlyResult = kContactOutOfMemory;  // answers this large are saved to files
      return 0;
    }
    try {
      receiveBuffer_.insert(receiveBuffer_.end(), data, data + size);
    } catch (const std::bad_alloc&) {
      transfer.earlyResult = kContactOutOfMemory;
      return 0;
    }
  }
  bytesReceived_ += size;
  // One perform call can send the request and read the answer: what was sent is told first.
  if (!ReportSent(transfer) ||
      (transfer.progress &&
       transfer.progress(CONTACT_PROGRESS_RECEIVED, static_cast<long>(size), 0, transfer.progressContext) != 0)) {
    transfer.earlyResult = kContactCancelled;
    return 0;
  }
  return size;
}
