// The chunked resumable upload against the local order server: the request
// sequence, resuming, restarts, server verdicts, bounded retries, the stop
// flag, and the reply handlers.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "order/uploader/rems_client.h"
#include "order/uploader/rems_client_mgr.h"
#include "order_server/order_server.h"
#include "platform/net/tls_settings.h"
#include "qim/pc/utf.h"
#include "uploader_test_env.h"

namespace remsatest {
namespace {

using namespace std::chrono_literals;
using remsa::UPLOADSIZE;

// These ids also name the stored file: uploads/5001/2-3.bin.
constexpr uint32_t kOrder = 5001;
constexpr uint32_t kImage = 2;
constexpr uint32_t kBundle = 3;
// Chosen to need two full chunks and a shorter one: 5,000,000 + 5,000,000 + 2,000,000.
constexpr uint32_t kTwelveMillion = 12000000;

// One post as the server saw it.
struct Post {
  std::string route;
  size_t bodySize;
  bool later;  // "&UploadType=1"

  // Lets EXPECT_EQ compare whole request lists.
  bool operator==(const Post& other) const {
    return route == other.route && bodySize == other.bodySize && later == other.later;
  }
};
// gtest prints the posts of a failed comparison with this, for example "upload(5000000,later)".
std::ostream& operator<<(std::ostream& out, const Post& post) {
  return out << post.route << "(" << post.bodySize << (post.later ? ",later" : "") << ")";
}
// A size query is a post with an empty body.
const Post kSize{"filesize", 0, false};
Post First(size_t size) {
  return {"upload", size, false};
}
Post Later(size_t size) {
  return {"upload", size, true};
}

class ChunkedUploadTest : public UploaderTest {
 protected:
  // A failed ASSERT here keeps gtest from running the test body, so the tests may use server_
  // unchecked.
  void SetUp() override {
    UploaderTest::SetUp();
    server_ = StartServer(root_ / "store");
    ASSERT_NE(server_, nullptr);
    site_ = qim::pc::ToUtf16(server_->Site());
  }
  // The picture file and its record as the order's resource list gives it.
  ResDesc Resource(const std::string& name, const std::string& bytes, uint32_t image = kImage) {
    // The recorded size equals the bytes written; a test that wants a mismatch changes dwFileSize
    // afterwards.
    const fs::path path = fs::path(root_.Path()) / name;
    WriteFile(path, bytes);
    ResDesc resource;
    resource.dwOrderID = kOrder;
    resource.dwBundleID = kBundle;
    resource.dwResourceID = image;
    resource.strRandom = u"48151623";
    resource.strPath = qim::pc::ToUtf16(path.string()).c_str();
    resource.strTitle = u"Harbour";
    resource.dwFileSize = static_cast<uint32_t>(bytes.size());
    return resource;
  }
  // Takes the chunked overload, the one that is also given the size query's address.
  int Upload(CRemsClient& client, ResDesc& resource) {
    return client.DoUpload(&resource, site_.c_str(), u"/ovelt/fileuploader.aspx", u"/ovelt/filesize.aspx");
  }
  std::vector<Post> Posts() const {
    std::vector<Post> posts;
    // The search text has "&" on both sides, so "UploadType=10" would not count as a later chunk,
    // nor would the parameter at the very start or end of the query.
    for (const auto& request : server_->Requests())
      posts.push_back({request.route, request.bodySize, request.query.find("&UploadType=1&") != std::string::npos});
    return posts;
  }
  // The resource id comes before the bundle id in the file name.
  fs::path Stored(uint32_t image = kImage) const {
    return fs::path(root_.Path()) / "store/uploads" / std::to_string(kOrder) /
           (std::to_string(image) + "-" + std::to_string(kBundle) + ".bin");
  }

  std::unique_ptr<ordersrv::OrderServer> server_;
  std::u16string site_;
  // The second value is the stall time-out, the one the failure test sets from stallMs.
  remsa::UploadTimings quick_{20, 30000};
};

// Compares the complete list of requests for each starting state of the store. All cases share one
// server and one stored path, so faults, stored file and request log are reset for each.
TEST_F(ChunkedUploadTest, RequestSequencesByWhatTheServerHolds) {
  // What lies in the store before the upload starts.
  enum class Held { kNothing, kPrefix, kMoreThanTheFile, kWrongBytes };
  struct Case {
    const char* name;
    Held held;
    ordersrv::FaultKind fault;
    int errorCode;
    int outcome;
    std::vector<Post> posts;
  };
  // A size query goes before each post, and an empty later post closes the upload once the server
  // holds all 12,000,000 bytes.
  const std::vector<Post> fresh = {kSize, First(UPLOADSIZE), kSize, Later(UPLOADSIZE),
                                   kSize, Later(2000000),    kSize, Later(0)};
  // Too many bytes held: the first chunk follows the size query directly, without a second query,
  // so the list comes out equal to that of a fresh file.
  std::vector<Post> restartOnce = {kSize};
  restartOnce.insert(restartOnce.end(), fresh.begin() + 1, fresh.end());
  // The length is right, so the closing post is tried at once. It is refused for the digest, and
  // the upload starts over with a first chunk, again without a new query.
  std::vector<Post> badDigest = {kSize, Later(0)};
  badDigest.insert(badDigest.end(), fresh.begin() + 1, fresh.end());
  // The lists are exact. In the two refusal cases no request may follow the second chunk post, and
  // the empty closing post must be absent.
  const Case cases[] = {
      {"fresh file", Held::kNothing, ordersrv::FaultKind::kNone, 0, 0, fresh},
      {"empty replies to every chunk", Held::kNothing, ordersrv::FaultKind::kEmptyReply, 0, 0, fresh},
      {"3,000,000 bytes held",
       Held::kPrefix,
       ordersrv::FaultKind::kNone,
       0,
       0,
       {kSize, Later(UPLOADSIZE), kSize, Later(4000000), kSize, Later(0)}},
      {"more bytes held than the file has", Held::kMoreThanTheFile, ordersrv::FaultKind::kNone, 0, 0, restartOnce},
      {"whole file held with a wrong digest", Held::kWrongBytes, ordersrv::FaultKind::kNone, 0, 0, badDigest},
      {"upload expired",
       Held::kNothing,
       ordersrv::FaultKind::kErrorFrame,
       10044,
       remsa::kUploadExpired,
       {kSize, First(UPLOADSIZE), Later(UPLOADSIZE)}},
      {"order canceled",
       Held::kNothing,
       ordersrv::FaultKind::kErrorFrame,
       10021,
       remsa::kUploadCanceled,
       {kSize, First(UPLOADSIZE), Later(UPLOADSIZE)}},
  };
  const std::string bytes = PatternBytes(kTwelveMillion, 12);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_->ClearFaults();
    fs::remove(Stored());
    switch (c.held) {
      case Held::kNothing:
        break;
      case Held::kPrefix:
        // 9,000,000 bytes remain, sent as 5,000,000 and 4,000,000. Both are later chunks because
        // the server already holds a part.
        WriteFile(Stored(), bytes.substr(0, 3000000));
        break;
      case Held::kMoreThanTheFile:
        // Four bytes too many: 12,000,004 held for a file of 12,000,000.
        WriteFile(Stored(), bytes + "tail");
        break;
      case Held::kWrongBytes: {
        std::string wrong = bytes;
        // One changed byte keeps the length, so the digest alone can show the difference. XOR with
        // a non-zero value is sure to change the byte.
        wrong[7000000] ^= 0x55;
        WriteFile(Stored(), wrong);
        break;
      }
    }
    if (c.fault != ordersrv::FaultKind::kNone) {
      ordersrv::Fault fault;
      fault.kind = c.fault;
      fault.errorCode = c.errorCode;
      server_->SetFault(ordersrv::kRouteUpload, fault);
    }
    // Cleared right before the upload, so Posts() holds the requests of this case alone.
    server_->ClearRequests();
    CRemsClient client(nullptr, quick_);
    ResDesc resource = Resource("pano.jpg", bytes);
    EXPECT_EQ(Upload(client, resource), c.outcome);
    EXPECT_EQ(Posts(), c.posts);
    if (c.outcome == 0) {
      // EXPECT_TRUE on the comparison keeps gtest from printing twelve million bytes when it
      // fails.
      EXPECT_TRUE(ReadFile(Stored()) == bytes);
      EXPECT_EQ(resource.dwUploadedSize, kTwelveMillion);
    }
  }
}

// Temporary failures must end in a complete file, endless ones in kUploadNoAnswer. The server's
// count of written bytes shows whether a retry stored any part again.
TEST_F(ChunkedUploadTest, FailuresAreRetriedBoundedAndNothingIsStoredTwice) {
  struct Case {
    const char* name;
    const char* route;
    ordersrv::FaultKind fault;
    // -1 is used for the faults that last for the whole case.
    int times;
    int outcome;
    size_t uploadPosts;  // 0: not checked
    long stallMs = 30000;
    long giveUpAfterMs = 0;  // the server's silence that may end the upload
  };
  // The last two numbers of a row may be left out and then take the defaults above. The delayed
  // case sets a stall time-out of 2500 ms against an answer held back for 6000 ms.
  const Case cases[] = {
      {"dropped mid-body twice", ordersrv::kRouteUpload, ordersrv::FaultKind::kDrop, 2, 0, 0},
      {"500 three times", ordersrv::kRouteUpload, ordersrv::FaultKind::kServerError, 3, 0, 0},
      {"answer delayed past the stall time-out", ordersrv::kRouteUpload, ordersrv::FaultKind::kDelay, 1, 0, 0, 2500},
      {"size queries failing at first", ordersrv::kRouteFileSize, ordersrv::FaultKind::kServerError, 4, 0, 0},
      {"error code the uploader does not know", ordersrv::kRouteUpload, ordersrv::FaultKind::kErrorFrame, 2, 0, 0},
      {"500 without end", ordersrv::kRouteUpload, ordersrv::FaultKind::kServerError, -1, remsa::kUploadNoAnswer,
       remsa::kMaxFailuresInRow},
      // A server restarting refuses at once: many quick failures, within the silence allowed.
      {"500 thirty times in quick succession", ordersrv::kRouteUpload, ordersrv::FaultKind::kServerError, 30, 0, 0,
       30000, 60000},
      {"500 without end for longer than the silence allowed", ordersrv::kRouteUpload, ordersrv::FaultKind::kServerError,
       -1, remsa::kUploadNoAnswer, 0, 30000, 400},
      {"size queries failing without end", ordersrv::kRouteFileSize, ordersrv::FaultKind::kNotFound, -1,
       remsa::kUploadNoAnswer, 0},
  };
  const std::string bytes = PatternBytes(kTwelveMillion, 5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_->ClearFaults();
    server_->ClearRequests();
    fs::remove(Stored());
    // The counter runs on over the cases, so each one measures the difference.
    const uint64_t storedBefore = server_->UploadBytesWritten();
    ordersrv::Fault fault;
    fault.kind = c.fault;
    fault.times = c.times;
    fault.delayFor = 6000ms;
    server_->SetFault(c.route, fault);
    remsa::UploadTimings timings{20, c.stallMs};
    // Set in every case, also to 0, so the default silence limit does not apply. With 0 the number
    // of failures in a row ends the upload, which is why "500 without end" can expect an exact
    // count of posts. With 400 ms that count depends on speed and is not checked.
    timings.giveUpAfterMs = c.giveUpAfterMs;
    CRemsClient client(nullptr, timings);
    ResDesc resource = Resource("pano.jpg", bytes);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(Upload(client, resource), c.outcome);
    // The uploader may not give up before the allowed silence has passed; a limit of 0 makes this
    // trivially true.
    if (c.outcome == remsa::kUploadNoAnswer) {
      EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(c.giveUpAfterMs));
    }
    size_t uploads = 0;
    for (const Post& post : Posts()) uploads += post.route == "upload";
    if (c.uploadPosts) {
      EXPECT_EQ(uploads, c.uploadPosts);
    }
    if (c.outcome == 0) {
      EXPECT_TRUE(ReadFile(Stored()) == bytes);
      // Equality is the point: a chunk stored twice after a lost answer would make the difference
      // larger than the file.
      EXPECT_EQ(server_->UploadBytesWritten() - storedBefore, bytes.size());
    }
  }
}

// The stop is set from inside a progress message, so it arrives while a chunk is on its way. The
// upload has to return soon afterwards, with no verdict.
TEST_F(ChunkedUploadTest, StopEndsTheUploadAtTheNextProgressEventWithoutWaitingOutRetries) {
  // Stops once a third of the file has gone out; the retry wait stays at its full 5 seconds.
  class StoppingWindow : public StubWindow {
   public:
    explicit StoppingWindow(std::atomic<int32_t>& stop) : stop_(stop) {}
    void PostMessage(uint32_t message, uintptr_t word, intptr_t value) override {
      StubWindow::PostMessage(message, word, value);
      // Counted before the stop can be set below, so the message that triggers the stop is not
      // included.
      if (stop_.load()) ++afterStop;
      // 33 percent of 12,000,000 is 3,960,000 bytes, which falls inside the first chunk of
      // 5,000,000.
      if (!stop_.load() && g_Notifier.Copy().dwPercent >= 33) {
        stoppedAt = std::chrono::steady_clock::now();
        stop_ = 1;
      }
    }
    int afterStop = 0;
    std::chrono::steady_clock::time_point stoppedAt;

   private:
    // Refers to the same word the client watches, so setting it here stops the upload.
    std::atomic<int32_t>& stop_;
  };
  std::atomic<int32_t> stop{0};
  StoppingWindow window(stop);
  CRemsClientMgr manager;
  manager.SetNotifyWindow(&window);
  // The record is global: a percentage of 33 or more left by another test would trigger the stop
  // at the first message.
  g_Notifier.Update([](UploadedNotify& record) { record = UploadedNotify{}; });
  ordersrv::Fault fault;
  fault.kind = ordersrv::FaultKind::kServerError;
  fault.times = 1;
  server_->SetFault(ordersrv::kRouteFileSize, fault);  // the first wait is a retry wait

  CRemsClient client(&manager, remsa::UploadTimings{});
  client.SetStopFlag(&stop);
  ResDesc resource = Resource("pano.jpg", PatternBytes(kTwelveMillion, 3));
  EXPECT_EQ(Upload(client, resource), remsa::kUploadUndecided);
  EXPECT_EQ(stop.load(), 1);
  // One message may still be on its way when the stop is set; a second would mean that the
  // transfer went on.
  EXPECT_LE(window.afterStop, 1);
  // Timed from the stop, which a loaded machine may bring late: less than one retry wait.
  EXPECT_LT(std::chrono::steady_clock::now() - window.stoppedAt, 4s);

  // A stop before the start sends nothing. The stopped upload's last request may still reach
  // the server on a loaded machine: requests are told apart by the picture they name.
  const uint32_t laterImage = kImage + 1;
  ResDesc again = Resource("again.jpg", PatternBytes(1000, 3), laterImage);
  // The stop word is still 1 from the first upload.
  EXPECT_EQ(Upload(client, again), remsa::kUploadUndecided);
  // The closing "&" keeps image 3 from matching an id such as 30.
  const std::string named = "imageid=" + std::to_string(laterImage) + "&";
  for (const auto& request : server_->Requests())
    EXPECT_EQ(request.query.find(named), std::string::npos) << request.route;
}

// Each file that cannot be sent must be noticed before the first request and give
// kUploadUndecided, not a verdict of the server.
TEST_F(ChunkedUploadTest, LocalFilesThatCannotBeSentAreLocalFailures) {
  const fs::path city = fs::path(root_.Path()) / "Łódź";
  // Creates the city folder as well, which Resource() needs below, and a folder whose name looks
  // like a picture.
  fs::create_directories(city / "folder.jpg");
  struct Case {
    const char* name;
    std::string path;
    uint32_t size;
    int outcome;
  };
  // A real file of 1,200,000 bytes. Three cases use its path, and two of them differ only in the
  // size they claim: 1,199,999, one byte short, and 0x80000000, which is 2,147,483,648 and one
  // more than signed 32 bits can hold.
  ResDesc good = Resource("Łódź/pano.jpg", PatternBytes(1200000, 9));
  const Case cases[] = {
      {"letters outside ASCII in the path", qim::pc::ToUtf8(static_cast<const char16_t*>(good.strPath)), 1200000, 0},
      {"empty file", (city / "empty.jpg").string(), 0, remsa::kUploadUndecided},
      {"missing file", (city / "missing.jpg").string(), 10, remsa::kUploadUndecided},
      {"a folder", (city / "folder.jpg").string(), 10, remsa::kUploadUndecided},
      {"file changed since it was measured", qim::pc::ToUtf8(static_cast<const char16_t*>(good.strPath)), 1199999,
       remsa::kUploadUndecided},
      {"2 GiB or more", qim::pc::ToUtf8(static_cast<const char16_t*>(good.strPath)), 0x80000000u,
       remsa::kUploadUndecided},
  };
  WriteFile(city / "empty.jpg", "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_->ClearRequests();
    ResDesc resource = good;
    resource.strPath = qim::pc::ToUtf16(c.path).c_str();
    resource.dwFileSize = c.size;
    CRemsClient client(nullptr, quick_);
    EXPECT_EQ(Upload(client, resource), c.outcome);
    if (c.outcome != 0) {
      // Not even a size query may have been sent.
      EXPECT_TRUE(Posts().empty());
    }
  }
  // The file stored by the first case must still be intact after the failing ones.
  EXPECT_TRUE(ReadFile(Stored()) == PatternBytes(1200000, 9));
}

// Sends one picture in full, then asks the server to use it again under another id. The second
// step must take a single request that names both pictures.
TEST_F(ChunkedUploadTest, ReferenceUploadReusesTheEarlierPictureOnce) {
  CRemsClient client(nullptr, quick_);
  const std::string bytes = PatternBytes(700000, 4);
  ResDesc first = Resource("a.jpg", bytes, 1);
  ASSERT_EQ(Upload(client, first), 0);
  ResDesc second = first;
  second.dwResourceID = 7;
  // Drops the requests of the full upload, so that index 0 below is the reference request.
  server_->ClearRequests();
  EXPECT_EQ(client.DoUpload(&second, &first, site_.c_str(), u"/ovelt/fileuploader.aspx"), 0);
  // ASSERT rather than EXPECT, because the next check reads element 0.
  ASSERT_EQ(Posts().size(), 1u);
  EXPECT_EQ(
      server_->Requests()[0].query,
      "orderid=5001&imageid=7&bundleid=3&randomnum=48151623&previousimageid=1&previousbundleid=3&totalbytes=700000");
  EXPECT_TRUE(ReadFile(Stored(7)) == bytes);
  // The cast selects the overload: a plain nullptr would fit the reference upload and the chunked
  // one equally well and not compile.
  EXPECT_EQ(client.DoUpload(&second, static_cast<ResDesc*>(nullptr), site_.c_str(), u"/x"), remsa::kUploadUndecided);
  EXPECT_EQ(client.DoUpload(nullptr, &first, site_.c_str(), u"/x"), remsa::kUploadUndecided);
  // An earlier picture the server does not have: its error frame, no retry.
  ResDesc unknown = first;
  // No picture with id 99 has been uploaded in this test.
  unknown.dwResourceID = 99;
  server_->ClearRequests();
  // SendOrder answers this result with a full upload of the picture, so a retry here would only
  // cost time.
  EXPECT_EQ(client.DoUpload(&second, &unknown, site_.c_str(), u"/ovelt/fileuploader.aspx"), remsa::kUploadNoAnswer);
  EXPECT_EQ(Posts().size(), 1u);
}

// Runs the same upload twice against an HTTPS server, first without and then with its certificate
// among the accepted ones.
TEST_F(UploaderTest, OverHttpsOnlyATrustedCertificateIsAccepted) {
  ordersrv::ServerOptions options;
  options.dataDir = ordersrv::CatalogDataDir();
  options.storeDir = root_ / "store";
  options.logToFile = false;
  options.https = true;
  ordersrv::OrderServer server(options);
  ASSERT_TRUE(server.Start()) << server.LastError();
  const std::string certificate = root_ / "certificate.pem";
  ASSERT_TRUE(server.WriteCertificate(certificate));
  g_AppConfig.nPort = 443;
  const std::u16string site = qim::pc::ToUtf16(server.Site());
  const std::string bytes = PatternBytes(300000, 8);
  WriteFile(root_ / "pano.jpg", bytes);
  ResDesc resource;
  resource.dwOrderID = kOrder, resource.dwBundleID = kBundle, resource.dwResourceID = kImage;
  resource.strPath = qim::pc::ToUtf16(root_ / "pano.jpg").c_str();
  resource.dwFileSize = static_cast<uint32_t>(bytes.size());
  // The untrusted round comes first, when nothing is stored yet.
  for (const bool trusted : {false, true}) {
    SCOPED_TRACE(trusted);
    net::SetExtraCaFile(trusted ? certificate : "");
    // An untrusted server counts as one that never answers: given up after a second of
    // refusals rather than the two minutes a real upload waits.
    CRemsClient client(nullptr, remsa::UploadTimings{5, 30000, 60000, 600000, 1000, 1000});
    // An upload writes to its record, dwUploadedSize for one, so each round starts from a fresh
    // copy.
    ResDesc attempt = resource;
    EXPECT_EQ(client.DoUpload(&attempt, site.c_str(), u"/ovelt/fileuploader.aspx", u"/ovelt/filesize.aspx"),
              trusted ? 0 : remsa::kUploadNoAnswer);
  }
  // Takes the certificate out again, so that later tests do not inherit it.
  net::SetExtraCaFile("");
  EXPECT_TRUE(server.UploadedBytes(kOrder, kImage, kBundle) == bytes);
}

// Feeds replies straight to the handler, without a server. The column "before" is the outcome
// already present, which shows the replies that overwrite it and those that leave it alone.
TEST(ReplyHandlers, ChunkRepliesDecideTheOutcome) {
  const struct {
    int status;
    std::string body;
    int before;
    int outcome;
  } cases[] = {
      {0, "", -1000, 0},  // an empty reply is accepted
      {0, "<fileupload><code>0</code></fileupload>", -1000, 0},
      {0, "<FileUpload><Code>0</Code></FileUpload>", -1000, 0},
      {0, "<fileupload><code>3</code></fileupload>", 0, 0},  // anything else keeps the previous outcome
      {0, "<other/>", -3, -3},
      {0, "not xml", 0, 0},
      {0, "<error code=\"10044\"/>", 0, -1},
      {0, "<error code=\"10021\"/>", 0, -2},
      {0, "<error code=\"10000\"/>", 0, -3},
      {0, "<error/>", 0, -3},
      {-1, "<fileupload><code>0</code></fileupload>", 0, -3},
      {3, "", 0, -3},
      {4, "", 0, -3},
      {0xF000, "", 0, -3},
      {0, "<fileupload><code>0</code></fileupload>" + std::string(remsa::kMaxReplyBytes, ' '), 0, -3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body.substr(0, 60) + " status " + std::to_string(c.status));
    int outcome = c.before;
    std::string body = c.body;
    // An empty body is passed as a null pointer with length 0, so the handler has to cope with
    // null. The copy is needed because it takes a writable buffer.
    CRemsClient::DoUploadCallback(c.status, body.empty() ? nullptr : body.data(), body.size(), &outcome);
    EXPECT_EQ(outcome, c.outcome);
  }
}

// Size and digest are judged separately: an unusable digest does not spoil the size, and a missing
// size does not keep the digest from being stored.
TEST(ReplyHandlers, SizeRepliesFillSizeAndOnlyRealDigests) {
  // The digest of the ten bytes "0123456789", used again by the digest check below.
  const std::string digest = "781e5e245d69b566979b86e28d23f2c7";
  const struct {
    int status;
    std::string body;
    bool answered;
    uint32_t size;
    std::string md5;
  } cases[] = {
      {0, "<filesize><size>3000000</size><MD5>" + digest + "</MD5></filesize>", true, 3000000, digest},
      {0, "<any><SIZE>12</SIZE><md5>781E5E245D69B566979B86E28D23F2C7</md5></any>", true, 12,
       "781E5E245D69B566979B86E28D23F2C7"},
      {0, "<filesize><size>5</size><MD5>not a digest</MD5></filesize>", true, 5, ""},
      {0, "<filesize><size>5</size><MD5>" + digest + "00</MD5></filesize>", true, 5, ""},
      {0, "<filesize><MD5>" + digest + "</MD5></filesize>", false, 77, digest},  // the size stays
      {0, "garbage", false, 77, "kept"},
      {-1, "<filesize><size>5</size></filesize>", false, 77, "kept"},
      {0, "<filesize><size>5</size></filesize>" + std::string(remsa::kMaxReplyBytes, ' '), false, 77, "kept"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body.substr(0, 60));
    ResDesc resource;
    // 77 and "kept" are marker values: finding them afterwards shows that the handler did not
    // write the field.
    resource.dwUploadedSize = 77;
    std::strcpy(resource.szMD5, "kept");
    CRemsClient::SizeReply reply{&resource};
    std::string body = c.body;
    CRemsClient::GetFileSizeCallback(c.status, body.data(), body.size(), &reply);
    EXPECT_EQ(reply.answered, c.answered);
    EXPECT_EQ(resource.dwUploadedSize, c.size);
    EXPECT_EQ(std::string(resource.szMD5), c.md5);
  }
}

TEST(ReplyHandlers, DigestCheckIgnoresCase) {
  ordersrv::ScratchDir folder;
  WriteFile(folder / "a.jpg", "0123456789");
  const std::u16string path = qim::pc::ToUtf16(folder / "a.jpg");
  // The same digest in capitals must match. The next line changes its last digit from 7 to 8 and
  // must fail.
  EXPECT_EQ(CRemsClient::CheckMD5Code(path.c_str(), 10, "781E5E245D69B566979B86E28D23F2C7"), 1);
  EXPECT_EQ(CRemsClient::CheckMD5Code(path.c_str(), 10, "781e5e245d69b566979b86e28d23f2c8"), 0);
  // A file that cannot be read gives 0, the same result as a wrong digest.
  EXPECT_EQ(CRemsClient::CheckMD5Code(u"/no/such/file", 10, "781e5e245d69b566979b86e28d23f2c7"), 0);
}

}  // namespace
}  // namespace remsatest
