/*
 * Runs COPUpdater against a local order server and checks the requests it sent, the steps it
 * reported and the files it left on disk. The server is shared and reset for each test, while the
 * folder and the configuration belong to one test. Tests replace a route's document or set a fault
 * on it, then call RunUpdate, which loads into a new catalog object. The folder lasts for the
 * whole test, so a second RunUpdate acts as a later start that finds the earlier one's catalog.
 */
#include "order/updates/op_updater.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "order_server/order_server.h"
#include "order_test_env.h"
#include "qim/pc/utf.h"

namespace OrderProducts {
namespace {

namespace fs = std::filesystem;
using ordersrv::Fault;
using ordersrv::FaultKind;

struct Steps {
  std::vector<std::pair<int, int>> seen;  // (step, result)
};

// The callback gets the result first, but the pair holds the step first: a download that works is
// recorded as {3, 0}, {4, 0}.
int OnStart(int result, EOPRCommMgrStep step, void* context) {
  static_cast<Steps*>(context)->seen.emplace_back(step, result);
  return 0;
}

class UpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The server object outlives the single test, so faults and documents set by an earlier one
    // must not reach this one.
    local_.Reset();
    ordertest::UseFolders(root_.Path());
    config_ = ordertest::MakeConfig();
  }
  void TearDown() override { config_->Release(); }

  ordersrv::OrderServer& Server() { return local_.Server(); }
  // Takes the configuration's path getter as a member pointer, so that the tests follow the
  // configured file names instead of repeating them.
  std::string File(int (CGlobalConfig::*name)(char16_t*) const) {
    char16_t path[CGlobalConfig::kPathCapacity] = {};
    (config_->*name)(path);
    return qim::pc::ToUtf8(path);
  }
  std::string Read(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Runs one start's update on a fresh catalog: (result, catalog count).
  std::pair<int, uint32_t> RunUpdate(COPUpdater& updater) {
    CProductCatalog* catalog = new CProductCatalog;
    catalog->AddRef();
    catalog->SetGlobalConfig(config_);
    const int result = updater.Update(config_, OnStart, nullptr, &steps_, catalog);
    IOurList* list = nullptr;
    catalog->GetCatalogList(&list);
    // Taken while the list is still held; both references are given back before returning.
    const uint32_t count = list->GetItemCount();
    list->Release();
    catalog->Release();
    return {result, count};
  }
  // Relies on catalog.xml holding exactly this version element: if it is not found, replace
  // throws. The extra text goes directly behind the element.
  std::string ServedCatalog(const std::string& version, const std::string& extra = "") {
    std::string text = Read(std::string(ordersrv::CatalogDataDir()) + "/catalog.xml");
    const std::string from = "<serverversion>1</serverversion>";
    text.replace(text.find(from), from.size(), "<serverversion>" + version + "</serverversion>" + extra);
    return text;
  }
  // Names both hosts, because SaveHostSites stops at a missing one and would not get as far as the
  // version.
  std::string HostsReply(const std::string& version, const std::string& extra = "") {
    return "<hosts><webhost>{{site}}</webhost><uploadhost>{{site}}</uploadhost><region>en</region>"
           "<serverversion>" +
           version + "</serverversion>" + extra + "</hosts>";
  }

  ordertest::LocalServer& local_ = ordertest::LocalServer::Get();
  ordersrv::ScratchDir root_;
  CGlobalConfig* config_ = nullptr;
  Steps steps_;
};

TEST_F(UpdaterTest, FirstStartDownloadsTheCatalogAndLaterStartsKeepIt) {
  COPUpdater updater;
  // Nothing is saved yet, so the catalog is fetched whatever the hosts reply says.
  EXPECT_EQ(RunUpdate(updater), std::make_pair(1, 2u));
  EXPECT_EQ(Server().RouteSequence(), (std::vector<std::string>{"hosts", "catalog"}));
  EXPECT_EQ(steps_.seen, (std::vector<std::pair<int, int>>{{3, 0}, {4, 0}}));
  EXPECT_TRUE(fs::exists(File(&CGlobalConfig::GetCatalogFile)));
  // The download was renamed over the saved name, so nothing is left under the new one.
  EXPECT_FALSE(fs::exists(File(&CGlobalConfig::GetNewCatalogFile)));
  // Request 0 is the hosts request. Its body has the "catalog" element with the client info
  // children copied into it.
  const auto request = Server().Requests().at(0).body;
  for (const char* part : {"<request>", "<catalog version=\"2.0\" language=\"en\">", "<gmid>GM-TEST</gmid>",
                           "<reqcurrency>USD</reqcurrency>", "<region alluser=\"\"/>"}) {
    EXPECT_NE(request.find(part), std::string::npos) << part << "\n" << request;
  }

  // Same version and region: the saved catalog is current.
  Server().ClearRequests();
  steps_.seen.clear();
  // A new updater starts with no region or version of its own, as after a restart.
  COPUpdater next;
  EXPECT_EQ(RunUpdate(next), std::make_pair(1, 2u));
  EXPECT_EQ(Server().RouteSequence(), (std::vector<std::string>{"hosts"}));
  EXPECT_TRUE(steps_.seen.empty());

  // A newer server version brings a new catalog.
  Server().ClearRequests();
  // The saved catalog has version 1 and the reply says 2, so the saved one is no longer current.
  Server().OverrideDocument(ordersrv::kRouteHosts, HostsReply("2"));
  Server().OverrideDocument(ordersrv::kRouteCatalog, ServedCatalog("2"));
  COPUpdater newer;
  EXPECT_EQ(RunUpdate(newer), std::make_pair(1, 2u));
  EXPECT_EQ(Server().RouteSequence(), (std::vector<std::string>{"hosts", "catalog"}));
  EXPECT_NE(Read(File(&CGlobalConfig::GetCatalogFile)).find("<serverversion>2</serverversion>"), std::string::npos);
}

TEST_F(UpdaterTest, ABrokenOrMissingNewCatalogKeepsTheOldOne) {
  COPUpdater first;
  ASSERT_EQ(RunUpdate(first).first, 1);
  const std::string saved = Read(File(&CGlobalConfig::GetCatalogFile));
  // The saved catalog stays at version 1 in every case below, so each run downloads again from the
  // same starting state.
  Server().OverrideDocument(ordersrv::kRouteHosts, HostsReply("3"));

  struct Case {
    const char* name;
    FaultKind fault;
    std::string document;
    int step4;
    bool newFileStays;
  };
  std::string withoutIccs = ServedCatalog("3");
  // The 7 is the length of "</iccs>", so the closing tag is erased along with the section.
  withoutIccs.erase(withoutIccs.find("<iccs>"), withoutIccs.find("</iccs>") + 7 - withoutIccs.find("<iccs>"));
  // Step 4 tells only whether the file arrived. The first two documents arrive but fail the trial
  // load, giving 0 and a new file that stays; the other three never arrive, giving -1 and no file.
  const Case cases[] = {
      {"lacks a section", FaultKind::kNone, withoutIccs, 0, true},
      {"wrong root", FaultKind::kWrongRoot, "", 0, true},
      {"not found", FaultKind::kNotFound, "", -1, false},
      {"server error", FaultKind::kServerError, "", -1, false},
      {"truncated", FaultKind::kTruncatedBody, "", -1, false},
  };
  for (const Case& c : cases) {
    // A new file left by the case before would spoil this case's check for one.
    fs::remove(File(&CGlobalConfig::GetNewCatalogFile));
    steps_.seen.clear();
    Server().OverrideDocument(ordersrv::kRouteCatalog, c.document);
    Fault fault;
    fault.kind = c.fault;
    Server().SetFault(ordersrv::kRouteCatalog, fault);
    COPUpdater updater;
    // The result is still 1 with two items, because the old catalog is loaded in the end.
    EXPECT_EQ(RunUpdate(updater), std::make_pair(1, 2u)) << c.name;
    EXPECT_EQ(steps_.seen, (std::vector<std::pair<int, int>>{{3, 0}, {4, c.step4}})) << c.name;
    EXPECT_EQ(Read(File(&CGlobalConfig::GetCatalogFile)), saved) << c.name;
    EXPECT_EQ(fs::exists(File(&CGlobalConfig::GetNewCatalogFile)), c.newFileStays) << c.name;
  }
}

// With no saved file and no download, the last load in Update has nothing to read, so the result
// is 0 and the list is empty.
TEST_F(UpdaterTest, NoCatalogAnywhereFails) {
  Fault fault;
  fault.kind = FaultKind::kNotFound;
  Server().SetFault(ordersrv::kRouteCatalog, fault);
  COPUpdater updater;
  EXPECT_EQ(RunUpdate(updater), std::make_pair(0, 0u));
  EXPECT_EQ(steps_.seen, (std::vector<std::pair<int, int>>{{3, 0}, {4, -1}}));
}

// The endpoints are read from the configuration after one update, to see which parts of the hosts
// reply were applied.
TEST_F(UpdaterTest, HostsReplyMovesTheEndpoints) {
  struct Case {
    const char* name;
    std::string reply;
    std::u16string catalogUrl;
    bool uploadSiteMoves;
  };
  const std::string site = Server().Site();
  // The same port under the name "localhost": a site that differs as text, so a move can be seen,
  // but still leads to this server.
  const std::string other = "localhost" + site.substr(site.find(':'));
  // In the last case the upload host is given but does not move, since reading stops at the
  // missing web host.
  const Case cases[] = {
      {"web directory",
       "<hosts><webhost>{{site}}</webhost><uploadhost>{{site}}</uploadhost><webdir>eu</webdir></hosts>",
       u"/eu/ovelt/catalog.aspx", false},
      {"web host only", "<hosts><webhost>" + other + "</webhost></hosts>", u"/ovelt/catalog.aspx", false},
      {"both hosts", "<hosts><webhost>" + other + "</webhost><uploadhost>" + other + "</uploadhost></hosts>",
       u"/ovelt/catalog.aspx", true},
      {"no web host", "<hosts><uploadhost>" + other + "</uploadhost></hosts>", u"/ovelt/catalog.aspx", false},
  };
  for (const Case& c : cases) {
    // The configuration keeps the hosts and directory of the case before, so each case gets a new
    // one.
    config_->Release();
    config_ = ordertest::MakeConfig();
    Server().ClearRequests();
    Server().OverrideDocument(ordersrv::kRouteHosts, c.reply);
    COPUpdater updater;
    RunUpdate(updater);
    EXPECT_EQ(std::u16string(config_->GetReqUrl(eReqCatalog)), c.catalogUrl) << c.name;
    // The directory is not put in front of the hosts URL, not even in the "eu" case.
    EXPECT_EQ(std::u16string(config_->GetReqUrl(eReqHosts)), u"/ovelt/hosts.aspx") << c.name;
    const bool webMoves = c.reply.find("<webhost>" + other) != std::string::npos;
    // Order status follows the web host and file upload follows the upload host, so the two can
    // move separately.
    EXPECT_EQ(qim::pc::ToUtf8(config_->GetReqSite(eReqOrderStatus)), webMoves ? other : site) << c.name;
    EXPECT_EQ(qim::pc::ToUtf8(config_->GetReqSite(eReqFileUpload)), c.uploadSiteMoves ? other : site) << c.name;
    // Request 1 is the catalog request, which already uses the URL changed by the hosts reply of
    // the same start.
    EXPECT_EQ(Server().Requests().at(1).path, qim::pc::ToUtf8(c.catalogUrl)) << c.name;
    // Without a saved catalog the next case sends its hosts request to the configured site, not to
    // a saved resource server.
    fs::remove(File(&CGlobalConfig::GetCatalogFile));
  }
}

TEST_F(UpdaterTest, UnansweredHostsKeepTheSavedCatalogAfterAskingTheHostsSiteToo) {
  COPUpdater first;
  ASSERT_EQ(RunUpdate(first).first, 1);
  // The saved catalog names another resource server: the hosts request goes
  // there first and, unanswered, once more to the configured hosts site.
  const std::string site = Server().Site();
  const std::string catalogFile = File(&CGlobalConfig::GetCatalogFile);
  std::string saved = Read(catalogFile);
  const std::string from = "<resourceserver>" + site;
  saved.replace(saved.find(from), from.size(), "<resourceserver>localhost" + site.substr(site.find(':')));
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the update reads it.
  std::ofstream(catalogFile) << saved;

  Server().ClearRequests();
  steps_.seen.clear();
  Fault down;
  down.kind = FaultKind::kServerError;
  Server().SetFault(ordersrv::kRouteHosts, down);
  COPUpdater updater;
  EXPECT_EQ(RunUpdate(updater), std::make_pair(1, 2u));
  // Two hosts requests and no catalog request: without an answer the saved catalog counts as
  // current.
  EXPECT_EQ(Server().RouteSequence(), (std::vector<std::string>{"hosts", "hosts"}));
  EXPECT_EQ(updater.HostsAnswered(), 0);
  EXPECT_TRUE(steps_.seen.empty());
}

TEST_F(UpdaterTest, SavedCatalogInAnotherLanguageIsFetchedAgain) {
  COPUpdater first;
  ASSERT_EQ(RunUpdate(first).first, 1);
  const std::string catalogFile = File(&CGlobalConfig::GetCatalogFile);
  for (const auto& [root, current] : std::vector<std::pair<std::string, bool>>{{"<catalog language=\"en\">", true},
                                                                               {"<catalog language=\"fr\">", false}}) {
    std::string saved = Read(std::string(ordersrv::CatalogDataDir()) + "/catalog.xml");
    // The 9 is the length of "<catalog>", which is replaced by the same tag with a language.
    saved.replace(saved.find("<catalog>"), 9, root);
    const std::string site = "{{site}}";
    // This copy goes to disk without passing through the server, so the placeholder for the site
    // is filled in here.
    for (size_t at = saved.find(site); at != std::string::npos; at = saved.find(site)) {
      saved.replace(at, site.size(), Server().Site());
    }
    std::ofstream(catalogFile) << saved;
    Server().ClearRequests();
    COPUpdater updater;
    RunUpdate(updater);
    // With "en" the hosts request is enough; "fr" differs from the language asked for, so a
    // catalog request follows.
    EXPECT_EQ(Server().RouteSequence().size(), current ? 1u : 2u) << root;
  }
}

TEST_F(UpdaterTest, VersionFileDownload) {
  COPUpdater updater;
  // The update hands over the configuration that DownloadVersion works with.
  ASSERT_EQ(RunUpdate(updater).first, 1);
  const std::string target = File(&CGlobalConfig::GetNewResVerFile);
  EXPECT_EQ(updater.DownloadVersion(qim::pc::ToUtf16(target).c_str()), 1);
  EXPECT_NE(Read(target).find("<product id=\"1001\" resversion=\"3\"/>"), std::string::npos);
  // Removed so that the check after the failing download cannot find the earlier file.
  fs::remove(target);
  Fault fault;
  fault.kind = FaultKind::kNotFound;
  Server().SetFault(ordersrv::kRouteCatalogVersion, fault);
  EXPECT_EQ(updater.DownloadVersion(qim::pc::ToUtf16(target).c_str()), 0);
  EXPECT_FALSE(fs::exists(target));
  // An updater that never ran Update has no configuration and returns 0 without sending anything.
  COPUpdater unused;
  EXPECT_EQ(unused.DownloadVersion(qim::pc::ToUtf16(target).c_str()), 0);
}

}  // namespace
}  // namespace OrderProducts
