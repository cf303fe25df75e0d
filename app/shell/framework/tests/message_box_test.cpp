/*
 * Runs the shell's message boxes on the headless driver, where no user can answer. A modal call
 * returns only once its box has ended, so a test that expects a box first queues an answer, which
 * is a key, a button or a function that looks at the open window and ends it, and then makes the
 * call. What such a function reads goes into locals of the test and is checked after the call.
 */
#include "app/shell/framework/message_box.h"

#include <gtest/gtest.h>

#include "qim/global_values.h"
#include "qim/render/wrapped_text.h"
#include "qim/window/application.h"
#include "qim/window/keyboard_focus.h"
#include "shell_test_bundle.h"

namespace {

class MessageBoxTest : public ::testing::Test {
 protected:
  // The source outlasts a single test, and one test installs functions that refer to its own
  // locals and to app_, so it is reset before app_ goes.
  void TearDown() override { SetMessageBoxSource({}); }
  shell_test::TestApp app_;
};

TEST_F(MessageBoxTest, StyleAndKeyDecideTheResult) {
  struct Case {
    uint32_t style;
    const char* key;
    int32_t result;
  };
  // Results are 1 for OK, 2 for Cancel, 6 for Yes and 7 for No. Escape gives Cancel where the box
  // has it, otherwise No, otherwise -1: 0x23 has all but OK and gives 2, 0x24 has Yes and No and
  // gives 7, 0x30 has only OK and gives -1.
  const Case cases[] = {
      {0x24, "Escape", 7},
      {0x23, "Escape", 2},
      {0x30, "Escape", -1},
      {0x41, "Escape", 2},
      {0x10, "Escape", -1},
      {0x41, "Return", 1},
      {0x23, "Return", 6},
      {0x24, "Enter", 6},
      {0x30, "Return", 1},
      {0x42, "Escape", -1},
      // A question whose Yes throws work away: Return gives No, and where there is no No, OK.
      {0x124, "Return", 7},
      {0x134, "Return", 7},
      {0x124, "Escape", 7},
      {0x141, "Return", 1},
  };
  for (const Case& c : cases) {
    const std::string key = c.key;
    // The two numbers are the character and the key code. Enter, with character 3, is the key on
    // the numeric pad, which must act as Return does.
    if (key == "Escape")
      app_.Driver().AnswerNextModalWithKey(27, 0x35);
    else if (key == "Return")
      app_.Driver().AnswerNextModalWithKey(13, 0x24);
    else
      app_.Driver().AnswerNextModalWithKey(3, 0x4C);
    EXPECT_EQ(QMessageBox(u"Go on?", c.style), c.result) << std::hex << c.style << " " << c.key;
  }
}

TEST_F(MessageBoxTest, ButtonsAndIconFollowTheStyle) {
  struct Case {
    uint32_t style;
    std::vector<std::string> shown;  // buttons, then the icon
    std::string byReturn;            // drawn as the default: the button Return gives
  };
  // The last hex digit picks the buttons and the one before it the icon: 0x34 gives Yes and No
  // with the warning, 0x41 OK and Cancel with the information icon. 0x52 matches no set of either,
  // so nothing is shown and there is no default.
  const Case cases[] = {
      {0x10, {"butn_ok", "cata_error"}, "butn_ok"},
      {0x41, {"butn_ok", "butn_cancel", "cata_information"}, "butn_ok"},
      {0x23, {"butn_yes", "butn_no", "butn_cancel", "cata_question"}, "butn_yes"},
      {0x34, {"butn_yes", "butn_no", "cata_warning"}, "butn_yes"},
      {0x52, {}, ""},
  };
  const char* all[] = {"butn_ok",    "butn_yes",      "butn_no",      "butn_cancel",
                       "cata_error", "cata_question", "cata_warning", "cata_information"};
  for (const Case& c : cases) {
    std::vector<std::string> shown;
    std::u16string title, text;
    std::string drawnDefault;
    app_.Driver().GetBackEnd().PushModalAnswer([&](qim::Window& w) {
      for (const char* name : all) {
        // The result of Find is used unchecked: the layout must hold all eight names, and the
        // style only decides which are visible.
        if (w.Find(name)->IsVisible()) shown.push_back(name);
      }
      if (const qim::Element* button = qim::GetDefaultButton(w)) drawnDefault = button->GetName();
      title = w.Find("view_title")->GetText();
      text = w.Find("view_text")->GetText();
      w.Close();
    });
    QMessageBox(u"A text", c.style);
    // The names in all come in another order than in the table, so both lists are sorted and only
    // membership counts.
    std::sort(shown.begin(), shown.end());
    std::vector<std::string> expected = c.shown;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(shown, expected) << std::hex << c.style;
    EXPECT_EQ(drawnDefault, c.byReturn) << std::hex << c.style;
    EXPECT_EQ(title, u"Quillora");
    EXPECT_EQ(text, u"A text");
  }
}

TEST_F(MessageBoxTest, ClicksEndTheBoxWithTheirButton) {
  struct Case {
    uint32_t style;
    const char* button;
    int32_t result;
  };
  const Case cases[] = {{0x30, "butn_ok", 1}, {0x41, "butn_cancel", 2}, {0x23, "butn_yes", 6}, {0x24, "butn_no", 7}};
  for (const Case& c : cases) {
    app_.Driver().AnswerNextModalWithButton(c.button);
    EXPECT_EQ(QMessageBox(u"Sure?", c.style), c.result) << c.button;
  }
}

TEST_F(MessageBoxTest, ALongTextMakesTheBoxTallerWithTheButtonsBelowIt) {
  // The question about four pairs of photos without common detail.
  std::u16string pairs;
  // Each turn joins neighbouring numbers: the first gives DSC_20240611.JPG and DSC_20240612.JPG,
  // the last ends with DSC_20240615.JPG.
  for (char16_t i = u'1'; i <= u'4'; ++i) {
    if (!pairs.empty()) pairs += u"; ";
    pairs +=
        u"DSC_2024061" + std::u16string(1, i) + u".JPG and DSC_2024061" + std::u16string(1, char16_t(i + 1)) + u".JPG";
  }
  struct Case {
    std::u16string text;
    bool taller;
  };
  const Case cases[] = {
      {u"Go on?", false},
      {u"No common detail was found between " + pairs +
           u": they were placed side by side, so the panorama may show a jump or a double picture. Go back to "
           u"choose the photos again?",
       true},
  };
  for (const Case& c : cases) {
    qim::Size box, place;
    int32_t textBottom = 0, buttonsTop = 0, buttonsBottom = 0;
    std::string layout;
    // Sizes and the layout name are read while the box is open, since it is closed by the time
    // QMessageBox returns.
    app_.Driver().GetBackEnd().PushModalAnswer([&](qim::Window& w) {
      const qim::Rect bounds = w.GetBounds();
      box = {bounds.right - bounds.left, bounds.bottom - bounds.top};
      const qim::Element* text = w.Find("view_text");
      place = text->GetLocalSize();
      textBottom = text->GetLocalPos().y + place.height;
      for (const char* name : {"butn_yes", "butn_no"}) {
        const qim::Element* button = w.Find(name);
        buttonsTop = button->GetLocalPos().y;
        buttonsBottom = buttonsTop + button->GetLocalSize().height;
      }
      layout = CQUVQimWindow::FetchQimWindow(&w)->GetLayoutName();
      w.Close();
    });
    QMessageBox(c.text.c_str(), 0x34);
    EXPECT_EQ(layout, "GeneralDialog");
    EXPECT_EQ(box.width, 420);
    // The width stays at 420, so a longer text can gain room only in height: at most 170 for the
    // short question, more for the long one.
    EXPECT_EQ(box.height > 170, c.taller);
    EXPECT_GE(place.height, qim::render::WrappedTextHeight(c.text, place.width));
    EXPECT_LE(textBottom, buttonsTop);
    EXPECT_LT(buttonsBottom, box.height);
  }
}

TEST_F(MessageBoxTest, MissingLayoutGivesMinusOneWithoutAWindow) {
  // Removes only the test bundle's copy; the true passed below asks for this second layout.
  std::filesystem::remove(app_.Bundle().Folder() / "Contents/Resources/UI/GeneralDialog2.aui");
  EXPECT_EQ(QMessageBox(u"text", 0x30, true), -1);
  EXPECT_TRUE(qim::Application::Get().Windows().empty());
}

TEST_F(MessageBoxTest, LongTextsAreCutBetweenCharacters) {
  struct Case {
    size_t length;
    bool pairAtTheLimit;  // a surrogate pair would straddle the last place
    size_t kept;
  };
  // At most 511 units are kept. With a pair at 510 and 511 that cut would keep its first half
  // alone, so the text ends before it, at 510.
  const Case cases[] = {{511, false, 511}, {600, false, 511}, {600, true, 510}};
  for (const Case& c : cases) {
    std::u16string text(c.length, u'a');
    if (c.pairAtTheLimit) {
      text[510] = 0xD83D;
      text[511] = 0xDE00;
    }
    CQimMessageBox box;
    app_.Driver().AnswerNextModalWithKey(27, 0x35);
    box.ShowMessageBox("GeneralDialog.aui", text.c_str(), nullptr, u"title", 0x30);
    EXPECT_EQ(box.GetText().size(), c.kept) << c.length;
  }
}

TEST_F(MessageBoxTest, AnotherDeliverableGivesItsOwnTitleAndLayouts) {
  int32_t opened = 0;
  MessageBoxSource source;
  source.title = [] { return std::u16string(u"Sprocka"); };
  // Counts the requests and still builds the real layout, so the box opens; one box must ask for
  // its layout once.
  source.makeLayout = [&](const char* name) {
    ++opened;
    return app_.App().CreateLayout(name);
  };
  SetMessageBoxSource(source);
  std::u16string title;
  app_.Driver().GetBackEnd().PushModalAnswer([&](qim::Window& w) {
    title = w.Find("view_title")->GetText();
    w.Close();
  });
  QMessageBox(nullptr, u"text", 0x10, false);
  EXPECT_EQ(title, u"Sprocka");
  EXPECT_EQ(opened, 1);
}

TEST_F(MessageBoxTest, TheFocusedElementGetsTheFocusBack) {
  app_.Bundle().AddLayout("Main.aui",
                          R"(<panel width="300" height="200"><edit name="cedt_a" width="100" height="20"/></panel>)");
  CQUVQimMainWind main;
  ASSERT_EQ(main.Create("Main.aui", nullptr, nullptr), 1);
  main.ShowWindow(5);
  qim::Application::Get().SetMainWindow(main.GetWindow());
  qim::Element* edit = main.GetElementByName("cedt_a", 1);
  qim::SetFocus(edit);
  // Moves the focus into the box before ending it, so the check on edit below shows a real return
  // of the focus.
  app_.Driver().GetBackEnd().PushModalAnswer([](qim::Window& w) {
    qim::SetFocus(w.Find("butn_ok"));
    dynamic_cast<CQUVQimDialog*>(CQUVQimWindow::FetchQimWindow(&w))->EndDialog(kIdOk);
  });
  EXPECT_EQ(QMessageBox(u"text", 0x30), kIdOk);
  EXPECT_EQ(qim::GetFocus(), edit);
  EXPECT_TRUE(main.GetWindow()->IsActive());
  main.Close();
}

}  // namespace
