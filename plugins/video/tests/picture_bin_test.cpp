/*
 * Works the strip of frame thumbnails on a small layout built from text. Fill makes the
 * thumbnails, which the fixture owns, and hands the bin plain pointers to them; the bin then sizes
 * the album's cells and numbers them. The tests act through the bin's delete, key and album event
 * methods and compare two views of the result: the labels in the cells and the order of the
 * pictures. The bin reports a deletion to its owner, which here just counts the calls.
 */
#include "picture_bin.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "qim/aui.h"
#include "qim/global_values.h"
#include "qim/picture/picture.h"
#include "sprocka_test_app.h"

namespace {

// The strip part of the video step's layout.
constexpr char kStep[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<aui><layout>
  <panel name="step" width="800" height="200">
    <panel name="hcata2" x="40" y="10" width="720" height="140">
      <panel name="table" x="0" y="0" width="720" height="140">
        <album name="albumtable" x="0" y="0" width="720" height="140" item-width="164" item-height="110" layout="row"/>
      </panel>
    </panel>
    <button name="butn_prev" x="4" y="60" width="30" height="30"/>
    <button name="butn_next" x="766" y="60" width="30" height="30"/>
    <button name="butn_remove" x="700" y="160" width="80" height="24"/>
    <panel name="cata_DD" width="4" height="110"/>
    <panel name="cata_DDL" width="2" height="110"/>
    <panel name="cata_DD1" width="4" height="110"/>
    <panel name="cata_DDL1" width="2" height="110"/>
  </panel>
</layout></aui>)";

class Owner : public sprocka::CPictureBinOwner {
 public:
  void UpdateStitchBtnState() override { ++updates; }
  int updates = 0;
};

class PictureBinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    step_ = qim::AuiResource::LoadText(kStep, "step.aui")->CreateLayout();
    album_ = step_->FindAs<qim::Album>("albumtable");
    ASSERT_NE(album_, nullptr);
    ASSERT_EQ(bin_.Init(step_.get(), album_, nullptr), 1);
    bin_.SetOwner(&owner_);
  }
  void TearDown() override {
    // Members are destroyed in reverse order, so frames_ goes before bin_. Emptying the bin here
    // keeps it from holding pointers to thumbnails that no longer exist.
    bin_.ReleaseThumbVec();
    // The capture belongs to the toolkit and not to the fixture, so a test that stopped halfway
    // would otherwise leave it on a button of a layout that is gone.
    qim::SetCapture(nullptr);
  }
  // The owner's frames: one thumbnail per picture size.
  void Fill(const std::vector<std::pair<int32_t, int32_t>>& sizes) {
    frames_.clear();
    for (const auto& [w, h] : sizes) {
      auto frame = std::make_unique<CThumbnail>();
      qim::Ref<qim::Picture> picture = qim::Ref<qim::Picture>::Adopt(qim::Picture::Create(w, h));
      frame->SetPict(picture.get());
      frames_.push_back(std::move(frame));
    }
    // The bin gets a list of plain pointers in the order of the sizes; ownership stays with
    // frames_.
    std::vector<CThumbnail*> list;
    for (const auto& f : frames_) list.push_back(f.get());
    bin_.SetThumbVec(list);
  }
  std::vector<std::u16string> Names() const {
    std::vector<std::u16string> names;
    for (int32_t i = 0; i < album_->GetCount(); ++i) {
      qim::Panel* item = album_->GetItem(i);
      // A cell without a panel becomes a text of its own, so it fails the comparison with a
      // readable message instead of a null access.
      names.push_back(item ? item->Find("Bottom", true)->GetText() : u"(no panel)");
    }
    return names;
  }
  // The labels are given out anew after a change and read 1, 2, 3 whichever frames remain. The
  // picture pointers tell which frames they are and in what order.
  std::vector<const qim::Picture*> Pictures() const {
    std::vector<const qim::Picture*> pictures;
    for (const CThumbnail* t : bin_.GetThumbs()) pictures.push_back(t->GetPict());
    return pictures;
  }

  sprocka_test::SprockaApp app_;
  qim::Ref<qim::Panel> step_;
  qim::Album* album_ = nullptr;
  sprocka::CPictureBin bin_;
  Owner owner_;
  std::vector<std::unique_ptr<CThumbnail>> frames_;
};

TEST_F(PictureBinTest, CellsFollowTheFlattestFrame) {
  struct Case {
    std::vector<std::pair<int32_t, int32_t>> frames;
    // Height divided by width, the lowest among the frames: 240 / 320 is 0.75 and 180 / 320 is
    // 0.5625, so the second frame decides. With no usable frame it is 0.75.
    float ratio;
    SIZE cell;
  };
  // The cells match a picture 90 high with 4 added across and 20 down: 90 / 0.5625 is 160, which
  // gives 164 x 110, and 90 / 0.75 is 120, which gives 124 x 110. At 0.25 the width would be 360,
  // so the picture is held to 270 x 68 and the cell becomes 274 x 88.
  const Case cases[] = {
      {{{320, 240}, {320, 180}}, 0.5625f, {164, 110}},
      {{{400, 100}}, 0.25f, {274, 88}},  // 360 x 90 fitted into 270 x 68
      {{}, 0.75f, {124, 110}},
      {{{0, 240}, {320, 240}}, 0.75f, {124, 110}},  // an empty picture is skipped
  };
  for (const Case& c : cases) {
    Fill(c.frames);
    EXPECT_FLOAT_EQ(bin_.GetRatio(), c.ratio) << c.frames.size();
    EXPECT_EQ(bin_.GetCellSize(), c.cell) << c.ratio;
    // The album must be given the size the bin worked out, or its cells would no longer match
    // their contents.
    EXPECT_EQ(album_->GetItemWidth(), c.cell.cx);
    EXPECT_EQ(album_->GetItemHeight(), c.cell.cy);
    EXPECT_EQ(bin_.GetThumbCount(), int32_t(c.frames.size()));
  }
}

TEST_F(PictureBinTest, FramesAreNumberedInOrderWithTheFirstCurrent) {
  Fill({{320, 240}, {320, 240}, {320, 240}});
  EXPECT_EQ(Names(), (std::vector<std::u16string>{u"1", u"2", u"3"}));
  EXPECT_EQ(bin_.GetCurrentPos(), 0);
  // Frames carry no photo record: their tips are empty.
  EXPECT_EQ(album_->GetItem(0)->Find("Warning", true)->GetTip(), u"");
  EXPECT_EQ(album_->GetItem(0)->Find("Selected", true)->GetTip(), u"");
}

TEST_F(PictureBinTest, DeletingRenumbersAndSelectsTheNeighbour) {
  struct Case {
    int32_t frames, current;
    // Deleting the last of three moves the current frame back to 1. Deleting the first keeps 0,
    // since the next frame slides into its place. Deleting the only one leaves -1.
    int32_t newCurrent;
    std::vector<std::u16string> names;
  };
  const Case cases[] = {
      {3, 2, 1, {u"1", u"2"}},
      {3, 0, 0, {u"1", u"2"}},
      {1, 0, -1, {}},
  };
  for (const Case& c : cases) {
    Fill(std::vector<std::pair<int32_t, int32_t>>(size_t(c.frames), {320, 240}));
    const std::vector<const qim::Picture*> before = Pictures();
    album_->SetItemState({c.current, 1});
    // Taken right before the deletion, so calls to the owner made while filling or selecting are
    // not counted.
    const int updates = owner_.updates;
    EXPECT_EQ(bin_.DeleteThumbnail(), 1);
    EXPECT_EQ(bin_.GetCurrentPos(), c.newCurrent) << c.frames << " " << c.current;
    EXPECT_EQ(Names(), c.names) << c.frames << " " << c.current;
    EXPECT_EQ(owner_.updates, updates + 1);
    std::vector<const qim::Picture*> expected = before;
    // The expected order is the old one with just the current picture taken out, which catches a
    // deletion that removes a neighbour while the labels still look right.
    expected.erase(expected.begin() + c.current);
    EXPECT_EQ(Pictures(), expected);
    if (c.newCurrent >= 0) {
      EXPECT_EQ(bin_.GetThumbs()[size_t(c.newCurrent)]->IsCurrent(), 1);
    }
  }
  // The last case left the bin empty with current -1, so there is nothing to delete and the answer
  // is 0.
  EXPECT_EQ(bin_.DeleteThumbnail(), 0);  // nothing left, nothing current
}

TEST_F(PictureBinTest, DeleteKeysWaitForTheMouseCapture) {
  Fill({{320, 240}, {320, 240}});
  int32_t handled = 0;
  // While an element holds the mouse, as during a press or a drag, both delete keys are ignored
  // and the two frames stay.
  qim::SetCapture(step_->Find("butn_next", true));
  for (const uint32_t key : {8u, 127u}) EXPECT_EQ(bin_.OnKeyDown(1, key, 0, handled), 0);
  EXPECT_EQ(bin_.GetThumbCount(), 2);
  qim::SetCapture(nullptr);
  bin_.OnKeyDown(1, 'a', 0, handled);
  EXPECT_EQ(bin_.GetThumbCount(), 2);
  // Codes 8 and 127 each remove one frame, so two presses empty the bin. Neither key marks the
  // event as handled.
  bin_.OnKeyDown(1, 8, 0, handled);
  bin_.OnKeyDown(1, 127, 0, handled);
  EXPECT_EQ(bin_.GetThumbCount(), 0);
  EXPECT_EQ(handled, 0);
}

TEST_F(PictureBinTest, DragAndDropKeepsTheOrder) {
  Fill({{320, 240}, {320, 180}, {320, 200}});
  const std::vector<const qim::Picture*> before = Pictures();
  // The last field is the answer and starts at 0, so the 1 checked below must come from the bin.
  qim::AlbumDragBeginRecord begin{0, 10, 10, 0};
  EXPECT_EQ(bin_.AlbumTableProc(album_, qim::kEventAlbumDragBegin, &begin), 1);
  EXPECT_EQ(begin.accept, 1);
  // The drop mark is shown by hand, and the timer event has to hide it.
  step_->Find("cata_DD", true)->Show(true);
  bin_.AlbumTableProc(album_, qim::kEventTimer, nullptr);
  EXPECT_FALSE(step_->Find("cata_DD", true)->IsVisible());
  // The flattest frame is 320 x 180, so cells are 164 wide and x 400 lies well past the first.
  // Even so the drop leaves pictures and labels in their order.
  qim::AlbumPoint drop{400, 40};
  bin_.AlbumTableProc(album_, qim::kEventAlbumDragMove, &drop);
  bin_.AlbumTableProc(album_, qim::kEventAlbumDrop, &drop);
  EXPECT_EQ(Pictures(), before);
  EXPECT_EQ(Names(), (std::vector<std::u16string>{u"1", u"2", u"3"}));
}

TEST_F(PictureBinTest, HitTestsAnswerOnlyForFramesThatExist) {
  Fill({{320, 240}});
  struct Case {
    int32_t index, x, y, answer;
  };
  // A point at y 100 is still inside the 110 high cell but gets 0, unlike y 20. Indexes 5 and -1
  // name no frame and also get 0.
  const Case cases[] = {{0, 20, 20, 1}, {0, 20, 100, 0}, {5, 20, 20, 0}, {-1, 20, 20, 0}};
  for (const Case& c : cases) {
    // The answer starts at -1, so a 0 must have been written by the bin and is not just left over.
    qim::AlbumHitTestRecord hit{c.index, c.x, c.y, -1};
    EXPECT_EQ(bin_.AlbumTableProc(album_, qim::kEventAlbumHitTest, &hit), 1);
    EXPECT_EQ(hit.answer, c.answer) << c.index << " " << c.y;
  }
}

TEST_F(PictureBinTest, InitRefusesWithoutPanelOrAlbum) {
  // A new bin is used because SetUp has already given bin_ its panel and album.
  sprocka::CPictureBin other;
  EXPECT_EQ(other.Init(nullptr, album_, nullptr), 0);
  EXPECT_EQ(other.Init(step_.get(), nullptr, nullptr), 0);
}

}  // namespace
