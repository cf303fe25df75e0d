// Frame selection on videos cut from a real photo: pans, tilts, a reversal, frame sizes,
// a black lead-in, no motion and the keep-more rule, as one table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/video_options.h"
#include "murella/murella.h"
#include "video_frames.h"

namespace murella {
namespace {

using testing::Frame;

struct Segment {
    int frames;
    int stepX, stepY;  // of the crop in the picture, per frame
};

struct Case {
    const char* name;
    CmSize frame;
    bool turned;
    int scale;
    CmPoint start;
    std::vector<Segment> path;
    int blackLeadIn;
    unsigned long keepMore;
    long direction;  // at the end of the run
    long zoomLevel;
    int minKept;
    bool endKept;   // the last frame carries the pan on and is kept
    int indexSign;  // +1: indices 0, 1, 2 ...; -1: 0, -1, -2 ...; 0: both (a reversal)
};

struct Selection {
    int frames = 0;               // in the video
    std::vector<int> keptFrames;  // positions in the video
    std::vector<CmPoint> keptAt;  // crop positions of the kept frames
    std::vector<long> recorded;
    long direction = -1;
    long keptCount = 0;
    long zoomLevel = -1;
};

Selection Select(const Case& c) {
    Selection run;
    VideoMosaicCallbacks callbacks{};
    StitchHandle h = VMCreateStitch(0, &callbacks);
    EXPECT_NE(h, nullptr);
    if (!h) return run;
    const testing::BgrPicture& picture = testing::SlopePhoto(c.turned);
    tagVideoDirection direction = VIDEO_DIRECTION_NONE;
    int index = 0;
    int frames = c.blackLeadIn;
    for (const Segment& s : c.path) frames += s.frames;
    const auto offer = [&](DIBHandle frame, CmPoint at) {
        const Frame owned(frame);
        unsigned long kept = 7;
        const auto select = index + 1 == frames ? VMSelectLastFrame : VMSelectFrames;
        ASSERT_EQ(select(h, owned.handle, c.keepMore, &run.keptCount, &kept, &direction), 0)
            << "frame " << index;
        if (kept) {
            run.keptFrames.push_back(index);
            run.keptAt.push_back(at);
        }
        ++index;
    };
    for (int i = 0; i < c.blackLeadIn; ++i)
        offer(testing::BlackFrame(c.frame.width, c.frame.height), {-1, -1});
    CmPoint at = c.start;
    for (const Segment& s : c.path) {
        for (int i = 0; i < s.frames; ++i) {
            offer(testing::CutFrame(picture, at.x, at.y, c.frame.width, c.frame.height, c.scale),
                  at);
            at = {at.x + s.stepX, at.y + s.stepY};
        }
    }
    run.frames = frames;
    run.direction = direction;
    run.recorded = VideoOptions(h)->m_vecKeptIndex;
    run.zoomLevel = VideoOptions(h)->m_lZoomLevel;
    VMReleaseStitch(h);
    return run;
}

TEST(FrameSelection, Table) {
    const Case cases[] = {
        {"right pan", {720, 480}, false, 1, {0, 720}, {{120, 8, 0}}, 0, 0, 1, 1, 3, true, +1},
        {"left pan", {720, 480}, false, 1, {1328, 720}, {{120, -8, 0}}, 0, 0, 2, 1, 3, true, -1},
        {"tilt down", {640, 360}, true, 1, {250, 0}, {{150, 0, 8}}, 0, 0, 3, 0, 3, true, -1},
        {"tilt up", {640, 360}, true, 1, {250, 1688}, {{150, 0, -8}}, 0, 0, 4, 0, 3, true, +1},
        {"reversal",
         {720, 480},
         false,
         1,
         {600, 720},
         {{90, 8, 0}, {160, -8, 0}},
         0,
         0,
         5,
         1,
         4,
         true,
         0},
        {"640 x 360", {640, 360}, false, 1, {0, 760}, {{160, 8, 0}}, 0, 0, 1, 0, 3, true, +1},
        {"641 x 361", {641, 361}, false, 1, {0, 760}, {{160, 8, 0}}, 0, 0, 1, 0, 3, true, +1},
        {"1920 x 1080", {1920, 1080}, false, 2, {0, 1400}, {{120, 16, 0}}, 0, 0, 1, 2, 3, true, +1},
        {"black lead-in",
         {1280, 720},
         false,
         2,
         {0, 1450},
         {{120, 16, 0}},
         5,
         0,
         1,
         1,
         3,
         true,
         +1},
        {"no motion", {720, 480}, false, 1, {600, 720}, {{30, 0, 0}}, 0, 0, 0, 1, 1, false, +1},
        {"keep more", {720, 480}, false, 1, {0, 720}, {{120, 8, 0}}, 0, 1, 1, 1, 6, true, +1},
        // Less than a step: the first and the last frame make the pan.
        {"short pan", {720, 480}, false, 1, {600, 720}, {{30, 8, 0}}, 0, 0, 1, 1, 2, true, +1},
        // The pan stops right after a kept frame: the end adds nothing.
        {"pan that stops",
         {720, 480},
         false,
         1,
         {0, 720},
         {{38, 8, 0}, {40, 0, 0}},
         0,
         0,
         1,
         1,
         2,
         false,
         +1},
        // Back over covered ground at the end: nothing new.
        {"reversal ending inside",
         {720, 480},
         false,
         1,
         {200, 720},
         {{100, 8, 0}, {60, -8, 0}},
         0,
         0,
         1,
         1,
         2,
         false,
         +1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Selection run = Select(c);
        EXPECT_EQ(run.direction, c.direction);
        EXPECT_EQ(run.zoomLevel, c.zoomLevel);
        EXPECT_EQ(long(run.keptFrames.size()), run.keptCount);
        EXPECT_GE(run.keptCount, c.minKept);
        ASSERT_FALSE(run.keptFrames.empty());
        EXPECT_EQ(run.keptFrames[0], c.blackLeadIn);  // the first real frame
        EXPECT_EQ(run.keptFrames.back() == run.frames - 1, c.endKept);
        ASSERT_FALSE(run.recorded.empty());
        EXPECT_EQ(run.recorded[0], 0);
        if (c.keepMore) {
            EXPECT_EQ(run.keptFrames[1], 1);                      // kept at once after the first
            EXPECT_GT(run.keptCount, long(run.recorded.size()));  // extra keeps record nothing
            continue;
        }
        EXPECT_EQ(long(run.recorded.size()), run.keptCount);
        // Indices count away from the first frame on each side.
        long nextUp = 1, nextDown = -1;
        for (size_t i = 1; i < run.recorded.size(); ++i) {
            if (run.recorded[i] > 0) {
                EXPECT_NE(c.indexSign, -1);
                EXPECT_EQ(run.recorded[i], nextUp++);
            } else {
                EXPECT_NE(c.indexSign, +1);
                EXPECT_EQ(run.recorded[i], nextDown--);
            }
        }
        if (c.indexSign == 0) {
            EXPECT_GT(nextUp, 2);
            EXPECT_LT(nextDown, -1);
        }
        // Kept frames overlap by about half (a third down-scaled): no two lie over the same
        // ground, also on the way back of a reversal. The end of the pan only has to add some.
        const int side = c.path[0].stepY ? c.frame.height : c.frame.width;
        const int step = c.zoomLevel > 0 ? side / 3 : side / 2;
        for (size_t i = 0; i < run.keptAt.size(); ++i)
            for (size_t j = i + 1; j < run.keptAt.size(); ++j) {
                const int apart = std::abs(run.keptAt[i].x - run.keptAt[j].x) +
                                  std::abs(run.keptAt[i].y - run.keptAt[j].y);
                const bool end = c.endKept && j + 1 == run.keptAt.size();
                EXPECT_GT(apart, end ? side / 32 : step * 4 / 5)
                    << "frames " << run.keptFrames[i] << " and " << run.keptFrames[j];
            }
    }
}

}  // namespace
}  // namespace murella
