/*
 * Checks the element tree underneath the controls: parents and children, reference counts,
 * coordinates, anchors, invalid areas, text, tips, hit testing and the global focus and capture
 * slots. Panels are the inner nodes, and buttons serve as plain leaves. A tree is built top down
 * or bottom up through InsertInto, then one property is changed and its effect is read elsewhere,
 * often on a descendant or at the root. The tests use no fixture, so each builds its own tree and
 * clears any global state that it leaves set.
 */
#include <gtest/gtest.h>

#include <vector>

#include "qim/button.h"
#include "qim/global_values.h"
#include "qim/input.h"
#include "qim/panel.h"
#include "qim/text_controls.h"
#include "event_recorder.h"

namespace qim {
namespace {

// Returns a panel without a parent. The caller's Ref is its only reference until it is inserted
// somewhere.
Ref<Panel> MakePanel(const char* name, Point pos, Size size) {
  auto p = MakeRef<Panel>();
  p->SetName(name);
  p->SetLocalPos(pos);
  p->SetLocalSize(size);
  return p;
}

// The parent takes a reference of its own, so callers that need the child only by name can ignore
// the result.
Ref<Element> MakeChild(const char* name, Panel* parent, Point pos = {}, Size size = {10, 10}) {
  Ref<Element> e = MakeRef<Button>();
  e->SetName(name);
  e->SetLocalPos(pos);
  e->SetLocalSize(size);
  e->InsertInto(parent);
  return e;
}

std::vector<std::string> ChildNames(const Panel& p) {
  std::vector<std::string> names;
  for (int32_t i = 0; i < p.ChildCount(); ++i) names.push_back(p.ChildAt(i)->GetName());
  return names;
}

// The flag chooses between direct children and the whole subtree: "deep" sits two levels down and
// is found only with true.
TEST(QimElementTree, FindsDirectChildrenOrAnyDescendant) {
  auto root = MakePanel("root", {}, {100, 100});
  auto inner = MakePanel("inner", {}, {50, 50});
  inner->InsertInto(root.get());
  MakeChild("deep", inner.get());
  MakeChild("top", root.get());

  EXPECT_EQ(root->Find("top", false)->GetName(), "top");
  EXPECT_EQ(root->Find("deep", false), nullptr);
  ASSERT_NE(root->Find("deep", true), nullptr);
  EXPECT_EQ(root->Find("deep", true)->GetParent(), inner.get());
  EXPECT_EQ(root->Find("missing", true), nullptr);
}

// The name is searched through all levels, since "butn_left" lies below the inner panel. A missing
// name gives false, and the user pointer is stored on the element that was found.
TEST(QimElementTree, BindsACallbackToANamedDescendant) {
  auto root = MakePanel("root", {}, {100, 100});
  auto inner = MakePanel("inner", {}, {50, 50});
  inner->InsertInto(root.get());
  auto deep = MakeChild("butn_left", inner.get(), {5, 5});
  testing_support::EventRecorder recorder;

  EXPECT_FALSE(root->BindCallback("missing", &testing_support::EventRecorder::Callback, &recorder));
  ASSERT_TRUE(root->BindCallback("butn_left", &testing_support::EventRecorder::Callback, &recorder));
  EXPECT_EQ(deep->GetCallbackUser(), &recorder);
  PostClick(*deep);
  EXPECT_EQ(recorder.WithoutMouse(), (std::vector<testing_support::RecordedEvent>{{"butn_left", kEventButtonPressed},
                                                                                  {"butn_left", kEventClick}}));
}

TEST(QimElementTree, InsertsAtPositionsAndMovesBetweenParents) {
  auto root = MakePanel("root", {}, {100, 100});
  auto a = MakeChild("a", root.get());
  auto b = MakeChild("b", root.get());
  auto c = MakeRef<Button>();
  c->SetName("c");

  struct Case {
    int32_t position;
    std::vector<std::string> order;
  };
  // The same element is moved from case to case, and the position counts the children without it.
  // From c, a, b, position 1 gives a, c, b because c is taken out first. Both -1 and a position
  // past the end append.
  const Case cases[] = {{0, {"c", "a", "b"}}, {1, {"a", "c", "b"}}, {-1, {"a", "b", "c"}}, {99, {"a", "b", "c"}}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.position);
    ASSERT_TRUE(c->InsertInto(root.get(), k.position));
    EXPECT_EQ(ChildNames(*root), k.order);
    EXPECT_EQ(c->GetParent(), root.get());
  }

  ASSERT_TRUE(c->InsertAfter(root.get(), a.get()));
  EXPECT_EQ(ChildNames(*root), (std::vector<std::string>{"a", "c", "b"}));
  // Moving an element that is already a child must not list it twice, so the order becomes c, b,
  // a.
  ASSERT_TRUE(a->InsertAfter(root.get(), b.get()));
  EXPECT_EQ(ChildNames(*root), (std::vector<std::string>{"c", "b", "a"}));

  auto other = MakePanel("other", {}, {10, 10});
  // Insertion into another parent also removes the element from the old one, with no Detach
  // needed.
  ASSERT_TRUE(c->InsertInto(other.get()));
  EXPECT_EQ(ChildNames(*root), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(c->GetParent(), other.get());
}

// Either insertion would close a loop in the parent chain, which walks up the tree, such as the
// one that adds up positions, could never leave. A refused call, including one with a null parent,
// leaves the existing links as they were.
TEST(QimElementTree, RefusesInsertionIntoItselfOrADescendant) {
  auto root = MakePanel("root", {}, {100, 100});
  auto inner = MakePanel("inner", {}, {50, 50});
  inner->InsertInto(root.get());
  EXPECT_FALSE(root->InsertInto(inner.get()));
  EXPECT_FALSE(root->InsertInto(root.get()));
  EXPECT_FALSE(inner->InsertInto(nullptr));
  EXPECT_EQ(inner->GetParent(), root.get());
  EXPECT_EQ(root->GetParent(), nullptr);
}

TEST(QimElementTree, DetachDropsOnlyTheParentsReference) {
  auto root = MakePanel("root", {}, {100, 100});
  auto child = MakeChild("child", root.get());
  // One reference is the local Ref and the other belongs to the parent. Detach gives up only the
  // second.
  EXPECT_EQ(child->RetainCount(), 2);
  child->Detach();
  EXPECT_EQ(child->GetParent(), nullptr);
  EXPECT_EQ(root->ChildCount(), 0);
  EXPECT_EQ(child->RetainCount(), 1);
  child->Detach();  // twice is harmless
}

TEST(QimElementTree, ChildrenOutliveTheirParentWhenHeldElsewhere) {
  Ref<Element> child;
  {
    auto root = MakePanel("root", {}, {100, 100});
    child = MakeChild("child", root.get());
  }
  // The dying parent has to clear the child's link to it. Otherwise GetPos would follow a dangling
  // pointer; now it adds up the child's own position alone.
  EXPECT_EQ(child->GetParent(), nullptr);
  EXPECT_EQ(child->GetPos(), (Point{0, 0}));
}

// Window coordinates are the sum of the local positions up to the root: x is 5 + 10 + 3 = 18 and y
// is 7 + 20 + 4 = 31. The rect holds edges, so its right side is 18 + 30 = 48. A negative width is
// stored as 0.
TEST(QimElementTree, PositionsAddUpToWindowCoordinates) {
  auto root = MakePanel("root", {5, 7}, {200, 200});
  auto inner = MakePanel("inner", {10, 20}, {100, 100});
  inner->InsertInto(root.get());
  auto leaf = MakeChild("leaf", inner.get(), {3, 4}, {30, 40});
  EXPECT_EQ(leaf->GetPos(), (Point{18, 31}));
  EXPECT_EQ(leaf->GetLocalPos(), (Point{3, 4}));
  EXPECT_EQ(leaf->GetOrigin(), (Point{3, 4}));
  EXPECT_EQ(leaf->GetSize(), (Size{30, 40}));
  EXPECT_EQ(leaf->GetWindowRect(), (Rect{18, 31, 48, 71}));
  leaf->SetLocalSize({-5, 8});
  EXPECT_EQ(leaf->GetLocalSize(), (Size{0, 8}));
}

// The parent grows by 50 and 20. Far moves the child by that amount, grow adds it to the size, and
// stretch fills the space between the margins, 5 to 145 across. Centre ignores the old place: (150
// - 30) / 2 = 60. The two axes are handled independently.
TEST(QimElementTree, AnchorsFollowTheParentsSize) {
  struct Case {
    int32_t anchorH, anchorV;
    Rect expected;  // local rect after the parent grows from 100x100 to 150x120
  };
  // Child at (10, 20) size 30x40 in a parent with margins 5 on every side.
  const Case cases[] = {
      {kAnchorNone, kAnchorNone, {10, 20, 40, 60}},   {kAnchorFar, kAnchorFar, {60, 40, 90, 80}},
      {kAnchorCentre, kAnchorNone, {60, 20, 90, 60}}, {kAnchorStretch, kAnchorStretch, {5, 5, 145, 115}},
      {kAnchorGrow, kAnchorGrow, {10, 20, 90, 80}},   {kAnchorStretch, kAnchorNone, {5, 20, 145, 60}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.anchorH << "," << c.anchorV);
    auto parent = MakePanel("p", {}, {100, 100});
    parent->SetClientSize({5, 5, 5, 5});
    auto child = MakeChild("c", parent.get(), {10, 20}, {30, 40});
    child->SetAnchor(c.anchorH);
    child->SetAnchor2(c.anchorV);
    // The anchors are set first, because the resize is what applies the growth to the child.
    parent->SetLocalSize({150, 120});
    EXPECT_EQ(Rect::FromPosSize(child->GetLocalPos(), child->GetSize()), c.expected);
  }
}

TEST(QimElementTree, StretchedChildFillsTheClientAreaAtOnceAndAfterMarginChanges) {
  auto parent = MakePanel("displaylayer", {}, {800, 500});
  auto step = MakePanel("step", {}, {1024, 600});
  auto grandchild = MakeChild("far", step.get(), {1000, 0}, {24, 24});
  grandchild->SetAnchor(kAnchorFar);
  step->InsertInto(parent.get());
  // Setting the anchor resizes the panel at once, without waiting for the parent to change. The
  // width falls from 1024 to 800, and the far-anchored grandchild moves by the same 224, from 1000
  // to 776.
  step->SetAnchor(kAnchorStretch);
  step->SetAnchor2(kAnchorStretch);
  EXPECT_EQ(step->GetSize(), (Size{800, 500}));
  EXPECT_EQ(grandchild->GetLocalPos(), (Point{776, 0}));  // moved with the shrink

  // The margins are left, top, right and bottom, which leaves 800 - 10 - 30 = 760 by 500 - 20 - 40
  // = 440.
  parent->SetClientSize({10, 20, 30, 40});
  EXPECT_EQ(step->GetLocalPos(), (Point{10, 20}));
  EXPECT_EQ(step->GetSize(), (Size{760, 440}));
}

// Hiding or disabling a parent does not touch the child's own flags, so they still hold when the
// parent comes back. Code that needs the effective state has to ask the InTree variants.
TEST(QimElementTree, VisibilityAndEnablingLookAtAncestors) {
  auto root = MakePanel("root", {}, {100, 100});
  auto child = MakeChild("c", root.get());
  root->Show(false);
  EXPECT_TRUE(child->IsVisible());
  EXPECT_FALSE(child->IsShownInTree());
  root->Show(true);
  root->Enable(false);
  EXPECT_TRUE(child->IsEnabled());
  EXPECT_FALSE(child->IsEnabledInTree());
}

TEST(QimElementTree, InvalidationIsClippedToTheElementAndCollectedAtTheRoot) {
  auto root = MakePanel("root", {}, {200, 200});
  auto child = MakeChild("c", root.get(), {50, 50}, {20, 20});
  // Taking the rect also empties it. This drops what building the tree has marked, so that the
  // next result comes from the child alone.
  root->TakeInvalidRect();
  // In the child's coordinates. The child is 20 wide, so 10 to 40 is cut to 10 to 20, which is 60
  // to 70 in the window.
  const Rect partlyOutside{10, 10, 40, 40};
  child->Invalidate(&partlyOutside);
  EXPECT_EQ(root->TakeInvalidRect(), (Rect{60, 60, 70, 70}));
  const Rect outside{30, 30, 40, 40};
  child->Invalidate(&outside);
  EXPECT_TRUE(root->TakeInvalidRect().IsEmpty());
  const int32_t before = child->RedrawRequests();
  child->Redraw();
  EXPECT_EQ(child->RedrawRequests(), before + 1);
  EXPECT_EQ(root->TakeInvalidRect(), (Rect{50, 50, 70, 70}));
}

TEST(QimElementTree, TextCopiesIntoBuffersWithinTheirSize) {
  auto text = MakeRef<StaticText>(u"Hello");
  struct Case {
    int32_t maxChars;
    int32_t expectedResult;
    std::u16string expectedBuffer;
  };
  // The size includes the terminator, and the result counts the characters without it: 6 holds all
  // of "Hello", while 5 holds only "Hell". Size 0 writes nothing and returns the full length, as a
  // null buffer does.
  const Case cases[] = {{16, 5, u"Hello"}, {6, 5, u"Hello"}, {5, 4, u"Hell"}, {1, 0, u""}, {0, 5, u"xxxxxxx"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maxChars);
    // The filler shows whether the call wrote anything, and the final 0 keeps the string
    // conversion within the buffer even then.
    char16_t buffer[8] = {u'x', u'x', u'x', u'x', u'x', u'x', u'x', 0};
    EXPECT_EQ(text->GetText(buffer, c.maxChars), c.expectedResult);
    EXPECT_EQ(std::u16string(buffer), c.expectedBuffer);
  }
  EXPECT_EQ(text->GetText(nullptr, 100), 5);  // length query

  // The bytes are read as UTF-8, and the four-byte character becomes a surrogate pair. A byte that
  // cannot be decoded turns into U+FFFD and does not end the text.
  text->SetTextA("caf\xC3\xA9 \xF0\x9F\x93\xB7");  // a BMP and an astral character
  EXPECT_EQ(text->GetText(), u"caf\u00e9 \U0001F4F7");
  text->SetTextA("bad \xFF");
  EXPECT_EQ(text->GetText(), u"bad \uFFFD");
  auto other = MakeRef<StaticText>();
  other->SetTextFrom(*text);
  EXPECT_EQ(other->GetText(), text->GetText());
}

TEST(QimElementTree, TipsCanBeShownHiddenAndSwitchedOffForAllDescendants) {
  auto root = MakePanel("root", {}, {100, 100});
  auto inner = MakePanel("inner", {}, {50, 50});
  inner->InsertInto(root.get());
  auto leaf = MakeChild("leaf", inner.get());
  EXPECT_FALSE(leaf->ShowTip());  // no text
  leaf->SetTip(u"Zoom in");
  EXPECT_TRUE(leaf->ShowTip());
  leaf->HideTip();
  EXPECT_FALSE(leaf->IsTipShown());

  leaf->ShowTip();
  // Switching tips off at the root reaches every level below it and also hides a tip that is
  // showing. The text is kept, so the tip can be shown again once they are switched back on.
  root->EnableTips(false);
  EXPECT_FALSE(leaf->AreTipsEnabled());
  EXPECT_FALSE(leaf->IsTipShown());
  EXPECT_FALSE(leaf->ShowTip());
  root->EnableTips(true);
  EXPECT_TRUE(leaf->ShowTip());
}

// The focus slot does not keep its element alive: b dies with the inner block, and the slot must
// then read null. The capture belongs to another element and is not affected. Slot number 3 is
// refused on both write and read.
TEST(QimElementTree, FocusAndCaptureAreGlobalAndForgetDestroyedElements) {
  auto a = MakeRef<Button>();
  {
    auto b = MakeRef<EditBox>();
    SetFocus(b.get());
    SetCapture(a.get());
    EXPECT_EQ(GetGValue(kGValueFocus), b.get());
    EXPECT_EQ(GetGValue(kGValueCapture), a.get());
    EXPECT_FALSE(SetGValue(3, a.get()));
    EXPECT_EQ(GetGValue(3), nullptr);
  }
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_EQ(GetCapture(), a.get());
  SetCapture(nullptr);
}

// Later children lie on top, so "above" wins at (25, 25), where the two overlap. A disabled or
// hidden element lets the point fall through to what lies beneath, down to the root, and a point
// outside the root gives null.
TEST(QimElementTree, HitTestingSkipsHiddenAndDisabledElements) {
  auto root = MakePanel("root", {}, {100, 100});
  auto below = MakeChild("below", root.get(), {10, 10}, {50, 50});
  auto above = MakeChild("above", root.get(), {20, 20}, {20, 20});
  EXPECT_EQ(root->HitTest({25, 25}), above.get());
  EXPECT_EQ(root->HitTest({15, 15}), below.get());
  EXPECT_EQ(root->HitTest({90, 90}), root.get());
  EXPECT_EQ(root->HitTest({150, 10}), nullptr);
  above->Enable(false);
  EXPECT_EQ(root->HitTest({25, 25}), below.get());
  below->Show(false);
  EXPECT_EQ(root->HitTest({25, 25}), root.get());
}

}  // namespace
}  // namespace qim
