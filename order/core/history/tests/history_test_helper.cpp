// history_test_helper hold <folder>: takes the history lock of that folder,
//   prints "locked", lets go when a line arrives, prints "released".
// history_test_helper append <Cartane bundle> <first id> <count>: records that
//   many one-product orders in the history of the preference folders named by
//   the environment, prints "done" (or "failed <id>").
#include <cstdio>
#include <string>

#include "order/history/history_lock.h"
#include "order/history/history_manager.h"
#include "platform/mac/bundle.h"

using namespace OrderProducts;

namespace {

int Hold(const char* folder) {
  qim::pc::QimNamedLock lock(folder, kHistoryLockName);
  if (!lock.Lock()) return 1;
  std::printf("locked\n");
  std::fflush(stdout);
  for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar()) {
  }
  lock.Unlock();
  std::printf("released\n");
  return 0;
}

int Append(const char* bundleFolder, uint32_t firstId, uint32_t count) {
  if (!platform::mac::Bundle::Open(bundleFolder)) return 1;
  COprAutoPtr<CGlobalConfig> config(new CGlobalConfig);
  config->Init(u"", u"Quillora", u"", u"GM-TEST", u"Quillora", u"5.0", u"en", u"USD");
  COprAutoPtr<CHistoryManager> history(new CHistoryManager);
  history->SetGlobalConfig(config);
  for (uint32_t id = firstId; id < firstId + count; ++id) {
    // A cart starts from the saved cart: the ordered item leaves it again, as at check-out,
    // or each order would carry every earlier one.
    COprAutoPtr<CCart> cart(new CCart(nullptr, history));
    cart->SetGlobalConfig(config);
    COprAutoPtr<CBundle> bundle(new CBundle);
    bundle->AddResource(eResJpg, u"pano.jpg", u"/pictures/pano.jpg", 0, 1);
    COprAutoPtr<CCreatedProduct> product(new CCreatedProduct);
    product->SetID(1001);
    product->SetQuantity(1);
    product->SetBundle(bundle);
    COprAutoPtr<CCartItem> item(new CCartItem);
    item->AddProduct(product);
    cart->AddItem(item);
    SubmittedOrder order;
    order.orderId = id;
    order.randomNumber = u"1";
    order.state = eOrderSubmitted;
    cart->SetSubmittedOrder(order);
    if (!history->SaveOrderXMLFile(cart, history->OrderFilePath(id).c_str()) ||
        !history->UpdateHistoryStatusXMLFile(cart) || !cart->RemoveItems({item})) {
      std::printf("failed %u\n", id);
      return 1;
    }
  }
  std::printf("done\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "hold" && argc == 3) return Hold(argv[2]);
  if (mode == "append" && argc == 5)
    return Append(argv[2], static_cast<uint32_t>(std::stoul(argv[3])), static_cast<uint32_t>(std::stoul(argv[4])));
  return 2;
}
