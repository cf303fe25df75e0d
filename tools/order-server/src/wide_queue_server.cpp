#include "wide_queue_server.h"

#include <sys/socket.h>

namespace ordersrv {

void WideQueueServer::WidenAcceptQueue() {
  // A second listen() on a listening socket only changes its queue's length.
  if (svr_sock_ != INVALID_SOCKET) ::listen(svr_sock_, SOMAXCONN);
}

}  // namespace ordersrv
