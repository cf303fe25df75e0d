// A print in the real Cartane's cart survives an update that cannot be written.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "app/shell/framework/string_res.h"
#include "ordrel/opr_text.h"
#include "ordrel/shopping_cart_panel.h"
#include "platform/mac/atomic_file.h"
#include "product_setting_fixture.h"

namespace {

using namespace OrderProducts;

using OrderSafety = ProductSettingTest;

// Files of this process cannot grow past `bytes` for the scope: a write beyond fails with
// EFBIG, as on a full disk, and the file can still be removed.
class FullDisk {
 public:
  explicit FullDisk(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &kept_);
    signal_ = std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, kept_.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FullDisk() {
    ::setrlimit(RLIMIT_FSIZE, &kept_);
    std::signal(SIGXFSZ, signal_);
  }
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

 private:
  rlimit kept_{};
  void (*signal_)(int) = SIG_DFL;
};

std::u16string UploadCopyPath(ICartItem* item) {
  auto product = ProductSettingTest::FirstProduct(item);
  IBundle* bundle = nullptr;
  if (!product || product->GetBundle(&bundle) != 0 || !bundle) return {};
  std::u16string path = ordrel::ReadOprText<IBundle>(bundle, &IBundle::GetResourceFilePath);
  bundle->Release();
  return path;
}

std::u16string Spec(ICartItem* item) {
  auto product = ProductSettingTest::FirstProduct(item);
  return product ? ordrel::ReadOprText<ICreatedProduct>(product, &ICreatedProduct::GetCustomViewXML) : u"";
}

TEST_F(OrderSafety, FailedUpdateKeepsItem) {
  EnterNew(6000, 1000);
  const uint32_t before = CartCount();
  ASSERT_EQ(panel_->AddtoCart(), 1);
  auto item = CartItem(before);
  ASSERT_TRUE(item);
  const std::string uploadCopy = qim::pc::ToUtf8(UploadCopyPath(item));
  const std::u16string spec = Spec(item);
  std::string picture;
  ASSERT_TRUE(platform::mac::ReadWholeFile(uploadCopy, picture));

  panel_->EnterProductSetting(item.get(), ordrel::kModeEditItem);
  Find("view_quantity")->SetText(u"4");
  std::u16string told;
  app_.Driver().GetBackEnd().PushModalAnswer([&](qim::Window& box) {
    told = box.Find("view_text")->GetText();
    box.Close();
  });
  {
    FullDisk full(4096);
    EXPECT_EQ(panel_->UpdateProduct(), 0);
  }
  EXPECT_EQ(told, ResString(ordrel::StringTable(), ordrel::kStringChangesNotSaved) + u" " +
                      ResString(ordrel::StringTable(), ordrel::kStringDiskFull));
  EXPECT_EQ(panel_->m_bModified, 1);  // the buyer's changes stay in the panel

  // The item, its upload copy and its settings are as they were, also once the cart is shown.
  std::string after;
  ASSERT_TRUE(platform::mac::ReadWholeFile(uploadCopy, after));
  EXPECT_EQ(after, picture);
  ordrel::CShoppingCartPanel cart(root_.get(), u"cart.aui");
  cart.BuildCartItem();
  ASSERT_EQ(CartCount(), before + 1);
  EXPECT_EQ(Quantity(CartItem(before)), 1u);
  EXPECT_EQ(Spec(CartItem(before)), spec);
}

}  // namespace
