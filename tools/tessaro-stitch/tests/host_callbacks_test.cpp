#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "Host.h"
#include "Image.h"
#include "StitchOptions.h"
#include "host_callbacks.h"
#include "platform/mac/movable_handle.h"
#include "qim/codecs/image_file.h"

namespace {

struct PathSlot1024 {
    unsigned char bytes[1024] = {};
    explicit PathSlot1024(const std::string& s) { std::memcpy(bytes, s.data(), s.size()); }
};

const std::string kData = std::string(QUILLORA_TESTDATA_DIR) + "/panorama/";

TEST(StitchHostImages, PhotosArriveUprightAsBottomUpDibs) {
    struct Case {
        const char* file;
        int32_t width, height;
    } cases[] = {
        {"forest/image10.jpg", 1024, 683},
        {"village/image06.jpg", 1536, 2048},  // stored on its side, shown upright
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        StitchHost host;
        StitchCallbackTable table = host.Table();
        Host::Store(table);
        PathSlot1024 path(kData + c.file);
        DIBHandle dib = nullptr;
        ASSERT_EQ(StitchHost::GetImage(&path.bytes, &dib, &host), 0);
        ASSERT_NE(dib, nullptr);
        {
            CImage image;
            ASSERT_EQ(image.Attach(dib), 0);
            EXPECT_EQ(image.Width(), c.width);
            EXPECT_EQ(image.Height(), c.height);
            // The top row of the decoded photo is the DIB's last row.
            qim::codecs::DecodedImage decoded;
            ASSERT_EQ(qim::codecs::DecodeImageFile(kData + c.file, decoded), 0);
            ASSERT_EQ(image.Lock(), 0);
            const unsigned char* lastRow = image.m_pBits + (c.height - 1) * image.m_lRowBytes;
            EXPECT_EQ(std::memcmp(lastRow, decoded.pixels.data(), 3 * c.width), 0);
            image.Unlock();
            image.Detach();
        }
        StitchHost::DeleteImage(&dib, &host);
        EXPECT_EQ(dib, nullptr);
        EXPECT_TRUE(host.Balanced());
        Host::Store(StitchCallbackTable{});
    }
}

// Decoding ahead waits for the room the engine leaves, so what the engine holds is counted
// exactly: its own blocks and the photos handed to it, not the photos still held ahead.
TEST(StitchHostImages, CountsWhatTheEngineHolds) {
    StitchHost host;
    PathSlot1024 slots[] = {PathSlot1024(kData + "forest/image10.jpg"),
                            PathSlot1024(kData + "forest/image11.jpg")};
    static_assert(sizeof(PathSlot1024) == 1024);  // the slots follow one another
    host.ExpectPhotos(&slots[0].bytes, {{1024, 683}, {1024, 683}});
    DIBHandle photo = nullptr;
    ASSERT_EQ(StitchHost::GetImage(&slots[0].bytes, &photo, &host), 0);
    ASSERT_NE(photo, nullptr);
    const uint64_t photoBytes = platform::mac::GetHandleSize(photo);
    EXPECT_EQ(host.EngineBytes(), photoBytes);
    DIBHandle block = StitchHost::MemAlloc(1000);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(host.EngineBytes(), photoBytes + 1000);
    StitchHost::DeleteImage(&photo, &host);
    StitchHost::MemFree(block);
    EXPECT_EQ(host.EngineBytes(), 0u);
    host.StopExpecting();  // the second photo, if decoded ahead, is freed here
    EXPECT_TRUE(host.Balanced());
}

// A photo counted at one copy while it is decoded must really be decoded into its packed block:
// counted so, one decoded and then packed would let the decodes ahead overrun the budget.
TEST(StitchHostImages, OnlyPhotosDecodedIntoTheirBlockCountAsDecodedInPlace) {
    const std::string fixtures = std::string(QIM_CODECS_FIXTURES) + "/";
    const struct {
        std::string file;
        bool inPlace;
    } cases[] = {
        {kData + "slope/image01.jpg", true},    {fixtures + "progressive.jpg", true},
        {kData + "village/image06.jpg", false},  // turned upright by its orientation
        {fixtures + "grey.jpg", false},          // packed from grey to colour
        {fixtures + "cmyk.jpg", false},         {fixtures + "rgb.png", false},
        {kData + "missing.jpg", false},
    };
    for (const auto& c : cases) EXPECT_EQ(DecodedInPlace(c.file), c.inPlace) << c.file;
}

TEST(StitchHostImages, ReaderFailuresMapToTheEngineCodes) {
    const std::string notAPicture = std::string(QUILLORA_BINARY_DIR) + "/not-a-picture.jpg";
    std::ofstream(notAPicture) << "plain text, not a photo";
    struct Case {
        std::string path;
        long result;
    } cases[] = {{kData + "missing.jpg", -4}, {notAPicture, -2}};
    StitchHost host;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        PathSlot1024 path(c.path);
        DIBHandle dib = reinterpret_cast<DIBHandle>(&host);  // overwritten with null
        EXPECT_EQ(StitchHost::GetImage(&path.bytes, &dib, &host), c.result);
        EXPECT_EQ(dib, nullptr);
    }
    PathSlot1024 path(kData + "forest/image10.jpg");
    EXPECT_EQ(StitchHost::GetImage(&path.bytes, nullptr, &host), -4);
    EXPECT_EQ(host.Counters().imagesGiven, 0);
    std::remove(notAPicture.c_str());
}

}  // namespace
