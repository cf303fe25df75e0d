// A product setting panel in a window of a test application, bound to the print shop's order
// center, with an owner that records the panel's requests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "ordrel/order_folders.h"
#include "ordrel/order_strings.h"
#include "ordrel/product_setting_panel.h"
#include "print_shop.h"
#include "qim/album/album.h"
#include "qim/events.h"
#include "qim/file_manager.h"
#include "qim/imgc/image_control.h"
#include "qim/pc/utf.h"
#include "qim/pc/wstring.h"
#include "qim/picture/picture.h"
#include "qim/radio.h"
#include "qim/window/popup.h"
#include "qim/window/window.h"
#include "shell_test_bundle.h"

// Found by the test framework next to SRect32.
inline void PrintTo(const SRect32& r, std::ostream* out) {
  *out << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

using Request = std::tuple<int32_t, intptr_t, intptr_t>;

class RecordingOwner : public ordrel::CProductSettingOwner {
 public:
  // Keeps the commands in the order they arrive and answers 0 to each. The last parameter is left
  // untouched, so whatever the panel put there stays.
  int32_t DoCommand(int32_t command, intptr_t wparam, intptr_t lparam, int32_t&) override {
    requests.emplace_back(command, wparam, lparam);
    return 0;
  }
  int32_t GetEnterModel() const override { return enterModel; }
  std::vector<Request> requests;
  // Handed to the panel through GetEnterModel, so a test can change it to play another way of
  // entering.
  int32_t enterModel = 1;
};

// Changes the longest print of one product for the scope.
class LongestPrint {
 public:
  // Writes through the pointer to the catalog's own entry, which the whole test program shares, so
  // the destructor must put the old value back. If the catalog has no such product, both ends do
  // nothing.
  LongestPrint(int32_t height, const char16_t* finish, int32_t inches)
      : product_(printshop::PrintShop::Get().Center().GetProductInfo(height, finish)) {
    if (!product_) return;
    kept_ = product_->maxWidth;
    product_->maxWidth = inches;
  }
  ~LongestPrint() {
    if (product_) product_->maxWidth = kept_;
  }

 private:
  ordrel::_tagProductInfo* product_;
  int32_t kept_ = 0;
};

// Takes one product out of the catalog for the scope.
class WithoutProduct {
 public:
  // Takes the first entry with this height and finish, comparing the finish without regard to
  // case. The list holds plain pointers, so erasing one does not destroy the product, and product_
  // stays usable until it is put back.
  WithoutProduct(int32_t height, const char16_t* finish) {
    auto& products = printshop::PrintShop::Get().Center().m_products;
    for (size_t i = 0; i < products.size(); ++i) {
      if (products[i]->height == height && qim_wcsicmp(products[i]->material, finish) == 0) {
        at_ = i;
        product_ = products[i];
        products.erase(products.begin() + std::ptrdiff_t(i));
        break;
      }
    }
  }
  // Goes back to the same index, which is right only if the list is as the constructor left it.
  // Nested scopes manage this because the inner one ends first: with entries 2 and then 4 taken
  // out, 4 returns before 2.
  ~WithoutProduct() {
    if (product_) {
      auto& products = printshop::PrintShop::Get().Center().m_products;
      products.insert(products.begin() + std::ptrdiff_t(at_), product_);
    }
  }

 private:
  ordrel::_tagProductInfo* product_ = nullptr;
  size_t at_ = 0;
};

// SetUp must keep its order: strings and layouts first, then the control kinds the layouts use,
// then the window, and the panel last, inside the window's root. The print shop and its cart are
// shared by all tests of the program, so what one test puts in the cart is still there for the
// next unless it is removed.
class ProductSettingTest : public ::testing::Test {
 public:
  void SetUp() override {
    // Stops here if the server did not start or the catalog came back empty, as the panel would
    // have no products to offer.
    ASSERT_TRUE(printshop::PrintShop::Get().Ready()) << "the order center did not read the catalog";
    const std::filesystem::path ui = app_.Bundle().Folder() / "Contents/Resources/UI/OrdrelUI";
    std::filesystem::create_directories(ui);
    for (const auto& entry : std::filesystem::directory_iterator(ORDREL_UI_DIR))
      std::filesystem::copy_file(entry.path(), ui / entry.path().filename());
    ASSERT_EQ(ordrel::InitRes(qim::pc::ToUtf16((ui / "OveltRes.aui").string()).c_str()), 1);
    qim::RegisterImageControlKinds();
    qim::RegisterPictureKinds();
    qim::RegisterAlbumKinds();
    root_ = qim::MakeRef<qim::Panel>();
    root_->SetName("workspace");
    root_->SetLocalSize({1000, 600});
    ASSERT_TRUE(window_.Create(root_.get(), {0, 0, 1000, 600}));
    panel_ = std::make_unique<ordrel::CProductSettingPanel>(root_.get(), u"productsetting_H.aui");
    ASSERT_NE(panel_->GetPanel(), nullptr);
    panel_->SetOwner(&owner_);
    panel_->ActiveSelf();
  }
  // Undoes SetUp backwards: the panel goes while its window and strings still exist. The test
  // framework also calls this when SetUp stopped early, and then panel_ may still be null, which
  // reset accepts.
  void TearDown() override {
    panel_.reset();
    window_.Close();
    ordrel::ReleaseRes();
  }

  // Enters with a fresh picture as a new print. Requests made while entering are cleared, so a
  // test sees those caused by its own steps.
  void EnterNew(int32_t width, int32_t height) {
    qim::Picture* picture = printshop::NewPicture(width, height);
    panel_->EnterProductSetting(picture, ordrel::kModeNewPrint);
    picture->Release();
    owner_.requests.clear();
  }
  // Gives null when the panel has no such element. Shown and Text allow for that, but Click does
  // not, so a name passed to Click must exist.
  template <class T = qim::Element>
  T* Find(const char* name) const {
    return panel_->GetPanel()->FindAs<T>(name);
  }
  bool Shown(const char* name) const { return Find(name) && Find(name)->IsVisible(); }
  std::u16string Text(const char* name) const { return Find(name) ? Find(name)->GetText() : u"(missing)"; }
  void Click(const char* name) { Find(name)->Notify(qim::kEventClick, nullptr); }
  // The thumb of one print height, or null when the panel offers no such size.
  ordrel::CInforThumb* Thumb(int32_t height) const {
    for (ordrel::CInforThumb* thumb : panel_->Thumbs())
      if (thumb->m_info.heightKey == height) return thumb;
    return nullptr;
  }
  SRect32 Frame() {
    SRect32 frame{};
    panel_->CropPanel().GetCropEndRect(frame);
    return frame;
  }
  // The user's drag of the crop frame, as the crop panel reports its end.
  void MoveFrame(SRect32 frame) {
    // Setting the frame from code does not go through a mouse drag, so the price update is called
    // by hand, after the frame is in place.
    panel_->CropPanel().SetCropRect(frame);
    panel_->UpdateCropPrice(1);
  }
  void ClickSize(int32_t height) {
    const auto& thumbs = panel_->Thumbs();
    for (size_t i = 0; i < thumbs.size(); ++i) {
      if (thumbs[i]->m_info.heightKey != height) continue;
      // The position in Thumbs is used as the album's item index, so both must keep the same
      // order. A height that is not offered sends nothing and raises no failure.
      qim::AlbumItemFlag clicked{int32_t(i), 1};
      panel_->SizeAlbum()->Notify(qim::kEventAlbumCurrent, &clicked);
    }
  }
  // Finds the button by its visible text and skips hidden ones, so a finish not on offer for the
  // current size fails the test. Such a failure ends this helper alone, and the calling test goes
  // on.
  void ChooseFinish(const char16_t* finish) {
    auto* group = Find<qim::RadioGroup>("radg_finish");
    ASSERT_NE(group, nullptr);
    for (int32_t i = 0; i < group->ChildCount(); ++i) {
      qim::Element* button = group->ChildAt(i);
      if (button->GetText() != finish || !button->IsVisible()) continue;
      // A copy of the name, because Notify takes a pointer to writable text.
      std::string name = button->GetName();
      // The group is switched before the event is sent, so a handler that asks the group for its
      // choice finds the new one.
      group->Select(name);
      group->Notify(qim::kEventRadioChanged, name.data());
      return;
    }
    FAIL() << "no finish button " << qim::pc::ToUtf8(finish);
  }
  qim::Ref<qim::PopupSurface> OpenPopup() {
    auto files = qim::MakeRef<qim::FileManager>();
    files->AddAui(std::string(ORDREL_UI_DIR) + "/border_h.aui");
    qim::PopupRecord record;
    record.layoutName = "border_h.aui";
    record.files = files.get();
    record.position = {100, 100};
    return qim::PopupSurface::Open(window_, *Find("butn_addtocart"), record);
  }

  // The list comes with a reference that the caller must release. It is null when there is no
  // cart.
  static OrderProducts::IOurList* CartItems() {
    auto cart = printshop::PrintShop::Get().Center().GetCart();
    OrderProducts::IOurList* items = nullptr;
    if (cart) cart->GetItemList(&items);
    return items;
  }
  static uint32_t CartCount() {
    OrderProducts::IOurList* items = CartItems();
    const uint32_t count = items ? items->GetItemCount() : 0;
    if (items) items->Release();
    return count;
  }
  static ordrel::COprAutoPtr<OrderProducts::ICartItem> CartItem(uint32_t index) {
    OrderProducts::IOurList* items = CartItems();
    OrderProducts::IOprUnknown* item = nullptr;
    if (items) items->GetItem(index, &item);
    if (items) items->Release();
    // The holder takes its own reference while asking for the ICartItem interface. The one from
    // GetItem is given back after that, since releasing it first could destroy the item.
    ordrel::COprAutoQIPtr<OrderProducts::ICartItem, &g_ICartItem> held(item);
    if (item) item->Release();
    return held;
  }
  static ordrel::COprAutoPtr<OrderProducts::ICreatedProduct> FirstProduct(OrderProducts::ICartItem* item) {
    OrderProducts::IOurList* list = nullptr;
    // A missing item, a result other than 0 or a null list all give an empty holder, which
    // Quantity turns into 0.
    if (!item || item->GetCreatedProductList(&list) != 0 || !list) return {};
    OrderProducts::IOprUnknown* first = nullptr;
    list->GetItem(0, &first);
    list->Release();
    ordrel::COprAutoQIPtr<OrderProducts::ICreatedProduct, &g_ICreatedProduct> held(first);
    if (first) first->Release();
    return held;
  }
  static uint32_t Quantity(OrderProducts::ICartItem* item) {
    uint32_t quantity = 0;
    if (auto product = FirstProduct(item)) product->GetQuantity(&quantity);
    return quantity;
  }

  // Members are destroyed from last to first, so the panel goes before the owner it points to, and
  // the application outlives the window.
  shell_test::TestApp app_;
  qim::Window window_;
  qim::Ref<qim::Panel> root_;
  RecordingOwner owner_;
  std::unique_ptr<ordrel::CProductSettingPanel> panel_;
};
