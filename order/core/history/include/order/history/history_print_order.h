// One submitted order as the history lists it: its identity, state, money,
// ship address, server endpoints and, read on first request, its cart items.
#pragma once

#include <string>

#include "order/cartane/opr_unknown.h"
#include "order/cartane/our_list.h"
#include "qim/strings/qim_string.h"

namespace OrderProducts {

class CHistoryManager;

class CHistoryPrintOrder : public COprObject<IHistoryPrintOrder, g_IHistoryPrintOrder> {
 public:
  // Texts of at most this many characters are kept for the random number and the date-time.
  static constexpr int kShortTextMax = 63;
  // Transaction ids must be shorter than this.
  static constexpr int kTransactionIdCapacity = 128;

  CHistoryPrintOrder(const char16_t* orderFile, CHistoryManager* manager);

  uint32_t GetOrderID(uint32_t* out) override;
  uint32_t GetRandomNumber(char16_t* buffer, uint32_t* length) override;
  uint32_t GetTransactionID(char16_t* buffer, uint32_t* length) override;
  uint32_t GetOrderDateTime(char16_t* buffer, uint32_t* length) override;
  uint32_t GetUploadSite(char16_t* buffer, uint32_t* length) override;
  uint32_t GetUploadUrl(char16_t* buffer, uint32_t* length) override;
  uint32_t GetCompleteSite(char16_t* buffer, uint32_t* length) override;
  uint32_t GetCompleteUrl(char16_t* buffer, uint32_t* length) override;
  uint32_t GetFileSizeSite(char16_t* buffer, uint32_t* length) override;
  uint32_t GetFileSizeUrl(char16_t* buffer, uint32_t* length) override;
  uint32_t GetStatusSite(char16_t* buffer, uint32_t* length) override;
  uint32_t GetStatusUrl(char16_t* buffer, uint32_t* length) override;
  uint32_t GetDiscountAmount(double* out) override;
  uint32_t GetCouponAmount(double* out) override;
  uint32_t GetSubtotal(double* out) override;
  uint32_t GetShipAddressXml(char* buffer, uint32_t* length) override;
  uint32_t GetShippingFee(double* out) override;
  uint32_t GetTax(double* out) override;
  uint32_t GetTotal(double* out) override;
  // The status; with both pointers also its text from the order string table.
  uint32_t GetStatus(char16_t* buffer, uint32_t* length) override;
  uint32_t SetStatus(EOrderStatus status) override;
  uint32_t IsDeleteEnable() override;
  uint32_t GetPreProcessStatus() override;
  uint32_t GetHistoryCartItems(IOurList** out) override;
  uint32_t GetCurrency(ESupportedCurrency* currency, char16_t* symbol) override;
  uint32_t SetTransactionID(const char16_t* id) override;

  // Setters used while the status file is read.
  void SetOrderID(uint32_t id) { m_orderId = id; }
  void SetRandomNumber(const char16_t* text);   // null or longer than 63: ignored
  void SetOrderDateTime(const char16_t* text);  // null or longer than 63: ignored
  void SetCurrency(ESupportedCurrency code, char16_t symbol);
  void SetShipAddressXml(std::string xml) { m_shipAddressXml = std::move(xml); }

  enum Amount { kDiscount, kCoupon, kSubtotal, kShippingFee, kTotal, kTax, kAmountCount };
  void SetAmount(Amount which, double value) { m_amounts[which] = value; }

  enum Endpoint {
    kUploadSite,
    kUploadUrl,
    kCompleteSite,
    kCompleteUrl,
    kFileSizeSite,
    kFileSizeUrl,
    kStatusSite,
    kStatusUrl,
    kEndpointCount
  };
  void SetEndpoint(Endpoint which, const char16_t* text) { m_endpoints[which] = text; }
  const CQimStringW& EndpointText(Endpoint which) const { return m_endpoints[which]; }

  uint32_t OrderID() const { return m_orderId; }
  EOrderStatus Status() const { return m_status; }
  const CQimStringW& TransactionID() const { return m_transactionId; }
  const CQimStringW& OrderFile() const { return m_orderFile; }

  // Reads the order file into the item list: 1 when read, 0 otherwise (items
  // appended before a failure stay).
  int LoadOrderXMLFile();

 protected:
  ~CHistoryPrintOrder() override;

 private:
  double m_amounts[kAmountCount] = {};
  EOrderStatus m_status = eOrderUnknown;
  ESupportedCurrency m_currency = eCurrencyUSD;
  char16_t m_symbol = 0;
  uint32_t m_orderId = 0;
  CQimStringW m_transactionId;
  CQimStringW m_randomNumber;
  CQimStringW m_dateTime;
  CQimStringW m_orderFile;
  std::string m_shipAddressXml;
  CQimStringW m_endpoints[kEndpointCount];
  CHistoryManager* m_manager;
  COurList* m_items = nullptr;
};

}  // namespace OrderProducts
