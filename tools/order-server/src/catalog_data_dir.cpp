#include "order_server/order_server.h"

namespace ordersrv {

// The only object that holds the clone's path, so the tests' objects stay the same in every clone.
std::string CatalogDataDir() {
  return ORDER_SERVER_DATA_DIR;
}

}  // namespace ordersrv
