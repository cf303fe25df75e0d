// The VM* interface: ordering, argument checks, callbacks, cancel, release, and a whole
// stitch of frames selected from a pan over a real photo.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "DefaultMemory.h"
#include "engine/video_options.h"
#include "Host.h"
#include "host_callbacks.h"
#include "murella/murella.h"
#include "platform/mac/folders.h"
#include "platform/mac/movable_handle.h"
#include "qim/codecs/image_writer.h"
#include "video_frames.h"

namespace murella {
namespace {

namespace fs = std::filesystem;
using testing::Frame;

using Slots = std::vector<std::array<char, 1024>>;

// Drives the VM* interface from creation to release as a host would. Frames cut from a photo go to
// VMSelectFrames one by one on the same handle; those it keeps are saved as BMP files, and their
// paths, in slots of 1024 bytes, go to VMAutoStitch, which fills a result handle and a crop
// rectangle. The tests look inside an instance through VideoOptions to see its tracker, recorded
// order and temporary folder. The memory callbacks sit in static members of Host and so outlast an
// instance, which is why the callback test ends by creating one more with none set.
Slots MakeSlots(const std::vector<std::string>& paths) {
    Slots slots(paths.size());
    for (size_t i = 0; i < paths.size(); ++i) {
        slots[i].fill(0);
        // At most 1023 characters are copied over the zeros, so a longer path is cut but still
        // ends in a zero.
        std::strncpy(slots[i].data(), paths[i].c_str(), 1023);
    }
    return slots;
}

std::vector<std::string> Texts(const Slots& slots) {
    std::vector<std::string> texts;
    // Each slot is read up to its first zero, so whatever follows the text does not affect a
    // comparison.
    for (const auto& s : slots) texts.emplace_back(s.data());
    return texts;
}

char (*Paths(Slots& slots))[1024] {
    // The arrays lie one after another in the vector, so they can be passed as rows of 1024
    // characters. The engine reorders the paths in place through this pointer, which stays valid
    // only while the vector is not resized.
    return reinterpret_cast<char(*)[1024]>(slots.data());
}

// Owns a handle made without callbacks and releases it at the end of the scope, also when an
// ASSERT leaves the test early.
struct Instance {
    Instance() {
        VideoMosaicCallbacks none{};
        h = VMCreateStitch(0, &none);
        EXPECT_NE(h, nullptr);
    }
    ~Instance() { VMReleaseStitch(h); }
    StitchHandle h;
};

TEST(VideoEngine, Ordering) {
    struct Case {
        long direction;
        std::vector<long> recorded;
        std::vector<std::string> expected;
        // The value direction holds after the call, which writes it back through the pointer.
        long normalised;
    };
    const std::vector<std::string> abcd = {"A", "B", "C", "D"};
    // Directions 2 and 3 reverse the list and come back as 1 and 4. Directions 5 and 6 sort the
    // paths by their recorded values and also come back as 1 and 4: with {0, -1, -2, 1}, C has -2,
    // B -1, A 0 and D 1, which gives C, B, A, D. When the recorded list cannot be used, both the
    // paths and the direction stay as they were.
    const Case cases[] = {
        {2, {}, {"D", "C", "B", "A"}, 1},
        {3, {}, {"D", "C", "B", "A"}, 4},
        {1, {}, abcd, 1},
        {4, {}, abcd, 4},
        {0, {}, abcd, 0},
        {5, {0, -1, -2, 1}, {"C", "B", "A", "D"}, 1},
        {6, {0, 1, -1, 2}, {"C", "A", "B", "D"}, 4},
        {6, {0, 1, 2}, abcd, 6},     // a list of the wrong length changes nothing
        {5, {0, 1, 1, 2}, abcd, 5},  // nor does one that is not a permutation
    };
    for (const Case& c : cases) {
        Instance instance;
        // The list is planted in the instance directly, so no frames have to be selected first.
        VideoOptions(instance.h)->m_vecKeptIndex = c.recorded;
        Slots slots = MakeSlots(abcd);
        long direction = c.direction;
        EXPECT_EQ(VMAutoOrder(instance.h, 4, Paths(slots), &direction), 0);
        EXPECT_EQ(Texts(slots), c.expected) << c.direction;
        EXPECT_EQ(direction, c.normalised) << c.direction;
    }
}

TEST(VideoEngine, RefusesNullsAndFramesThatAreNotItsDibs) {
    // A missing callback structure gives no handle, and releasing a null handle has to be
    // accepted.
    EXPECT_EQ(VMCreateStitch(0, nullptr), nullptr);
    VMReleaseStitch(nullptr);
    Instance instance;
    const testing::BgrPicture& photo = testing::SlopePhoto();
    const Frame good(testing::CutFrame(photo, 0, 720, 64, 48));
    long count = 0;
    unsigned long kept = 0;
    tagVideoDirection direction = VIDEO_DIRECTION_NONE;
    struct Case {
        const char* what;
        StitchHandle h;
        DIBHandle frame;
        long* count;
        unsigned long* kept;
        tagVideoDirection* direction;
    };
    // One argument is null in each row, and both selection calls must answer it with the same
    // code.
    const Case nulls[] = {
        {"handle", nullptr, good.handle, &count, &kept, &direction},
        {"frame", instance.h, nullptr, &count, &kept, &direction},
        {"count", instance.h, good.handle, nullptr, &kept, &direction},
        {"kept", instance.h, good.handle, &count, nullptr, &direction},
        {"direction", instance.h, good.handle, &count, &kept, nullptr},
    };
    for (const Case& c : nulls) {
        EXPECT_EQ(VMSelectFrames(c.h, c.frame, 0, c.count, c.kept, c.direction), -2) << c.what;
        EXPECT_EQ(VMSelectLastFrame(c.h, c.frame, 0, c.count, c.kept, c.direction), -2) << c.what;
    }

    // Damaged headers: each refused before a pixel is read.
    const auto damaged = [&](const char* what, auto change) {
        // The change is made to a copy of the whole block, so the good frame stays intact for the
        // next case.
        const size_t bytes = platform::mac::GetHandleSize(good.handle);
        const Frame copy(platform::mac::NewHandle(bytes));
        std::memcpy(*copy.handle, *good.handle, bytes);
        change(reinterpret_cast<uint8_t*>(*copy.handle));
        // Reset before each call, so the check below shows that a refused frame was not counted.
        count = 0;
        EXPECT_EQ(VMSelectFrames(instance.h, copy.handle, 0, &count, &kept, &direction), -2)
            << what;
        EXPECT_EQ(count, 0) << what;
    };
    // The offsets are those of a BITMAPINFOHEADER: its own size at 0, width at 4, height at 8 and
    // bits per pixel at 14.
    damaged("header size 12", [](uint8_t* p) { p[0] = 12; });
    damaged("8 bits", [](uint8_t* p) { p[14] = 8; });
    damaged("32 bits", [](uint8_t* p) { p[14] = 32; });
    damaged("zero width", [](uint8_t* p) { std::memset(p + 4, 0, 4); });
    // Four bytes of 0xFF make the height -1, which a DIB uses for rows stored from the top down.
    damaged("negative height", [](uint8_t* p) { std::memset(p + 8, 0xFF, 4); });
    // 49 rows of 64 * 3 = 192 bytes need one row more than the 48 that were cut.
    damaged("taller than its block", [](uint8_t* p) { p[8] = 49; });
    // The bytes give a width of 0x3FFFFFFF = 1073741823; three bytes for each pixel would overflow
    // a signed 32-bit row size.
    damaged("huge width", [](uint8_t* p) { p[4] = 0xFF, p[5] = 0xFF, p[6] = 0xFF, p[7] = 0x3F; });

    long d = 1;
    EXPECT_EQ(VMAutoStitch(nullptr, 0, &d, 0, nullptr, nullptr, nullptr), -2);
    DIBHandle result = nullptr;
    // A count of 1 with no path list is refused, although the handle and the result pointer are
    // valid.
    EXPECT_EQ(VMAutoStitch(instance.h, 0, &d, 1, nullptr, &result, nullptr), -2);
}

TEST(VideoEngine, AFrameOfAnotherSizeEndsTrackingInsteadOfBeingMisread) {
    Instance instance;
    const testing::BgrPicture& photo = testing::SlopePhoto();
    long count = 0;
    unsigned long kept = 0;
    tagVideoDirection direction = VIDEO_DIRECTION_NONE;
    struct Step {
        int width, height, code;
        bool tracker;  // held afterwards
    };
    // 720 x 480 is tracked at 360 x 240; 640 x 360 at its own size.
    const Step steps[] = {
        {720, 480, 0, true}, {720, 480, 0, true}, {640, 360, -105, false}, {640, 360, 0, true}};
    // All steps run on one instance, so each meets the tracker left by the step before. The first
    // 640 x 360 frame fails against the 360 x 240 tracker and drops it; the second finds none and
    // starts afresh at its own size.
    for (const Step& s : steps) {
        const Frame frame(testing::CutFrame(photo, 100, 720, s.width, s.height));
        EXPECT_EQ(VMSelectFrames(instance.h, frame.handle, 0, &count, &kept, &direction), s.code)
            << s.width;
        EXPECT_EQ(VideoOptions(instance.h)->m_hTracker != nullptr, s.tracker) << s.width;
    }
}

// Keeps no count. What matters is that its address differs from PSMemAlloc, so the test can tell
// which of the two was installed.
DIBHandle CountingAlloc(unsigned long bytes) {
    return platform::mac::NewHandle(bytes);
}

TEST(VideoEngine, MemoryCallbacksAreTakenAllOrNone) {
    VideoMosaicCallbacks three{};
    three.pfnMemAlloc = CountingAlloc;
    three.pfnMemLock = PSMemLock;
    three.pfnMemUnlock = PSMemUnlock;
    StitchHandle h = VMCreateStitch(0, &three);
    ASSERT_NE(h, nullptr);
    // pfnMemFree is still null, so the set is incomplete and the defaults stay. Taking part of it
    // would let one allocator's blocks reach another's free.
    EXPECT_EQ(Host::m_pfnMemAlloc, &PSMemAlloc);
    VMReleaseStitch(h);
    three.pfnMemFree = PSMemFree;
    h = VMCreateStitch(0, &three);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(Host::m_pfnMemAlloc, &CountingAlloc);
    VMReleaseStitch(h);
    VideoMosaicCallbacks none{};
    VMReleaseStitch(VMCreateStitch(0, &none));  // back to the defaults for the other tests
}

// Frames of a right pan over the photo's textured band, kept by the engine and saved as
// BMP files in the process's temporary-items folder as a host saves them.
struct KeptPan {
    // Built from files; after a path is added to files, the slots have to be made again.
    Slots slots;
    std::vector<std::string> files;
    // The direction reported by the last selection call, later passed on to VMAutoStitch.
    long direction = 0;
    int lastKeptX = 0;  // crop position of the last kept frame
};

// Turns a 24-bit DIB, whose rows run from the bottom up, into a top-down picture and writes it as
// a BMP. The same index gives the same path.
std::string SaveFrame(DIBHandle frame, int index) {
    const auto* p = reinterpret_cast<const uint8_t*>(*frame);
    int32_t w, h;
    std::memcpy(&w, p + 4, 4);
    std::memcpy(&h, p + 8, 4);
    // Rows are padded to four bytes: a width of 5 needs 15 bytes and takes 16, while 720 needs
    // 2160 and takes no padding.
    const ptrdiff_t step = (ptrdiff_t(w) * 3 + 3) & ~ptrdiff_t{3};
    std::vector<uint8_t> topDown(size_t(step) * size_t(h));
    // Row y comes from stored row h - 1 - y, after the 40 header bytes; the padding is copied
    // along because both sides use the same step.
    for (int y = 0; y < h; ++y)
        std::memcpy(&topDown[size_t(y) * step], p + 40 + step * (h - 1 - y), size_t(step));
    qim::codecs::ImageView view{topDown.data(), w, h, step, 24};
    qim::codecs::EncodeOptions options;
    options.format = qim::codecs::ImageFormat::kBmp;
    const std::string path =
        platform::mac::TemporaryItemsFolder() + "/murella_test_" + std::to_string(index) + ".bmp";
    EXPECT_EQ(qim::codecs::EncodeImageFile(path, view, options), 0);
    return path;
}

// Feeds crops 8 pixels apart to the selection and saves those it keeps. count and direction carry
// over from call to call, while kept starts at 0 for each frame.
KeptPan SelectPan(StitchHandle h, int frames) {
    KeptPan pan;
    const testing::BgrPicture& photo = testing::SlopePhoto();
    long count = 0;
    tagVideoDirection direction = VIDEO_DIRECTION_NONE;
    for (int i = 0; i < frames; ++i) {
        // Frame 166 is the first to reach 1328, where the crop's right edge is column 2048; later
        // frames would repeat that crop.
        const int x = std::min(i * 8, 1328);
        const Frame frame(testing::CutFrame(photo, x, 720, 720, 480));
        unsigned long kept = 0;
        EXPECT_EQ(VMSelectFrames(h, frame.handle, 0, &count, &kept, &direction), 0);
        if (!kept) continue;
        pan.files.push_back(SaveFrame(frame.handle, i));
        pan.lastKeptX = x;
    }
    pan.slots = MakeSlots(pan.files);
    pan.direction = direction;
    return pan;
}

TEST(VideoEngine, OneFrameIsTooFewAndEndsTracking) {
    Instance instance;
    KeptPan pan = SelectPan(instance.h, 3);
    // Without a tracker at this point, the last check of the test would prove nothing.
    ASSERT_NE(VideoOptions(instance.h)->m_hTracker, nullptr);
    DIBHandle result = nullptr;
    // The count is given as 1 however many frames were kept, and even this refused stitch must end
    // tracking.
    EXPECT_EQ(VMAutoStitch(instance.h, 0, &pan.direction, 1, Paths(pan.slots), &result, nullptr),
              -3);
    EXPECT_EQ(VideoOptions(instance.h)->m_hTracker, nullptr);
}

// Asks to stop at the first progress call, which makes VMAutoStitch return -1.
void CancelAtOnce(long, int* cancel, void*) {
    *cancel = 1;
}

TEST(VideoEngine, CancelAndReleaseLeaveNothingBehind) {
    // Declared before the handle is made because the callbacks carry its address, so it must live
    // until the handle is released.
    StitchHost host;
    VideoMosaicCallbacks callbacks{&host,
                                   CancelAtOnce,
                                   StitchHost::GetImage,
                                   StitchHost::DeleteImage,
                                   StitchHost::MemAlloc,
                                   StitchHost::MemLock,
                                   StitchHost::MemUnlock,
                                   StitchHost::MemFree};
    StitchHandle h = VMCreateStitch(0, &callbacks);
    ASSERT_NE(h, nullptr);
    // Copied into a string because the options cannot be read once the handle is released.
    const std::string folder = VideoOptions(h)->m_szTempDir;
    EXPECT_TRUE(fs::is_directory(folder));
    KeptPan pan = SelectPan(h, 120);
    // With a single path the stitch would return -3 for too few frames and never show the cancel.
    ASSERT_GE(pan.files.size(), 2u);
    // A user's own file among the paths is never deleted.
    const std::string own =
        (fs::temp_directory_path() / ("murella_own_frame-" + std::to_string(getpid()) + ".bmp"))
            .string();
    // The copy is a readable frame, so only its origin sets it apart from the kept ones. The
    // process id in its name keeps runs at the same time from sharing it.
    fs::copy_file(pan.files[0], own, fs::copy_options::overwrite_existing);
    pan.files.push_back(own);
    pan.slots = MakeSlots(pan.files);
    DIBHandle result = nullptr;
    EXPECT_EQ(VMAutoStitch(h, 0, &pan.direction, long(pan.files.size()), Paths(pan.slots), &result,
                           nullptr),
              -1);
    VMReleaseStitch(h);
    // The loop stops before the last path, which is the user's own file and must survive.
    for (size_t i = 0; i + 1 < pan.files.size(); ++i)
        EXPECT_FALSE(fs::exists(pan.files[i])) << pan.files[i];
    EXPECT_TRUE(fs::exists(own));
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(host.Balanced());
    // The engine leaves this file alone, so the test removes it itself.
    fs::remove(own);
}

// Normalised cross-correlation of two grey pictures of the same size.
double Ncc(const std::vector<double>& a, const std::vector<double>& b) {
    // The means are taken first, because the correlation works on differences from them. Both
    // lists must have the same length.
    double ma = 0, mb = 0;
    for (size_t i = 0; i < a.size(); ++i) ma += a[i], mb += b[i];
    ma /= double(a.size());
    mb /= double(b.size());
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        ab += (a[i] - ma) * (b[i] - mb);
        aa += (a[i] - ma) * (a[i] - ma);
        bb += (b[i] - mb) * (b[i] - mb);
    }
    // The result is 1 when one picture is the other with its contrast scaled up and its brightness
    // shifted. A picture without variation gives 0 / 0, which is not a number and fails a
    // greater-than check.
    return ab / std::sqrt(aa * bb);
}

TEST(VideoEngine, PanBecomesTheRowItWasCutFrom) {
    StitchHost host;
    VideoMosaicCallbacks callbacks{&host,
                                   StitchHost::ShowProgress,
                                   StitchHost::GetImage,
                                   StitchHost::DeleteImage,
                                   StitchHost::MemAlloc,
                                   StitchHost::MemLock,
                                   StitchHost::MemUnlock,
                                   StitchHost::MemFree};
    StitchHandle h = VMCreateStitch(0, &callbacks);
    ASSERT_NE(h, nullptr);
    // 167 frames are just enough for the last crop to reach column 1328.
    KeptPan pan = SelectPan(h, 167);
    EXPECT_EQ(pan.direction, 1);
    ASSERT_GE(pan.files.size(), 4u);
    DIBHandle result = nullptr;
    tagRECT crop{};
    ASSERT_EQ(VMAutoStitch(h, 0, &pan.direction, long(pan.files.size()), Paths(pan.slots), &result,
                           &crop),
              0);
    ASSERT_NE(result, nullptr);
    const auto* p = reinterpret_cast<const uint8_t*>(*result);
    int32_t w, hgt;
    std::memcpy(&w, p + 4, 4);
    std::memcpy(&hgt, p + 8, 4);
    // The kept frames cover rows 720 to 1200 from column 0 to the last one's right edge.
    const int covered = pan.lastKeptX + 720;
    // If the last frame is kept, covered is 1328 + 720 = 2048 and the width may be off by about 61
    // pixels; the height may be off by about 14.
    EXPECT_NEAR(w, covered, covered * 0.03);
    EXPECT_NEAR(hgt, 480, 480 * 0.03);
    const int cw = crop.right - crop.left, ch = crop.bottom - crop.top;
    EXPECT_GT(cw, 1500);
    EXPECT_GT(ch, 400);
    // The cropped mosaic, at a quarter of its size, against the photo's same region.
    const testing::BgrPicture& photo = testing::SlopePhoto();
    const ptrdiff_t step = (ptrdiff_t(w) * 3 + 3) & ~ptrdiff_t{3};
    std::vector<double> mosaic, original;
    // Blocks of 4 x 4 that would run over the crop's edge are left out, so both lists get full
    // blocks only.
    for (int y = 0; y + 4 <= ch; y += 4)
        for (int x = 0; x + 4 <= cw; x += 4) {
            // Sums of 16 pixels are stored undivided, since a common factor does not change the
            // correlation.
            double m = 0, o = 0;
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 4; ++i) {
                    // Crop rows count from the bottom as the DIB's do, so y = 0 is stored row
                    // crop.top + ch - 1.
                    const int dibRow = crop.top + (ch - 1 - (y + j));  // top-down y of the crop
                    const uint8_t* px = p + 40 + dibRow * step + (crop.left + x + i) * 3;
                    // Byte 1 is green in a 24-bit DIB; the photo is read at the same offset.
                    m += px[1];
                    // hgt - crop.top - ch is the number of mosaic rows above the crop. With a
                    // height of 480, crop.top 10 and ch 460 it is 10, so the first row is compared
                    // with photo row 730.
                    const int py = 720 + (hgt - crop.top - ch) + y + j, pxx = crop.left + x + i;
                    // The mosaic may come out a little larger than the strip it was cut from, so
                    // positions are held inside the photo.
                    o += photo.pixels[(size_t(std::min(py, photo.height - 1)) * photo.width +
                                       std::min(pxx, photo.width - 1)) *
                                          3 +
                                      1];
                }
            mosaic.push_back(m);
            original.push_back(o);
        }
    const double ncc = Ncc(mosaic, original);
    // Puts the value in the test report, where it can be read even when the check passes.
    RecordProperty("ncc", std::to_string(ncc));
    EXPECT_GT(ncc, 0.8);
    // No warped image or mask was kept for seam editing.
    const CStitchMatrix& m = VideoOptions(h)->m_matrix;
    for (long i = 0; i < m.m_lCount; ++i) {
        EXPECT_EQ(m.m_pElements[i].m_lWarpImageFile, -1) << i;
        EXPECT_EQ(m.m_pElements[i].m_lWarpMaskFile, -1) << i;
    }
    VMReleaseStitch(h);
    EXPECT_TRUE(host.Balanced());
}

}  // namespace
}  // namespace murella
