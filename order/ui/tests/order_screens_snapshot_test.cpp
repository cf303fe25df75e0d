// Pictures of the three order screens over the stand-in shop, for a person to look at:
// the product setting of a slope panorama, the cart with two prints of it, and the history.
#include <filesystem>
#include <string>

#include "order_screens_fixture.h"
#include "ordrel/order_images.h"
#include "qim/render/window_frame.h"

namespace {

namespace fs = std::filesystem;

using OrderScreensSnapshot = OrderScreensTest;

// The three screens are visited in one run over the same window and shop, so each picture is taken
// before the next step replaces what the window shows. The checks between the pictures prove that
// the right screen was reached.
TEST_F(OrderScreensSnapshot, ProductSettingCartAndHistory) {
  const fs::path photo = fs::path(QUILLORA_TESTDATA_DIR) / "panorama/slope/image02.jpg";
  ASSERT_TRUE(fs::exists(photo));
  const fs::path out = ORDREL_TEST_OUTPUT;
  long error = 0;
  qim::Picture* picture = ordrel::OpenImgFile(qim::pc::ToUtf16(photo.string()).c_str(), error);
  ASSERT_NE(picture, nullptr) << error;
  EnterProductSetting(picture, 1);
  // Gives back the test's own reference from OpenImgFile, which is not needed once the product
  // setting has been entered.
  picture->Release();
  EXPECT_EQ(qim::render::SnapshotWindow(window_, (out / "order-product-setting.png").string()), 0);

  // Two prints at 14.50 each make the 29.00 that the total shows below.
  standin::Item* item = shop_->AddItem(2, 14.5f);
  const fs::path copy = app_.Bundle().Folder() / "uploads/slope.jpg";
  fs::copy_file(photo, copy);
  // The path is set before the switch to the cart, so the print already names an existing file
  // when that screen is first shown.
  item->print.bundle.path = qim::pc::ToUtf16(copy.string());
  Container()->SwitchToCart(0, ordrel::kViewCartFromOrder);
  EXPECT_EQ(CartText("view_totalprice"), String(ordrel::kStringCurrency) + u"29.00");
  EXPECT_EQ(qim::render::SnapshotWindow(window_, (out / "order-cart.png").string()), 0);

  shop_->AddOrder(1001,
                  "<address><address1>1 Main St</address1><city>Springfield</city><state>IL</state>"
                  "<zip>62701</zip><countrycode>US</countrycode></address>");
  standin::Order* uploading = shop_->AddOrder(1002);
  uploading->status = u"uploading";
  uploading->state = OrderProducts::eOrderUploading;
  Click(In(Container(), "butn_history"));
  ASSERT_NE(History(), nullptr);
  // One row for each order added above: the one being uploaded is listed beside the other.
  EXPECT_EQ(History()->ListCtrl()->GetRowCount(), 2);
  EXPECT_EQ(qim::render::SnapshotWindow(window_, (out / "order-history.png").string()), 0);
}

}  // namespace
