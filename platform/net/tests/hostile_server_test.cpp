// Answers a hostile or broken server can give: very large bodies (kept in memory only up to
// a cap, saved to files whole) and a trickle that would keep a transfer alive forever.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "order_server/scratch_dir.h"
#include "platform/net/http_contact.h"
#include "qim/pc/utf.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class LocalServer {
 public:
  LocalServer() {
    server_.Post("/big", [](const httplib::Request& request, httplib::Response& response) {
      response.set_content(std::string(std::stoul(request.get_param_value("bytes")), 'a'), "text/plain");
    });
    server_.Get("/big", [](const httplib::Request& request, httplib::Response& response) {
      response.set_content(std::string(std::stoul(request.get_param_value("bytes")), 'a'), "text/plain");
    });
    // One byte every 100 ms, for at most 20 s: 10 bytes a second, each within the stall time.
    server_.Post("/drip", [](const httplib::Request&, httplib::Response& response) {
      response.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
        if (offset >= 200 || !sink.is_writable()) return false;
        std::this_thread::sleep_for(100ms);
        return sink.write("x", 1);
      });
    });
    // 2 KiB every 200 ms, for at most 40 s: faster than the low-speed limit.
    server_.Post("/steady", [](const httplib::Request&, httplib::Response& response) {
      response.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
        if (offset >= 200 * 2048 || !sink.is_writable()) return false;
        std::this_thread::sleep_for(200ms);
        return sink.write(std::string(2048, 'x').data(), 2048);
      });
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(1ms);
  }
  ~LocalServer() {
    server_.stop();
    thread_.join();
  }
  std::u16string Site() const { return qim::pc::ToUtf16("127.0.0.1:" + std::to_string(port_)); }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

struct Answer {
  int result = -100;
  unsigned long length = 0;
};

void KeepAnswer(int result, char*, unsigned long length, void* context) {
  *static_cast<Answer*>(context) = {result, length};
}

Answer Transfer(LocalServer& server, const std::u16string& url, long stallMs, const char* method,
                const char16_t* saveFile = nullptr, long deadlineMs = CHttpContact::kDefaultDeadlineMs) {
  CHttpContact contact(stallMs, -1);
  contact.SetDeadline(deadlineMs);
  Answer answer;
  const std::u16string site = server.Site();
  const std::string body = "<request/>";
  contact.StartServerContact(body.data(), body.size(), nullptr, nullptr, nullptr, KeepAnswer, &answer, site.c_str(),
                             url.c_str(), saveFile, 0, method, 80);
  return answer;
}

TEST(HostileServer, LargeAnswersArriveQuicklyUpToTheCap) {
  LocalServer server;
  const auto start = std::chrono::steady_clock::now();
  const Answer fifty = Transfer(server, u"/big?bytes=52428800", 60000, "POST");
  EXPECT_EQ(fifty.result, kContactOk);
  EXPECT_EQ(fifty.length, 52428800u);
  // Copying the whole answer on every chunk took minutes; geometric growth takes well under a
  // second here (the bound leaves room for sanitizer builds on a busy machine).
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);

  const Answer tooLarge = Transfer(server, u"/big?bytes=68157440", 60000, "POST");
  EXPECT_EQ(tooLarge.result, kContactOutOfMemory);
}

TEST(HostileServer, AnswersBeyondTheCapStreamToAFile) {
  LocalServer server;
  ordersrv::ScratchDir scratch;
  const fs::path target = fs::path(scratch / "big.bin");
  const std::u16string targetText = qim::pc::ToUtf16(target.string());
  const Answer saved = Transfer(server, u"/big?bytes=68157440", 60000, "GET", targetText.c_str());
  EXPECT_EQ(saved.result, kContactOk);
  EXPECT_EQ(fs::file_size(target), 68157440u);
}

TEST(HostileServer, ATrickleFailsWithinTheStallTime) {
  LocalServer server;
  const auto start = std::chrono::steady_clock::now();
  const Answer dripped = Transfer(server, u"/drip", 1000, "POST");
  EXPECT_NE(dripped.result, kContactOk);
  // The trickle would last 20 s; it fails after the low-speed window.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 15s);
}

TEST(HostileServer, ASteadyEndlessAnswerEndsAtTheRequestsDeadline) {
  LocalServer server;
  const auto start = std::chrono::steady_clock::now();
  const Answer endless = Transfer(server, u"/steady", 1000, "POST", nullptr, 1500);
  EXPECT_EQ(endless.result, kContactTimedOut);
  // The answer would last 40 s.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

// Answers each connection at once, before reading the request, then reads it to the end: one
// perform call of the client then sends the request and finds the answer waiting.
class AnswerAtOnceServer {
 public:
  AnswerAtOnceServer() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(listener_, 8) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ADD_FAILURE() << "no listening socket";
      return;
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~AnswerAtOnceServer() {
    shutdown(listener_, SHUT_RDWR);  // wakes the accept
    if (thread_.joinable()) thread_.join();
    close(listener_);
  }
  std::u16string Site() const { return qim::pc::ToUtf16("127.0.0.1:" + std::to_string(port_)); }

 private:
  void Serve() {
    static constexpr char kAnswer[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
    for (;;) {
      const int peer = accept(listener_, nullptr, nullptr);
      if (peer < 0) return;
      if (write(peer, kAnswer, sizeof(kAnswer) - 1) == sizeof(kAnswer) - 1) {
        char buffer[4096];
        pollfd wait{peer, POLLIN, 0};
        while (poll(&wait, 1, 10000) > 0 && read(peer, buffer, sizeof(buffer)) > 0) {
        }
      }
      close(peer);
    }
  }

  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
};

int NoteKind(int kind, long, long, void* context) {
  static_cast<std::vector<int>*>(context)->push_back(kind);
  return 0;
}

// The caller learns that its request went out before it hears of the answer, however the
// transfer's steps fall into curl's calls.
TEST(HostileServer, AnAnswerWaitingBeforeTheRequestIsSentIsReportedAfterIt) {
  AnswerAtOnceServer server;
  const std::u16string site = server.Site();
  const std::string body = "<request/>";
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    CHttpContact contact(10000, -1);
    std::vector<int> kinds;
    Answer answer;
    contact.StartServerContact(body.data(), body.size(), nullptr, NoteKind, &kinds, KeepAnswer, &answer, site.c_str(),
                               u"/", nullptr, 0, "POST", 80);
    EXPECT_EQ(answer.result, kContactOk);
    ASSERT_GE(kinds.size(), 3u);
    EXPECT_EQ(kinds.front(), CONTACT_PROGRESS_SENT);
    EXPECT_EQ(kinds[1], CONTACT_PROGRESS_RECEIVED);
  }
}

}  // namespace
