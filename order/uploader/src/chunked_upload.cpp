// Chunked resumable upload of one resource: a size query tells how much of the
// file the server holds and its MD5 of those bytes, chunks of at most
// UPLOADSIZE bytes follow from there, and the server's digest of the whole
// file must equal ours.
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <thread>

#include "order/common/xml_node.h"
#include "order/uploader/app_config.h"
#include "order/uploader/md5.h"
#include "order/uploader/rems_client.h"
#include "order/uploader/rems_client_mgr.h"
#include "stop_wait.h"
#include "qim/pc/utf.h"
#include "qlog/log.h"

using remsa::kUploadCanceled;
using remsa::kUploadExpired;
using remsa::kUploadNoAnswer;
using remsa::kUploadOk;
using remsa::kUploadUndecided;
using remsa::UPLOADSIZE;

namespace {

constexpr uint64_t kLargestFile = (uint64_t{1} << 31) - 1;
constexpr int kServerExpired = 10044;
constexpr int kServerCanceled = 10021;

std::u16string Decimal(uint32_t value) {
  return qim::pc::ToUtf16(std::to_string(value));
}

// "?orderid=..&imageid=..&bundleid=.." of a resource.
std::u16string PictureIds(const ResDesc& p) {
  return u"?orderid=" + Decimal(p.dwOrderID) + u"&imageid=" + Decimal(p.dwResourceID) + u"&bundleid=" +
         Decimal(p.dwBundleID);
}

// PictureIds and "&totalbytes=..".
std::u16string PictureQuery(const ResDesc& p) {
  return PictureIds(p) + u"&totalbytes=" + Decimal(p.dwFileSize);
}

std::u16string Text(const char16_t* text) {
  return text ? std::u16string(text) : std::u16string();
}

bool IsHexDigest(const std::string& text) {
  if (text.size() != 32) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

// Reads exactly count bytes at offset: a short read is a failure, never a short chunk.
enum class ReadResult { kOk, kError, kEnded };
ReadResult ReadExactly(int fd, uint64_t offset, char* buffer, size_t count) {
  size_t done = 0;
  while (done < count) {
    const ssize_t got = ::pread(fd, buffer + done, count - done, static_cast<off_t>(offset + done));
    if (got > 0) {
      done += static_cast<size_t>(got);
    } else if (got == 0) {
      return ReadResult::kEnded;
    } else if (errno != EINTR) {
      return ReadResult::kError;
    }
  }
  return ReadResult::kOk;
}

}  // namespace

void CRemsClient::WaitBeforeRetry() const {
  remsa::WaitUnlessStopped(m_timings.retryWaitMs, m_pStopFlag);
}

bool CRemsClient::Post(const char* body, unsigned long length, ContactEndProc done, void* doneContext,
                       const char16_t* site, const std::u16string& url) {
  m_replyBytes = 0;
  return m_HttpContact.StartServerContact(body, length, nullptr, ServerContactProgress, this, done, doneContext, site,
                                          url.c_str(), nullptr, 0, "POST", g_AppConfig.nPort) != 0;
}

void CRemsClient::PostUpload(const char* body, uint32_t length, int* outcome, const char16_t* site,
                             const std::u16string& url) {
  ++m_counters.posts;
  m_counters.bodyBytes += length;
  Post(body, length, DoUploadCallback, outcome, site, url);
}

class CRemsClient::FileUpload {
 public:
  FileUpload(CRemsClient& client, ResDesc& p, const char16_t* site, const char16_t* uploadUrl,
             const char16_t* fileSizeUrl);
  ~FileUpload();
  FileUpload(const FileUpload&) = delete;
  FileUpload& operator=(const FileUpload&) = delete;

  // The file's digest, descriptor and chunk buffer; false (the outcome
  // undecided) when the file cannot be sent as it stands.
  bool Open();
  // Chunks until the server's digest matches, the upload gives up, or a stop: the outcome.
  int Run();

 private:
  enum class Next { kGoOn, kAskAgain, kEnd };
  // Where the next chunk starts: verified and done, from 0 after a restart, or
  // at the size the server reports; that chunk is read.
  Next Resume();
  // First chunk: posted without UploadType until the server holds something.
  // After a failed post or size query the next cycle asks the server's size
  // again before anything is sent, so a chunk the server took is never re-sent.
  Next SendFirstChunk();
  // A later chunk, from the size the server reported.
  Next SendLaterChunk();
  // False (and the outcome -3) once the failures in a row reach the limit and
  // have lasted long enough; else waits.
  bool Failed();
  // Back to 0 after the server's copy went wrong; false when that happened too often.
  bool Restart();
  // Restarts when the server reports more than the file holds; false when that fails.
  bool RestartIfBeyondFile();
  // The server's size and digest of the resource; false when no size came.
  bool QuerySize();
  bool ReadChunk();
  void PostChunk(const std::u16string& url);
  void WarnUnreadable() const;

  CRemsClient& m_client;
  ResDesc& m_res;
  const char16_t* const m_site;
  // The digest and the chunks come from the same UTF-8 path.
  const std::string m_path;
  const std::u16string m_sizeUrl, m_firstUrl, m_laterUrl;
  std::unique_ptr<char, decltype(&std::free)> m_localMd5{nullptr, &std::free};
  int m_fd = -1;
  std::unique_ptr<char[]> m_chunk;
  uint32_t m_chunkSize = 0;
  int m_outcome = kUploadUndecided;
  int m_failures = 0;
  int m_restarts = 0;
  // Since when the server has not answered; failures that come quickly (a server that is
  // restarting refuses at once) never end the upload before giveUpAfterMs.
  std::chrono::steady_clock::time_point m_unansweredSince = std::chrono::steady_clock::now();
};

CRemsClient::FileUpload::FileUpload(CRemsClient& client, ResDesc& p, const char16_t* site, const char16_t* uploadUrl,
                                    const char16_t* fileSizeUrl)
    : m_client(client),
      m_res(p),
      m_site(site),
      m_path(qim::pc::ToUtf8(static_cast<const char16_t*>(p.strPath))),
      m_sizeUrl(Text(fileSizeUrl) + PictureQuery(p) + u"&randomnum=" + Text(p.strRandom)),
      m_firstUrl(Text(uploadUrl) + PictureQuery(p) + u"&randomnum=" + Text(p.strRandom)),
      m_laterUrl(Text(uploadUrl) + PictureQuery(p) + u"&UploadType=1&randomnum=" + Text(p.strRandom)) {}

CRemsClient::FileUpload::~FileUpload() {
  if (m_fd >= 0) ::close(m_fd);
}

void CRemsClient::FileUpload::WarnUnreadable() const {
  qlog::Warning("Order %u: the picture %s cannot be read; it is tried again in the next round", m_res.dwOrderID,
                m_path.c_str());
}

bool CRemsClient::FileUpload::Open() {
  if (m_res.dwFileSize == 0) {
    // An empty file is a local fault; only the server cancels an order.
    qlog::Warning("Order %u: the picture %s is empty; it is tried again in the next round", m_res.dwOrderID,
                  m_path.c_str());
    return false;
  }
  if (m_res.dwFileSize > kLargestFile) {
    qlog::Warning("Order %u: the picture %s is larger than the order server takes (2 GB)", m_res.dwOrderID,
                  m_path.c_str());
    return false;
  }
  m_client.m_CurrentRes = m_res;
  m_localMd5.reset(MD5File(m_path.c_str()));
  if (!m_localMd5) {
    qlog::Debug("szLocalMD5 is NULL\n");
    WarnUnreadable();
    return false;
  }
  qlog::Debug("szLocalMD5 = %s\n", m_localMd5.get());
  m_fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat info {};
  if (m_fd < 0 || ::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    qlog::Debug("uploadFileHandle isn't valid\n");
    WarnUnreadable();
    return false;
  }
  if (static_cast<uint64_t>(info.st_size) != m_res.dwFileSize) {
    qlog::Warning("Order %u: the picture %s changed while it was being sent; it is sent again in the next round",
                  m_res.dwOrderID, m_path.c_str());
    return false;
  }
  m_chunk.reset(new (std::nothrow) char[UPLOADSIZE]);
  return m_chunk != nullptr;
}

int CRemsClient::FileUpload::Run() {
  while (!m_client.StopRequested()) {
    Next next = Resume();
    if (next == Next::kAskAgain) continue;
    if (next == Next::kEnd) break;
    next = SendFirstChunk();
    if (next == Next::kEnd || m_client.StopRequested()) break;
    if (next == Next::kAskAgain) continue;
    if (SendLaterChunk() == Next::kEnd) break;
  }
  return m_outcome;
}

auto CRemsClient::FileUpload::Resume() -> Next {
  if (m_res.dwUploadedSize == m_res.dwFileSize) {
    qlog::Debug("szLocalMD5 = %s\n", m_localMd5.get());
    qlog::Debug("p->szMD5 = %s\n", m_res.szMD5);
    if (::strcasecmp(m_localMd5.get(), m_res.szMD5) == 0) {
      m_client.m_CurrentRes.dwUploadedSize = m_res.dwUploadedSize;
      m_client.Report(100);
      m_outcome = kUploadOk;
      return Next::kEnd;
    }
    qlog::Debug("MD5 code check fail, re-upload it\n");
    if (!Restart()) return Next::kEnd;
  } else {
    // Never post at an offset the server did not just confirm.
    if (!QuerySize()) return Failed() ? Next::kAskAgain : Next::kEnd;
    if (!RestartIfBeyondFile()) return Next::kEnd;
  }
  qlog::Debug("p->dwUploadedSize = %u, p->dwFileSize = %u\n", m_res.dwUploadedSize, m_res.dwFileSize);
  m_client.Report(
      static_cast<uint32_t>(static_cast<float>(m_res.dwUploadedSize) * 100.0f / static_cast<float>(m_res.dwFileSize)));
  return ReadChunk() ? Next::kGoOn : Next::kEnd;
}

auto CRemsClient::FileUpload::SendFirstChunk() -> Next {
  while (m_res.dwUploadedSize == 0 && !m_client.StopRequested()) {
    PostChunk(m_firstUrl);
    if (m_outcome == kUploadOk) {
      if (!QuerySize()) return Failed() ? Next::kAskAgain : Next::kEnd;
      if (!RestartIfBeyondFile()) return Next::kEnd;
      m_client.m_CurrentRes.dwUploadedSize = m_res.dwUploadedSize;
      if (m_res.dwUploadedSize != 0) {
        m_failures = 0;
        return Next::kGoOn;
      }
      if (!Failed()) return Next::kEnd;  // accepted, yet the server holds nothing
    } else if (m_outcome == kUploadNoAnswer) {
      return Failed() ? Next::kAskAgain : Next::kEnd;
    } else {
      qlog::Debug("bSuccess error return = %d\n", m_outcome);
      return Next::kGoOn;
    }
  }
  return Next::kGoOn;
}

auto CRemsClient::FileUpload::SendLaterChunk() -> Next {
  m_client.m_CurrentRes.dwUploadedSize = m_res.dwUploadedSize;
  if (!ReadChunk()) return Next::kEnd;
  PostChunk(m_laterUrl);
  if (m_outcome == kUploadOk) {
    m_failures = 0;
    return Next::kGoOn;
  }
  if (m_outcome == kUploadNoAnswer) return Failed() ? Next::kGoOn : Next::kEnd;
  qlog::Debug("bSuccess error return = %d\n", m_outcome);
  return Next::kEnd;
}

bool CRemsClient::FileUpload::Failed() {
  if (m_failures++ == 0) {
    m_unansweredSince = std::chrono::steady_clock::now();
    qlog::Info("Order %u: the order server does not answer; asking again every %ld seconds", m_res.dwOrderID,
               (m_client.m_timings.retryWaitMs + 999) / 1000);
  }
  const auto unanswered = std::chrono::steady_clock::now() - m_unansweredSince;
  if (m_failures >= remsa::kMaxFailuresInRow &&
      unanswered >= std::chrono::milliseconds(m_client.m_timings.giveUpAfterMs)) {
    qlog::Debug("CRemsClient::DoUpload gives up after %d failures in a row\n", m_failures);
    m_outcome = kUploadNoAnswer;
    return false;
  }
  m_client.WaitBeforeRetry();
  return true;
}

bool CRemsClient::FileUpload::Restart() {
  if (++m_restarts > remsa::kMaxFailuresInRow) {
    qlog::Warning(
        "Order %u: the order server's copy of %s keeps differing from the picture; it is tried again "
        "in the next round",
        m_res.dwOrderID, m_path.c_str());
    m_outcome = kUploadNoAnswer;
    return false;
  }
  m_res.dwUploadedSize = 0;
  m_client.m_CurrentRes.dwUploadedSize = 0;
  g_Notifier.Update([](UploadedNotify& record) { record.dwPercent = 0; });
  return true;
}

bool CRemsClient::FileUpload::RestartIfBeyondFile() {
  if (m_res.dwUploadedSize <= m_res.dwFileSize) return true;
  qlog::Debug("uploadsize > filesize, re-upload it\n");
  return Restart();
}

bool CRemsClient::FileUpload::QuerySize() {
  SizeReply query{&m_res};
  m_client.Post(nullptr, 0, GetFileSizeCallback, &query, m_site, m_sizeUrl);
  return query.answered;
}

bool CRemsClient::FileUpload::ReadChunk() {
  m_chunkSize = std::min(UPLOADSIZE, m_res.dwFileSize - m_res.dwUploadedSize);
  switch (ReadExactly(m_fd, m_res.dwUploadedSize, m_chunk.get(), m_chunkSize)) {
    case ReadResult::kOk:
      return true;
    case ReadResult::kError:
      qlog::Debug("QimFileReadExt failed nSize = %u\n", m_chunkSize);
      break;
    case ReadResult::kEnded:
      qlog::Debug("nSize is 0\n");
      break;
  }
  WarnUnreadable();
  m_outcome = kUploadUndecided;
  return false;
}

void CRemsClient::FileUpload::PostChunk(const std::u16string& url) {
  m_client.PostUpload(m_chunk.get(), m_chunkSize, &m_outcome, m_site, url);
}

int CRemsClient::DoUpload(ResDesc* p, const char16_t* site, const char16_t* uploadUrl, const char16_t* fileSizeUrl) {
  if (!p) return kUploadUndecided;
  qlog::Debug("CRemsClient::DoUpload\n");
  DoUpdateStatusXML(p->dwOrderID, u"uploading");
  m_counters = {};
  FileUpload upload(*this, *p, site, uploadUrl, fileSizeUrl);
  if (!upload.Open()) return kUploadUndecided;
  const int outcome = upload.Run();
  if (StopRequested()) {
    qlog::Debug("CRemsClient::DoUpload has been stoped\n");
    return kUploadUndecided;
  }
  return outcome;
}

int CRemsClient::DoUpload(ResDesc* p, ResDesc* prev, const char16_t* site, const char16_t* uploadUrl) {
  if (!p || !prev) return kUploadUndecided;
  qlog::Debug("CRemsClient::DoUpload same item order id = %u\n", p->dwOrderID);
  m_CurrentRes = *p;
  m_counters = {};
  const std::u16string url = Text(uploadUrl) + PictureIds(*p) + u"&randomnum=" + Text(p->strRandom) +
                             u"&previousimageid=" + Decimal(prev->dwResourceID) + u"&previousbundleid=" +
                             Decimal(prev->dwBundleID) + u"&totalbytes=" + Decimal(p->dwFileSize);
  int outcome = kUploadUndecided;
  PostUpload(nullptr, 0, &outcome, site, url);
  return outcome;
}

void CRemsClient::DoUploadCallback(int status, char* data, unsigned long length, void* context) {
  int& outcome = *static_cast<int*>(context);
  if (status != 0) {
    qlog::Debug("DoUploadCallback can not connect to network, the error is %d\n", status);
    outcome = kUploadNoAnswer;
    return;
  }
  if (length == 0) {
    qlog::Debug("DoUploadCallback it is a duplicated picture, no xml data\n");
    outcome = kUploadOk;
    return;
  }
  if (!data || length > remsa::kMaxReplyBytes) {
    outcome = kUploadNoAnswer;
    return;
  }
  CPubXmlParser reply;
  if (!reply.Open(data, static_cast<int>(length))) return;
  const CPubXmlNode root = reply.GetRootNode();
  if (root.CompareNodeName(u"error")) {
    uint32_t code = 0;
    root.GetPropValue(u"code", code);
    outcome = code == kServerExpired ? kUploadExpired : code == kServerCanceled ? kUploadCanceled : kUploadNoAnswer;
    return;
  }
  CPubXmlNode code;
  uint32_t value = 1;
  if (root.CompareNodeName(u"fileupload") && root.GetFirstChildByName(u"code", code) && code.GetContentValue(value) &&
      value == 0)
    outcome = kUploadOk;
}

void CRemsClient::GetFileSizeCallback(int status, char* data, unsigned long length, void* context) {
  auto& query = *static_cast<SizeReply*>(context);
  if (status != 0 || !data || length == 0 || length > remsa::kMaxReplyBytes) return;
  CPubXmlParser reply;
  if (!reply.Open(data, static_cast<int>(length))) return;
  const CPubXmlNode root = reply.GetRootNode();
  CPubXmlNode size, md5;
  if (root.GetFirstChildByName(u"size", size) && size.GetContentValue(query.resource->dwUploadedSize))
    query.answered = true;
  CQimStringW digest;
  if (root.GetFirstChildByName(u"MD5", md5) && md5.GetContentValue(digest)) {
    // Anything but 32 hexadecimal digits is no digest.
    const std::string text = qim::pc::ToUtf8(static_cast<const char16_t*>(digest));
    const std::string kept = IsHexDigest(text) ? text : std::string();
    kept.copy(query.resource->szMD5, kept.size());
    query.resource->szMD5[kept.size()] = 0;
  }
}

int CRemsClient::ServerContactProgress(int code, long value, long, void* context) {
  auto* client = static_cast<CRemsClient*>(context);
  if (!client) return 0;
  if (code == CONTACT_PROGRESS_RECEIVED) {
    client->m_replyBytes += static_cast<unsigned long>(value);
    if (client->m_replyBytes > remsa::kMaxReplyBytes) return -1;
  }
  if (code == CONTACT_PROGRESS_SENT && client->m_CurrentRes.dwFileSize != 0) {
    const ResDesc& current = client->m_CurrentRes;
    const uint64_t percent =
        (uint64_t{current.dwUploadedSize} + static_cast<uint64_t>(value)) * 100 / current.dwFileSize;
    qlog::Debug("ServerContactProgress the lParamContact1 = %ld\n", value);
    client->Report(static_cast<uint32_t>(percent));
  }
  return client->StopRequested() ? -1 : 0;
}

int CRemsClient::CheckMD5Code(const char16_t* path, unsigned long, const char* md5) {
  std::unique_ptr<char, decltype(&std::free)> digest(path ? MD5File(qim::pc::ToUtf8(path).c_str()) : nullptr,
                                                     &std::free);
  if (digest && md5 && ::strcasecmp(digest.get(), md5) == 0) return 1;
  qlog::Debug("Check MD5 code failed\n");
  return 0;
}

void CRemsClient::Report(uint32_t percent) {
  if (m_pOwner)
    m_pOwner->Uploaded(m_CurrentRes.dwOrderID, m_CurrentRes.dwBundleID, m_CurrentRes.dwResourceID,
                       m_CurrentRes.strTitle, percent);
}
