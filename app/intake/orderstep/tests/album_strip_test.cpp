// The album strip on screen: dragging photos with the mouse in and between the strips, the
// held arrow and the scrolling while a photo is held near a strip's end.
#include "arrangement_fixture.h"
#include "qim/global_values.h"
#include "qim/window/cursor.h"

namespace {

using intake::CPictureBin;
using V = std::vector<std::string>;

class AlbumStripTest : public OrderStepTest {
 protected:
  // Reports a missing item as a test failure and returns an empty point, so a bad index does not
  // dereference null.
  qim::Point Centre(qim::Album* strip, int32_t index) {
    const qim::Panel* item = strip->GetItem(index);
    EXPECT_NE(item, nullptr) << index;
    if (!item) return {};
    return {item->GetPos().x + item->GetSize().width / 2, item->GetPos().y + item->GetSize().height / 2};
  }
  // Presses on an item, moves far enough to drag, then on to `to` (window coordinates).
  void BeginDrag(qim::Album* strip, int32_t index, qim::Point to) {
    const qim::Point from = Centre(strip, index);
    driver_->MouseDown(Main(), from);
    driver_->MouseMove(Main(), {from.x + 12, from.y});
    driver_->MouseMove(Main(), to);
  }
  int32_t FirstShown(const char* strip) { return qim::Album::ItemFromVisible(Album(strip)->GetVisible()); }
  // -1 stands for no cursor at all, which keeps it apart from id 0, the value expected once a drag
  // is over.
  int32_t CursorId() {
    const qim::CursorInfo* cursor = qim::Application::Get().GetCursor();
    return cursor ? cursor->id : -1;
  }
};

TEST_F(AlbumStripTest, DraggingMovesThePhotoIntoTheGap) {
  CPictureBin* bin = Strip(Letters("drag", 4), 1);
  ASSERT_NE(bin, nullptr);
  qim::Album* large = Album("album_L");
  // A onto the left half of C: the gap before C.
  const qim::Point target{large->GetItem(2)->GetPos().x + 10, Centre(large, 2).y};
  BeginDrag(large, 0, target);
  driver_->Tick(1);
  EXPECT_TRUE(Find("cata_DD1")->IsVisible()) << "the large strip's marker shows the gap";
  EXPECT_FALSE(Find("cata_DD")->IsVisible());
  driver_->MouseUp(Main(), target);
  // The gap is counted in the old order: before C is index 2, but with A taken out of index 0 the
  // photo lands at index 1, giving B, A, C, D.
  EXPECT_EQ(Shown(*bin), (V{"B", "A", "C", "D"}));
  EXPECT_EQ(Engine(), (V{"B", "A", "C", "D"}));
  EXPECT_FALSE(Find("cata_DD1")->IsVisible());
  driver_->Tick(1);
  EXPECT_EQ(bin->GetCurrentPos(), 1) << "the moved photo becomes current";
  EXPECT_EQ(large->GetCur(), 1);
  // From the large strip into the small one: A before B.
  qim::Album* small = Album("albumtable");
  const qim::Point front{small->GetItem(0)->GetPos().x + 2, Centre(small, 0).y};
  // A is now at index 1 of the large strip, and two units inside the small strip's first cell
  // means the gap before B.
  BeginDrag(large, 1, front);
  driver_->MouseUp(Main(), front);
  EXPECT_EQ(Shown(*bin), (V{"A", "B", "C", "D"}));
}

TEST_F(AlbumStripTest, DropOutsideBothStripsMovesNothing) {
  CPictureBin* bin = Strip(Letters("outside", 3), 1);
  ASSERT_NE(bin, nullptr);
  qim::Album* small = Album("albumtable");
  // A point on the Stitch button lies in neither strip, so the drop has no gap to go to.
  const qim::Point away{Find("butn_stitch")->GetPos().x + 4, Find("butn_stitch")->GetPos().y + 4};
  BeginDrag(small, 0, away);
  driver_->Tick(1);
  EXPECT_EQ(CursorId(), 18) << "not allowed";
  driver_->MouseUp(Main(), away);
  EXPECT_EQ(Shown(*bin), (V{"A", "B", "C"}));
  EXPECT_EQ(Engine(), (V{"A", "B", "C"}));
  EXPECT_EQ(CursorId(), 0);
  for (const char* marker : {"cata_DD", "cata_DD1", "hcata51", "hcata511"})
    EXPECT_FALSE(Find(marker)->IsVisible()) << marker;
}

TEST_F(AlbumStripTest, HeldArrowRepeatsUntilReleased) {
  CPictureBin* bin = Strip(Letters("arrow", 30), 1);
  ASSERT_NE(bin, nullptr);
  qim::Element* forward = Find("butn_nextpic");
  // Thirty photos have to overflow the strip for this test; without room to scroll the counts
  // below would mean nothing.
  ASSERT_TRUE(bin->CanRScroll());
  EXPECT_TRUE(forward->IsVisible() && forward->IsEnabled());
  EXPECT_FALSE(Find("butn_prevpic")->IsEnabled());
  ASSERT_EQ(FirstShown("albumtable"), 0);
  // Pressed and held: one step after 40 units, then one every 3.
  qim::SetCapture(forward);
  // The procedure is called directly, so the capture that goes with a held button is set by hand
  // first.
  bin->ButnNextProc(forward, qim::kEventButtonPressed, nullptr);
  // 39 ticks stop one short of the first step and the 40th makes it; the later steps come at 43
  // and 46.
  driver_->Tick(39);
  EXPECT_EQ(FirstShown("albumtable"), 0);
  driver_->Tick(1);
  EXPECT_EQ(FirstShown("albumtable"), 1);
  driver_->Tick(3);
  EXPECT_EQ(FirstShown("albumtable"), 2);
  driver_->Tick(3);
  EXPECT_EQ(FirstShown("albumtable"), 3);
  // Released: one last step.
  qim::SetCapture(nullptr);
  bin->ButnNextProc(forward, qim::kEventClick, nullptr);
  driver_->Tick(3);
  EXPECT_EQ(FirstShown("albumtable"), 4);
  // Thirty more ticks would be ten repeats if the hold were still on.
  driver_->Tick(30);
  EXPECT_EQ(FirstShown("albumtable"), 4);
  EXPECT_TRUE(Find("butn_prevpic")->IsEnabled());
}

TEST_F(AlbumStripTest, HoldingAPhotoNearTheSmallStripsStartScrollsBack) {
  CPictureBin* bin = Strip(Letters("scroll", 30), 1);
  ASSERT_NE(bin, nullptr);
  // Five steps forward leave the strip something to scroll back to.
  for (int32_t i = 0; i < 5; ++i) bin->DoRScroll(false);
  ASSERT_EQ(FirstShown("albumtable"), 5);
  qim::Album* small = Album("albumtable");
  const qim::Point edge{small->GetPos().x + 5, small->GetPos().y + small->GetSize().height / 2};
  BeginDrag(Album("album_L"), 0, edge);
  // Ticks add up to 38, 42 and 62 from here, either side of the steps due at 40 and 60, with two
  // units of slack.
  driver_->Tick(38);
  EXPECT_EQ(FirstShown("albumtable"), 5);
  driver_->Tick(4);
  EXPECT_EQ(FirstShown("albumtable"), 4) << "first after 40 units";
  driver_->Tick(20);
  EXPECT_EQ(FirstShown("albumtable"), 3) << "then every 20";
  // Let go far below the strips, so the drop moves no photo; 60 more ticks would show three steps
  // if scrolling went on.
  driver_->MouseUp(Main(), {edge.x, edge.y + 2000});
  driver_->Tick(60);
  EXPECT_EQ(FirstShown("albumtable"), 3) << "the drop ends the scrolling";
}

TEST_F(AlbumStripTest, CellsFollowThePhotosAspect) {
  CPictureBin* bin = Strip(Letters("cells", 2), 1);
  ASSERT_NE(bin, nullptr);
  // 400 x 300 photos: 160 x 120 thumbnails, aspect 0.75.
  EXPECT_FLOAT_EQ(bin->GetAspect(), 0.75f);
  // 64 / 0.75 is 85.33, cut to 85; the fixed 4 and 20 around the picture make 89 x 84.
  EXPECT_EQ(bin->GetSmallCell(), (SIZE{89, 84}));
  EXPECT_EQ(Album("albumtable")->GetItemWidth(), 89);
  EXPECT_EQ(Album("album_L")->GetItemHeight(), bin->GetLargeCell().cy);
}

}  // namespace
