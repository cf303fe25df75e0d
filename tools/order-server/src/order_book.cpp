/*
 * Keeps the orders in a map in memory and writes an order to its own XML file whenever it changes.
 * The constructor reads those files back, so ids go on from the highest one found. An order is
 * opened, then submitted once, and its status can be set later. The public methods hold the mutex
 * during both the change and the write, and return copies, so callers hold no reference into the
 * map.
 */
#include "order_book.h"

#include <sstream>

#include "platform/mac/atomic_file.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "xml_text.h"

namespace ordersrv {
namespace fs = std::filesystem;

namespace {

// Each thread has its own generator, so no lock is needed here. The result stays text because it
// may begin with zeros.
std::string RandomDigits(size_t count) {
  static thread_local std::mt19937 generator{std::random_device{}()};
  std::uniform_int_distribution<int> digit(0, 9);
  std::string text;
  for (size_t i = 0; i < count; ++i) text.push_back(static_cast<char>('0' + digit(generator)));
  return text;
}

}  // namespace

// The directory has to exist before Load lists it and before the first Save.
OrderBook::OrderBook(std::string storeDir) : dir_(std::move(storeDir) + "/orders") {
  std::error_code error;
  fs::create_directories(dir_, error);
  Load();
}

// The id and the submitted flag of the draft are overwritten; the other fields are kept as given.
uint32_t OrderBook::Open(ServerOrder draft) {
  std::lock_guard lock(mutex_);
  ServerOrder order = std::move(draft);
  order.id = nextId_++;
  order.submitted = false;
  orders_[order.id] = order;
  Save(order);
  return order.id;
}

std::optional<ServerOrder> OrderBook::Find(uint32_t id) const {
  std::lock_guard lock(mutex_);
  const auto found = orders_.find(id);
  if (found == orders_.end()) return std::nullopt;
  return found->second;
}

// Works once per order: an unknown id and an order already submitted both give nullopt, so a
// repeated submission cannot replace the address or the numbers already handed out.
std::optional<ServerOrder> OrderBook::Submit(uint32_t id, std::string addressXml, bool giveTransactionId) {
  std::lock_guard lock(mutex_);
  const auto found = orders_.find(id);
  if (found == orders_.end() || found->second.submitted) return std::nullopt;
  ServerOrder& order = found->second;
  order.submitted = true;
  order.addressXml = std::move(addressXml);
  order.randomNumber = RandomDigits(8);
  if (giveTransactionId) order.transactionId = std::string("T").append(RandomDigits(10));
  Save(order);
  return order;
}

bool OrderBook::SetStatus(uint32_t id, int status) {
  std::lock_guard lock(mutex_);
  auto found = orders_.find(id);
  if (found == orders_.end()) {
    // Marked as submitted because status and completion requests pass over orders that are not.
    ServerOrder order;  // an order another server run took
    order.id = id;
    order.submitted = true;
    found = orders_.emplace(id, order).first;
  }
  found->second.status = status;
  Save(found->second);
  return true;
}

// Takes no lock itself; its callers already hold the mutex, which is not recursive. The address
// goes out unescaped because it is markup already, while the request is escaped to be kept as
// plain text inside its element.
void OrderBook::Save(const ServerOrder& order) const {
  const std::string path = dir_ + "/" + std::to_string(order.id) + ".xml";
  std::ostringstream out;
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<order id=\"" << order.id << "\" submitted=\"" << (order.submitted ? 1 : 0) << "\" randomnum=\""
      << Escape(order.randomNumber) << "\" transactionid=\"" << Escape(order.transactionId) << "\" status=\""
      << order.status << "\" producttotal=\"" << Escape(order.productTotal) << "\" shippingtotal=\""
      << Escape(order.shippingTotal) << "\" total=\"" << Escape(order.total) << "\">\n"
      << order.addressXml << "\n<request>" << Escape(order.request) << "</request>\n</order>\n";
  platform::mac::WriteFileAtomically(path, out.str());
}

void OrderBook::Load() {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(dir_, error)) {
    if (entry.path().extension() != ".xml") continue;
    std::ifstream in(entry.path());
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const XmlDoc doc = ParseXml(text);
    xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!NameIs(root, "order")) continue;
    ServerOrder order;
    order.id = static_cast<uint32_t>(ToNumber(Attribute(root, "id"), 0));
    // Zero stands for a missing or unreadable id here; Open counts up from 5001.
    if (order.id == 0) continue;
    order.submitted = ToNumber(Attribute(root, "submitted"), 0) != 0;
    order.randomNumber = Attribute(root, "randomnum");
    order.transactionId = Attribute(root, "transactionid");
    order.status = static_cast<int>(ToNumber(Attribute(root, "status"), kOrderInProcess));
    order.productTotal = Attribute(root, "producttotal");
    order.shippingTotal = Attribute(root, "shippingtotal");
    order.total = Attribute(root, "total");
    order.request = Text(FirstChild(root, "request"));
    orders_[order.id] = order;
    // With files for 5001 and 5007, the next order gets 5008, whatever order the directory lists
    // them in.
    if (order.id >= nextId_) nextId_ = order.id + 1;
  }
}

}  // namespace ordersrv
