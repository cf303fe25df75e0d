// The order screens in a window of a test application: a root panel with the display layer,
// the order frame made through InitOrderPanel with a host that records what it is handed, and
// the stand-in shop behind the order center.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "app/shell/framework/string_res.h"
#include "ordrel/globals.h"
#include "ordrel/history_panel.h"
#include "ordrel/order_exports.h"
#include "ordrel/order_frame.h"
#include "ordrel/order_strings.h"
#include "ordrel/shopping_cart_panel.h"
#include "qim/album/album.h"
#include "qim/events.h"
#include "qim/imgc/image_control.h"
#include "qim/pc/utf.h"
#include "qim/picture/layer.h"
#include "qim/picture/picture.h"
#include "qim/window/window.h"
#include "shell_test_bundle.h"
#include "stand_in_shop.h"

using HostCall = std::pair<intptr_t, int32_t>;

class OrderScreensTest : public ::testing::Test {
 public:
  static std::vector<HostCall>& HostCalls() {
    static std::vector<HostCall> calls;
    return calls;
  }
  static int32_t Host(intptr_t picture, int32_t code) {
    HostCalls().emplace_back(picture, code);
    if (picture) reinterpret_cast<qim::Picture*>(picture)->Release();  // the host's now
    return 1;
  }

  // Preferences and Application Support of the test program's own, the same for all its tests
  // (Ordrel keeps its folders once found): entering the order screens sweeps the Upload folder.
  static void SetUpTestSuite() {
    const std::filesystem::path home = std::filesystem::path(ORDREL_TEST_OUTPUT) / "order-screens-home";
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  }

  void SetUp() override {
    HostCalls().clear();
    const std::filesystem::path ui = app_.Bundle().Folder() / "Contents/Resources/UI/OrdrelUI";
    std::filesystem::create_directories(ui);
    for (const auto& entry : std::filesystem::directory_iterator(ORDREL_UI_DIR))
      std::filesystem::copy_file(entry.path(), ui / entry.path().filename());
    ASSERT_EQ(ordrel::InitRes(qim::pc::ToUtf16((ui / "OveltRes.aui").string()).c_str()), 1);
    qim::RegisterImageControlKinds();
    qim::RegisterPictureKinds();
    qim::RegisterAlbumKinds();
    shop_ = std::make_unique<standin::Shop>(app_.Bundle().Folder() / "uploads");
    root_ = qim::MakeRef<qim::Panel>();
    root_->SetName("MainFrame");
    root_->SetLocalSize({1000, 680});
    auto layer = qim::MakeRef<qim::Panel>();
    layer->SetName("displaylayer");
    layer->SetLocalSize({1000, 680});
    layer->InsertInto(root_.get(), -1);
    ASSERT_TRUE(window_.Create(root_.get(), {0, 0, 1000, 680}));
    ASSERT_EQ(InitOrderPanel(root_.get(), &Host), 1);
    frame_ = ordrel::g_OrderPanel;
    ASSERT_NE(frame_, nullptr);
  }
  void TearDown() override {
    UninitOrderPanel();
    shop_.reset();
    window_.Close();
  }

  ordrel::COrderProductPanel* Container() const { return frame_->ProductPanel(); }
  ordrel::CShoppingCartPanel* Cart() const { return Container() ? Container()->Cart() : nullptr; }
  ordrel::CHistoryPanel* History() const { return frame_->HistoryPanel(); }
  standin::Cart& ShopCart() { return shop_->manager.cart; }

  static qim::Element* In(const ::COptionPanel* panel, const char* name) {
    return panel && panel->GetPanel() ? panel->GetPanel()->Find(name, true) : nullptr;
  }
  static void Click(qim::Element* element) {
    ASSERT_NE(element, nullptr);
    element->Notify(qim::kEventClick, nullptr);
  }
  void Tick() { app_.Driver().Tick(3); }
  std::u16string CartText(const char* name) const {
    qim::Element* element = In(Cart(), name);
    return element ? element->GetText() : u"(missing)";
  }
  bool CheckOutEnabled() const { return In(Cart(), "butn_checkout") && In(Cart(), "butn_checkout")->IsEnabled(); }
  // The next message box: its text is kept and it is answered with the button.
  void AnswerBox(const char* button, std::u16string* text = nullptr) {
    app_.Driver().GetBackEnd().PushModalAnswer([this, button, text](qim::Window& box) {
      if (text)
        if (qim::Element* message = box.Find("view_text")) *text = message->GetText();
      app_.Driver().ClickElement(box, button);
    });
  }
  static std::u16string String(int32_t id) { return ResString(ordrel::StringTable(), id); }
  static qim::Picture* NewPicture(int32_t width, int32_t height) {
    qim::Picture* picture = qim::Picture::Create(width, height);
    picture->InsertLayer(-1, qim::Layer::Create({0, 0, width, height}));
    return picture;
  }

  shell_test::TestApp app_;
  std::unique_ptr<standin::Shop> shop_;
  qim::Window window_;
  qim::Ref<qim::Panel> root_;
  ordrel::COrderFrame* frame_ = nullptr;
};
