#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "labelled_faces.h"
#include "smile/zssd.h"
#include "smile_fixture.h"

namespace {

using namespace smiletest;

// A sequence engine on a noise picture whose searches accept every window but never group them
// (the smallest group is larger than any scan): every search is a miss that remembers windows.
struct Sequence : Engine {
  qim::codecs::DecodedImage photo = NoisePicture(400, 300);
  EngineOffscreen picture = facetest::BgrOffscreen(photo);
  ZssdResult result{};
  Sequence() {
    Replace(engine->smileCascade, AcceptAll());
    Replace(engine->kidCascade, AcceptAll());
    engine->settings->smileMinCount = engine->settings->kidMinCount = 100000;
    engine->settings->kidsPriority = 0;
  }
  int32_t Frame(std::vector<FaceRect16> faces, lutcascade::EngineCancelProc cancel = nullptr, void* user = nullptr) {
    std::vector<int32_t> orients(faces.size(), 1);
    FaceList list{faces.data(), orients.data(), int32_t(faces.size())};
    return ZSSD_SmileDetect(pool.handle, engine, &picture, &list, &result, cancel, user);
  }
  ZssdTrackTable& tracks() { return *engine->tracks; }
};

// The astronaut's face in frame t of a sequence, moving a few pixels a frame.
FaceRect16 MovingFace(int32_t t) {
  const int32_t dx = (t % 10) * 2 - 10, dy = (t % 6) - 3;
  return {172 + dx, 80 + dy, 278 + dx, 180 + dy};
}

bool Same(const FaceRect16& a, const FaceRect16& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(SmileSequenceTest, ScaleWalksDownAndWraps) {
  struct Case {
    const char* name;
    int32_t kidsPriority;
    std::vector<int32_t> scales, kid;  // the track's after each call
  };
  const Case cases[] = {
      {"smile cascade only", 0, {3, 2, 1, 0, 4, 3}, {0, 0, 0, 0, 0, 0}},
      // The kid cascade is due after each empty smile search, at the same scale.
      {"kid cascade in between", 1, {4, 3, 3, 2, 2, 1}, {1, 0, 1, 0, 1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Sequence s;
    ASSERT_EQ(ZSSD_SetKidsPriority(s.engine, c.kidsPriority), 0);
    for (size_t call = 0; call < c.scales.size(); ++call) {
      ASSERT_EQ(s.Frame({{50, 50, 149, 149}}), 0);
      EXPECT_EQ(s.tracks().trackScale[0], c.scales[call]) << call;
      EXPECT_EQ(s.tracks().trackKid[0], c.kid[call]) << call;
      EXPECT_EQ(s.result.codes[0], 0);
    }
  }
}

TEST(SmileSequenceTest, HistoryClearedOnTheFifthMiss) {
  Sequence s;
  const int32_t misses[] = {1, 2, 3, 4, 0, 1};
  for (size_t call = 0; call < std::size(misses); ++call) {
    ASSERT_EQ(s.Frame({{50, 50, 149, 149}}), 0);
    EXPECT_EQ(s.tracks().smileMisses[0], misses[call]) << call;
    if (misses[call] == 0) {
      EXPECT_EQ(s.tracks().smileHistoryCount[0], 0);
      EXPECT_EQ(s.tracks().smileHistory[0][0].right, 0);
    } else {
      EXPECT_GT(s.tracks().smileHistoryCount[0], 0);
      EXPECT_LE(s.tracks().smileHistoryCount[0], kZssdHistory);
    }
  }
}

TEST(SmileSequenceTest, SlotsMatchingAndCompaction) {
  Sequence s;
  const FaceRect16 a{10, 10, 109, 109}, b{200, 100, 299, 199}, c{250, 20, 349, 119};
  ASSERT_EQ(s.Frame({a, b}), 0);
  EXPECT_EQ(s.tracks().prevFaceCount, 2);
  EXPECT_TRUE(Same(s.tracks().prevRects[0], a));
  EXPECT_TRUE(Same(s.tracks().prevRects[1], b));
  // b moved a little keeps its track (its second miss, scale 2) and moves to slot 0.
  const FaceRect16 moved{204, 102, 303, 201};
  ASSERT_EQ(s.Frame({moved}), 0);
  EXPECT_EQ(s.tracks().prevFaceCount, 1);
  EXPECT_TRUE(Same(s.tracks().prevRects[0], moved));
  EXPECT_EQ(s.tracks().trackScale[0], 2);
  EXPECT_EQ(s.tracks().smileMisses[0], 2);
  // Two faces overlapping one track: the first takes it, the second starts a new track.
  ASSERT_EQ(s.Frame({moved, moved}), 0);
  EXPECT_EQ(s.tracks().trackScale[0], 1) << "the continued track";
  EXPECT_EQ(s.tracks().smileMisses[0], 3);
  EXPECT_EQ(s.tracks().trackScale[1], 3) << "a new track, after one miss";
  EXPECT_EQ(s.tracks().smileMisses[1], 1);
  // Matched flags never outlive a call.
  for (int32_t k = 0; k < kZssdTracks; ++k) EXPECT_EQ(s.tracks().matched[k], 0) << k;
  ASSERT_EQ(s.Frame({c}), 0);
  EXPECT_EQ(s.tracks().smileMisses[0], 1) << "a face overlapping no track starts afresh";
  EXPECT_EQ(s.tracks().trackScale[0], 3);
  ASSERT_EQ(ZSSD_ResestEngine(s.engine), 0);
  EXPECT_EQ(s.tracks().prevFaceCount, 0);
  EXPECT_EQ(s.tracks().smileMisses[0], 0);
  EXPECT_EQ(s.tracks().matchedBytes, 80);
  EXPECT_EQ(s.engine->settings->kidsPriority, 1);
}

// The windows a search remembers join the next scan's, but only when that scan accepts some.
TEST(SmileSequenceTest, RememberedWindowsJoinTheNextScan) {
  struct Case {
    const char* name;
    bool secondScanAccepts;
    int32_t secondMinCount;
    int32_t code;
  };
  // The first call scans scale 4 (35 windows, too few for 36) and remembers them; the second
  // scans scale 3 (90 windows).
  const Case cases[] = {
      {"90 new and 35 remembered make a group of 100", true, 100, 30},
      {"without new windows the remembered 35 do not group, though 30 would do", false, 30, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Sequence s;
    s.Replace(s.engine->openCascade, HalvesTable(50000000, 50000000));
    s.engine->settings->smileMinCount = 36;
    ASSERT_EQ(s.Frame({{50, 50, 149, 149}}), 0);
    ASSERT_EQ(s.tracks().smileHistoryCount[0], 35);
    if (!c.secondScanAccepts) s.Replace(s.engine->smileCascade, RejectAll());
    s.engine->settings->smileMinCount = c.secondMinCount;
    ASSERT_EQ(s.Frame({{50, 50, 149, 149}}), 0);
    EXPECT_EQ(s.result.codes[0], c.code);
    EXPECT_EQ(s.result.smileCount, c.code ? 1 : 0);
  }
}

// Twenty faces: the twentieth track keeps its own history, though every face before it is
// worked on in a working slot.
TEST(SmileSequenceTest, TwentiethTrackIsNotOverwritten) {
  Sequence s;
  std::vector<FaceRect16> faces;
  for (int32_t i = 0; i < 20; ++i) faces.push_back({(i % 5) * 75, (i / 5) * 70, (i % 5) * 75 + 59, (i / 5) * 70 + 59});
  for (int32_t call = 1; call <= 3; ++call) {
    ASSERT_EQ(s.Frame(faces), 0);
    for (int32_t k = 0; k < kZssdTracks; ++k) {
      EXPECT_EQ(s.tracks().smileMisses[k], call) << k;
      EXPECT_EQ(s.tracks().trackScale[k], 4 - call) << k;
      EXPECT_TRUE(Same(s.tracks().prevRects[k], faces[k])) << k;
    }
  }
}

TEST(SmileSequenceTest, CancelLeavesNoSlotTaken) {
  Sequence s;
  ASSERT_EQ(s.Frame({{10, 10, 109, 109}, {200, 100, 299, 199}}), 0);
  struct Counter {
    int32_t calls;
  } counter{0};
  // Cancelled after the first face's search.
  auto cancel = [](int32_t, void* user) -> int32_t { return ++static_cast<Counter*>(user)->calls >= 3 ? 1 : 0; };
  EXPECT_EQ(s.Frame({{10, 10, 109, 109}, {200, 100, 299, 199}}, cancel, &counter), 6);
  for (int32_t k = 0; k < kZssdTracks; ++k) EXPECT_EQ(s.tracks().matched[k], 0) << k;
  // The next call matches both faces to their tracks again.
  ASSERT_EQ(s.Frame({{10, 10, 109, 109}, {200, 100, 299, 199}}), 0);
  EXPECT_EQ(s.tracks().smileMisses[1], 2) << "the second face kept its track";
}

// A real face moving a few pixels a frame keeps one track: with searches that never group, its
// scale walks 4, 3, 2, 1, 0, 4, ... without a restart, and its misses count up to the clearing.
TEST(SmileSequenceTest, MovingFaceKeepsOneTrack) {
  qim::codecs::DecodedImage photo;
  ASSERT_TRUE(facetest::LoadFacePhoto("astronaut.png", photo));
  Engine e;
  EngineOffscreen picture = facetest::BgrOffscreen(photo);
  ASSERT_EQ(ZSSD_SetKidsPriority(e.engine, 0), 0);
  e.engine->settings->smileMinCount = 100000;
  for (int32_t t = 0; t < 30; ++t) {
    FaceRect16 face = MovingFace(t);
    int32_t orient = 1;
    FaceList list{&face, &orient, 1};
    ZssdResult result{};
    ASSERT_EQ(ZSSD_SmileDetect(e.pool.handle, e.engine, &picture, &list, &result, nullptr, nullptr), 0);
    const ZssdTrackTable& tracks = *e.engine->tracks;
    EXPECT_EQ(tracks.prevFaceCount, 1);
    EXPECT_EQ(tracks.trackScale[0], (4 - (t + 1) % 5 + 5) % 5) << t;
    EXPECT_EQ(tracks.smileMisses[0], (t + 1) % 5) << t;
  }
}

// The same 30 frames with the trained tables on every held-out smiling face of the label file
// (faces they never learned from): the share of frames in which the moving smile is found.
TEST(SmileSequenceTest, MovingHeldOutSmilesAreFound) {
  std::vector<smiletraining::LabelledFace> labels;
  std::string error;
  ASSERT_TRUE(smiletraining::ReadLabels(SMILE_LABELS, labels, error)) << error;
  int32_t faces = 0, frames = 0, smiles = 0;
  for (const auto& label : labels) {
    if (!label.heldOut || !label.smile) continue;
    qim::codecs::DecodedImage photo;
    FaceRect16 box;
    ASSERT_TRUE(smiletraining::LoadLabelledFace(facetest::FaceDataDir(), label, photo, box, error)) << error;
    Engine e;
    EngineOffscreen picture = facetest::BgrOffscreen(photo);
    ++faces;
    for (int32_t t = 0; t < 30; ++t, ++frames) {
      const FaceRect16 moved = MovingFace(t);
      FaceRect16 face{box.left + moved.left - 172, box.top + moved.top - 80, box.right + moved.left - 172,
                      box.bottom + moved.top - 80};
      int32_t orient = 1;
      FaceList list{&face, &orient, 1};
      ZssdResult result{};
      ASSERT_EQ(ZSSD_SmileDetect(e.pool.handle, e.engine, &picture, &list, &result, nullptr, nullptr), 0);
      EXPECT_EQ(e.engine->tracks->prevFaceCount, 1);
      smiles += result.codes[0] != 0;
    }
  }
  ASSERT_GT(faces, 0);
  std::printf("held-out smiles moving: faces=%d frames=%d found=%.3f\n", faces, frames, double(smiles) / frames);
  // Measured: 0.457 of the frames (each frame searches one scale of the track's walk).
  EXPECT_GE(double(smiles) / frames, 0.4);
}

}  // namespace
