// The exports and the order frame: one order center, one frame, the close question and the
// codes that go back to Quillora.
#include <cstdlib>
#include <ctime>
#include <fstream>

#include "order_screens_fixture.h"
#include "qim/render/window_frame.h"

namespace {

using FrameTest = OrderScreensTest;

// The shop's center is set aside so that the exports can be tried from an empty global, and it is
// put back at the end for TearDown.
TEST_F(FrameTest, InitOrderCenterMakesOneCenter) {
  ordrel::COrderCenter* shopCenter = ordrel::g_pOrderCenter;
  ordrel::g_pOrderCenter = nullptr;
  EXPECT_EQ(InitOrderCenter(), 1);  // no Cartane in this bundle: a center without a manager
  ordrel::COrderCenter* made = ordrel::g_pOrderCenter;
  ASSERT_NE(made, nullptr);
  EXPECT_FALSE(made->IsBound());
  EXPECT_EQ(InitOrderCenter(), 1);
  // A second call succeeds but keeps the center already made, so pointers to it stay valid.
  EXPECT_EQ(ordrel::g_pOrderCenter, made);
  EXPECT_EQ(QueryProduct(), 1);  // no catalog to wait for
  UninitOrderCenter();
  EXPECT_EQ(ordrel::g_pOrderCenter, nullptr);
  // With no center the answer is 0, as opposed to the 1 of a center that is merely unbound.
  EXPECT_EQ(QueryProduct(), 0);
  EXPECT_EQ(OnlineAskClose(), 0);
  ordrel::g_pOrderCenter = shopCenter;
}

// SetUp has already made the frame. The second call still answers 1, but it neither moves the
// frame to the other panel nor replaces the host with the null passed here.
TEST_F(FrameTest, InitOrderPanelKeepsTheFirstFrame) {
  auto other = qim::MakeRef<qim::Panel>();
  EXPECT_EQ(InitOrderPanel(other.get(), nullptr), 1);
  EXPECT_EQ(ordrel::g_OrderPanel, frame_);
  EXPECT_EQ(frame_->Host(), &Host);
}

// OnlineAskClose answers 1 to stop the close and 0 to let it go on.
TEST_F(FrameTest, TheCloseQuestionVetoesOnNoAndAllowsOnYes) {
  EXPECT_EQ(OnlineAskClose(), 0);  // no product setting yet
  qim::Picture* picture = NewPicture(1200, 300);
  EnterProductSetting(picture, 1);
  picture->Release();
  ordrel::CProductSettingPanel* setting = Container()->ProductSetting();
  ASSERT_NE(setting, nullptr);
  // The flags are set by hand: m_bModified decides whether a question is asked at all, m_bNewPrint
  // which of the two texts it shows.
  setting->m_bModified = 0;
  EXPECT_EQ(OnlineAskClose(), 0);  // nothing unsaved: no question

  setting->m_bModified = 1;
  setting->m_bNewPrint = 1;
  std::u16string asked;
  AnswerBox("butn_no", &asked);
  EXPECT_EQ(OnlineAskClose(), 1);
  EXPECT_EQ(asked, String(ordrel::kStringLeaveNewPrint));
  // No keeps the print marked as modified, which is why the next call asks again without setting
  // the flag anew.
  EXPECT_EQ(setting->m_bModified, 1);

  setting->m_bNewPrint = 0;
  AnswerBox("butn_yes", &asked);
  EXPECT_EQ(OnlineAskClose(), 0);
  EXPECT_EQ(asked, String(ordrel::kStringLeaveChanges));
  // Yes clears the flag, so the same changes are not asked about twice.
  EXPECT_EQ(setting->m_bModified, 0);
}

// The cart button's question offers to save the print first: only Yes leaves the print
// settings, and only once the print is saved (this shop cannot save one: every Yes fails).
TEST_F(FrameTest, TheCartQuestionLeavesThePrintSettingsOnlyForASavedPrint) {
  struct Case {
    const char* answer;
    bool newPrint;
    int32_t question;
    int32_t failure;  // the string that tells of a failed save, 0 when none is tried
  };
  const Case cases[] = {
      {"butn_no", true, ordrel::kStringCartNewPrint, 0},
      {"butn_no", false, ordrel::kStringCartChanges, 0},
      {"butn_yes", true, ordrel::kStringCartNewPrint, ordrel::kStringNotAdded},
      {"butn_yes", false, ordrel::kStringCartChanges, ordrel::kStringChangesNotSaved},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.answer) + (c.newPrint ? " new print" : " changed print"));
    qim::Picture* picture = NewPicture(1200, 300);
    EnterProductSetting(picture, 1);
    picture->Release();
    ordrel::CProductSettingPanel* setting = Container()->ProductSetting();
    ASSERT_NE(setting, nullptr);
    setting->m_bModified = 1;
    setting->m_bNewPrint = c.newPrint ? 1 : 0;
    std::u16string asked, told;
    AnswerBox(c.answer, &asked);
    // Answers are used in the order they are pushed, so the one for the failure box must follow
    // the one for the question.
    if (c.failure) AnswerBox("butn_ok", &told);
    Click(In(Container(), "butn_cart"));
    // Nothing left over means that each expected box really appeared.
    EXPECT_EQ(app_.Driver().PendingAnswers(), 0u);
    EXPECT_EQ(asked, String(c.question));
    if (c.failure) {
      // Only the beginning is compared, because a reason for the failure may follow the string.
      EXPECT_EQ(told.substr(0, String(c.failure).size()), String(c.failure));
    }
    EXPECT_TRUE(setting->IsActive());
    // The cart panel may not have been made yet, so both a missing and an inactive one count as
    // not shown.
    EXPECT_TRUE(Cart() == nullptr || !Cart()->IsActive());
    // The failed save must leave the print marked as modified, or a later close would drop it
    // without a question.
    EXPECT_EQ(setting->m_bModified, 1);
    EXPECT_TRUE(In(Container(), "butn_cart")->IsVisible());
  }
}

TEST_F(FrameTest, BackFromTheProductSettingHandsThePictureToTheStepThatOpenedIt) {
  for (int32_t from : {1, 2, 3}) {
    SCOPED_TRACE(from);
    // The record is static and shared by all rounds, so it is emptied for the count of 1 below to
    // hold.
    HostCalls().clear();
    qim::Picture* picture = NewPicture(1200, 300);
    EnterProductSetting(picture, from);
    picture->Release();
    ordrel::CProductSettingPanel* setting = Container()->ProductSetting();
    ASSERT_NE(setting, nullptr);
    // Only the address is kept, as a number, and it is taken before the click: the click hands the
    // picture to Host, which releases it, so the pointer must not be followed afterwards.
    const intptr_t shown = reinterpret_cast<intptr_t>(setting->GetPicture());
    Click(In(setting, "butn_changepanorama"));
    ASSERT_EQ(HostCalls().size(), 1u);
    // The host gets the very picture that was shown, with the code given on entry, so it can tell
    // which step to return to.
    EXPECT_EQ(HostCalls()[0], HostCall(shown, from));
    EXPECT_EQ(frame_->CurrentSlot(), ordrel::kSlotNone);
    EXPECT_FALSE(Container()->IsActive());
  }

  // After a cart item was opened the code is -1.
  shop_->AddItem(1, 2.0f);
  qim::Picture* picture = NewPicture(1200, 300);
  EnterProductSetting(picture, 2);
  picture->Release();
  Container()->SwitchToCart(0, ordrel::kViewCartFromOrder);
  Click(Cart()->Thumbs()[0]->RowPanel()->Find("butn_edit", true));
  Tick();
  HostCalls().clear();
  Click(In(Container()->ProductSetting(), "butn_changepanorama"));
  ASSERT_EQ(HostCalls().size(), 1u);
  // The 2 from the entry above must not survive the opening of a cart item, since the picture now
  // comes from the cart and not from that step.
  EXPECT_EQ(HostCalls()[0].second, -1);
}

TEST_F(FrameTest, TheCartsBackButtonSendsTheUserToThePhotos) {
  EnterShoppingCart(2);
  ASSERT_NE(Cart(), nullptr);
  EXPECT_FALSE(In(Container(), "butn_cart")->IsVisible());
  Click(In(Cart(), "butn_back"));
  ASSERT_EQ(HostCalls().size(), 1u);
  // There is no picture to hand over, and the code is 0 although the cart was entered with 2.
  EXPECT_EQ(HostCalls()[0], HostCall(0, 0));
  EXPECT_FALSE(Cart()->IsActive());
}

TEST_F(FrameTest, WithoutProductsTheOrderAreaStaysEmpty) {
  // The list holds raw pointers, so the records are deleted before it is cleared; clearing alone
  // would leak them.
  for (ordrel::_tagProductInfo* product : ordrel::g_pOrderCenter->m_products) delete product;
  ordrel::g_pOrderCenter->m_products.clear();
  EnterShoppingCart(2);
  ASSERT_NE(Container(), nullptr);
  // The container is still made and active, but neither of its inner screens is.
  EXPECT_TRUE(Container()->IsActive());
  EXPECT_EQ(Cart(), nullptr);
  EXPECT_EQ(Container()->ProductSetting(), nullptr);
}

TEST_F(FrameTest, EnteringTellsOnceOfCartsAndAutoFillStoresKeptAsDamaged) {
  namespace fs = std::filesystem;
  const fs::path preferences = app_.Bundle().Folder() / "preferences";
  // An unset variable is kept as an empty string, and at the end an empty string means unset.
  const std::string before = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
  setenv("XDG_CONFIG_HOME", preferences.c_str(), 1);
  // The stamp is the present local time, which makes the copies look as if they were set aside
  // during this run.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  // Writes a small file below the preferences, making its folders first, and returns its full
  // path.
  const auto kept = [&](const std::string& relative) {
    fs::create_directories((preferences / relative).parent_path());
    std::ofstream(preferences / relative) << "damaged";
    return (preferences / relative).string();
  };
  const std::string cart = kept("com.zovanta.Ovelt/Quillora/carthistory.xml.damaged-" + std::string(stamp));
  // A number after the stamp, as for a second copy in the same second, must not keep the name from
  // being recognised.
  const std::string store = kept("com.zovanta.webautofill/shop.example.com.dat.damaged-" + std::string(stamp) + "-2");
  kept("com.zovanta.Ovelt/Quillora/carthistory.xml.damaged-20010101-120000");       // told in an earlier run
  kept("com.zovanta.Ovelt/Quillora/history/17.xml.damaged-" + std::string(stamp));  // no cart, no store

  std::u16string told;
  // The box is pictured for a person to look at (build/order/ui/order-damaged-store.png).
  app_.Driver().GetBackEnd().PushModalAnswer([&](qim::Window& box) {
    if (qim::Element* message = box.Find("view_text")) told = message->GetText();
    // The picture is taken before the click, because the click answers the box and ends it.
    EXPECT_EQ(qim::render::SnapshotWindow(box, std::string(ORDREL_TEST_OUTPUT) + "/order-damaged-store.png"), 0);
    app_.Driver().ClickElement(box, "butn_ok");
  });
  EnterShoppingCart(2);
  EXPECT_EQ(app_.Driver().PendingAnswers(), 0u);
  std::u16string expected = String(64);
  // The message names both files in one box, the cart first, separated by a comma and without
  // their folders.
  expected.replace(expected.find(u"%1"), 2,
                   qim::pc::ToUtf16(fs::path(cart).filename().string() + ", " + fs::path(store).filename().string()));
  EXPECT_EQ(told, expected);

  // This answer is meant to stay unused: if it is still pending after the second entry, no box
  // came up.
  AnswerBox("butn_ok");
  EnterShoppingCart(2);
  EXPECT_EQ(app_.Driver().PendingAnswers(), 1u);  // no second box for the same copies
  if (before.empty())
    unsetenv("XDG_CONFIG_HOME");
  else
    setenv("XDG_CONFIG_HOME", before.c_str(), 1);
}

}  // namespace
