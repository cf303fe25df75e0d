// The product setting panel over the real Cartane and a local order server: turning, quality
// marks, crop frames, sizes, quantity, Return and leaving.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/shell/framework/string_res.h"
#include "ordrel/globals.h"
#include "ordrel/order_images.h"
#include "ordrel/order_strings.h"
#include "qim/button.h"
#include "ordrel/product_setting_panel.h"
#include "print_shop.h"
#include "product_setting_fixture.h"
#include "qim/events.h"

namespace {

using printshop::NewPicture;

// Only a picture taller than it is wide is turned: 1000 x 3000 comes out as 3000 x 1000, while the
// square one keeps its place. The turn sign and the warning go with the flag, so a change to the
// rule has to move all of them together.
TEST_F(ProductSettingTest, PortraitPicturesAreTurnedOnEntry) {
  struct Case {
    const char* name;
    int32_t width, height;
    int32_t rotated;
    int32_t shownWidth, shownHeight;
  };
  const Case cases[] = {
      {"portrait", 1000, 3000, 1, 3000, 1000},
      {"square", 2000, 2000, 0, 2000, 2000},
      {"landscape", 3000, 1000, 0, 3000, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EnterNew(c.width, c.height);
    EXPECT_EQ(panel_->IsRotated(), c.rotated);
    ASSERT_NE(panel_->GetPicture(), nullptr);
    EXPECT_EQ(panel_->GetPicture()->Width(), c.shownWidth);
    EXPECT_EQ(panel_->GetPicture()->Height(), c.shownHeight);
    EXPECT_EQ(Shown("view_rotate"), c.rotated == 1);
    EXPECT_EQ(Shown("Warning"), c.rotated == 1);
  }
}

// The mark is the picture's height in pixels divided by the print's height in inches. 3000 / 8 =
// 375 is good, 3000 / 12 = 250 is fair and 1000 / 8 = 125 is poor.
TEST_F(ProductSettingTest, QualityFollowsThePicturesHeight) {
  struct Case {
    int32_t pictureHeight;
    int32_t printHeight;
    int32_t quality;
  };
  // 300 pixels per inch or more: good; below 180: poor.
  const Case cases[] = {
      {3000, 8, ordrel::kQualityGood}, {3000, 12, ordrel::kQualityFair}, {1000, 8, ordrel::kQualityPoor}};
  for (const Case& c : cases) {
    // Three times as wide as high, so the picture is not turned on entry and its height stays the
    // one in the case.
    EnterNew(c.pictureHeight * 3, c.pictureHeight);
    ordrel::CInforThumb* thumb = Thumb(c.printHeight);
    ASSERT_NE(thumb, nullptr);
    EXPECT_EQ(thumb->m_info.quality, c.quality) << c.pictureHeight << " px at " << c.printHeight << " in";
    ASSERT_NE(thumb->GetItemPanel(), nullptr);
    // The warning sign belongs to poor alone; a fair print gets its word but no sign.
    EXPECT_EQ(thumb->GetItemPanel()->Find("view_warning", true)->IsVisible(), c.quality == ordrel::kQualityPoor);
    const int32_t id = c.quality == ordrel::kQualityGood   ? ordrel::kStringGood
                       : c.quality == ordrel::kQualityFair ? ordrel::kStringFair
                                                           : ordrel::kStringPoor;
    const std::u16string expected = ResString(ordrel::StringTable(), id);
    EXPECT_EQ(thumb->GetItemPanel()->Find("view_qtsh", true)->GetText(), expected);
  }
}

// A frame takes the full height, so its length in print is width x 8 / height. 40 in are 40 x 1000
// / 8 = 5000 pixels, centred in 6000 from 500 to 5500; 20 in beyond the first 20 cost 2 x 4.50,
// giving 28.99. A 3000 pixel picture gives 24 in and is taken whole; the 4 in over count as a full
// step, so 19.99 + 4.50 = 24.49.
TEST_F(ProductSettingTest, CropFrameSpansTheLongestPrintOfTheSize) {
  struct Case {
    int32_t width, height;
    SRect32 frame;
    std::u16string unitPrice, length;
  };
  // 8 in Lustre prints at most 40 in: 5000 pixels of a 1000 pixel high picture.
  // Unit price: 19.99 for 20 in and 4.50 for every further 10 in.
  const Case cases[] = {{6000, 1000, {500, 0, 5500, 1000}, u"$28.99", u"40.0 in"},
                        {3000, 1000, {0, 0, 3000, 1000}, u"$24.49", u"24.0 in"}};
  for (const Case& c : cases) {
    EnterNew(c.width, c.height);
    EXPECT_EQ(panel_->Choice().height, 8);
    EXPECT_EQ(std::u16string(panel_->Choice().finish), u"Lustre");
    EXPECT_EQ(panel_->IsCropActive(), 1);
    EXPECT_EQ(Frame(), c.frame) << c.width;
    EXPECT_EQ(Text("view_Unitprice_num"), c.unitPrice) << c.width;
    EXPECT_EQ(Text("view_price_num1"), c.length) << c.width;
  }
}

// The moved frame touches the right edge, away from the centred 500 to 5500 of a fresh entry, so a
// frame that was kept can be told from one made anew. The replacement is centred in the picture
// and not on the old frame: (6000 - 4166) / 2 = 917, and 917 + 4166 = 5083.
TEST_F(ProductSettingTest, SizeChangeKeepsAMovedFrameThatStillFits) {
  struct Case {
    const char* name;
    int32_t longest12;  // longest 12 in print, inches
    SRect32 after;
  };
  const Case cases[] = {
      {"the frame fits 12 in", 60, {1000, 0, 6000, 1000}},
      // 12 x 5000 / 1000 = 60 in > 50: a new frame of 1000 x 50 / 12 = 4166, centred.
      {"the frame is too long for 12 in", 50, {917, 0, 5083, 1000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared inside the loop, so each case has its own limit for the 12 in Lustre print, in
    // place before the panel is entered.
    LongestPrint longest(12, u"Lustre", c.longest12);
    EnterNew(6000, 1000);
    MoveFrame({1000, 0, 6000, 1000});
    EXPECT_EQ(panel_->m_bModified, 1);
    ClickSize(12);
    EXPECT_EQ(panel_->Choice().height, 12);
    EXPECT_EQ(Frame(), c.after);
  }
}

// Text that is no number, an empty box and values below 1 all become 1, and 150 is cut to 99. The
// box shows the corrected text, so what is seen and the quantity in the choice stay equal.
TEST_F(ProductSettingTest, QuantityBoxTakesOnlyWholeNumbersFrom1To99) {
  struct Case {
    std::u16string typed;
    std::u16string shown;
    int32_t quantity;
  };
  const Case cases[] = {{u"abc", u"1", 1}, {u"0", u"1", 1},     {u"-5", u"1", 1},
                        {u"", u"1", 1},    {u"150", u"99", 99}, {u"7", u"7", 7}};
  EnterNew(6000, 1000);
  qim::Element* box = Find("view_quantity");
  for (const Case& c : cases) {
    // Every case starts from 2, a value none of them ends with. Otherwise a case expecting 1 right
    // after another that left 1 would pass even if the box ignored the text.
    box->SetText(u"2");
    ASSERT_EQ(panel_->Choice().quantity, 2);
    // Cleared after the 2 was set, so the check below the loop sees just what the last case, 7,
    // did to the flag.
    panel_->m_bModified = 0;
    box->SetText(c.typed);
    EXPECT_EQ(box->GetText(), c.shown) << qim::pc::ToUtf8(c.typed);
    EXPECT_EQ(panel_->Choice().quantity, c.quantity) << qim::pc::ToUtf8(c.typed);
  }
  EXPECT_EQ(panel_->m_bModified, 1);              // 7 after 2
  EXPECT_EQ(Text("view_price_num"), u"$202.93");  // 7 x 28.99

  // The buttons stop at the ends.
  box->SetText(u"99");
  Click("butn_up");
  EXPECT_EQ(panel_->Choice().quantity, 99);
  box->SetText(u"1");
  // Going from 99 to 1 was a change of its own; the flag is cleared so that it speaks for the
  // click alone. A click at the lower end must leave the print unmodified.
  panel_->m_bModified = 0;
  Click("butn_down");
  EXPECT_EQ(panel_->Choice().quantity, 1);
  EXPECT_EQ(panel_->m_bModified, 0);
  EXPECT_FALSE(Find("butn_down")->IsEnabled());
}

// The same key adds a new print or updates an edited one, depending on the mode the panel was
// entered with. It is sent once as message 256 and once as message 1, and both have to work.
TEST_F(ProductSettingTest, ReturnAddsOrUpdatesUnlessAPopupIsOpen) {
  EnterNew(6000, 1000);
  const uint32_t before = CartCount();
  int32_t handled = 0;
  // A pop-up open over the panel takes the key.
  {
    qim::Ref<qim::PopupSurface> popup = OpenPopup();
    ASSERT_TRUE(popup);
    panel_->ProcessMessage(256, 13, 0, handled);
    // Left at 0, the key counts as not taken by the panel, and nothing may have reached the cart.
    EXPECT_EQ(handled, 0);
    EXPECT_EQ(CartCount(), before);
    popup->Close();
  }
  panel_->ProcessMessage(256, 13, 0, handled);
  EXPECT_EQ(handled, 1);
  ASSERT_EQ(CartCount(), before + 1);
  ASSERT_FALSE(owner_.requests.empty());
  // The count before the addition is the zero-based index of the new item, so the cart is asked to
  // show the print just added. An update sends -1 instead of an index.
  EXPECT_EQ(owner_.requests.back(), (Request{ordrel::kCommandShowCart, intptr_t(before), 0}));

  // Editing the item just added: Return updates it.
  auto item = CartItem(before);
  panel_->EnterProductSetting(item.get(), ordrel::kModeEditItem);
  EXPECT_FALSE(Shown("butn_addtocart"));
  EXPECT_TRUE(Shown("butn_update"));
  Find("view_quantity")->SetText(u"3");
  // Still 1 from the first Return; without the reset the next check would pass even if the panel
  // ignored the key.
  handled = 0;
  panel_->ProcessMessage(1, 13, 0, handled);
  EXPECT_EQ(handled, 1);
  // The count stays where the addition left it: updating changes the item in place and must not
  // add a second one.
  EXPECT_EQ(CartCount(), before + 1);
  EXPECT_EQ(owner_.requests.back(), (Request{ordrel::kCommandShowCart, -1, 0}));
  EXPECT_EQ(Quantity(item.get()), 3u);
}

// No must leave everything as it was, with no request to the owner; Yes sends the leave request,
// drops the picture and clears the modified flag.
TEST_F(ProductSettingTest, LeavingANewPrintAsksAndNoKeepsThePanel) {
  EnterNew(6000, 1000);
  ASSERT_EQ(panel_->m_bModified, 1);
  std::u16string asked;
  // The answer is queued before the click, because the question comes up while the click is being
  // handled. The text is copied into a local, as the box is gone by the time it is compared.
  app_.Driver().GetBackEnd().PushModalAnswer([&](qim::Window& box) {
    asked = box.Find("view_text")->GetText();
    app_.Driver().ClickElement(box, "butn_no");
  });
  Click("butn_newpanorama");
  EXPECT_EQ(asked, ResString(ordrel::StringTable(), ordrel::kStringLeaveNewPrint));
  EXPECT_TRUE(owner_.requests.empty());
  EXPECT_NE(panel_->GetPicture(), nullptr);
  EXPECT_EQ(panel_->m_bModified, 1);

  app_.Driver().AnswerNextModalWithButton("butn_yes");
  Click("butn_newpanorama");
  // The whole list is compared, so this also proves that the earlier No sent nothing.
  EXPECT_EQ(owner_.requests, (std::vector<Request>{{ordrel::kCommandLeave, 0, 0}}));
  EXPECT_EQ(panel_->GetPicture(), nullptr);
  EXPECT_EQ(panel_->m_bModified, 0);
}

// A size button shows its price in the currency the total is in (string 43), not always "$".
TEST_F(ProductSettingTest, SizeButtonsPriceInTheCurrencyOfTheTotal) {
  const std::filesystem::path strings = app_.Bundle().Folder() / "Contents/Resources/UI/OrdrelUI/OveltRes.aui";
  std::ifstream in(strings);
  std::string table((std::istreambuf_iterator<char>(in)), {});
  in.close();
  const std::string dollar = "<string id=\"43\">$</string>";
  // Without this check a missing entry would make the replace below start at npos and throw.
  ASSERT_NE(table.find(dollar), std::string::npos);
  table.replace(table.find(dollar), dollar.size(), "<string id=\"43\">EUR </string>");
  // The temporary stream is closed at the end of this statement, so the whole table is on disk
  // before InitRes reads it again.
  std::ofstream(strings) << table;
  ordrel::ReleaseRes();
  ASSERT_EQ(ordrel::InitRes(qim::pc::ToUtf16(strings.string()).c_str()), 1);
  // Buttons named by the heights of the sizes, first in the layout so the panel finds them.
  std::vector<qim::Ref<qim::Button>> buttons;
  for (const ordrel::_tagProductInfo* product : printshop::PrintShop::Get().Center().m_products) {
    buttons.push_back(qim::MakeRef<qim::Button>());
    buttons.back()->SetName(std::to_string(product->height));
    ASSERT_TRUE(buttons.back()->InsertInto(panel_->GetPanel(), 0));
  }
  EnterNew(6000, 1000);
  // The frame is moved onto its own place, so the print keeps its size while the panel goes
  // through a frame change.
  MoveFrame(Frame());
  EXPECT_EQ(Text("view_Unitprice_num").substr(0, 4), u"EUR ");
  size_t priced = 0;
  for (const auto& button : buttons) {
    const std::u16string shown = button->GetText();
    // Sizes sold in more than one finish give several buttons with the same name, and one without
    // a text has no price to check. The count afterwards makes sure that the loop did not skip
    // them all.
    if (shown.empty()) continue;
    ++priced;
    EXPECT_NE(shown.find(u"Price: EUR "), std::u16string::npos) << qim::pc::ToUtf8(shown);
    EXPECT_EQ(shown.find(u'$'), std::u16string::npos) << qim::pc::ToUtf8(shown);
  }
  EXPECT_GT(priced, 0u);
}

// Height 12 stays listed but disabled when the chosen finish lacks it, with a text in place of its
// price. A click on it must change nothing: not the height, the selection, the frame, the price or
// the flag.
TEST_F(ProductSettingTest, ASizeNotOfferedInTheFinishCannotBeChosen) {
  WithoutProduct noGlossy12(12, u"Glossy");
  EnterNew(6000, 1000);
  ChooseFinish(u"Glossy");
  ASSERT_EQ(std::u16string(panel_->Choice().finish), u"Glossy");
  ordrel::CInforThumb* twelve = Thumb(12);
  ASSERT_EQ(twelve->m_enabled, 0);
  EXPECT_EQ(twelve->GetItemPanel()->Find("view_Price", true)->GetText(),
            ResString(ordrel::StringTable(), ordrel::kStringNotOffered));
  const SRect32 frame = Frame();
  const std::u16string price = Text("view_Unitprice_num");
  // Cleared after the finish was chosen, so that the flag can tell only of the click on the
  // disabled size.
  panel_->m_bModified = 0;
  ClickSize(12);
  EXPECT_EQ(panel_->Choice().height, 8);
  EXPECT_EQ(Thumb(8)->m_selected, 1);
  EXPECT_EQ(twelve->m_selected, 0);
  EXPECT_EQ(Frame(), frame);
  EXPECT_EQ(Text("view_Unitprice_num"), price);
  EXPECT_EQ(panel_->m_bModified, 0);
}

TEST_F(ProductSettingTest, BackToTheStepHandsThePictureOverOnlyWhenOpenedFromAStep) {
  struct Case {
    int32_t enterModel;
    bool shown;
  };
  for (const Case& c : {Case{1, true}, Case{3, true}, Case{-1, false}}) {
    owner_.enterModel = c.enterModel;
    EnterNew(3000, 1000);
    EXPECT_EQ(Shown("butn_changepanorama"), c.shown) << c.enterModel;
  }
  qim::Picture* picture = panel_->GetPicture();
  // A reference of the test's own, so the pointer stays valid for the comparison after the panel
  // has let go of the picture.
  picture->Retain();
  Click("butn_changepanorama");
  EXPECT_EQ(panel_->GetPicture(), nullptr);
  ASSERT_EQ(owner_.requests.size(), 1u);
  // The picture travels as a plain integer together with its reference, so whoever receives the
  // request has to release it. The last value is 1 here, while leaving without a picture sends 0
  // for both.
  EXPECT_EQ(owner_.requests[0], (Request{ordrel::kCommandLeave, reinterpret_cast<intptr_t>(picture), 1}));
  picture->Release();  // the reference the panel handed over
  // Balances the Retain made before the click.
  picture->Release();
}

// The length in print is width x 8 / height, which has no value for a height of 0. The three price
// texts go empty instead of showing a stale or endless amount, and the price kept in the size's
// thumb stays as it was.
TEST_F(ProductSettingTest, AFrameWithoutHeightHasNoPrice) {
  EnterNew(6000, 1000);
  ASSERT_EQ(Text("view_Unitprice_num"), u"$28.99");
  const float thumbPrice = Thumb(8)->m_info.unitPrice;
  MoveFrame({500, 0, 5500, 0});
  for (const char* price : {"view_Unitprice_num", "view_price_num", "view_price_num1"}) {
    EXPECT_EQ(Text(price), u"") << price;
  }
  EXPECT_FLOAT_EQ(Thumb(8)->m_info.unitPrice, thumbPrice);
}

TEST_F(ProductSettingTest, ScrollButtonsAppearOnlyWhenTheSizesDoNotFit) {
  EnterNew(6000, 1000);
  EXPECT_FALSE(Shown("butn_prev"));
  EXPECT_FALSE(Shown("butn_next"));

  // Room for one size and a half: the second is cut off.
  panel_->SizeAlbum()->SetLocalSize({240, 73});
  // The album was resized directly, so the panel is sent message 27 before the buttons are looked
  // at.
  int32_t handled = 0;
  panel_->ProcessMessage(27, 0, 0, handled);
  EXPECT_TRUE(Shown("butn_prev"));
  EXPECT_TRUE(Shown("butn_next"));
  // The list still stands at its left end, so there is nothing to go back to.
  EXPECT_FALSE(Find("butn_prev")->IsEnabled());
  EXPECT_TRUE(Find("butn_next")->IsEnabled());

  // A click scrolls one step at the next tick of the button's timer.
  Click("butn_next");
  app_.Driver().Tick(3);
  EXPECT_GT(panel_->SizeAlbum()->GetScrollLeft(), 0);
  // With one and a half sizes in view a single step reaches the right end: the two buttons swap
  // their states, and the timer must stop instead of running on against the end.
  EXPECT_TRUE(Find("butn_prev")->IsEnabled());
  EXPECT_FALSE(Find("butn_next")->IsEnabled());
  EXPECT_FALSE(Find("butn_next")->HasTimer());
}

TEST_F(ProductSettingTest, WendroCopiesWithinOneSecondKeepTheirOwnNames) {
  const std::filesystem::path folder = printshop::PrintShop::Get().Home() / "Documents/My Panoramic images";
  // Copies from earlier runs would upset the count of two below.
  std::filesystem::remove_all(folder);
  EnterNew(3000, 1000);
  std::vector<std::u16string> asked;
  for (int i = 0; i < 2; ++i) {
    app_.Driver().GetBackEnd().PushModalAnswer([&](qim::Window& box) {
      asked.push_back(box.Find("view_text")->GetText());
      app_.Driver().ClickElement(box, "butn_cancel");
    });
    // The copy is written even though the box is cancelled, so two quick calls must leave two
    // files. A name made from the time to the second alone would let the second overwrite the
    // first.
    panel_->GotoWendro();
  }
  EXPECT_EQ(asked, std::vector<std::u16string>(2, ResString(ordrel::StringTable(), 52)));
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
    SIZE size{};
    qim::Picture* info = ordrel::OpenImgFileInfo(qim::pc::ToUtf16(entry.path().string()).c_str(), size);
    ASSERT_NE(info, nullptr) << names.back();
    // The picture was opened for its size alone and comes with a reference that has to be given
    // back.
    info->Release();
    EXPECT_EQ(size.cx, 3000) << names.back();
  }
  ASSERT_EQ(names.size(), 2u);
  // The search is tied to position 0, so this is a test for the prefix. The directory gives its
  // entries in no fixed order, so the names are not checked by position.
  EXPECT_EQ(names[0].rfind("Pan ", 0), 0u);
  EXPECT_NE(names[0], names[1]);
}

// Frames hands the frame shop's page to the desktop; where no web browser opens it, a box says
// so and gives the address, and where one does, nothing more is asked.
TEST_F(ProductSettingTest, FramesWithoutABrowserSaysSoWithTheAddress) {
  const std::filesystem::path bin = printshop::PrintShop::Get().Home() / "bin";
  std::filesystem::create_directories(bin);
  // Copied into a string at once, because the pointer from getenv may not outlive the setenv that
  // follows.
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
  // The test's folder comes first, so its own xdg-open is found before an installed one, while the
  // shell's other tools stay within reach.
  setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
  EnterNew(6000, 1000);
  std::u16string text;
  // One answer serves both clicks: with status 0 no box comes up and it stays pending, with status
  // 3 the box uses it up.
  app_.Driver().GetBackEnd().PushModalAnswer([&](qim::Window& box) {
    text = box.Find("view_text")->GetText();
    app_.Driver().ClickElement(box, "butn_ok");
  });
  for (const auto& [status, told] : {std::pair{0, false}, std::pair{3, true}}) {
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\nexit " << status << "\n";
    // A new file has no right to be executed; without it the script could not stand in for the
    // opener.
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    Click("butn_Framsel");
    EXPECT_EQ(app_.Driver().PendingAnswers(), told ? 0u : 1u) << "the opener's status " << status;
  }
  std::u16string expected = ResString(ordrel::StringTable(), ordrel::kStringFramesNotShown);
  expected.replace(expected.find(u"%1"), 2, u"https://orders.zovanta.com/ovelt/frames/");
  EXPECT_EQ(text, expected);
  // The environment belongs to the whole process, so the tests that run later need the old path
  // back.
  setenv("PATH", path.c_str(), 1);
  std::filesystem::remove_all(bin);
}

// A size is marked when the whole picture, printed at that height, is longer than its longest
// print. 6000 x 1000 gives 48 in at 8 and 72 in at 12: over 40 and 60, but within 80. 4000 x 1000
// gives 32 and 48 in, and both fit.
TEST_F(ProductSettingTest, SizeMarkersShowWhereThePanoramaWillBeCropped) {
  struct Case {
    int32_t width, height;
    int32_t longest12;  // the longest 8 in print is 40 in
    bool marked8, marked12;
  };
  const Case cases[] = {{6000, 1000, 60, true, true}, {4000, 1000, 60, false, false}, {6000, 1000, 80, true, false}};
  for (const Case& c : cases) {
    LongestPrint longest(12, u"Lustre", c.longest12);
    EnterNew(c.width, c.height);
    for (const auto& [name, marked] : {std::pair{"8warning", c.marked8}, std::pair{"12warning", c.marked12}}) {
      // The marker is found by the height followed by "warning"; what is shown or hidden is the
      // view inside it, not the marker itself.
      auto* marker = Find<qim::Panel>(name);
      ASSERT_NE(marker, nullptr) << name;
      EXPECT_EQ(marker->Find("view1", true)->IsVisible(), marked) << c.width << " " << name;
    }
  }
}

}  // namespace
