/*
 * Tests the reference-counted base object: creating objects from a kind code, counting references,
 * and copying. Creation goes through a table that other modules can extend, and hands back a
 * single reference. The counting tests use a small class that tracks its live instances, so
 * destruction can be seen directly.
 */
#include "qim/object.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "qim/button.h"
#include "qim/combo_box.h"
#include "qim/file_manager.h"
#include "qim/locale.h"
#include "qim/panel.h"
#include "qim/progress_bar.h"
#include "qim/radio.h"
#include "qim/scroll_bar.h"
#include "qim/splitter.h"
#include "qim/text_controls.h"

namespace qim {
namespace {

template <class T>
bool Is(const Ref<Object>& o) {
  // Also true for derived classes and false for an empty reference. Two kinds share Panel, so the
  // caller compares GetKind as well.
  return dynamic_cast<T*>(o.get()) != nullptr;
}

TEST(QimObject, CreatesEveryBuiltInKindWithOneReference) {
  struct Case {
    Kind kind;
    bool (*isExpectedType)(const Ref<Object>&);
  };
  const Case cases[] = {
      {kKindPanel, &Is<Panel>},           {kKindHookPanel, &Is<Panel>},     {kKindRadioGroup, &Is<RadioGroup>},
      {kKindButton, &Is<Button>},         {kKindCheckBox, &Is<CheckBox>},   {kKindRadioButton, &Is<RadioButton>},
      {kKindStaticText, &Is<StaticText>}, {kKindEditBox, &Is<EditBox>},     {kKindComboBox, &Is<ComboBox>},
      {kKindSlider, &Is<Slider>},         {kKindScrollBar, &Is<ScrollBar>}, {kKindProgressBar, &Is<ProgressBar>},
      {kKindSplitter, &Is<Splitter>},     {kKindAui, &Is<AuiResource>},     {kKindFileManager, &Is<FileManager>},
      {kKindLocale, &Is<Locale>},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    Ref<Object> o = CreateObject(c.kind);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->GetKind(), c.kind);
    EXPECT_TRUE(c.isExpectedType(o));
    EXPECT_EQ(o->RetainCount(), 1);
  }
  // An unknown code gives an empty reference, so callers must check the result.
  EXPECT_FALSE(CreateObject(FourCC("none")));
}

TEST(QimObject, LaterModulesRegisterTheirKinds) {
  constexpr Kind kPicture = FourCC("picc");
  // The factory has to build the object with the code it is registered under, since GetKind
  // reports what the constructor was given.
  RegisterObjectKind(kPicture, [] { return Ref<Object>(MakeRef<Panel>(FourCC("picc"))); });
  Ref<Object> o = CreateObject(kPicture);
  ASSERT_TRUE(o);
  EXPECT_EQ(o->GetKind(), kPicture);
}

// Counts the live instances, to see when the last release destroys.
class Counted : public Object {
 public:
  // Keeps a reference to the caller's counter, which must outlive every instance.
  explicit Counted(int& live) : Object(FourCC("test")), live_(live) { ++live_; }
  ~Counted() override { --live_; }

 private:
  int& live_;
};

TEST(QimObject, LastReleaseDestroysAndRefsBalance) {
  int live = 0;
  {
    Ref<Counted> a = MakeRef<Counted>(live);
    EXPECT_EQ(live, 1);
    {
      Ref<Counted> b = a;
      EXPECT_EQ(a->RetainCount(), 2);
      Ref<Object> c = b;  // converting copy retains too
      EXPECT_EQ(a->RetainCount(), 3);
    }
    EXPECT_EQ(a->RetainCount(), 1);
    // Detach gives up the pointer without releasing it, so the count stays at 1 and the test owes
    // the last Release. The end of the block does not release a second time.
    Counted* raw = a.Detach();
    EXPECT_EQ(raw->RetainCount(), 1);
    raw->Retain();
    raw->Release();
    EXPECT_EQ(live, 1);
    raw->Release();
  }
  EXPECT_EQ(live, 0);
}

TEST(QimObject, CountsStayExactUnderConcurrentRetainRelease) {
  int live = 0;
  Ref<Counted> shared = MakeRef<Counted>(live);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // Each thread makes 20000 balanced pairs, 80000 in all; one lost update would leave a count
    // other than 1. The reference in shared keeps the object from being destroyed midway, so only
    // the main thread touches live.
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        shared->Retain();
        shared->Release();
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(shared->RetainCount(), 1);
  EXPECT_EQ(live, 1);
}

int32_t CountEvents(Element*, int32_t, void*, void* user) {
  ++*static_cast<int*>(user);
  return 0;
}

TEST(QimObject, CopyOfAPanelIsDeepAndCarriesNoCallbacks) {
  int events = 0;
  auto root = MakeRef<Panel>();
  root->SetName("root");
  auto child = MakeRef<CheckBox>();
  child->SetName("chck");
  child->SetCheck(true);
  child->SetText(u"label");
  child->SetCallback(&CountEvents, &events);
  child->InsertInto(root.get());

  Ref<Object> copied(root->Copy());
  auto* copy = dynamic_cast<Panel*>(copied.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copied->RetainCount(), 1);
  auto* copiedChild = dynamic_cast<CheckBox*>(copy->Find("chck", false));
  ASSERT_NE(copiedChild, nullptr);
  EXPECT_NE(copiedChild, child.get());
  // The copied child must point to the new panel. A parent link carried over from the original
  // would tie the two trees together.
  EXPECT_EQ(copiedChild->GetParent(), copy);
  EXPECT_TRUE(copiedChild->GetCheck());
  EXPECT_EQ(copiedChild->GetText(), u"label");
  EXPECT_EQ(copiedChild->GetCallback(), nullptr);

  copiedChild->SetCheck(false);
  EXPECT_TRUE(child->GetCheck());
  // Not every kind can be copied, so Copy may return null.
  EXPECT_EQ(CreateObject(kKindFileManager)->Copy(), nullptr);
}

}  // namespace
}  // namespace qim
