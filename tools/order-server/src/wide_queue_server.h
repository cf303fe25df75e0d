// The library's HTTP server with a long queue of connections not yet accepted: with the
// library's short one, a burst of clients has its connections refused and retried a second
// later, and a normal client arriving in the burst waits as long.
#pragma once

#include <httplib.h>

namespace ordersrv {

class WideQueueServer : public httplib::Server {
 public:
  // Call after binding.
  void WidenAcceptQueue();
};

}  // namespace ordersrv
