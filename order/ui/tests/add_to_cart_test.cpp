// Prints put into the real Cartane's cart by the product setting panel, with the files they
// leave and what the order server's billing page makes of them.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ordrel/opr_text.h"
#include "ordrel/order_images.h"
#include "ordrel/print_item_xml.h"
#include "private_disk.h"
#include "product_setting_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace OrderProducts;

// What the cart holds of one print.
struct StoredPrint {
  uint32_t id = 0, quantity = 0;
  std::u16string spec, chips, uploadPath;
  float paperWidth = 0, itemPrice = 0;
  // Starting at -1 keeps an item without a product apart from an unturned print, whose rotate is
  // 0, and from a crop that starts at 0.
  int rotate = -1, cropLeft = -1, cropRight = -1;
  std::u16string orgFilePath;
};

// Reads the print back through the cart's own interfaces: id, quantity and texts from the product,
// the upload path from its bundle, and the rest by parsing the spec text. An item without a
// product gives the defaults, so a test fails on its values rather than on a null pointer.
StoredPrint Stored(ICartItem* item) {
  StoredPrint print;
  auto product = ProductSettingTest::FirstProduct(item);
  if (!product) return print;
  product->GetID(&print.id);
  product->GetQuantity(&print.quantity);
  print.spec = ordrel::ReadOprText<ICreatedProduct>(product, &ICreatedProduct::GetCustomViewXML);
  print.chips = ordrel::ReadOprText<ICreatedProduct>(product, &ICreatedProduct::GetCustomXML);
  IBundle* bundle = nullptr;
  // GetBundle reports success with 0. The bundle it hands out is released here once its path has
  // been copied into the print.
  if (product->GetBundle(&bundle) == 0 && bundle) {
    print.uploadPath = ordrel::ReadOprText<IBundle>(bundle, &IBundle::GetResourceFilePath);
    bundle->Release();
  }
  char16_t path[ordrel::kNameLength] = {};
  ordrel::ParseCustomXml(print.spec.c_str(), &print.itemPrice, &print.rotate, path, &print.paperWidth, &print.cropLeft,
                         &print.cropRight);
  print.orgFilePath = path;
  return print;
}

// The picture is opened just for its size and released at once. The size starts at zero, so a
// picture that gives none cannot match an expected width.
SIZE PictureSize(const std::u16string& path) {
  SIZE size{};
  qim::Picture* info = ordrel::OpenImgFileInfo(path.c_str(), size);
  if (info) info->Release();
  return size;
}

// Compares the direct parent folder as a path, without touching the disk, so a file in a
// sub-folder does not count as inside.
bool Inside(const std::u16string& path, const fs::path& folder) {
  return fs::path(qim::pc::ToUtf8(path)).parent_path() == folder;
}

class AddToCartTest : public ProductSettingTest {
 protected:
  // Adds a print of a width x height picture at 8 in Lustre; the cart item, or empty.
  ordrel::COprAutoPtr<ICartItem> Add(int32_t width, int32_t height, const char16_t* quantity = u"1") {
    EnterNew(width, height);
    Find("view_quantity")->SetText(quantity);
    // The old count doubles as the index of the new item: with 2 items in the cart, the added one
    // is item 2. That holds only if the add appended exactly one, which the next line checks.
    const uint32_t before = CartCount();
    if (panel_->AddtoCart() != 1 || CartCount() != before + 1) return {};
    return CartItem(before);
  }
};

// At 8 in high, 6000 x 1000 pixels would be 48 in wide. The print is cropped to 40 in, which is
// 5000 pixels, and the spare 1000 are split evenly: 500 on the left and 500 on the right, so the
// crop runs from 500 to 5500.
TEST_F(AddToCartTest, ALongPanoramaIsCroppedAndPricedWithItsExtensionUnits) {
  auto item = Add(6000, 1000, u"2");
  ASSERT_TRUE(item);
  const StoredPrint print = Stored(item);
  EXPECT_EQ(print.id, 1001u);
  EXPECT_EQ(print.quantity, 2u);
  EXPECT_NE(print.spec.find(u"<PAPERWIDTH>40.00</PAPERWIDTH><ITEMPRICE>28.99</ITEMPRICE><bRotate>0</bRotate>"),
            std::u16string::npos);
  EXPECT_EQ(print.cropLeft, 500);
  EXPECT_EQ(print.cropRight, 5500);
  // The chips text carries the extension units, 2 of chip page 2001, apart from the item price in
  // the spec. The billing request below sends this same text, so panel and server must read it
  // alike.
  EXPECT_EQ(print.chips, ordrel::FormatChipPageSpec(2001, 2));
  // The home's "&" and "<" come back unchanged.
  EXPECT_TRUE(Inside(print.uploadPath, printshop::PrintShop::Get().UploadFolder()))
      << qim::pc::ToUtf8(print.uploadPath);
  EXPECT_TRUE(Inside(print.orgFilePath, printshop::PrintShop::Get().OrgStoreFolder()))
      << qim::pc::ToUtf8(print.orgFilePath);
  // The upload copy holds just the crop, 5500 - 500 = 5000 pixels, while the other file keeps all
  // 6000 so that a later edit can move the crop.
  EXPECT_EQ(PictureSize(print.uploadPath).cx, 5000);
  EXPECT_EQ(PictureSize(print.uploadPath).cy, 1000);
  EXPECT_EQ(PictureSize(print.orgFilePath).cx, 6000);
  EXPECT_EQ(PictureSize(print.orgFilePath).cy, 1000);
  // A successful add clears both flags but leaves the crop active, whereas a successful update
  // ends it.
  EXPECT_EQ(panel_->m_bModified, 0);
  EXPECT_EQ(panel_->m_bNewPrint, 0);
  EXPECT_EQ(panel_->IsCropActive(), 1);

  // The billing page prices the line as the panel did: 2 x 28.99.
  const std::string line =
      "<orderline productid=\"1001\" bundleid=\"1\"><quantity>2</quantity>"
      "<position>crop</position>" +
      qim::pc::ToUtf8(print.chips) + "</orderline>";
  // The request is written by hand around the chips text taken from the cart, so what the server
  // prices is what the panel really stored.
  const std::string request =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<request><submitorder version=\"2.0\" language=\"en\">"
      "<clientinfo><reqcurrency>USD</reqcurrency></clientinfo><bundles/><suborder id=\"1\">"
      "<vendor id=\"1\" name=\"Quillora Print Lab\"/>" +
      line + "</suborder></submitorder></request>";
  httplib::Client client(printshop::PrintShop::Get().Server().BaseUrl());
  const auto page = client.Post("/ovelt/webbilling.aspx", request, "text/xml");
  ASSERT_TRUE(page);
  EXPECT_NE(page->body.find("<td>57.98</td>"), std::string::npos) << page->body;
}

// Both adds can fall into the same second, so file names must differ by more than the time. The
// widths show whether the second print overwrote the first: 6000 is cropped to 5000, while 3000 x
// 1000 is only 24 in wide and stays whole.
TEST_F(AddToCartTest, TwoPrintsWithinOneSecondKeepTheirOwnPictures) {
  auto first = Add(6000, 1000);
  auto second = Add(3000, 1000);
  ASSERT_TRUE(first && second);
  const StoredPrint a = Stored(first), b = Stored(second);
  EXPECT_NE(a.uploadPath, b.uploadPath);
  EXPECT_NE(a.orgFilePath, b.orgFilePath);
  EXPECT_EQ(PictureSize(a.uploadPath).cx, 5000);
  EXPECT_EQ(PictureSize(b.uploadPath).cx, 3000);
  EXPECT_EQ(PictureSize(a.orgFilePath).cx, 6000);
  EXPECT_EQ(PictureSize(b.orgFilePath).cx, 3000);
}

TEST_F(AddToCartTest, APrintThatCannotBeWrittenIsNotAddedAndTheBuyerIsTold) {
  const fs::path upload = printshop::PrintShop::Get().UploadFolder();
  // Both folders are asked for first so that they exist: the rename below needs the one to move
  // aside, and the directory listing needs the other to count.
  ASSERT_NE(ordrel::CProductSettingPanel::GetUplaodPath(nullptr), nullptr);
  ASSERT_NE(ordrel::GetOrgStorePath(nullptr), nullptr);
  // The folder's place is taken by a file (the folder's path is already known).
  struct TakenFolder {
    fs::path folder, kept;
    explicit TakenFolder(fs::path f) : folder(std::move(f)), kept(folder.string() + ".kept") {
      fs::rename(folder, kept);
      std::ofstream(folder) << "not a folder";
    }
    // The file has to go before the folder comes back, since a directory cannot be renamed onto a
    // plain file.
    ~TakenFolder() {
      fs::remove(folder);
      fs::rename(kept, folder);
    }
  };
  // Held by pointer so that reset() can put the folder back in the middle of the test. An early
  // exit would restore it too.
  auto taken = std::make_unique<TakenFolder>(upload);
  const auto orgFiles = [] {
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator(printshop::PrintShop::Get().OrgStoreFolder()))
      count += entry.exists();
    return count;
  };
  // Counted before the failing add, to show later that it leaves no uncropped original behind
  // without a cart item.
  const size_t orgBefore = orgFiles();

  EnterNew(6000, 1000);
  const uint32_t before = CartCount();
  std::u16string told;
  // The answer must be queued before the add, because the box opens and is closed inside
  // AddtoCart. Its text is copied out while the box still exists.
  app_.Driver().GetBackEnd().PushModalAnswer([&](qim::Window& box) {
    told = box.Find("view_text")->GetText();
    box.Close();
  });
  EXPECT_EQ(panel_->AddtoCart(), 0);
  EXPECT_EQ(CartCount(), before);
  EXPECT_EQ(told, u"The print could not be added to the cart.");
  // Both flags stay set after the failure, so the panel still treats the picture as an unsaved new
  // print and the second add below can succeed without entering it again.
  EXPECT_EQ(panel_->m_bModified, 1);
  EXPECT_EQ(panel_->m_bNewPrint, 1);
  EXPECT_EQ(orgFiles(), orgBefore);

  taken.reset();
  // The choice was kept: adding again once the folder is back works.
  EXPECT_EQ(panel_->AddtoCart(), 1);
  EXPECT_EQ(CartCount(), before + 1);
}

// A print's upload folder on a disk too small for its picture: the buyer is told why.
TEST_F(AddToCartTest, AFullDiskIsToldAsTheReason) {
  const fs::path upload = printshop::PrintShop::Get().UploadFolder();
  if (!platform::mac::testing::PrivateDisksAvailable(upload.string())) GTEST_SKIP() << "no private mounts here";
  // In a child process, whose mounts go with it: 0 when the buyer was told the disk is full
  // and nothing was added.
  const auto addOntoSmallDisk = [&] {
    // Each way to fail has its own exit code: 10 for the mount, 1 for an add that did not fail, 2
    // for the wrong text, 3 for a changed cart. The status of the child thus names the step.
    if (!platform::mac::testing::MountPrivateDisk(upload.string(), 64 * 1024)) return 10;
    EnterNew(6000, 1000);
    const uint32_t before = CartCount();
    std::u16string told;
    app_.Driver().GetBackEnd().PushModalAnswer([&](qim::Window& box) {
      told = box.Find("view_text")->GetText();
      box.Close();
    });
    if (panel_->AddtoCart() != 0) return 1;
    if (told != u"The print could not be added to the cart. The disk is full.") return 2;
    return CartCount() == before ? 0 : 3;
  };
  // The child leaves through _Exit, which runs no destructors or exit handlers, so the fixture is
  // torn down in the parent alone.
  EXPECT_EXIT(std::_Exit(addOntoSmallDisk()), ::testing::ExitedWithCode(0), "");
}

TEST_F(AddToCartTest, AnUpdateRewritesThePrintButKeepsItsFiles) {
  auto item = Add(6000, 1000);
  ASSERT_TRUE(item);
  const StoredPrint added = Stored(item);

  panel_->EnterProductSetting(item.get(), ordrel::kModeEditItem);
  EXPECT_EQ(panel_->m_bNewPrint, 0);
  // The frame is given in pixels of the stored uncropped picture, which is why it can start at 500
  // although the upload copy is just 5000 wide.
  EXPECT_EQ(Frame(), (SRect32{500, 0, 5500, 1000}));  // the item's crop
  ClickSize(12);
  Find("view_quantity")->SetText(u"5");
  ASSERT_EQ(panel_->UpdateProduct(), 1);
  EXPECT_EQ(panel_->IsCropActive(), 0);

  const StoredPrint updated = Stored(item);
  EXPECT_EQ(updated.id, 1002u);
  EXPECT_EQ(updated.quantity, 5u);
  EXPECT_EQ(updated.orgFilePath, added.orgFilePath);
  EXPECT_EQ(updated.uploadPath, added.uploadPath);
  // The crop keeps its 5:1 shape, so 12 in high gives 12 x 5000 / 1000 = 60 in of paper.
  EXPECT_FLOAT_EQ(updated.paperWidth, 60.0f);
  EXPECT_FLOAT_EQ(updated.itemPrice, 47.99f);  // 34.99 for 30 in, 2 x 6.50 for 30 more
  EXPECT_EQ(updated.chips, ordrel::FormatChipPageSpec(2002, 2));
  EXPECT_EQ(PictureSize(updated.uploadPath).cx, 5000);
}

// A 1000 x 3000 picture is turned before it is stored, so rotate 1 describes the buyer's source
// and not the file on disk. An edit starts from the stored file, which needs no turn, and its
// update therefore writes 0.
TEST_F(AddToCartTest, APortraitRecordsItsTurnAndItsUpdateDoesNot) {
  auto item = Add(1000, 3000);
  ASSERT_TRUE(item);
  const StoredPrint added = Stored(item);
  EXPECT_EQ(added.rotate, 1);
  EXPECT_EQ(PictureSize(added.orgFilePath).cx, 3000);

  // The stored uncropped copy is already wide.
  panel_->EnterProductSetting(item.get(), ordrel::kModeEditItem);
  EXPECT_EQ(panel_->IsRotated(), 0);
  ASSERT_EQ(panel_->UpdateProduct(), 1);
  EXPECT_EQ(Stored(item).rotate, 0);
}

TEST_F(AddToCartTest, AnUpdateThatCannotBeWrittenKeepsTheChangesAndSaysSo) {
  auto item = Add(6000, 1000);
  ASSERT_TRUE(item);
  const StoredPrint added = Stored(item);
  panel_->EnterProductSetting(item.get(), ordrel::kModeEditItem);
  Find("view_quantity")->SetText(u"4");
  // Checked before the save: if typing a quantity did not set the flag, finding it still set after
  // the failure would prove nothing.
  ASSERT_EQ(panel_->m_bModified, 1);
  // The upload copy's place is taken by a folder.
  const fs::path upload(qim::pc::ToUtf8(added.uploadPath));
  // The file must go first, as a directory cannot be made over it. A folder of that name blocks
  // the write even for root, which removed permissions would not.
  fs::remove(upload);
  fs::create_directory(upload);
  std::u16string told;
  app_.Driver().GetBackEnd().PushModalAnswer([&](qim::Window& box) {
    told = box.Find("view_text")->GetText();
    box.Close();
  });
  EXPECT_EQ(panel_->UpdateProduct(), 0);
  EXPECT_EQ(told, u"Your changes to this print could not be saved. The print stays in your cart as it was.");
  EXPECT_EQ(panel_->m_bModified, 1);
  // The old quantity and an identical spec show that the item was not half updated: 4 was typed,
  // but 1 is still stored.
  EXPECT_EQ(Stored(item).quantity, 1u);
  EXPECT_EQ(Stored(item).spec, added.spec);
  fs::remove(upload);
}

TEST_F(AddToCartTest, EntryModesChooseTheButtonsAndWhatIsSaved) {
  auto item = Add(6000, 1000, u"3");
  ASSERT_TRUE(item);
  struct Case {
    int32_t mode;
    bool addToCart, update, cancel;
    int32_t newPrint;
  };
  // The order matters: the copy mode comes last and leaves the panel in that state, which the
  // AddtoCart after the loop depends on.
  const Case cases[] = {{ordrel::kModeNewPrint, true, false, false, 1},
                        {ordrel::kModeEditItem, false, true, true, 0},
                        {ordrel::kModeCopyItem, true, false, true, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    if (c.mode == ordrel::kModeNewPrint) {
      EnterNew(6000, 1000);
    } else {
      // Cleared by hand because the new print entered before may have left it set. The check after
      // entering then shows that loading an item's values does not count as a change.
      panel_->m_bModified = 0;
      panel_->EnterProductSetting(item.get(), c.mode);
      EXPECT_EQ(panel_->m_bModified, 0);
      EXPECT_EQ(panel_->Choice().quantity, 3);
      EXPECT_EQ(panel_->Choice().height, 8);
      EXPECT_EQ(Frame(), (SRect32{500, 0, 5500, 1000}));
    }
    EXPECT_EQ(Shown("butn_addtocart"), c.addToCart);
    EXPECT_EQ(Shown("butn_update"), c.update);
    EXPECT_EQ(Shown("butn_cancel"), c.cancel);
    EXPECT_EQ(panel_->m_bNewPrint, c.newPrint);
  }

  // The copy becomes an item of its own; the original stays.
  const uint32_t before = CartCount();
  ASSERT_EQ(panel_->AddtoCart(), 1);
  ASSERT_EQ(CartCount(), before + 1);
  const StoredPrint original = Stored(item), copy = Stored(CartItem(before));
  EXPECT_EQ(copy.quantity, 3u);
  // The copy gets an upload file of its own, so a later edit of either print cannot overwrite the
  // picture of the other.
  EXPECT_NE(copy.uploadPath, original.uploadPath);
  EXPECT_EQ(copy.cropLeft, 500);

  // Cancel leaves for the cart without saving.
  panel_->EnterProductSetting(item.get(), ordrel::kModeEditItem);
  Find("view_quantity")->SetText(u"9");
  // Emptied so that the comparison below sees the requests made by Cancel and no earlier ones.
  owner_.requests.clear();
  Click("butn_cancel");
  EXPECT_EQ(owner_.requests, (std::vector<Request>{{ordrel::kCommandShowCart, -1, 0}}));
  // Cancel drops the typed 9: the flag is cleared, the crop ends and the item still holds 3.
  EXPECT_EQ(panel_->m_bModified, 0);
  EXPECT_EQ(panel_->IsCropActive(), 0);
  EXPECT_EQ(Stored(item).quantity, 3u);
}

}  // namespace
