/*
 * Checks the element helpers on a small layout loaded from text. Each test builds its own tree,
 * but the selection ComboBoxProc remembers is static and outlives the tree.
 */
#include "app/shell/layers/element_helpers.h"

#include <gtest/gtest.h>

#include "qim/aui.h"

namespace {

// Null when the text does not load.
qim::Ref<qim::Panel> Build(const char* xml) {
  auto resource = qim::AuiResource::LoadText(xml, "test.aui");
  return resource ? resource->CreateLayout() : nullptr;
}

// Button "b" sits one panel deeper than "a", so hiding its tip takes the recursion.
constexpr const char* kLayout = R"(<aui><layout>
<panel name="root" width="200" height="100">
  <button name="a" width="10" height="10" tip="A"/>
  <panel name="inner" width="100" height="50">
    <button name="b" width="10" height="10" tip="B"/>
    <radiogroup name="group" width="80" height="40">
      <radio name="one" width="10" height="10" checked="true"/>
      <radio name="two" y="20" width="10" height="10"/>
    </radiogroup>
  </panel>
  <combo name="combo" selected="1" width="60" height="20"><item>x</item><item>y</item><item>z</item></combo>
</panel></layout></aui>)";

TEST(ElementHelpers, HideTipsReachesNestedPanels) {
  auto root = Build(kLayout);
  ASSERT_TRUE(root);
  for (const char* name : {"a", "b"}) {
    root->Find(name, true)->ShowTip();
    ASSERT_TRUE(root->Find(name, true)->IsTipShown()) << name;
  }
  HideTips(root.get());
  for (const char* name : {"a", "b"}) EXPECT_FALSE(root->Find(name, true)->IsTipShown()) << name;
  HideTips(nullptr);
}

// "one" starts checked, so the selection has to move to "two".
TEST(ElementHelpers, TurnOnRadioGrpBtn) {
  auto root = Build(kLayout);
  auto* group = root->FindAs<qim::RadioGroup>("group");
  TurnOnRadioGrpBtn(group, "two");
  EXPECT_EQ(group->GetSelectedName(), "two");
  TurnOnRadioGrpBtn(nullptr, "two");
}

TEST(ComboBoxProc, PutsBackTheSelectionOfWhenTheListOpened) {
  auto root = Build(kLayout);
  auto* combo = root->FindAs<qim::ComboBox>("combo");
  combo->SetSel(2);
  // Holds only while no earlier call in this process has remembered a selection.
  ComboBoxProc(combo, kComboEventPopUpClosed, nullptr);  // nothing remembered yet
  EXPECT_EQ(combo->GetSel(), 2);
  ComboBoxProc(combo, kComboEventWillPopUp, nullptr);
  // Stands for a list that loses its selection while open.
  combo->SetSel(-1);
  // A code that is neither event must change nothing.
  ComboBoxProc(combo, 7, nullptr);
  EXPECT_EQ(combo->GetSel(), -1);
  ComboBoxProc(combo, kComboEventPopUpClosed, nullptr);
  EXPECT_EQ(combo->GetSel(), 2);
}

}  // namespace
