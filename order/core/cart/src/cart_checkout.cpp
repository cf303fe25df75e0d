// Check-out of the cart: the "submitorder" request, the dialog on the billing page, the
// pre-processing hand-shake with the print-ordering library and the recording of the order.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <iterator>
#include <thread>

#include "order/cart/cart.h"
#include "order/cart/custom_xml.h"
#include "order/cartane/order_helpers.h"
#include "order/checkout/dlg_checkout.h"
#include "order/checkout/progress_wnd.h"
#include "order/common/aui_loading.h"
#include "order/common/xml_wrapper.h"
#include "platform/mac/atomic_file.h"
#include "platform/net/server_address.h"
#include "qim/pc/utf.h"
#include "qim/window/application.h"
#include "qlog/log.h"

namespace OrderProducts {

namespace {

constexpr std::size_t kPathCapacity = 1100;
// The "name" attribute of a vendor holds at most this many characters.
constexpr std::size_t kVendorNameLimit = 1023;

std::tm LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

CQimStringW CurrentDateTime() {
  const std::tm local = LocalNow();
  CQimStringW text;
  text.Format(u"%d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
              local.tm_min, local.tm_sec);
  return text;
}

uint32_t VendorId(IVendor* vendor) {
  uint32_t id = 0;
  if (vendor) vendor->GetID(&id);
  return id;
}

std::u16string VendorName(IVendor* vendor) {
  uint32_t length = 0;
  vendor->GetName(nullptr, &length);
  if (length == 0) return {};
  std::u16string name(length, u'\0');
  if (vendor->GetName(name.data(), &length) != OPR_S_OK) return {};
  name.resize(std::char_traits<char16_t>::length(name.c_str()));
  if (name.size() > kVendorNameLimit) name.resize(qim::pc::Utf16PrefixLength(name, kVendorNameLimit));
  return name;
}

}  // namespace

// --- the request ---

bool CCart::FillReqCheckOut(std::string& request) const {
  if (!m_config) return false;
  const CPubXmlNode clientInfo = m_config->GetClientInfoNode();
  if (!clientInfo.IsValid()) return false;
  // Nothing is ordered that the buyer would not see priced: every product needs its vendor.
  for (uint32_t i = 0; i < ItemCount(); ++i) {
    const CCartItem* item = Item(i);
    for (uint32_t j = 0; j < item->ProductCount(); ++j) {
      if (!item->Product(j)->Vendor()) return false;
    }
  }
  CPubXmlParser document;
  xmlDocPtr created = XMLWrapper_CreateDocument();
  document.Attach(created);
  CPubXmlNode root = XMLWrapper_CreateRootNode(created, u"request");
  CPubXmlNode submit = root.AddChild(u"submitorder");
  submit.SetPropValue(u"version", u"2.0");
  submit.SetPropValue(u"language", m_config->GetLanguage());
  XMLWrapper_AddChildNodeExist(submit.GetNode(), XMLWrapper_CopyNode(clientInfo.GetNode(), 1));
  // The server is told file names; where the pictures lie on this computer is not its business.
  AddBundlesDesc(submit.AddChild(u"bundles"), ResourcePath::kFileName);
  AddSubOrdersDesc(submit);
  unsigned char* bytes = nullptr;
  int length = 0;
  if (!XMLWrapper_DumpToMemory(created, &bytes, &length, "UTF-8") || !bytes) return false;
  request.assign(reinterpret_cast<const char*>(bytes), std::size_t(length));
  XMLWrapper_FreeMemory(bytes);
  return true;
}

void CCart::AddSubOrdersDesc(CPubXmlNode parent) const {
  IProductCatalog* catalog = nullptr;
  if (!m_manager || m_manager->GetProductCatalog(&catalog) != OPR_S_OK || !catalog) return;
  IOurList* vendors = nullptr;
  if (catalog->GetVendorList(&vendors) != OPR_S_OK || !vendors) {
    catalog->Release();
    return;
  }
  uint32_t number = 0;
  for (uint32_t v = 0; v < vendors->GetItemCount(); ++v) {
    IOprUnknown* entry = nullptr;
    if (vendors->GetItem(v, &entry) != OPR_S_OK || !entry) continue;
    auto* vendor = dynamic_cast<IVendor*>(entry);
    const uint32_t vendorId = VendorId(vendor);
    CPubXmlNode suborder;
    for (uint32_t i = 0; vendor && i < ItemCount(); ++i) {
      const CCartItem* item = Item(i);
      for (uint32_t j = 0; j < item->ProductCount(); ++j) {
        const CCreatedProduct* product = item->Product(j);
        if (VendorId(product->Vendor()) != vendorId) continue;
        if (!suborder.IsValid()) {
          suborder = parent.AddChild(u"suborder");
          suborder.SetPropValue(u"id", ++number);
          CPubXmlNode vendorNode = suborder.AddChild(u"vendor");
          vendorNode.SetPropValue(u"id", vendorId);
          vendorNode.SetPropValue(u"name", VendorName(vendor).c_str());
        }
        CPubXmlNode line = suborder.AddChild(u"orderline");
        line.SetPropValue(u"productid", product->ID());
        line.SetPropValue(u"bundleid", product->Bundle() ? product->Bundle()->ID() : 0u);
        line.AddChild(u"quantity").SetContentValue(product->Quantity());
        const EPositionMode mode = product->PositionMode();
        line.AddChild(u"position")
            .SetContentValue(mode == ePositionCrop    ? u"crop"
                             : mode == ePositionFitIn ? u"fitin"
                                                      : u"");
        const std::string custom = qim::pc::ToUtf8(static_cast<const char16_t*>(product->CustomXml()));
        if (!custom.empty()) {
          CPubXmlParser parsed;
          if (parsed.Open(custom.data(), int(custom.size()))) {
            XMLWrapper_AddChildNodeExist(line.GetNode(), XMLWrapper_CopyNode(parsed.GetRootNode().GetNode(), 1));
          }
        }
      }
    }
    entry->Release();
  }
  vendors->Release();
  catalog->Release();
}

// --- check-out ---

int32_t CCart::CheckOut(FPResult result, FPServerProgress, WindowRef parent, void* context, PreProcessFailInfo* fail) {
  if (!result || !m_config) return 1;
  m_resultCallback = result;
  m_context = context;
  m_parent = static_cast<qim::Window*>(parent);
  if (!IsInternetConnected()) {
    char16_t empty[1] = {0};
    result(65535, empty, context);
    return -2;
  }
  // Nothing is ordered that the buyer would not see priced: every product needs its vendor.
  for (uint32_t i = 0; i < ItemCount(); ++i) {
    const CCartItem* item = Item(i);
    for (uint32_t j = 0; j < item->ProductCount(); ++j)
      if (!item->Product(j)->Vendor()) return 1;
  }
  // Nothing of an earlier check-out counts for this one.
  m_preProcessed = false;
  m_failure = PreProcessFailInfo{};
  m_recoveryFile.clear();
  m_receivedCopy.clear();
  // What this check-out pays for: the items it takes out of the saved cart now, written down as
  // being paid for, so that no other window offers or sends them.
  OrderWriteFailure failure;
  const int took = TakeForCheckOut(&failure);
  if (took <= 0) {
    std::u16string text;
    if (took == 0) {
      text =
          u"Every print in this check-out is already being paid for in another window of the "
          u"program, or is kept apart for an order that may have been placed. Nothing was sent and "
          u"nothing is charged; your cart shows what is left to order.";
    } else {
      text = u"The prints could not be written down as being paid for: " + failure.path + u" (" +
             qim::pc::ToUtf16(std::strerror(failure.error ? failure.error : EIO)) +
             u"). Nothing was sent and nothing is charged.";
    }
    qlog::Warning("check-out: %s", qim::pc::ToUtf8(text).c_str());
    result(took == 0 ? kCheckOutNothingLeft : 1, text.data(), context);
    return took == 0 ? kCheckOutNothingLeft : 1;
  }
  std::string request;
  int32_t r = 1;
  if (m_orderCart->FillReqCheckOut(request)) r = ShowDlgWebBilling(m_parent, request.data(), int(request.size()));
  EndCheckOut(r);
  m_checkedOut = r == 0;
  if (fail && !m_preProcessed) {
    std::memcpy(fail->message, m_failure.message, sizeof fail->message);
    fail->code = m_failure.code;
  }
  return r;
}

int CCart::TakeForCheckOut(OrderWriteFailure* told) {
  m_orderCart = nullptr;
  m_submitSent = false;
  m_submitRefused = false;
  m_orderDataArrived = false;
  COprAutoPtr<CCart> taken(new CCart(m_manager, m_history));
  taken->SetGlobalConfig(m_config);
  taken->KeepInMemoryOnly();
  taken->SetRecordName(NewRecordName());
  // Held before the record exists: no settling elsewhere judges a check-out that is running.
  if (!HoldCheckOutLease(taken->RecordName(), told)) return -1;
  const std::vector<COprAutoPtr<CCartItem>> mine = HeldItems();
  std::vector<COprAutoPtr<CCartItem>> took;
  bool recorded = true;
  OrderWriteFailure failure;
  const bool saved = ChangeSavedCart([&] {
    // The cart holds what the saved cart holds now: this window's items another window took are
    // gone, items another window added are not this check-out's.
    const std::set<std::u16string> beingPaid =
        m_history ? m_history->UploadCopiesBeingPaid() : std::set<std::u16string>();
    for (const COprAutoPtr<CCartItem>& item : HeldItems()) {
      if (std::none_of(mine.begin(), mine.end(),
                       [&](const COprAutoPtr<CCartItem>& own) { return own.get() == item.get(); }))
        continue;
      const std::set<std::u16string> copies = UploadCopies(*item);
      if (std::any_of(copies.begin(), copies.end(),
                      [&](const std::u16string& copy) { return beingPaid.count(copy) != 0; }))
        continue;
      took.push_back(item);
    }
    if (took.empty()) return;
    // Written down first: a kill before the cart is written leaves the items in both, and the
    // next start gives back what never left.
    for (const COprAutoPtr<CCartItem>& item : took) taken->m_items->PushBack(static_cast<ICartItem*>(item.get()));
    if (m_history && m_history->AddTakenCart(taken.get(), failure) == -1) {
      recorded = false;
      taken->m_items->Clear();
      took.clear();
      return;
    }
    for (const COprAutoPtr<CCartItem>& item : took) {
      m_items->RemoveItem(static_cast<ICartItem*>(item.get()));
      item->SetCart(taken.get());
    }
  });
  if (!saved || !recorded) {
    const int why = errno;
    if (told) *told = recorded ? OrderWriteFailure{CartFilePath(), why ? why : EIO} : failure;
    if (!took.empty()) {
      // The cart file kept them: the record goes, the items stay this cart's.
      if (m_history) m_history->DropTakenCart(taken.get());
      taken->m_items->Clear();
      for (const COprAutoPtr<CCartItem>& item : took)
        if (item->Cart() == taken.get()) item->SetCart(this);
    }
    m_submitLease.reset();
    errno = why;
    return -1;
  }
  if (took.empty()) {
    m_submitLease.reset();
    return 0;
  }
  m_orderCart = taken.get();
  return 1;
}

void CCart::EndCheckOut(int32_t result) {
  // Never paid only when the submit never left (nor did order data come back, as from a page that
  // submits on its own), or the page refused it.
  if (m_orderCart && result != kCheckOutOrderReturned && ((!m_submitSent && !m_orderDataArrived) || m_submitRefused)) {
    // Never paid: back into the cart (written), then the record goes. A cart that cannot be
    // written keeps them in the record, which the next start gives back.
    if (RestoreItems(*m_orderCart)) {
      if (m_history) m_history->DropTakenCart(m_orderCart.get());
    } else {
      qlog::Warning("check-out: the prints of a check-out that sent nothing stay apart until the next start");
    }
  }
  m_orderCart = nullptr;
  m_submitLease.reset();
}

int32_t CCart::ShowDlgWebBilling(qim::Window* parent, const char* request, int length) {
  m_order.orderId = 0;
  m_order.transactionId = u"";
  m_paymentFlag = 0;
  m_preProcessStarted = false;
  m_finishArrived = false;
  const std::string address =
      net::JoinServerAddress(qim::pc::ToUtf8(m_config->GetReqSite(eReqWebBilling)),
                             qim::pc::ToUtf8(m_config->GetReqUrl(eReqWebBilling)), m_config->GetPort());
  m_returnedXml.clear();
  int32_t r;
  {
    CDlgCheckOut dialog(parent, u"", qim::pc::ToUtf16(address).c_str(), &m_returnedXml, &CCart::SubmitClickedCallback,
                        this);
    {
      std::lock_guard lock(m_progressLock);
      m_dialog = &dialog;
    }
    dialog.SetPostData(request, length);
    r = dialog.DoModal();
    std::lock_guard lock(m_progressLock);
    m_dialog = nullptr;
    m_dialogId = 0;
    m_progressId = 0;
    if (m_progressWnd && m_progressWnd->Exists()) m_progressWnd->Close();
    m_progressWnd.reset();
  }
  if (r != kCheckOutOrderReturned) {
    DropReceivedCopy();
    return r;
  }
  // Order data before the pre-processing reported success: the pictures are still being
  // prepared, so the order waits for them instead of being dropped; pictures that never come
  // leave the order kept as it came (-1 below).
  if (!m_preProcessed && m_preProcessStarted) {
    const auto deadline = std::chrono::steady_clock::now() + m_preProcessWaitLimit;
    while (!m_finishArrived && std::chrono::steady_clock::now() < deadline) {
      qim::Application::Get().ProcessPendingEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  if (!m_preProcessed) {
    m_recoveryFile = RecoveryFileFor(m_returnedXml);
    return -1;
  }
  m_preProcessed = false;
  return SaveAndUploadSubmitFiles(m_returnedXml.data(), int(m_returnedXml.size())) ? 0 : -1;
}

long CCart::SubmitClickedCallback(unsigned long code, int paymentFlag, void* cart) {
  auto* self = static_cast<CCart*>(cart);
  if (!self) return 1;
  switch (static_cast<long>(code)) {
    case kSubmitPreSubmit:
      self->m_paymentFlag = paymentFlag;
      self->PreProcessImage();
      return self->m_preProcessed ? 0 : 1;
    case kSubmitSending: {
      // The record says "submitting" before the submit leaves; a record that cannot be written
      // keeps it from leaving.
      self->SetSubmitting(self->m_dialog ? self->m_dialog->GetSession() : std::string(), CurrentDateTime());
      CCart& order = self->OrderCart();
      if (&order != self) order.SetSubmitting(self->SubmittingSession(), self->SubmittingTime());
      const bool kept = self->WriteDownSubmitting();
      self->m_submitSent = self->m_submitSent || kept;
      return kept ? 0 : 1;
    }
    case kSubmitOrderReturned: {
      self->m_orderDataArrived = true;
      // A payment-service page returns the order data before the final page does again.
      const std::u16string earlier = self->m_receivedCopy;
      self->m_receivedCopy = self->KeepRecoveryFile(self->m_returnedXml);
      if (!earlier.empty() && earlier != self->m_receivedCopy) ::unlink(qim::pc::ToUtf8(earlier).c_str());
      return 0;
    }
    case kSubmitPaymentPageLeft:
      self->m_paymentFlag = 1;
      self->CloseProgressWnd();
      return 0;
    case kSubmitLoadFailed:
      self->CloseProgressWnd();
      return 0;
    case kSubmitFailed:
      // The page's answer to the submit: the order server did not take it.
      if (self->m_submitSent) self->m_submitRefused = true;
      self->m_paymentFlag = paymentFlag;
      self->CloseProgressWnd();
      return 1;
    case kSubmitTimedOut:
      self->m_paymentFlag = paymentFlag;
      self->CloseProgressWnd();
      return 1;
    default:
      return 0;
  }
}

bool CCart::WriteDownSubmitting() {
  OrderWriteFailure failure;
  if (!m_history || m_history->AddSubmittingCart(&OrderCart(), failure) != -1) return true;
  if (m_dialog) m_dialog->TellOrderNotWritten(failure.path, failure.error);
  return false;
}

bool CCart::HoldCheckOutLease(const std::string& record, OrderWriteFailure* told) {
  m_submitLease.reset();
  // A cart without a home writes no record: there is nothing to guard.
  if (!m_config || !*m_config->GetUserOrderFolder()) return true;
  auto lease = std::make_unique<CheckOutLease>(std::u16string(m_config->GetUserOrderFolder()) + u"/history", record);
  if (!lease->Hold()) {
    const int why = errno ? errno : EIO;
    qlog::Warning("check-out: the lease of the prints being paid for could not be taken: %s: %s", lease->path().c_str(),
                  lease->CannotOpen() ? lease->why().c_str() : std::strerror(why));
    if (told) *told = {qim::pc::ToUtf16(lease->path()), why};
    errno = why;
    return false;
  }
  m_submitLease = std::move(lease);
  return true;
}

void CCart::PreProcessImage() {
  if (!m_preProcessHook || !m_dialog) return;
  {
    // Workers post to the dialog by its window id, taken here on the UI thread.
    std::lock_guard lock(m_progressLock);
    m_dialogId = m_dialog->GetId();
  }
  ShowDlgProgress(m_dialog);
  m_preProcessStarted = true;
  m_finishArrived = false;
  m_preProcessHook(m_context);
}

void CCart::ShowDlgProgress(qim::Window* dialog) {
  auto window = std::make_unique<CProgressWnd>();
  {
    std::lock_guard lock(m_progressLock);
    if (m_progressWnd && m_progressWnd->Exists()) m_progressWnd->Close();
    m_progressWnd.reset();
    m_progressId = 0;
  }
  dialog->SendMessage(kMsgAllowWebView, 0, 0);
  char16_t path[kPathCapacity] = {};
  GetAuiPath(u"ProgressDlg_new", path, nullptr, kPathCapacity);
  if (!window->Create(path, nullptr, dialog)) return;
  window->Show(qim::kShowNormal);
  std::lock_guard lock(m_progressLock);
  m_progressId = window->GetId();
  m_progressWnd = std::move(window);
}

void CCart::PostCloseLocked() {
  qim::Application& app = qim::Application::Get();
  if (m_progressId) app.PostMessage(m_progressId, kMsgCloseWindow, 0, 0);
  // Later progress reports have no window to go to.
  m_progressId = 0;
  if (m_dialogId) app.PostMessage(m_dialogId, kMsgAllowWebView, 1, 0);
}

void CCart::CloseProgressWnd() {
  std::lock_guard lock(m_progressLock);
  PostCloseLocked();
}

uint32_t CCart::SetPreProcessProgress(PreProgressParam& progress) {
  std::lock_guard lock(m_progressLock);
  m_progress = progress;
  m_progress.text[std::size(m_progress.text) - 1] = 0;
  // The window takes the latest record from the mailbox: nothing is left over when the
  // message finds the window closed.
  m_progressMailbox.Put(m_progress);
  if (m_progressId) {
    qim::Application::Get().PostMessage(m_progressId, kMsgPreProgress, reinterpret_cast<intptr_t>(&m_progressMailbox),
                                        0);
  }
  return OPR_S_OK;
}

uint32_t CCart::PreProcessFinish(int ok, PreProcessFailInfo* fail) {
  std::lock_guard lock(m_progressLock);
  qim::Application& app = qim::Application::Get();
  if (ok) {
    if (m_progressId) app.PostMessage(m_progressId, m_paymentFlag ? kMsgWaitingForPayment : kMsgPreProcessDone, 0, 0);
    m_preProcessed = true;
    if (m_dialogId) app.PostMessage(m_dialogId, kMsgPreProcessFinished, 1, 0);
    m_finishArrived = true;
    return OPR_S_OK;
  }
  PostCloseLocked();
  m_preProcessed = false;
  if (fail) {
    m_failure = *fail;
    m_failure.message[std::size(m_failure.message) - 1] = 0;
  }
  m_finishArrived = true;
  return OPR_S_FALSE;
}

// --- recording ---

int CCart::SaveAndUploadSubmitFiles(const char* returnedXml, int length) {
  CloseProgressWnd();
  SubmittedOrder order;
  if (!ParseReturnedOrder(returnedXml, length, order)) {
    m_recoveryFile =
        RecoveryFileFor(std::string(returnedXml ? returnedXml : "", returnedXml ? std::size_t(length) : 0));
    return 0;
  }
  order.dateTime = CurrentDateTime();
  m_order = order;
  // During a check-out the order is the items it took; outside one (a recovery), this cart.
  CCart& paid = OrderCart();
  paid.SetSubmittedOrder(order);
  const std::vector<COprAutoPtr<CCartItem>> ordered = paid.HeldItems();
  // The items leave the cart only once the order file and the status file are written, so a
  // paid order is never lost with it.
  if (!m_history || m_history->AddSubmitedCart(&paid, 0) == -1) {
    m_recoveryFile = RecoveryFileFor(std::string(returnedXml, std::size_t(length)));
    return 0;
  }
  DropReceivedCopy();
  // Only what was ordered leaves: another instance may have added to the cart meanwhile. (Items
  // a check-out took left the saved cart when it took them.)
  if (&paid == this) RemoveItems(ordered);
  return 1;
}

std::string CCart::KeptOrderDocument(const std::string& returned) const {
  CPubXmlParser document;
  xmlDocPtr created = XMLWrapper_CreateDocument();
  document.Attach(created);
  CPubXmlNode root = XMLWrapper_CreateRootNode(created, u"unrecorded");
  if (!root.IsValid()) return returned;
  root.SetPropValue(u"time", CurrentDateTime());
  // The record of the items being paid for, which goes once the order is recorded.
  const CCart& paid = m_orderCart ? *m_orderCart : *this;
  if (!paid.RecordName().empty()) root.SetPropValue(u"record", qim::pc::ToUtf16(paid.RecordName()).c_str());
  if (!paid.SubmittingSession().empty())
    root.SetPropValue(u"session", qim::pc::ToUtf16(paid.SubmittingSession()).c_str());
  root.AddChild(u"returned").SetContentValue(qim::pc::ToUtf16(returned).c_str());
  paid.WriteCartNode(root.AddChild(u"cart"));
  unsigned char* bytes = nullptr;
  int length = 0;
  if (!XMLWrapper_DumpToMemory(created, &bytes, &length, "UTF-8") || !bytes) return returned;
  std::string text(reinterpret_cast<const char*>(bytes), std::size_t(length));
  XMLWrapper_FreeMemory(bytes);
  return text;
}

bool CCart::LoadKeptOrder(const char16_t* path) {
  CPubXmlParser document;
  if (!path || !document.Open(path)) return false;
  const CPubXmlNode root = document.GetRootNode();
  CPubXmlNode returnedNode, cartNode;
  if (!root.IsValid() || !root.CompareNodeName(u"unrecorded") || !root.GetFirstChildByName(u"returned", returnedNode) ||
      !root.GetFirstChildByName(u"cart", cartNode))
    return false;
  CPubAutoReleaseXMLChar content = XMLWrapper_GetContentValue(returnedNode.GetNode());
  const auto* raw = reinterpret_cast<const char*>(static_cast<unsigned char*>(content));
  const std::string returned = raw ? raw : "";
  SubmittedOrder order;
  std::vector<COprAutoPtr<CCartItem>> items;
  if (!ParseReturnedOrder(returned.data(), int(returned.size()), order) || !ReadCartNode(cartNode, items)) return false;
  for (const COprAutoPtr<CCartItem>& item : items) AppendItem(item);
  // The time the order was placed, not the time it is recorded.
  if (!root.GetPropValue(u"time", order.dateTime)) order.dateTime = CurrentDateTime();
  m_order = order;
  CQimStringW record, session;
  if (root.GetPropValue(u"record", record)) m_recordName = qim::pc::ToUtf8(static_cast<const char16_t*>(record));
  if (root.GetPropValue(u"session", session))
    m_submittingSession = qim::pc::ToUtf8(static_cast<const char16_t*>(session));
  return true;
}

std::u16string CCart::RecoveryFileFor(const std::string& returned) {
  std::u16string kept = m_receivedCopy.empty() ? KeepRecoveryFile(returned) : m_receivedCopy;
  m_receivedCopy.clear();
  return kept;
}

void CCart::DropReceivedCopy() {
  if (!m_receivedCopy.empty()) ::unlink(qim::pc::ToUtf8(m_receivedCopy).c_str());
  m_receivedCopy.clear();
}

std::u16string CCart::KeepRecoveryFile(const std::string& returned) {
  if (!m_config || !*m_config->GetUserOrderFolder()) return {};
  const std::string text = KeptOrderDocument(returned);
  const std::string base = qim::pc::ToUtf8(m_config->GetUserOrderFolder());
  const std::tm local = LocalNow();
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  // The history folder first; when it cannot take the file, the folder above it. Written as
  // every stored file is (a temporary file in the same folder, flushed, renamed), so a kill
  // leaves it whole or not at all; the process id in the name keeps two processes' files apart.
  const std::string process = std::to_string(::getpid());
  for (const std::string& folder : {base + "/history", base}) {
    ::mkdir(folder.c_str(), 0700);
    for (int n = 0; n < 100; ++n) {
      std::string path = folder + "/" + kKeptOrderPrefix + stamp + "-" + process;
      if (n) path.append("-").append(std::to_string(n));
      path += ".xml";
      struct stat existing {};
      if (::lstat(path.c_str(), &existing) == 0) continue;
      if (platform::mac::WriteFileAtomically(path, text, 0600)) return qim::pc::ToUtf16(path);
      qlog::Warning("order core: the returned order data could not be kept in %s: %s", path.c_str(),
                    std::strerror(errno));
      break;
    }
  }
  qlog::Error("order core: the returned order data could not be kept anywhere");
  return {};
}

}  // namespace OrderProducts
