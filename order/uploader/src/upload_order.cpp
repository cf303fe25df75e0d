// One upload attempt of one order: transaction id, measuring every picture,
// the pictures the server lacks (a path sent before goes by reference), the
// server's verdicts as order states, and the completion.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "order/uploader/app_config.h"
#include "order/uploader/rems_client.h"
#include "qim/pc/utf.h"
#include "qim/pc/wstring.h"
#include "qlog/log.h"

using namespace OrderProducts;

namespace {

constexpr std::size_t kSiteChars = 32;
constexpr std::size_t kUrlChars = 512;
// The upload protocol counts bytes in signed 32 bits.
constexpr uint64_t kLargestPicture = (uint64_t{1} << 31) - 1;

using Getter = uint32_t (IHistoryPrintOrder::*)(char16_t*, uint32_t*);

// The order's endpoint, or the fallback when the order has none (or one too long for the buffer).
template <std::size_t N>
void ReadEndpoint(IHistoryPrintOrder* order, Getter getter, const char16_t* fallback, char16_t (&out)[N]) {
  out[0] = 0;
  uint32_t length = N;
  if ((order->*getter)(out, &length) != OPR_S_OK) out[0] = 0;
  if (!out[0]) qim_wcscpy(out, N, fallback ? fallback : u"");
}

bool Uploaded(const ResDesc& record) {
  return qim_wcscmp(record.strState, u"uploaded") == 0;
}

// The picture's size when it is a regular file that opens for reading and
// that the protocol can carry.
bool MeasurePicture(const ResDesc& record, uint32_t& size) {
  const std::string path = qim::pc::ToUtf8(static_cast<const char16_t*>(record.strPath));
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat info {};
  const bool usable =
      ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<uint64_t>(info.st_size) <= kLargestPicture;
  ::close(fd);
  if (usable) size = static_cast<uint32_t>(info.st_size);
  return usable;
}

}  // namespace

int CRemsClient::UploadOrderResource(IHistoryPrintOrder* order, std::atomic<int32_t>* stopFlag) {
  uint32_t orderId = 0;
  if (!order || order->GetOrderID(&orderId) != OPR_S_OK) {
    qlog::Debug("CRemsClient::UploadOrderResource get order id failed\n");
    return 0;
  }
  // Watched from the start, so a stop also ends the transaction-id query.
  SetStopFlag(stopFlag);
  m_serverNotReached = false;
  const int done = SendOrder(order, orderId);
  // A stopped attempt tells nothing about the server: the last note stays.
  if (!StopRequested()) DoUpdateAttemptXML(orderId, !done && m_serverNotReached);
  return done;
}

bool CRemsClient::LastRequestUnanswered() const {
  const int result = m_HttpContact.GetState();
  return !StopRequested() && result != kContactOk && result != kContactCancelled &&
         result != CHttpContact::kStateIdle && result != CHttpContact::kStateBusy;
}

int CRemsClient::SendOrder(IHistoryPrintOrder* order, uint32_t orderId) {
  const AppConfig& config = g_AppConfig;
  char16_t uploadSite[kSiteChars], uploadUrl[kUrlChars], fileSizeUrl[kUrlChars], statusSite[kSiteChars],
      statusUrl[kUrlChars];
  ReadEndpoint(order, &IHistoryPrintOrder::GetUploadSite, config.szUploadSite, uploadSite);
  ReadEndpoint(order, &IHistoryPrintOrder::GetUploadUrl, config.szUploadUrl, uploadUrl);
  ReadEndpoint(order, &IHistoryPrintOrder::GetFileSizeUrl, nullptr, fileSizeUrl);
  // Without an order-status site the query goes to the upload site, never to an address without host.
  ReadEndpoint(order, &IHistoryPrintOrder::GetStatusSite,
               config.szOrderStatusSite[0] ? config.szOrderStatusSite : uploadSite, statusSite);
  ReadEndpoint(order, &IHistoryPrintOrder::GetStatusUrl, config.szOrderStatusUrl, statusUrl);

  char16_t transId[kTransIdChars] = {};
  uint32_t length = kTransIdChars;
  if (order->GetTransactionID(transId, &length) != OPR_S_OK) transId[0] = 0;
  if (!transId[0]) {
    if (!CheckTransIDFromServer(orderId, transId, statusSite, statusUrl) || !transId[0]) {
      qlog::Info("Order %u: the order server gives no transaction id for it yet; asked again in the next round",
                 orderId);
      m_serverNotReached = LastRequestUnanswered();
      order->SetStatus(eOrderWaitTransId);
      return 0;
    }
    order->SetTransactionID(transId);
    DoUpdateTransIDXML(orderId, transId);
  }

  ResDescList list;
  if (!GetOrderResourceList(orderId, list)) {
    qlog::Warning("Order %u: its pictures cannot be read from the order status file; tried again in the next round",
                  orderId);
    return 0;
  }
  if (list.empty()) return 1;

  // Every picture is measured before anything is sent. One that is missing or unreadable
  // fails this attempt only: the next round looks for it again, so a picture that comes back
  // (a disk mounted again, a permission mended) is sent without a new start.
  for (ResDesc& record : list) {
    if (!MeasurePicture(record, record.dwFileSize)) {
      qlog::Warning("Order %u: the picture %s is missing or cannot be read; it is looked for again in the next round",
                    orderId, qim::pc::ToUtf8(static_cast<const char16_t*>(record.strPath)).c_str());
      return 0;
    }
  }

  for (ResDesc& record : list) {
    if (Uploaded(record)) continue;
    int result = remsa::kUploadUndecided;
    for (ResDesc& earlier : list) {
      if (&earlier == &record || !Uploaded(earlier) || StopRequested() ||
          qim_wcscmp(earlier.strPath, record.strPath) != 0)
        continue;
      result = DoUpload(&record, &earlier, uploadSite, uploadUrl);
      break;
    }
    if (result != remsa::kUploadOk && result != remsa::kUploadExpired && !StopRequested()) {
      result = DoUpload(&record, uploadSite, uploadUrl, fileSizeUrl);
      qlog::Debug("return iUploaded = %d\n", result);
    }
    if (result == remsa::kUploadOk) {
      record.strState = u"uploaded";
      DoUpdateStatusXML(&record);
      continue;
    }
    if (result == remsa::kUploadExpired) {
      order->SetStatus(eOrderUploadExpired);
      DoUpdateStatusXML(orderId, u"Unload Expired");
      qlog::Warning("Order %u: the order server no longer takes its pictures (its upload time has expired)", orderId);
    } else if (result == remsa::kUploadCanceled) {
      order->SetStatus(eOrderCanceled);
      DoUpdateStatusXML(orderId, u"canceled");
      qlog::Warning("Order %u was cancelled on the order server; its pictures are not sent", orderId);
    } else {
      m_serverNotReached = result == remsa::kUploadNoAnswer && LastRequestUnanswered();
      qlog::Debug("CRemsClient::UploadOrderResource iUploaded != 0 && iUploaded != -1\n");
    }
    qlog::Debug("iUpload != 0\n");
    return 0;
  }

  char16_t completeSite[kSiteChars], completeUrl[kUrlChars];
  ReadEndpoint(order, &IHistoryPrintOrder::GetCompleteSite, config.szCompleteSite, completeSite);
  ReadEndpoint(order, &IHistoryPrintOrder::GetCompleteUrl, config.szCompleteUrl, completeUrl);
  const int completed = CompleteOrder(orderId, list.front().strTransID, completeSite, completeUrl);
  m_serverNotReached = !completed && LastRequestUnanswered();
  return completed;
}
