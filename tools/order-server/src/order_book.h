// Orders the server knows: opened by the billing page, submitted with an
// address, completed by the uploader. Kept as <store>/orders/<id>.xml so a
// restarted server still answers status queries for them.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace ordersrv {

// Server status codes of the status reply.
inline constexpr int kOrderInProcess = 4;
inline constexpr int kOrderCompleted = 3;
inline constexpr int kOrderCanceled = 9;

struct ServerOrder {
  uint32_t id = 0;
  bool submitted = false;
  std::string randomNumber;
  std::string transactionId;
  int status = kOrderInProcess;
  std::string productTotal, shippingTotal, total;  // decimal texts
  std::string addressXml;                          // <address>...</address>
  std::string request;                             // the "submitorder" request as received
};

class OrderBook {
 public:
  explicit OrderBook(std::string storeDir);

  // A new order for a billing session (request and totals of draft); returns its id.
  uint32_t Open(ServerOrder draft);
  std::optional<ServerOrder> Find(uint32_t id) const;
  // Fills in the buyer's address and the ids the client keeps; false when unknown.
  std::optional<ServerOrder> Submit(uint32_t id, std::string addressXml, bool giveTransactionId);
  bool SetStatus(uint32_t id, int status);

 private:
  void Save(const ServerOrder& order) const;
  void Load();

  std::string dir_;
  mutable std::mutex mutex_;
  std::map<uint32_t, ServerOrder> orders_;
  uint32_t nextId_ = 5001;
};

}  // namespace ordersrv
