/*
 * Starts a real manager against a local HTTPS server, first without and then with the server's
 * certificate as an extra trusted one. Each case compares the first recorded steps and the first
 * requested routes with the expected ones, using fresh folders and a reset server.
 */
#include <gtest/gtest.h>

#include "manager_recorder.h"
#include "order_test_env.h"
#include "platform/net/tls_settings.h"

namespace OrderProducts {
namespace {

using Steps = std::vector<std::pair<int, int>>;

TEST(ManagerOverHttps, RefusesAnUntrustedServerAndStartsOnceItIsTrusted) {
  ordertest::LocalServer& local = ordertest::LocalServer::Get(/*https=*/true);
  struct Case {
    bool trusted;
    Steps steps;
    std::vector<std::string> firstRoutes;
  };
  // Each pair is a step followed by its result, where -1 means failure.
  const Case cases[] = {
      {false, Steps{{3, 0}, {4, -1}, {9, -1}}, {}},
      {true, Steps{{3, 0}, {4, 0}, {9, 0}}, {"hosts", "catalog"}},
  };
  for (const Case& c : cases) {
    ordersrv::ScratchDir folders;
    ordertest::UseFolders(folders.Path());
    local.Reset();
    net::SetExtraCaFile(c.trusted ? local.CertificateFile() : "");
    ordertest::ManagerRecorder recorder;
    auto* manager = new CCartaneManager;
    manager->AddRef();
    ASSERT_EQ(recorder.Start(manager), 0u);
    ASSERT_TRUE(recorder.WaitForStep(eStepStartFinished));
    // Stop joins both threads, so the recorded steps and routes no longer change while they are
    // compared.
    manager->Stop();
    // The resource thread may have begun before Stop; the start thread's steps decide.
    ASSERT_GE(recorder.steps.size(), c.steps.size()) << c.trusted;
    EXPECT_EQ(Steps(recorder.steps.begin(), recorder.steps.begin() + c.steps.size()), c.steps) << c.trusted;
    // An untrusted server never sees a request: the handshake fails first.
    const auto routes = local.Server().RouteSequence();
    ASSERT_GE(routes.size(), c.firstRoutes.size()) << c.trusted;
    EXPECT_EQ(std::vector<std::string>(routes.begin(), routes.begin() + c.firstRoutes.size()), c.firstRoutes)
        << c.trusted;
    if (!c.trusted) {
      EXPECT_TRUE(routes.empty());
    }
    manager->Release();
  }
  // The setting outlives the manager, so it is put back for tests that run later in this process.
  net::SetExtraCaFile("");
}

}  // namespace
}  // namespace OrderProducts
