// The text dialog answered as a user would: where a new text goes, the size slider's range,
// the text box's states, Cancel restoring an edited text in every attribute or removing a new
// one, each control changing only its own attribute, the copyright line's shorter dialog, and
// the font list.
#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "app/edit/editstep/frame_rules.h"
#include "edit_fixture.h"
#include "qim/colorpicker/color_picker.h"
#include "qim/combo_box.h"
#include "qim/global_values.h"
#include "qim/scroll_bar.h"

namespace {

using edit_test::EditFixture;

// Each test queues its answers to the dialog first and then opens it, since a modal dialog returns
// only after it has been answered. The answer works the controls or calls the dialog's handlers,
// and the test then reads the document's text layers to see what was kept.
class TextDlgTest : public EditFixture {
 protected:
  // Runs `inside` with the open dialog, then ends it with the named button.
  void WithDialog(std::function<void(CTextDlg&, qim::Window&)> inside, const char* button) {
    // Must be called before the dialog opens. The lambda holds its own copies of the callback and
    // the button name, so both outlive this call. A failed ASSERT in it leaves only the lambda,
    // before any button is clicked.
    driver_->GetBackEnd().PushModalAnswer([inside, button = std::string(button)](qim::Window& w) {
      auto* dialog = dynamic_cast<CTextDlg*>(CQUVQimWindow::FetchQimWindow(&w));
      ASSERT_NE(dialog, nullptr);
      inside(*dialog, w);
      if (qim::Element* e = w.Find(button)) qim::PostClick(*e);
    });
  }
  // Calls the edit handler itself after setting the text, so the document's layer is up to date
  // when this returns and can be checked on the next line.
  static void TypeInBox(CTextDlg& dialog, qim::Window& w, const std::u16string& text) {
    w.FindAs<qim::EditBox>("cedt_text")->SetText(text);
    dialog.OnEditProc();
  }
};

// The border of 46, 46, 46 and 92 makes the 1000 x 600 picture a canvas of 1092 x 738, which is
// why the title origin is asked for that size. A new text that would cover another keeps this x
// and moves up.
TEST_F(TextDlgTest, NewTextsGoWhereTheyCoverNoOtherText) {
  // The bordered picture holds the title and the copyright line; three new texts follow.
  CEditPanel* panel = Edit(1000, 600, 1, 1);
  ASSERT_NE(panel, nullptr);
  ASSERT_EQ(Document()->GetTextCount(), 2);
  const qim::Point title = NewTitleOrigin(1092, 738);
  // Each round accepts the dialog untouched, so all three texts start from the same default place
  // and must avoid each other as well as the first two.
  for (int32_t n = 0; n < 3; ++n) {
    WithDialog([](CTextDlg&, qim::Window&) {}, "Button_OK");
    panel->OpenTextDialog(1);
  }
  ASSERT_EQ(Document()->GetTextCount(), 5);
  // The text's rectangle in picture pixels: its origin is the top left corner, and the size is
  // measured at zoom 1.0.
  const auto box = [this](int32_t i) {
    const _tagTextLayerInfo* t = Document()->GetTextLayerInfo(i);
    const SIZE size = GetTextLayerSize(&t->font, 1.0);
    return qim::Rect{t->x, t->y, t->x + size.cx, t->y + size.cy};
  };
  for (int32_t i = 2; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Document()->GetTextLayerInfo(i)->x, title.x);
    EXPECT_LT(Document()->GetTextLayerInfo(i)->y, title.y);
    for (int32_t j = 0; j < 5; ++j) {
      if (j == i) continue;
      const qim::Rect a = box(i), b = box(j);
      // Two rectangles overlap only if they do so on both axes. The comparisons are strict, so
      // texts that merely touch pass: one ending at y = 678 and one starting at 678 do not
      // overlap.
      EXPECT_FALSE(a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom) << j;
    }
  }
}

// In these rows the size is the shorter side / 40 and the slider runs from side / 120 to side x
// 0.15: 600 gives 15, 5 and 90, and 480 gives 12, 4 and 72.
TEST_F(TextDlgTest, NewTextPlaceAndSizeSlider) {
  struct Case {
    int32_t width, height;
    qim::Point origin;
    double size;
    int32_t lowest, highest;
  };
  const Case cases[] = {
      {1000, 600, {433, 551}, 15, 5, 90}, {600, 1000, {228, 948}, 15, 5, 90}, {480, 480, {182, 438}, 12, 4, 72}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    CEditPanel* panel = Edit(c.width, c.height, 0, 0);
    ASSERT_NE(panel, nullptr);
    // Declared outside the callback because it is filled while the dialog is open and checked
    // after it has closed.
    qim::ScrollInfo info;
    WithDialog(
        [&](CTextDlg& dialog, qim::Window& w) {
          EXPECT_EQ(dialog.GetCurrent().x, c.origin.x);
          EXPECT_EQ(dialog.GetCurrent().y, c.origin.y);
          EXPECT_DOUBLE_EQ(dialog.GetCurrent().font.fontSize, c.size);
          info.mask = qim::kScrollAll;
          w.FindAs<qim::Slider>("hscrl_fontsize")->GetInfo(info);
        },
        "Button_OK");
    panel->OpenTextDialog(1);
    EXPECT_EQ(info.min, c.lowest);
    // The slider's max includes its page, so the page is taken off before comparing spans: for 5
    // to 90 the difference must be 85.
    EXPECT_EQ(info.max - info.page, c.highest - c.lowest);
    ASSERT_EQ(Document()->GetTextCount(), 1);
    EXPECT_EQ(Document()->GetTextLayerInfo(0)->x, c.origin.x);
    EXPECT_EQ(g_pMainFrame->ISNeedSave(), 1);
    // The handler is called directly, without an element. It removes the text just added, so every
    // round ends with no texts.
    panel->ButnRemoveTextProc(nullptr, qim::kEventClick, nullptr);
    EXPECT_EQ(Document()->GetTextCount(), 0);
  }
}

// An empty box, or one holding only line breaks, leaves a single space in the layer, disables OK
// and makes the text invalid.
TEST_F(TextDlgTest, TextBoxStatesAndTooLargeText) {
  CEditPanel* panel = Edit(1000, 600, 0, 0);
  ASSERT_NE(panel, nullptr);
  struct Case {
    std::u16string typed, layerText;
    bool ok;
    int32_t valid;
  };
  // The rows run in this order in one dialog. The valid row after the two empty ones shows that OK
  // is enabled again, and its text is the one the too large text must fall back to.
  const Case cases[] = {
      {u"Hello", u"Hello", true, 1},
      {u"", u" ", false, 0},
      {u"\r\r", u" ", false, 0},
      {u"Two\rlines", u"Two\rlines", true, 1},
  };
  std::u16string warning;
  WithDialog(
      [&](CTextDlg& dialog, qim::Window& w) {
        for (const Case& c : cases) {
          TypeInBox(dialog, w, c.typed);
          EXPECT_EQ(TextOf(Document()->GetTextLayerInfo(0)), c.layerText);
          EXPECT_EQ(w.Find("Button_OK")->IsEnabled(), c.ok);
          EXPECT_EQ(dialog.IsTextValid(), c.valid);
        }
        // At size 72 a 200-character text is too large: warned, the old text comes back.
        dialog.OnSizeProc(72);
        // Queued before the typing, because the warning box opens while the edit handler is still
        // running.
        AnswerBox("butn_ok", &warning);
        TypeInBox(dialog, w, std::u16string(200, u'x'));
        // Layer and edit box must both go back, otherwise the dialog would show a text other than
        // the one in the picture.
        EXPECT_EQ(TextOf(Document()->GetTextLayerInfo(0)), u"Two\rlines");
        EXPECT_EQ(w.FindAs<qim::EditBox>("cedt_text")->GetText(), u"Two\rlines");
        EXPECT_TRUE(w.Find("Button_OK")->IsEnabled());
      },
      "Button_cancel");
  panel->OpenTextDialog(1);
  EXPECT_EQ(warning, ResString(225));
  EXPECT_EQ(Document()->GetTextCount(), 0);  // Cancel removed the new text
}

TEST_F(TextDlgTest, CancelRestoresAnEditedTextInEveryAttribute) {
  CEditPanel* panel = Edit(1000, 600, 0, 0);
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(AddText(u"Keep me", 20, 300, 200, 0));
  // A copy, not the pointer, since the dialog changes the document's layer while it is open.
  const _tagTextLayerInfo before = *Document()->GetTextLayerInfo(0);
  WithDialog(
      [&](CTextDlg& dialog, qim::Window& w) {
        TypeInBox(dialog, w, u"Changed");
        dialog.OnSizeProc(40);
        w.FindAs<qim::CheckBox>("chck_bold")->SetCheck(true);
        dialog.OnSelBoldProc();
        w.FindAs<qim::CheckBox>("chck_italic")->SetCheck(true);
        dialog.OnSelItalicProc();
        dialog.OnAlignProc("rado_alignright");
        // The colour picker is a second modal window inside the first, so its answer has to be
        // queued before the colour handler opens it.
        driver_->GetBackEnd().PushModalAnswer([](qim::Window& picker) {
          picker.FindAs<qim::Slider>("srcl_red")->SetScrollPos(255);
          qim::PostClick(*picker.Find("butn_Ok"));
        });
        dialog.OnColorProc();
        auto* fonts = w.FindAs<qim::ComboBox>("comb_fontx");
        ASSERT_GT(fonts->GetCount(), 1);
        // The list is sorted, so equal names would be neighbours and comparing each item with the
        // one before it finds every duplicate.
        for (int32_t i = 1; i < fonts->GetCount(); ++i) EXPECT_NE(fonts->GetItem(i - 1), fonts->GetItem(i));
        fonts->SetSel(fonts->GetCount() - 1);
        dialog.OnFontProc();
        // Checked before Cancel: the changes must have reached the document, or the comparisons
        // after closing would pass without anything having been restored.
        const _tagTextLayerInfo* now = Document()->GetTextLayerInfo(0);
        EXPECT_EQ(TextOf(now), u"Changed");
        EXPECT_DOUBLE_EQ(now->font.fontSize, 40);
        EXPECT_EQ(now->font.bold, 1);
        EXPECT_EQ(now->font.italic, 1);
        EXPECT_EQ(now->font.alignment, 2);
        EXPECT_EQ(now->font.colour & 0xFF, 0xFFu);  // red in the low byte
        EXPECT_EQ(std::u16string(now->font.faceName), fonts->GetItem(fonts->GetCount() - 1));
      },
      "Button_cancel");
  // The argument 0 opens the dialog on an existing text, where 1 adds a new one. Cancel therefore
  // keeps the layer and puts its old values back.
  panel->OpenTextDialog(0);
  const _tagTextLayerInfo* after = Document()->GetTextLayerInfo(0);
  EXPECT_EQ(TextOf(after), u"Keep me");
  EXPECT_EQ(after->font.fontSize, before.font.fontSize);
  EXPECT_EQ(after->font.bold, before.font.bold);
  EXPECT_EQ(after->font.italic, before.font.italic);
  EXPECT_EQ(after->font.alignment, before.font.alignment);
  EXPECT_EQ(after->font.colour, before.font.colour);
  EXPECT_EQ(std::u16string(after->font.faceName), std::u16string(before.font.faceName));
  EXPECT_EQ(after->x, before.x);
  EXPECT_EQ(after->y, before.y);
}

TEST_F(TextDlgTest, EachControlChangesOnlyItsOwnAttribute) {
  // Worked through the controls' own events, as the user does: a control bound to another
  // control's handler changes the wrong attribute.
  CEditPanel* panel = Edit(1000, 600, 0, 0);
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(AddText(u"Keep me", 20, 300, 200, 0));
  // The order must match the array built by the lambda below, because the values index it. The
  // last one is the number of attributes.
  enum Attribute { kSize, kBold, kItalic, kAlignment, kColour, kFace, kAttributes };
  const auto changed = [](const _tagTextLayerInfo& a, const _tagTextLayerInfo& b) {
    return std::array<bool, kAttributes>{
        a.font.fontSize != b.font.fontSize, a.font.bold != b.font.bold,
        a.font.italic != b.font.italic,     a.font.alignment != b.font.alignment,
        a.font.colour != b.font.colour,     std::u16string(a.font.faceName) != std::u16string(b.font.faceName)};
  };
  // The control name only labels a failure; what is worked is decided by the callback. The
  // alignment row, for example, is labelled with the group but clicks one of its buttons.
  struct Case {
    const char* control;
    Attribute changes;
    std::function<void(qim::Window&)> use;
  };
  const Case cases[] = {
      {"hscrl_fontsize", kSize, [](qim::Window& w) { w.FindAs<qim::Slider>("hscrl_fontsize")->StepLines(5); }},
      {"chck_bold", kBold, [](qim::Window& w) { qim::PostClick(*w.Find("chck_bold")); }},
      {"chck_italic", kItalic, [](qim::Window& w) { qim::PostClick(*w.Find("chck_italic")); }},
      {"radg", kAlignment, [](qim::Window& w) { qim::PostClick(*w.Find("rado_alignright")); }},
      {"butn_color", kColour,
       [this](qim::Window& w) {
         // Queued before the click that opens the picker, as the click's handler waits for the
         // answer.
         driver_->GetBackEnd().PushModalAnswer([](qim::Window& picker) {
           picker.FindAs<qim::Slider>("srcl_red")->SetScrollPos(255);
           qim::PostClick(*picker.Find("butn_Ok"));
         });
         qim::PostClick(*w.Find("butn_color"));
       }},
      {"comb_fontx", kFace,
       [](qim::Window& w) {
         auto* fonts = w.FindAs<qim::ComboBox>("comb_fontx");
         fonts->ChooseItem(fonts->GetCount() - 1);
       }},
  };
  WithDialog(
      [&](CTextDlg&, qim::Window& w) {
        for (const Case& c : cases) {
          SCOPED_TRACE(c.control);
          // Taken anew for each row because the changes add up: after the bold row both copies are
          // bold, so the italic row sees a difference in italic alone.
          const _tagTextLayerInfo before = *Document()->GetTextLayerInfo(0);
          c.use(w);
          const auto differs = changed(before, *Document()->GetTextLayerInfo(0));
          // Checks both directions: the control's own attribute must differ and the other five
          // must not.
          for (int32_t a = 0; a < kAttributes; ++a) EXPECT_EQ(differs[size_t(a)], a == c.changes) << a;
        }
      },
      "Button_OK");
  panel->OpenTextDialog(0);
}

TEST_F(TextDlgTest, CopyrightLineHidesTheTextBox) {
  CEditPanel* panel = Edit(1000, 600, 1, 1);
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(panel->IsCopyrightActive());
  // Measured before the dialog opens, as the reference for the right edge. When the line gets
  // wider its x has to fall by the same amount: 100 pixels wider means 100 further left.
  const int32_t right = [&] {
    const _tagTextLayerInfo* line = Document()->GetTextLayerInfo(panel->GetCopyrightLayer());
    return line->x + GetTextLayerSize(&line->font, 1.0).cx;
  }();
  int32_t height = 0;
  // Starts as true so that the test fails if the dialog never opened; the height of 0 would pass
  // its limit.
  bool boxShown = true;
  WithDialog(
      [&](CTextDlg& dialog, qim::Window& w) {
        EXPECT_TRUE(dialog.IsCopyright());
        boxShown = w.Find("cata_cedt1")->IsVisible();
        height = w.GetBounds().bottom - w.GetBounds().top;
        dialog.OnSizeProc(20);  // the right edge stays
      },
      "Button_OK");
  panel->OpenTextDialog(0);
  EXPECT_FALSE(boxShown);
  EXPECT_LT(height, 300);
  const _tagTextLayerInfo* line = Document()->GetTextLayerInfo(panel->GetCopyrightLayer());
  EXPECT_DOUBLE_EQ(line->font.fontSize, 20);
  EXPECT_EQ(line->x + GetTextLayerSize(&line->font, 1.0).cx, right);
}

TEST_F(TextDlgTest, DoubleClickOnATextOpensItsDialog) {
  CEditPanel* panel = Edit(1000, 600);
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(AddText(u"Click me", 40, 100, 100));
  // The text's middle in window coordinates: the overlay centres its picture in the control.
  qim::ImageControl* overlay = panel->GetTextImgc()->GetImgc();
  // Text 1 is looked up by its layer position, since layers and texts need not have the same
  // numbers.
  const qim::QimRect layer = overlay->GetPicture()->GetLayer(panel->GetTextImgc()->PositionOfText(1))->GetRect();
  qim::Point at{(layer.left + layer.right) / 2, (layer.top + layer.bottom) / 2};
  overlay->PictToView(at);
  at = {at.x + overlay->GetPos().x, at.y + overlay->GetPos().y};
  // A mouse message carries x in the low and y in the high 16 bits: the point (300, 200) becomes
  // 0x00C8012C.
  const intptr_t point = intptr_t(uint32_t(uint16_t(at.x)) | uint32_t(at.y) << 16);
  // Clears the selection, so the check after the press proves that the press itself selected the
  // text.
  Document()->SetLastOpTextLayer(-1);
  int32_t handled = 0;
  panel->ProcessMessage(qim::kMsgMouseDown, 1, point, handled);
  EXPECT_EQ(handled, 1);
  EXPECT_EQ(Document()->GetLastOpTextLayer(), 1);
  panel->ProcessMessage(qim::kMsgMouseUp, 1, point, handled);
  std::u16string shown;
  WithDialog([&](CTextDlg&, qim::Window& w) { shown = w.FindAs<qim::EditBox>("cedt_text")->GetText(); },
             "Button_cancel");
  // The second argument is the click count: 1 above was a single press, 2 is the double click that
  // opens the dialog. The answer had to be queued before it.
  panel->ProcessMessage(qim::kMsgMouseDown, 2, point, handled);
  EXPECT_EQ(handled, 1);
  EXPECT_EQ(shown, u"Click me");
  EXPECT_EQ(TextOf(Document()->GetTextLayerInfo(1)), u"Click me");
}

TEST_F(TextDlgTest, KeysTypedOnASelectedTitleOpenItsDialogWithThem) {
  CEditPanel* panel = Edit(1000, 600);
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(AddText(u"Old title", 40, 100, 100));
  int32_t handled = 0;
  Document()->SetLastOpTextLayer(-1);
  // With no text selected the key must leave the flag at 0. No dialog answer is queued for this
  // call or the next, as neither may open one.
  panel->ProcessMessage(qim::kMsgKeyDown, 'N', 0, handled);
  EXPECT_EQ(handled, 0) << "no title selected: the key is not the step's";
  Document()->SetLastOpTextLayer(1);
  panel->ProcessMessage(qim::kMsgKeyDown, 'N', qim::kModifierCommand, handled);
  EXPECT_EQ(handled, 0) << "a shortcut opens no dialog";
  std::u16string shown;
  WithDialog(
      [&](CTextDlg& dialog, qim::Window& w) {
        auto* box = w.FindAs<qim::EditBox>("cedt_text");
        // Types at the caret instead of setting the whole text, so the result also shows that the
        // caret stands behind the first key: "N" and "ew" give "New".
        box->Type(u"ew");
        shown = box->GetText();
        dialog.OnEditProc();
      },
      "Button_OK");
  panel->ProcessMessage(qim::kMsgKeyDown, 'N', 0, handled);
  EXPECT_EQ(handled, 1);
  EXPECT_EQ(shown, u"New") << "the first key replaced the title, the next ones followed it";
  EXPECT_EQ(TextOf(Document()->GetTextLayerInfo(1)), u"New");
}

TEST_F(TextDlgTest, ReturnInTheCopyrightBoxShowsWhatWasTyped) {
  CEditPanel* panel = Edit(1000, 600, 1, 1);
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(panel->IsCopyrightActive());
  auto* box = panel->GetPanel()->FindAs<qim::EditBox>("cedt1");
  ASSERT_NE(box, nullptr);
  // Selects the whole text, so that the typing replaces it and does not add to it.
  box->SetSelection(0, int32_t(box->GetText().size()));
  box->Type(u"Photos by Ann");
  int32_t handled = 0;
  // Key 0x0D is Return. No tick is driven between typing and this key, so the key itself must
  // bring the text into the line.
  panel->ProcessMessage(qim::kMsgKeyDown, 0x0D, 0, handled);
  EXPECT_EQ(handled, 1);
  const std::u16string line = TextOf(Document()->GetTextLayerInfo(panel->GetCopyrightLayer()));
  // Searches within the line instead of comparing all of it, as the line may hold more than the
  // typed words.
  EXPECT_NE(line.find(u"Photos by Ann"), std::u16string::npos) << "before the typing pause ran out";
}

}  // namespace
