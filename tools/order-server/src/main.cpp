// order-server: the local order server for trying the whole ordering flow on
// this machine. Serves on 127.0.0.1 until interrupted.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "order_server/order_server.h"

namespace {

// Both callers return 2 right after this, so a wrong command line can be told from a failure at
// run time, which returns 1. The text goes to stderr and leaves stdout to the serving messages.
void Usage() {
  std::fprintf(stderr,
               "usage: order-server --port N --data DIR [--store DIR] [--https] [--cert FILE]\n"
               "                    [--fault ROUTE=KIND[,times=N][,ms=M]]...\n"
               "  --port N     port on 127.0.0.1 (0 picks a free one)\n"
               "  --data DIR   catalog.xml, hosts.xml, resversion.xml and resources/\n"
               "  --store DIR  received orders, uploads and requests.log (default ./order-server-store)\n"
               "  --https      serve HTTPS with a certificate made at start\n"
               "  --cert FILE  where to write that certificate (default STORE/certificate.pem)\n"
               "  --fault      make a route misbehave: ROUTE is hosts, catalog, cataversion, resources,\n"
               "               orderstatus, filesize, upload, complete or billing; KIND is error,\n"
               "               notfound, servererror, stall, drip, redirect, wrongroot, truncated,\n"
               "               drop or delay; times=N limits it to N requests, ms=M sets the\n"
               "               stall, drip interval or delay\n");
}

}  // namespace

// Works in a fixed order: read the options, probe the data files, block the signals, start the
// server, then sleep in sigwait until SIGINT or SIGTERM. Faults are only collected while parsing,
// because the server object that takes them is built from the finished options.
int main(int argc, char** argv) {
  ordersrv::ServerOptions options;
  options.storeDir = "order-server-store";
  options.keepRequests = false;  // requests.log has them; memory must not grow with every upload
  std::string certificatePath;
  std::vector<std::pair<std::string, ordersrv::Fault>> faults;
  bool havePort = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    // An option that needs a value but stands last matches none of the value branches and ends in
    // the usage text, so argv is not read past its end.
    const bool hasValue = i + 1 < argc;
    if (argument == "--port" && hasValue) {
      char* end = nullptr;
      const long port = std::strtol(argv[++i], &end, 10);
      // Text left over after the number, as in "80x", stops strtol early and is refused. A number
      // too large for long comes back as LONG_MAX and fails the range test.
      if (*end != '\0' || port < 0 || port > 65535) {
        std::fprintf(stderr, "order-server: bad port \"%s\"\n", argv[i]);
        return 2;
      }
      options.port = static_cast<int>(port);
      havePort = true;
    } else if (argument == "--data" && hasValue) {
      options.dataDir = argv[++i];
    } else if (argument == "--store" && hasValue) {
      options.storeDir = argv[++i];
    } else if (argument == "--cert" && hasValue) {
      certificatePath = argv[++i];
    } else if (argument == "--fault" && hasValue) {
      std::string route;
      ordersrv::Fault fault;
      if (!ordersrv::ParseFaultOption(argv[++i], route, fault)) {
        std::fprintf(stderr, "order-server: bad fault \"%s\"\n", argv[i]);
        return 2;
      }
      faults.emplace_back(route, fault);
    } else if (argument == "--https") {
      options.https = true;
    } else {
      Usage();
      return 2;
    }
  }
  if (!havePort || options.dataDir.empty()) {
    Usage();
    return 2;
  }
  // Opening the files here reports a wrong data directory at once; otherwise the mistake would
  // show only as a 500 on the first request for that document.
  for (const char* file : {"catalog.xml", "hosts.xml", "resversion.xml"}) {
    const std::string path = options.dataDir + "/" + file;
    if (FILE* probe = std::fopen(path.c_str(), "rb")) {
      std::fclose(probe);
    } else {
      std::fprintf(stderr, "order-server: cannot read %s\n", path.c_str());
      return 1;
    }
  }

  // Signals are taken by sigwait below, never by the server's threads.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // New threads inherit the mask of the thread that makes them, so this must come before Start. A
  // signal that arrives while the server is still starting stays pending until sigwait takes it.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  ordersrv::OrderServer server(options);
  // Set before Start, so that even the first request meets its fault. When a route is named twice,
  // the later fault replaces the earlier one.
  for (const auto& [route, fault] : faults) server.SetFault(route, fault);
  if (!server.Start()) {
    std::fprintf(stderr, "order-server: %s\n", server.LastError().c_str());
    return 1;
  }
  std::printf("order-server: serving %s (data %s, store %s)\n", server.BaseUrl().c_str(), options.dataDir.c_str(),
              options.storeDir.c_str());
  if (options.https) {
    if (certificatePath.empty()) certificatePath = options.storeDir + "/certificate.pem";
    // Start makes the certificate, so it can be written only now.
    if (!server.WriteCertificate(certificatePath)) {
      std::fprintf(stderr, "order-server: cannot write %s\n", certificatePath.c_str());
      return 1;
    }
    std::printf("order-server: certificate in %s\n", certificatePath.c_str());
  }
  // A stdout that is a pipe is buffered in blocks; without the flush, a script waiting for the
  // address, which it needs with port 0, would see nothing while sigwait blocks.
  std::fflush(stdout);
  int received = 0;
  sigwait(&signals, &received);
  std::printf("order-server: stopping\n");
  server.Stop();
  return 0;
}
