// The order status file as the uploader reads and changes it: one fixture
// with the edge cases, the next order to upload, and writers in two processes.
#include <gtest/gtest.h>
#include <libxml/parser.h>

#include <set>

#include "order/uploader/rems_client.h"
#include "order_server/test_program.h"
#include "qim/pc/utf.h"
#include "uploader_test_env.h"

namespace remsatest {
namespace {

std::string Utf8(const CQimStringW& text) {
  return qim::pc::ToUtf8(static_cast<const char16_t*>(text));
}

// The search resumes behind the inserted text, so a replacement that itself contains the
// placeholder is not expanded again. The placeholder must not be empty, since an empty one is
// found at every position.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// A document and lookups by order, bundle and resource id.
class StatusDocument {
 public:
  // XML_PARSE_NONET keeps the parser off the network. A file that cannot be parsed at all leaves
  // doc_ null, and the lookups then find nothing instead of failing, so tests check Valid() first
  // where that matters.
  explicit StatusDocument(const fs::path& path) : doc_(xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET)) {}
  // The document owns every node the lookups return, so those pointers are good only while this
  // object lives. xmlFreeDoc accepts null.
  ~StatusDocument() { xmlFreeDoc(doc_); }
  bool Valid() const { return doc_ != nullptr; }
  // The first order element of that id.
  xmlNode* Order(uint32_t id) const {
    // Ids are compared as decimal text, so id 7 matches "7" but not "07". Text nodes between the
    // elements are skipped.
    for (xmlNode* node = Root() ? Root()->children : nullptr; node; node = node->next)
      if (node->type == XML_ELEMENT_NODE && Attr(node, "id") == std::to_string(id)) return node;
    return nullptr;
  }
  // An unknown order or one without bundles passes through as null and ends in a null result. If a
  // bundle id occurs twice, the search goes on into the second bundle when the first lacks the
  // resource.
  xmlNode* Resource(uint32_t order, uint32_t bundle, uint32_t resource) const {
    xmlNode* bundles = Child(Order(order), "bundles");
    for (xmlNode* b = bundles ? bundles->children : nullptr; b; b = b->next)
      if (b->type == XML_ELEMENT_NODE && Attr(b, "id") == std::to_string(bundle))
        for (xmlNode* r = b->children; r; r = r->next)
          if (r->type == XML_ELEMENT_NODE && Attr(r, "id") == std::to_string(resource)) return r;
    return nullptr;
  }
  std::vector<uint32_t> OrderIds() const {
    std::vector<uint32_t> ids;
    for (xmlNode* node = Root() ? Root()->children : nullptr; node; node = node->next)
      if (node->type == XML_ELEMENT_NODE) ids.push_back(static_cast<uint32_t>(std::stoul(Attr(node, "id"))));
    return ids;
  }
  static std::string Attr(const xmlNode* node, const char* name) {
    if (!node) return "<none>";
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (!value) return "<none>";
    std::string text(reinterpret_cast<char*>(value));
    xmlFree(value);
    return text;
  }
  // Returns the first child element of that name and accepts a null parent, so calls can be
  // chained as in Child(Child(first, "address"), "city").
  static xmlNode* Child(const xmlNode* node, const char* name) {
    for (xmlNode* child = node ? node->children : nullptr; child; child = child->next)
      if (child->type == XML_ELEMENT_NODE && std::string(reinterpret_cast<const char*>(child->name)) == name)
        return child;
    return nullptr;
  }

 private:
  xmlNode* Root() const { return doc_ ? xmlDocGetRootElement(doc_) : nullptr; }
  xmlDocPtr doc_;
};

class StatusFileTest : public UploaderTest {
 protected:
  // The base set-up comes first, as the folders used here build on it. The fixture's placeholders
  // are then replaced by this run's real folders, so the file names paths inside and outside the
  // upload copies.
  void SetUp() override {
    UploaderTest::SetUp();
    ASSERT_TRUE(BindCartane());
    fs::create_directories(History());
    std::string text = ReadFile(fs::path(UPLOADER_FIXTURES_DIR) / "orderstats.xml");
    ReplaceAll(text, "{{copies}}", (Support() / "Zovanta/Quillora").string());
    ReplaceAll(text, "{{outside}}", Outside().string());
    WriteFile(StatusFile(), text);
  }
  fs::path History() const { return Preferences() / "com.zovanta.Ovelt/Quillora/history"; }
  fs::path StatusFile() const { return History() / "orderstats.xml"; }
  fs::path Outside() const { return fs::path(root_.Path()) / "elsewhere"; }
  // A bound client; the order files named make those orders Cartane's list.
  std::unique_ptr<CRemsClient> Bound(std::initializer_list<uint32_t> listed = {}) {
    // The order files must exist before Refresh binds the client. Only their names vary: id 101
    // becomes 101.xml, with the same minimal content for each.
    for (uint32_t id : listed) WriteFile(History() / (std::to_string(id) + ".xml"), "<history><order/></history>");
    auto client = std::make_unique<CRemsClient>(nullptr);
    // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
    // returning void.
    EXPECT_EQ(client->Refresh(u"Quillora", u""), 1);
    return client;
  }
};

// One expected resource, in UTF-8, to be compared with a ResDesc field by field.
struct Listed {
  uint32_t bundle, resource;
  const char* type;
  const char* path;
  const char* state;
  const char* title;
};

TEST_F(StatusFileTest, ResourceListsOfTheFixtureOrders) {
  // The result and the list are separate outcomes: 104 returns 1 with an empty list, while 111
  // returns 0 and still leaves the resource read before the faulty one. In the random and
  // transactionId columns an empty text is compared only if the order has resources.
  const struct {
    uint32_t order;
    int result;
    const char* random;
    const char* transactionId;
    std::vector<Listed> resources;
  } cases[] = {
      {101,
       1,
       "R101",
       "T101",
       {{1, 1, "jpg", "/pictures/harbour.jpg", "waiting", "Harbour"},
        {2, 1, "pdf", "/pictures/book.pdf", "uploaded", ""},
        {2, 2, "jpg", "/pictures/back.jpg", "waiting", "Back"}}},
      // The state word in any case; an empty bundle adds nothing; "Uploaded" is kept as written.
      {102, 1, "R102", "", {{6, 3, "pcjpg", "/pictures/c.jpg", "Uploaded", ""}}},
      // The first 103 lacks "random": the second one is read.
      {103, 1, "R103", "", {{8, 9, "zipjpg", "/pictures/second.jpg", "waiting", ""}}},
      {104, 1, "", "", {}},  // completed: nothing to send
      {105, 0, "", "", {}},
      {106, 0, "", "", {}},
      {107, 0, "", "", {}},  // "Unload Expired" is no state the uploader reads
      {108, 0, "", "", {}},
      {109, 0, "", "", {}},  // no bundles
      {110, 0, "", "", {}},  // a bundle without id
      {111,
       0,
       "R111",
       "T111",
       {{1, 1, "jpg", "/pictures/y.jpg", "waiting", ""}}},  // stops at the resource without path
      {112, 1, "", "", {}},
      {113, 0, "", "", {}},  // no state at all
      {999, 0, "", "", {}},
  };
  const auto client = Bound();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.order);
    // A fresh list for each order, so no resource carries over from the row before.
    ResDescList list;
    EXPECT_EQ(client->GetOrderResourceList(c.order, list), c.result);
    // Fatal on a mismatch, because the loop below indexes both lists with the same i.
    ASSERT_EQ(list.size(), c.resources.size());
    for (size_t i = 0; i < list.size(); ++i) {
      const ResDesc& got = list[i];
      const Listed& want = c.resources[i];
      EXPECT_EQ(got.dwOrderID, c.order);
      EXPECT_EQ(got.dwBundleID, want.bundle);
      EXPECT_EQ(got.dwResourceID, want.resource);
      EXPECT_EQ(Utf8(got.strType), want.type);
      EXPECT_EQ(Utf8(got.strPath), want.path);
      EXPECT_EQ(Utf8(got.strState), want.state);
      EXPECT_EQ(Utf8(got.strTitle), want.title);
      EXPECT_EQ(Utf8(got.strRandom), c.random);
      EXPECT_EQ(Utf8(got.strTransID), c.transactionId);
      // The digest and the uploaded size are still at their empty values after the status file has
      // been read.
      EXPECT_STREQ(got.szMD5, "");
      EXPECT_EQ(got.dwUploadedSize, 0u);
    }
  }
}

TEST_F(StatusFileTest, WritersChangeOnlyWhatTheyNameAndNeverTouchTheFileOtherwise) {
  // Selects what is examined after a write. kUnchanged compares the whole file; the others look at
  // one order and then at what must have survived around it.
  enum class Check { kUnchanged, kTransactionId, kState, kResourceUploaded, kAttempt };
  // One resource that exists and two that fail at different levels: order 109 has no bundles at
  // all, and order 101 has bundles but none with id 9.
  ResDesc known, noBundles, unknownBundle;
  known.dwOrderID = 101, known.dwBundleID = 2, known.dwResourceID = 2;
  noBundles.dwOrderID = 109, noBundles.dwBundleID = 1, noBundles.dwResourceID = 1;
  unknownBundle.dwOrderID = 101, unknownBundle.dwBundleID = 9, unknownBundle.dwResourceID = 1;
  const struct {
    const char* name;
    std::function<int(CRemsClient&)> write;
    int result;
    Check check;
    uint32_t order;
    const char* value;
  } cases[] = {
      {"transaction id", [](CRemsClient& c) { return c.DoUpdateTransIDXML(103, u"NEW-7"); }, 1, Check::kTransactionId,
       103, "NEW-7"},
      {"transaction id of an unknown order", [](CRemsClient& c) { return c.DoUpdateTransIDXML(999, u"X"); }, 0,
       Check::kUnchanged, 0, ""},
      {"null transaction id", [](CRemsClient& c) { return c.DoUpdateTransIDXML(101, nullptr); }, 0, Check::kUnchanged,
       0, ""},
      {"state", [](CRemsClient& c) { return c.DoUpdateStatusXML(101, u"canceled"); }, 1, Check::kState, 101,
       "canceled"},
      {"state of an unknown order", [](CRemsClient& c) { return c.DoUpdateStatusXML(999, u"completed"); }, 0,
       Check::kUnchanged, 0, ""},
      {"resource uploaded", [&](CRemsClient& c) { return c.DoUpdateStatusXML(&known); }, 1, Check::kResourceUploaded,
       101, "uploading"},
      {"resource of an order without bundles", [&](CRemsClient& c) { return c.DoUpdateStatusXML(&noBundles); }, 0,
       Check::kUnchanged, 0, ""},
      {"resource of an unknown bundle", [&](CRemsClient& c) { return c.DoUpdateStatusXML(&unknownBundle); }, 0,
       Check::kUnchanged, 0, ""},
      {"server not reached", [](CRemsClient& c) { return c.DoUpdateAttemptXML(101, true); }, 1, Check::kAttempt, 101,
       "unreachable"},
      {"server reached after it was not",
       [](CRemsClient& c) { return c.DoUpdateAttemptXML(101, true) && c.DoUpdateAttemptXML(101, false); }, 1,
       Check::kAttempt, 101, "<none>"},
      {"server reached, nothing noted", [](CRemsClient& c) { return c.DoUpdateAttemptXML(101, false); }, 0,
       Check::kUnchanged, 0, ""},
      {"server not reached for an unknown order", [](CRemsClient& c) { return c.DoUpdateAttemptXML(999, true); }, 0,
       Check::kUnchanged, 0, ""},
  };
  const std::string original = ReadFile(StatusFile());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every row starts from the same bytes, so a change made by one writer cannot help or hide the
    // next.
    WriteFile(StatusFile(), original);
    const auto client = Bound();
    EXPECT_EQ(c.write(*client), c.result);
    if (c.check == Check::kUnchanged) {
      // Compared byte for byte: a refused write must not even save the same document in another
      // layout.
      EXPECT_EQ(ReadFile(StatusFile()), original);
      continue;
    }
    StatusDocument after(StatusFile());
    ASSERT_TRUE(after.Valid());
    xmlNode* order = after.Order(c.order);
    switch (c.check) {
      case Check::kTransactionId:
        // The lookup returns the first 103, the one without "random", and the writer changes that
        // one too. GetOrderResourceList passes over it and reads the second.
        EXPECT_EQ(StatusDocument::Attr(order, "transactionid"), c.value);
        EXPECT_EQ(StatusDocument::Attr(order, "random"), "<none>");  // the first 103, as found
        break;
      case Check::kState:
        EXPECT_EQ(StatusDocument::Attr(order, "state"), c.value);
        // Canceling keeps the bundles, unlike completion, which removes them.
        EXPECT_NE(StatusDocument::Child(order, "bundles"), nullptr);
        break;
      case Check::kResourceUploaded:
        // Marking one resource as uploaded also moves its order from "submited" to "uploading".
        EXPECT_EQ(StatusDocument::Attr(order, "state"), c.value);
        EXPECT_EQ(StatusDocument::Attr(after.Resource(101, 2, 2), "state"), "uploaded");
        // The neighbouring resource gains no state attribute. The resource list reports such a
        // resource as "waiting", so it is still due to be sent.
        EXPECT_EQ(StatusDocument::Attr(after.Resource(101, 1, 1), "state"), "<none>");
        break;
      case Check::kAttempt:
        // Beside the state, never in it: the order is still one the uploader takes up.
        EXPECT_EQ(StatusDocument::Attr(order, "lastattempt"), c.value);
        EXPECT_EQ(StatusDocument::Attr(order, "lastattempttime").size() == 20, c.value != std::string("<none>"))
            << StatusDocument::Attr(order, "lastattempttime");
        EXPECT_EQ(StatusDocument::Attr(order, "state"), "submited");
        break;
      case Check::kUnchanged:
        break;
    }
    // What Cartane wrote stays.
    const xmlNode* first = after.Order(101);
    // Order 101 is checked after every successful write, including the one that changed order 103.
    EXPECT_EQ(StatusDocument::Attr(first, "total"), "24.90");
    EXPECT_EQ(StatusDocument::Attr(first, "symbol"), "$");
    EXPECT_NE(StatusDocument::Child(StatusDocument::Child(first, "address"), "city"), nullptr);
    // The count includes both orders with id 103, so a writer that merged or dropped the duplicate
    // would be noticed.
    EXPECT_EQ(after.OrderIds().size(), 15u);
    // Saved through a temporary file renamed over the old one: nothing else is left.
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(History())) files += entry.is_regular_file();
    EXPECT_EQ(files, 1u);
  }
}

TEST_F(StatusFileTest, CompletionInAnyCaseDeletesOnlyUploadCopiesAndRemovesBundles) {
  const fs::path copies = Support() / "Zovanta/Quillora";
  // The last row's folder name begins with the same characters as the copies folder, "Quillora"
  // and "Quillora-other", so comparing paths as plain text prefixes would wrongly accept it.
  const struct {
    fs::path path;
    bool deleted;
  } files[] = {
      {copies / "Upload/copy.jpg", true},
      {copies / "Upload/kept.jpg", false},  // flag 2
      {copies / "OrgStore/deep/orig.jpg", true},
      {Outside() / "mine.jpg", false},  // not an upload copy
      {Support() / "Zovanta/Quillora-other/escape.jpg", false},
  };
  for (const auto& file : files) WriteFile(file.path, "picture");
  // A folder and a symbolic link are placed among the copies. Both must survive completion, and so
  // must the picture the link points to.
  fs::create_directories(copies / "Upload/folder");
  fs::create_symlink(Outside() / "mine.jpg", copies / "Upload/link.jpg");

  const auto client = Bound();
  // The mixed-case word counts as completion, yet it is stored exactly as passed, which the state
  // check below confirms.
  ASSERT_EQ(client->DoUpdateStatusXML(120, u"Completed"), 1);
  for (const auto& file : files) EXPECT_EQ(fs::exists(file.path), !file.deleted) << file.path;
  EXPECT_TRUE(fs::is_symlink(copies / "Upload/link.jpg"));
  EXPECT_TRUE(fs::is_directory(copies / "Upload/folder"));

  StatusDocument after(StatusFile());
  EXPECT_EQ(StatusDocument::Attr(after.Order(120), "state"), "Completed");
  EXPECT_EQ(StatusDocument::Child(after.Order(120), "bundles"), nullptr);
  EXPECT_EQ(StatusDocument::Attr(after.Order(120), "total"), "9.00");
  ResDescList list;
  // With its bundles gone the order is still read successfully as completed: the result is 1 and
  // there is nothing to send.
  EXPECT_EQ(client->GetOrderResourceList(120, list), 1);
  EXPECT_TRUE(list.empty());
}

TEST_F(StatusFileTest, NextOrderIsTheFirstWaitingOneAndOnlySubmittedOrUploadingHoldTheApplication) {
  // The two answers are independent: 103 is handed out while the application may still exit. In
  // the third row 105 and 112 come first but are not waiting, so 101 is next and holds the
  // application.
  const struct {
    std::initializer_list<uint32_t> listed;  // orders whose order file exists
    uint32_t next;                           // 0: none
    int canExit;
  } cases[] = {
      {{104, 105, 106}, 0, 1},
      {{105, 103}, 103, 1},  // waiting for a transaction id: handed out, but does not hold the application
      {{105, 112, 101}, 101, 0},
      {{102}, 102, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.next);
    // Removes the order files of the previous row, which would otherwise still be listed. The
    // status file stays, because Bound needs it to bind the client.
    for (const auto& entry : fs::directory_iterator(History()))
      if (entry.path().filename() != "orderstats.xml") fs::remove(entry.path());
    const auto client = Bound(c.listed);
    // Starts as null so that the branch without a next order can show that the call left it that
    // way.
    OrderProducts::IHistoryPrintOrder* order = nullptr;
    const char16_t* app = nullptr;
    const char16_t* sub = nullptr;
    EXPECT_EQ(client->GetNextUploader(&order, &app, &sub), c.next ? 1 : 0);
    if (c.next) {
      // Fatal, because the pointer is used on the next lines.
      ASSERT_NE(order, nullptr);
      uint32_t id = 0;
      order->GetOrderID(&id);
      EXPECT_EQ(id, c.next);
      EXPECT_EQ(qim::pc::ToUtf8(app), "Quillora");
      EXPECT_EQ(qim::pc::ToUtf8(sub), "");
      // The order handed out is reference counted, and the caller gives its reference back.
      order->Release();
    } else {
      EXPECT_EQ(order, nullptr);
    }
    EXPECT_EQ(client->CanExitNow(), c.canExit);
  }
}

TEST_F(StatusFileTest, BindingFailsWithoutAStatusFileAndLeavesNothingBound) {
  // Removes the file that SetUp wrote, so the folder exists but has no status file.
  fs::remove(StatusFile());
  CRemsClient client(nullptr);
  EXPECT_EQ(client.Refresh(u"Quillora", u""), 0);
  // A null application name is refused in the same way as a missing file.
  EXPECT_EQ(client.Refresh(nullptr, u""), 0);
  OrderProducts::IHistoryPrintOrder* order = nullptr;
  const char16_t* app = nullptr;
  const char16_t* sub = nullptr;
  EXPECT_EQ(client.GetNextUploader(&order, &app, &sub), 0);
  // With nothing bound there is no order to wait for, so the application may exit.
  EXPECT_EQ(client.CanExitNow(), 1);
  // LoadStatusXml receives no length, so the caller's buffer has to offer kPathChars characters.
  char16_t path[CRemsClient::kPathChars] = {};
  EXPECT_EQ(client.LoadStatusXml(path), nullptr);
}

TEST_F(StatusFileTest, SubFolderAndStateWords) {
  // The subfolder comes between the application's folder and "history", giving
  // Quillora/Pro/history. It gets its own copy of the status file, and the path check below tells
  // the two apart.
  const fs::path sub = Preferences() / "com.zovanta.Ovelt/Quillora/Pro/history";
  WriteFile(sub / "orderstats.xml", ReadFile(StatusFile()));
  CRemsClient client(nullptr);
  ASSERT_EQ(client.Refresh(u"Quillora", u"Pro"), 1);
  char16_t path[CRemsClient::kPathChars] = {};
  xmlDocPtr doc = client.LoadStatusXml(path);
  EXPECT_NE(doc, nullptr);
  // The caller owns the document that LoadStatusXml returns and has to free it.
  xmlFreeDoc(doc);
  EXPECT_EQ(qim::pc::ToUtf8(path), (sub / "orderstats.xml").string());

  // Each row gives a state word, a server code and the expected state. Code 0 leaves the decision
  // to the word, and an empty word leaves it to the code: 8 gives 6 and -1 gives 5. With
  // "uploading" and -1 the word decides and the result is 3, not 5. Whatever matches neither gives
  // 0.
  const struct {
    const char16_t* word;
    int serverCode;
    int state;
  } words[] = {
      {u"SUBMITED", 0, 2},
      {u"uploading", 0, 3},
      {u"Completed", 0, 4},
      {u"failed", 0, 5},
      {u"shipped", 0, 6},
      {u"canceled", 0, 7},
      {u"received", 0, 8},
      {u"in process", 0, 9},
      {u"wait TRANS id", 0, 11},
      {u"Unload Expired", 0, 0},
      {u"expired", 0, 0},
      {nullptr, 0, 0},
      {u"", -1, 5},
      {u"", 8, 6},
      {u"", 5, 8},
      {u"", 6, 9},
      {u"uploading", -1, 3},  // a higher row wins
      {u"", 3, 0},
  };
  for (const auto& w : words) EXPECT_EQ(CRemsClient::GetOrderStatus(w.word, w.serverCode), w.state);
}

TEST_F(StatusFileTest, CartaneAndTheUploaderWritingAtOnceLoseNoUpdate) {
  constexpr uint32_t kEach = 200;
  // Replaces the fixture with 200 plain orders, ids 1 to 200, whose transaction ids are empty, so
  // a lost update shows as an empty value.
  std::string orders = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<orderstatus>\n";
  for (uint32_t id = 1; id <= kEach; ++id)
    orders += "<order id=\"" + std::to_string(id) + "\" state=\"submited\" random=\"1\" transactionid=\"\"/>\n";
  WriteFile(StatusFile(), orders + "</orderstatus>\n");

  // This process appends 200 orders starting at id 1000, while the second one fills in the
  // transaction ids of orders 1 to 200. Both are created before either is waited for, so their
  // writes can overlap on the same file.
  ordersrv::TestProgram cartane({CARTANE_HISTORY_HELPER, "append", CARTANE_BUNDLE_DIR, "1000", std::to_string(kEach)});
  ordersrv::TestProgram uploader({STATUS_WRITER, "1", std::to_string(kEach)});
  // Each prints only at its end, which a loaded machine may bring minutes later.
  constexpr int kQuietMs = 480000;
  EXPECT_EQ(cartane.LastLine(kQuietMs), "done");
  EXPECT_EQ(uploader.LastLine(kQuietMs), "done");

  StatusDocument after(StatusFile());
  ASSERT_TRUE(after.Valid());
  const std::vector<uint32_t> ids = after.OrderIds();
  const std::set<uint32_t> present(ids.begin(), ids.end());
  // 200 original and 200 appended orders make 400. If one process saved a version it had read
  // before the other's change, an appended order or a transaction id would be missing.
  EXPECT_EQ(ids.size(), 2 * kEach);
  for (uint32_t id = 1; id <= kEach; ++id) {
    // Order 1 must hold "R1" and order 200 "R200".
    EXPECT_EQ(StatusDocument::Attr(after.Order(id), "transactionid"), std::string("R").append(std::to_string(id)))
        << id;
    // Maps the loop's 1 to 200 onto the appended ids 1000 to 1199.
    EXPECT_TRUE(present.count(1000 + id - 1)) << 1000 + id - 1;
  }
}

}  // namespace
}  // namespace remsatest
