// The panorama document: which changes observers hear, in one Update or two, and in which
// order; text records copied with handles of the document's own; indexes out of range.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/shell/document/pano_data.h"
#include "platform/mac/movable_handle.h"

namespace {

// Records each Update as the handlers it ran, with the last operated index then.
class RecordingObserver : public CPanoDataObserver {
 public:
  struct Heard {
    std::vector<std::string> handlers;
    int32_t lastOp;
  };
  std::vector<Heard> updates;

  void Update(CObserveSubject* subject) override {
    // The entry must exist before the base class runs the handlers, because Add appends to the
    // last one. The index is saved here since DelText changes it between its two rounds.
    updates.push_back({{}, static_cast<CPanoramaData*>(subject)->GetLastOpTextLayer()});
    CPanoDataObserver::Update(subject);
  }
  void OnPictChange() override { Add("pict"); }
  void OnTextAdd() override { Add("add"); }
  void OnTextDel() override { Add("del"); }
  void OnTextMod() override { Add("mod"); }
  void OnTextOrgMod() override { Add("org"); }
  void OnTextActiveMod() override { Add("active"); }
  void OnBorderEnable() override { Add("border"); }
  void OnBorderColorMod() override { Add("colour"); }

 private:
  // Valid only inside Update, which has just added an entry; on an empty list back() would be
  // undefined.
  void Add(const char* name) { updates.back().handlers.push_back(name); }
};

// A text layer whose handle belongs to the test.
struct OwnedLayer {
  // The block includes the closing zero, while textLength leaves it out: "Harbour" takes 16 bytes
  // and has length 7.
  explicit OwnedLayer(const std::u16string& text) {
    layer.font.textHandle = platform::mac::NewHandle((text.size() + 1) * sizeof(char16_t));
    std::memcpy(*layer.font.textHandle, text.c_str(), (text.size() + 1) * sizeof(char16_t));
    layer.font.textLength = int32_t(text.size());
  }
  ~OwnedLayer() { platform::mac::DisposeHandle(layer.font.textHandle); }
  _tagTextLayerInfo layer;
};

// Reads through the layer's handle, so the comparison sees the stored text and not the record's
// other fields.
std::u16string TextOf(const _tagTextLayerInfo* layer) {
  std::u16string text;
  ReadTextFontText(&layer->font, text);
  return text;
}

using Handlers = std::vector<std::string>;

// A document holding one text, "Harbour", watched by an observer that has heard nothing yet.
class OneObservedText : public ::testing::Test {
 protected:
  // AddText notifies and clears the mask before the observer attaches, so attaching runs no
  // handler. It still records one Update with an empty handler list, which is why updates is
  // cleared.
  void SetUp() override {
    ASSERT_EQ(doc.AddText(title.layer), 1);
    observer.SetObserveSubject(&doc);
    observer.updates.clear();
  }

  // Members are destroyed in reverse order, so the observer goes before the document. That works
  // because the document's destructor frees its layers without notifying.
  CPanoramaData doc;
  OwnedLayer title{u"Harbour"};
  RecordingObserver observer;
};

TEST_F(OneObservedText, DeletingTheOnlyTextNotifiesTwice) {
  ASSERT_EQ(doc.DelText(0), 1);
  // Two updates and not one with both names: DelText notifies, which clears the mask, before it
  // sets the bit for the active index.
  ASSERT_EQ(observer.updates.size(), 2u);
  EXPECT_EQ(observer.updates[0].handlers, Handlers{"del"});
  EXPECT_EQ(observer.updates[0].lastOp, 0);
  EXPECT_EQ(observer.updates[1].handlers, Handlers{"active"});
  // No text is left, so the index becomes min(0, 0 - 1) = -1.
  EXPECT_EQ(observer.updates[1].lastOp, -1);
}

// The deleted index 2 no longer exists, so the active index falls back to the new last text,
// min(2, 2 - 1) = 1.
TEST(PanoDataTest, DeletingTheLastOfThreeLeavesIndexOne) {
  CPanoramaData doc;
  OwnedLayer title(u"t");
  for (int i = 0; i < 3; ++i) ASSERT_EQ(doc.AddText(title.layer), 1);
  ASSERT_EQ(doc.DelText(2), 1);
  EXPECT_EQ(doc.GetLastOpTextLayer(), 1);
  EXPECT_EQ(doc.GetTextCount(), 2);
}

TEST(PanoDataTest, PendingBorderBitsArriveWithTheNextAddTextInTableOrder) {
  CPanoramaData doc;
  RecordingObserver observer;
  observer.SetObserveSubject(&doc);
  observer.updates.clear();
  doc.EnableBorder(1);
  doc.SetBorderColor(0xFF112233);
  // The width sets a bit as well, but CPanoDataObserver runs no handler for it, so the lists
  // expected below hold two names.
  doc.SetBorderWidth({4, 4, 4, 4});
  EXPECT_TRUE(observer.updates.empty());

  // A newcomer hears the pending bits at once.
  RecordingObserver late;
  late.SetObserveSubject(&doc);
  ASSERT_EQ(late.updates.size(), 1u);
  EXPECT_EQ(late.updates[0].handlers, (Handlers{"border", "colour"}));

  OwnedLayer title(u"Harbour");
  ASSERT_EQ(doc.AddText(title.layer), 1);
  ASSERT_EQ(observer.updates.size(), 1u);
  // The late observer hearing the border bits did not use them up. They arrive here together with
  // the new text, ordered by the checks in Update and not by when they were set: "add" comes first
  // although it happened last.
  EXPECT_EQ(observer.updates[0].handlers, (Handlers{"add", "border", "colour"}));
  EXPECT_EQ(doc.GetChange(), 0u);
  late.StopObserveSubject(&doc);
}

TEST(PanoDataTest, AttachTwiceDetachOnceLeavesItDetached) {
  CPanoramaData doc;
  RecordingObserver observer;
  observer.SetObserveSubject(&doc);
  observer.SetObserveSubject(&doc);
  // One call removes both entries. If it removed only one, the AddText below would still reach the
  // observer.
  observer.StopObserveSubject(&doc);
  observer.updates.clear();
  OwnedLayer title(u"x");
  doc.AddText(title.layer);
  EXPECT_TRUE(observer.updates.empty());
}

TEST_F(OneObservedText, IndexesOutOfRangeChangeNothing) {
  // With a single text only index 0 is valid; these are its neighbours on either side.
  for (int32_t i : {-1, 1}) {
    EXPECT_EQ(doc.DelText(i), 0) << i;
    EXPECT_EQ(doc.ModifyText(&title.layer, i), 0) << i;
    EXPECT_EQ(doc.ModifyTextOrg(i, {5, 5}), 0) << i;
    EXPECT_EQ(doc.GetTextLayerInfo(i), nullptr) << i;
  }
  EXPECT_EQ(doc.ModifyText(nullptr, 0), 0);
  // The same origin again: no change, nobody told.
  EXPECT_EQ(doc.ModifyTextOrg(0, {0, 0}), 0);
  // Covers all the calls above at once: a refusal must not notify, whatever its reason.
  EXPECT_TRUE(observer.updates.empty());
  EXPECT_EQ(doc.GetTextCount(), 1);
}

TEST(PanoDataTest, TextsAreCopiedWithHandlesOfTheirOwn) {
  CPanoramaData doc;
  {
    OwnedLayer title(u"Harbour at dawn");
    title.layer.x = 12;
    ASSERT_EQ(doc.AddText(title.layer), 1);
    // Compared while both handles are alive, since a released one could be handed out again with
    // the same value.
    EXPECT_NE(doc.GetTextLayerInfo(0)->font.textHandle, title.layer.font.textHandle);
  }
  // The caller's handle is gone; the document's copy stays.
  EXPECT_EQ(TextOf(doc.GetTextLayerInfo(0)), u"Harbour at dawn");
  EXPECT_EQ(doc.GetTextLayerInfo(0)->font.textLength, 15);
  EXPECT_EQ(doc.GetTextLayerInfo(0)->x, 12);
  OwnedLayer replacement(u"Harbour");
  // The whole record is replaced and not just the text, so the origin goes from x = 12 back to the
  // replacement's 0, 0.
  ASSERT_EQ(doc.ModifyText(&replacement.layer, 0), 1);
  EXPECT_EQ(TextOf(doc.GetTextLayerInfo(0)), u"Harbour");
  // Returns 1 only because 30, 40 differs from the origin now stored.
  ASSERT_EQ(doc.ModifyTextOrg(0, {30, 40}), 1);
  EXPECT_EQ(doc.GetTextLayerInfo(0)->y, 40);
}

}  // namespace
