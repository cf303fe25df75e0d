/*
 * Opens the plug-in's message box without a user and checks what it shows and returns. A test
 * queues an answer with PushModalAnswer first, because the call that opens the box does not return
 * until the box ends. The answer receives the box's window, copies what it needs into locals of
 * the test, and then sends a key or closes the window. The comparisons come after the call, when
 * the window is gone. Styles, string ids, the two layouts, long texts and a missing layout are
 * covered this way.
 */
#include "sprocka_message_box.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "qim/render/window_frame.h"
#include "qim/window/application.h"
#include "sprocka_test_app.h"

namespace {

// The buttons and icons a box may show. The test goes through the whole list, so a part that is
// visible by mistake fails just as a missing one does.
const char* const kParts[] = {"butn_ok",      "butn_yes",      "butn_no",          "butn_cancel",
                              "cata_warning", "cata_question", "cata_information", "cata_error"};

class MessageBoxTest : public ::testing::Test {
 protected:
  sprocka_test::SprockaApp app_;
};

TEST_F(MessageBoxTest, StyleAndKeyGiveTheResultAndTheShownParts) {
  struct Case {
    // The low digit chooses the buttons and the next one the icon: 0x13 shows Yes, No and Cancel
    // with the error icon, 0x41 OK and Cancel with the information icon.
    uint32_t style;
    uint8_t character, keyCode;  // Return, keypad Enter or Escape
    // 1 is OK, 2 Cancel, 6 Yes and 7 No. Escape takes Cancel if there is one, otherwise No; a box
    // with OK alone gives -1.
    int32_t result;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      {0x30, 13, 0x24, 1, {"butn_ok", "cata_warning"}},
      {0x30, 27, 0x35, -1, {"butn_ok", "cata_warning"}},
      {0x24, 13, 0x24, 6, {"butn_yes", "butn_no", "cata_question"}},
      {0x24, 3, 0x4C, 6, {"butn_yes", "butn_no", "cata_question"}},
      {0x24, 27, 0x35, 7, {"butn_yes", "butn_no", "cata_question"}},
      {0x13, 27, 0x35, 2, {"butn_yes", "butn_no", "butn_cancel", "cata_error"}},
      {0x41, 13, 0x24, 1, {"butn_ok", "butn_cancel", "cata_information"}},
      {0x52, 13, 0x24, -1, {}},  // no buttons: Return does nothing, the loop ends unanswered
  };
  for (const Case& c : cases) {
    std::vector<std::string> shown;
    std::u16string title;
    app_.Driver().GetBackEnd().PushModalAnswer([&](qim::Window& w) {
      for (const char* name : kParts) {
        if (w.Find(name)->IsVisible()) shown.push_back(name);
      }
      title = w.Find("view_title")->GetText();
      // The key comes last because it can end the box, and the parts and the title must be read
      // before that.
      app_.Driver().Key(w, c.character, c.keyCode);
    });
    EXPECT_EQ(sprocka::QMessageBox(nullptr, u"Go on?", c.style, 0), c.result) << std::hex << c.style;
    std::vector<std::string> expected = c.shown;
    std::sort(shown.begin(), shown.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(shown, expected) << std::hex << c.style;
    EXPECT_EQ(title, u"Quillora Video");
  }
}

TEST_F(MessageBoxTest, ByIdShowsThatStringInTheFirstLayout) {
  std::u16string text;
  app_.Driver().GetBackEnd().PushModalAnswer([&](qim::Window& w) {
    text = w.Find("view_text")->GetText();
    w.Close();
  });
  // A number in place of the text selects a string of the plug-in; 18 is also what the save dialog
  // shows when the name is empty.
  sprocka::QMessageBox(nullptr, 18L, sprocka::kFailureStyle);
  EXPECT_EQ(text, u"Type a name for the frame files.");
}

TEST_F(MessageBoxTest, LayoutSwitchPicksTheSecondLayout) {
  for (const int layoutSwitch : {0, 1}) {
    qim::Size size{};
    app_.Driver().GetBackEnd().PushModalAnswer([&](qim::Window& w) {
      size = w.GetRoot()->GetSize();
      w.Close();
    });
    sprocka::QMessageBox(nullptr, u"x", 0x10, layoutSwitch);
    EXPECT_EQ(size.width, layoutSwitch ? 480 : 420);
  }
}

TEST_F(MessageBoxTest, LongTextsAreCutWithinTheBoxAtACharacterBoundary) {
  // 510 letters then a surrogate pair: the pair would straddle the 511th character.
  const std::u16string message = std::u16string(510, u'a') + u"\U0001F600" + std::u16string(100, u'b');
  // The pair takes the 1023rd and 1024th places. A cut after 1023 characters would keep half of
  // it, so the title must stop at 1022, as the message stops at 510 and not 511.
  const std::u16string title = std::u16string(1022, u't') + u"\U0001F600";
  std::u16string shownText, shownTitle;
  app_.Driver().GetBackEnd().PushModalAnswer([&](qim::Window& w) {
    shownText = w.Find("view_text")->GetText();
    shownTitle = w.Find("view_title")->GetText();
    w.Close();
  });
  sprocka::QimMessageBox(nullptr, message.c_str(), title.c_str(), 0x10, 0);
  EXPECT_EQ(shownText, std::u16string(510, u'a'));
  EXPECT_EQ(shownTitle, std::u16string(1022, u't'));
}

TEST_F(MessageBoxTest, MissingLayoutShowsNothing) {
  // Without its layout no window opens, so no answer is queued, and the result is the same -1 as
  // for a box closed unanswered.
  std::filesystem::remove(app_.UiFolder() / "GeneralDialog.aui");
  EXPECT_EQ(sprocka::QMessageBox(nullptr, u"x", 0x10, 0), -1);
}

TEST_F(MessageBoxTest, SnapshotsOfErrorAndQuestionBoxes) {
  struct Case {
    uint32_t style;
    const char16_t* text;
    const char* file;
  };
  const Case cases[] = {
      {0x10, u"The video cannot be opened. Its file may be damaged or in a format that cannot be played.",
       "/sprocka-message-box-error.png"},
      {0x24, u"Stitch the frames that are left into a panorama?", "/sprocka-message-box-question.png"},
  };
  for (const Case& c : cases) {
    // Stays -1 if the box never opens, so that fails as well as a picture that could not be
    // written.
    int written = -1;
    app_.Driver().GetBackEnd().PushModalAnswer([&](qim::Window& w) {
      written = qim::render::SnapshotWindow(w, std::string(SPROCKA_SNAPSHOTS) + c.file);
      w.Close();
    });
    sprocka::QMessageBox(nullptr, c.text, c.style, 0);
    EXPECT_EQ(written, 0) << c.file;
  }
}

}  // namespace
