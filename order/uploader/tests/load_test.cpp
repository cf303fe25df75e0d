// Twenty orders of three pictures each through the status file and the
// chunked upload while a tenth of the upload posts fail (500 or dropped
// mid-body): every picture reaches the server once and whole, and every
// resource ends marked "uploaded".
#include <gtest/gtest.h>

#include <random>

#include "order/uploader/rems_client.h"
#include "order_server/order_server.h"
#include "qim/pc/utf.h"
#include "uploader_test_env.h"

namespace remsatest {
namespace {

constexpr uint32_t kLoadOrders = 20;
constexpr uint32_t kFirstLoadOrder = 3001;

// Picture sizes from 0.5 to 12 MB, most of them small.
uint32_t SizeOf(uint32_t file) {
  // Files 3 and 17 are the second pictures of orders 3002 and 3009. The others repeat every eight:
  // file 10 takes entry 2, 2000000 bytes, and file 101 entry 5, 1000000 bytes.
  static constexpr uint32_t kSizes[] = {500000, 1200000, 2000000, 700000, 3100000, 1000000, 900000, 1600000};
  if (file == 3) return 12000000;
  if (file == 17) return 8000000;
  return kSizes[file % 8];
}

TEST_F(UploaderTest, TwentyOrdersReachTheServerWholeThroughFailingPosts) {
  ASSERT_TRUE(BindCartane());
  const auto started = StartServer(root_ / "store", false);
  ASSERT_NE(started, nullptr);
  ordersrv::OrderServer& server = *started;
  std::mt19937 random(20261214);
  int failedPosts = 0;
  // Other routes return before a number is drawn, so the fixed seed gives the same sequence of
  // failures over the upload posts, whatever else is requested.
  server.SetFaultChooser([&](const std::string& route) {
    ordersrv::Fault fault;
    if (route != ordersrv::kRouteUpload) return fault;
    const auto draw = random() % 20;
    if (draw < 2) {
      fault.kind = draw == 0 ? ordersrv::FaultKind::kServerError : ordersrv::FaultKind::kDrop;
      ++failedPosts;
    }
    return fault;
  });

  // Order k: pictures 2k and 2k+1, then the first again (sent by reference)
  // in even orders and a picture of its own in odd ones.
  const fs::path pictures = fs::path(root_.Path()) / "pictures";
  std::map<std::string, std::string> contents;
  const auto picture = [&](uint32_t file) {
    std::string name = "p";
    name.append(std::to_string(file)).append(".jpg");
    const std::string path = (pictures / name).string();
    // A number asked for again returns the same path without writing the file anew; even orders
    // rely on this for their repeated picture.
    if (!contents.count(path)) {
      contents[path] = PatternBytes(SizeOf(file), file);
      WriteFile(path, contents[path]);
    }
    return path;
  };
  std::string status = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<orderstatus>\n";
  for (uint32_t k = 0; k < kLoadOrders; ++k) {
    // Own pictures are numbered up to 2 * 19 + 1 = 39, so 100 + k cannot meet one of them. Order k
    // = 1 gets files 2, 3 and 101, order k = 2 gets 4, 5 and 4.
    const std::string third = picture(k % 2 ? 100 + k : 2 * k);
    status += "<order id=\"" + std::to_string(kFirstLoadOrder + k) + "\" state=\"submited\" random=\"" +
              std::to_string(777 + k) + "\" transactionid=\"T" + std::to_string(k) + "\"><bundles>\n";
    const std::string paths[] = {picture(2 * k), picture(2 * k + 1), third};
    for (uint32_t r = 0; r < 3; ++r)
      status += "<bundle id=\"" + std::to_string(r + 1) + "\"><resource id=\"" + std::to_string(10 + r) +
                "\" type=\"jpg\" title=\"Picture\" path=\"" + paths[r] + "\" flag=\"0\"/></bundle>\n";
    status += "</bundles></order>\n";
  }
  WriteFile(Preferences() / "com.zovanta.Ovelt/Quillora/history/orderstats.xml", status + "</orderstatus>\n");

  CRemsClient client(nullptr, remsa::UploadTimings{10, 30000});
  ASSERT_EQ(client.Refresh(u"Quillora", u""), 1);
  const std::u16string site = qim::pc::ToUtf16(server.Site());
  uint64_t sentInFull = 0;
  std::set<uint32_t> done;
  // Each pass takes every unfinished order once, as the worker's retry rounds do.
  for (int pass = 0; pass < 10 && done.size() < kLoadOrders; ++pass) {
    for (uint32_t order = kFirstLoadOrder; order < kFirstLoadOrder + kLoadOrders; ++order) {
      if (done.count(order)) continue;
      // Read afresh in each pass: what DoUpdateStatusXML() recorded earlier comes back as
      // "uploaded" and is skipped below, so a retried order resumes at the picture that failed.
      ResDescList list;
      ASSERT_EQ(client.GetOrderResourceList(order, list), 1);
      // The list is given its sizes here, taken from the bytes that were written; DoUpload() gets
      // them with the resource and sentInFull adds them up.
      for (ResDesc& resource : list)
        resource.dwFileSize =
            static_cast<uint32_t>(contents[qim::pc::ToUtf8(static_cast<const char16_t*>(resource.strPath))].size());
      bool complete = true;
      for (size_t i = 0; i < list.size() && complete; ++i) {
        ResDesc& resource = list[i];
        if (qim::pc::ToUtf8(static_cast<const char16_t*>(resource.strState)) == "uploaded") continue;
        // Must be neither 0 nor -1: when no uploaded resource has the same path, the value stays
        // as it is and the condition below leads to the whole upload.
        int result = remsa::kUploadUndecided;
        for (ResDesc& earlier : list) {
          if (&earlier == &resource || std::u16string_view(earlier.strState) != u"uploaded" ||
              std::u16string_view(earlier.strPath) != std::u16string_view(resource.strPath))
            continue;
          // Tries a copy by reference to the picture already on the server. The break limits this
          // to one source.
          result = client.DoUpload(&resource, &earlier, site.c_str(), u"/ovelt/fileuploader.aspx");
          break;
        }
        // After the reference, 0 means done and -1 ends the attempt for this pass. With another
        // result the whole picture is sent at once.
        if (result != 0 && result != -1) {
          result = client.DoUpload(&resource, site.c_str(), u"/ovelt/fileuploader.aspx", u"/ovelt/filesize.aspx");
          if (result == 0) sentInFull += resource.dwFileSize;
        }
        if (result == 0) {
          // Set in the list as well as in the file, so a later resource of the same pass can use
          // this one as its source.
          resource.strState = u"uploaded";
          EXPECT_EQ(client.DoUpdateStatusXML(&resource), 1);
        }
        // A failure ends the inner loop and leaves the order out of done, so the next pass takes
        // it up again.
        complete = result == 0;
      }
      if (complete) done.insert(order);
    }
  }
  EXPECT_EQ(done.size(), kLoadOrders);
  // Guards the test itself: without a single failed post the retries would not have been
  // exercised.
  EXPECT_GT(failedPosts, 0);

  // Every copy whole, every byte stored once, every resource marked.
  for (uint32_t order = kFirstLoadOrder; order < kFirstLoadOrder + kLoadOrders; ++order) {
    ResDescList list;
    ASSERT_EQ(client.GetOrderResourceList(order, list), 1);
    ASSERT_EQ(list.size(), 3u);
    for (const ResDesc& resource : list) {
      EXPECT_EQ(qim::pc::ToUtf8(static_cast<const char16_t*>(resource.strState)), "uploaded");
      const std::string& expected = contents[qim::pc::ToUtf8(static_cast<const char16_t*>(resource.strPath))];
      EXPECT_TRUE(server.UploadedBytes(order, resource.dwResourceID, resource.dwBundleID) == expected)
          << order << "/" << resource.dwBundleID;
    }
  }
  // Copies by reference add nothing on either side. Bytes stored twice after a failed post would
  // make the server's count larger than sentInFull.
  EXPECT_EQ(server.UploadBytesWritten(), sentInFull);
  server.Stop();
}

}  // namespace
}  // namespace remsatest
