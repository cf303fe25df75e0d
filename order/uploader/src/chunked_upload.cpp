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

// "?orderid=..&imageid=..&bundleid=..&totalbytes=.." of a resource.
std::u16string PictureQuery(const ResDesc& p) {
  return u"?orderid=" + Decimal(p.dwOrderID) + u"&imageid=" + Decimal(p.dwResourceID) + u"&bundleid=" +
         Decimal(p.dwBundleID) + u"&totalbytes=" + Decimal(p.dwFileSize);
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

struct FileCloser {
  int fd;
  ~FileCloser() {
    if (fd >= 0) ::close(fd);
  }
};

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

int CRemsClient::DoUpload(ResDesc* p, const char16_t* site, const char16_t* uploadUrl, const char16_t* fileSizeUrl) {
  if (!p) return kUploadUndecided;
  qlog::Debug("CRemsClient::DoUpload\n");
  DoUpdateStatusXML(p->dwOrderID, u"uploading");
  m_counters = {};
  // The digest and the chunks come from the same UTF-8 path.
  const std::string path = qim::pc::ToUtf8(static_cast<const char16_t*>(p->strPath));
  const auto unreadable = [&] {
    qlog::Warning("Order %u: the picture %s cannot be read; it is tried again in the next round", p->dwOrderID,
                  path.c_str());
    return kUploadUndecided;
  };
  if (p->dwFileSize == 0) {
    // An empty file is a local fault; only the server cancels an order.
    qlog::Warning("Order %u: the picture %s is empty; it is tried again in the next round", p->dwOrderID, path.c_str());
    return kUploadUndecided;
  }
  if (p->dwFileSize > kLargestFile) {
    qlog::Warning("Order %u: the picture %s is larger than the order server takes (2 GB)", p->dwOrderID, path.c_str());
    return kUploadUndecided;
  }
  m_CurrentRes = *p;

  const std::u16string random = Text(p->strRandom);
  const std::u16string sizeUrl = Text(fileSizeUrl) + PictureQuery(*p) + u"&randomnum=" + random;
  const std::u16string firstUrl = Text(uploadUrl) + PictureQuery(*p) + u"&randomnum=" + random;
  const std::u16string laterUrl = Text(uploadUrl) + PictureQuery(*p) + u"&UploadType=1&randomnum=" + random;

  std::unique_ptr<char, decltype(&std::free)> localMd5(MD5File(path.c_str()), &std::free);
  if (!localMd5) {
    qlog::Debug("szLocalMD5 is NULL\n");
    return unreadable();
  }
  qlog::Debug("szLocalMD5 = %s\n", localMd5.get());
  FileCloser file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
  struct stat info {};
  if (file.fd < 0 || ::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    qlog::Debug("uploadFileHandle isn't valid\n");
    return unreadable();
  }
  if (static_cast<uint64_t>(info.st_size) != p->dwFileSize) {
    qlog::Warning("Order %u: the picture %s changed while it was being sent; it is sent again in the next round",
                  p->dwOrderID, path.c_str());
    return kUploadUndecided;
  }
  std::unique_ptr<char[]> chunk(new (std::nothrow) char[UPLOADSIZE]);
  if (!chunk) return kUploadUndecided;

  int outcome = kUploadUndecided;
  int failures = 0;
  int restarts = 0;
  bool leave = false;
  uint32_t chunkSize = 0;

  // Since when the server has not answered; failures that come quickly (a server that is
  // restarting refuses at once) never end the upload before giveUpAfterMs.
  auto unansweredSince = std::chrono::steady_clock::now();
  // False (and the outcome -3) once the failures in a row reach the limit and have lasted
  // long enough; else waits.
  const auto failed = [&] {
    if (failures++ == 0) {
      unansweredSince = std::chrono::steady_clock::now();
      qlog::Info("Order %u: the order server does not answer; asking again every %ld seconds", p->dwOrderID,
                 (m_timings.retryWaitMs + 999) / 1000);
    }
    const auto unanswered = std::chrono::steady_clock::now() - unansweredSince;
    if (failures >= remsa::kMaxFailuresInRow && unanswered >= std::chrono::milliseconds(m_timings.giveUpAfterMs)) {
      qlog::Debug("CRemsClient::DoUpload gives up after %d failures in a row\n", failures);
      outcome = kUploadNoAnswer;
      return false;
    }
    WaitBeforeRetry();
    return true;
  };
  const auto restart = [&] {
    if (++restarts > remsa::kMaxFailuresInRow) {
      qlog::Warning(
          "Order %u: the order server's copy of %s keeps differing from the picture; it is tried again "
          "in the next round",
          p->dwOrderID, path.c_str());
      outcome = kUploadNoAnswer;
      return false;
    }
    p->dwUploadedSize = 0;
    m_CurrentRes.dwUploadedSize = 0;
    g_Notifier.Update([](UploadedNotify& record) { record.dwPercent = 0; });
    return true;
  };
  const auto querySize = [&] {
    SizeReply query{p};
    Post(nullptr, 0, GetFileSizeCallback, &query, site, sizeUrl);
    return query.answered;
  };
  const auto readChunk = [&] {
    chunkSize = std::min(UPLOADSIZE, p->dwFileSize - p->dwUploadedSize);
    switch (ReadExactly(file.fd, p->dwUploadedSize, chunk.get(), chunkSize)) {
      case ReadResult::kOk:
        return true;
      case ReadResult::kError:
        qlog::Debug("QimFileReadExt failed nSize = %u\n", chunkSize);
        break;
      case ReadResult::kEnded:
        qlog::Debug("nSize is 0\n");
        break;
    }
    unreadable();
    outcome = kUploadUndecided;
    return false;
  };
  const auto postChunk = [&](const std::u16string& url) {
    ++m_counters.posts;
    m_counters.bodyBytes += chunkSize;
    Post(chunk.get(), chunkSize, DoUploadCallback, &outcome, site, url);
  };

  while (!leave && !StopRequested()) {
    if (p->dwUploadedSize == p->dwFileSize) {
      qlog::Debug("szLocalMD5 = %s\n", localMd5.get());
      qlog::Debug("p->szMD5 = %s\n", p->szMD5);
      if (::strcasecmp(localMd5.get(), p->szMD5) == 0) {
        m_CurrentRes.dwUploadedSize = p->dwUploadedSize;
        Report(100);
        outcome = kUploadOk;
        break;
      }
      qlog::Debug("MD5 code check fail, re-upload it\n");
      if (!restart()) break;
    } else {
      if (!querySize()) {
        // Never post at an offset the server did not just confirm.
        if (!failed()) break;
        continue;
      }
      if (p->dwUploadedSize > p->dwFileSize) {
        qlog::Debug("uploadsize > filesize, re-upload it\n");
        if (!restart()) break;
      }
    }
    qlog::Debug("p->dwUploadedSize = %u, p->dwFileSize = %u\n", p->dwUploadedSize, p->dwFileSize);
    Report(static_cast<uint32_t>(static_cast<float>(p->dwUploadedSize) * 100.0f / static_cast<float>(p->dwFileSize)));
    if (!readChunk()) break;

    // First chunk: posted without UploadType until the server holds something.
    // After a failed post or size query the next cycle asks the server's size
    // again before anything is sent, so a chunk the server took is never re-sent.
    bool askAgain = false;
    while (p->dwUploadedSize == 0 && !StopRequested()) {
      postChunk(firstUrl);
      if (outcome == kUploadOk) {
        if (!querySize()) {
          askAgain = true;
          leave = !failed();
          break;
        }
        if (p->dwUploadedSize > p->dwFileSize) {
          qlog::Debug("uploadsize > filesize, re-upload it\n");
          if (!restart()) {
            leave = true;
            break;
          }
        }
        m_CurrentRes.dwUploadedSize = p->dwUploadedSize;
        if (p->dwUploadedSize != 0) {
          failures = 0;
          break;
        }
        if (!failed()) {  // accepted, yet the server holds nothing
          leave = true;
          break;
        }
      } else if (outcome == kUploadNoAnswer) {
        askAgain = true;
        leave = !failed();
        break;
      } else {
        qlog::Debug("bSuccess error return = %d\n", outcome);
        break;
      }
    }
    if (leave || StopRequested()) break;
    if (askAgain) continue;

    // Later chunk from the size the server reported.
    m_CurrentRes.dwUploadedSize = p->dwUploadedSize;
    if (!readChunk()) break;
    postChunk(laterUrl);
    if (outcome == kUploadOk) {
      failures = 0;
    } else if (outcome == kUploadNoAnswer) {
      if (!failed()) break;
    } else {
      qlog::Debug("bSuccess error return = %d\n", outcome);
      break;
    }
  }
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
  const std::u16string url = Text(uploadUrl) + u"?orderid=" + Decimal(p->dwOrderID) + u"&imageid=" +
                             Decimal(p->dwResourceID) + u"&bundleid=" + Decimal(p->dwBundleID) + u"&randomnum=" +
                             Text(p->strRandom) + u"&previousimageid=" + Decimal(prev->dwResourceID) +
                             u"&previousbundleid=" + Decimal(prev->dwBundleID) + u"&totalbytes=" +
                             Decimal(p->dwFileSize);
  int outcome = kUploadUndecided;
  ++m_counters.posts;
  Post(nullptr, 0, DoUploadCallback, &outcome, site, url);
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
