/*
 * Checks how CImage creates, attaches, loads, saves and converts bitmap blocks. A fixture installs
 * a fake host's memory callbacks before each test and compares allocations with frees afterwards,
 * so leaks show as well as wrong pixels. Tests that touch pixels go through Lock first, since it
 * makes the header and pixel addresses available. File tests pass bytes through a scratch folder,
 * either saved by the engine or built by hand so that single header fields can be spoilt.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "ByteOrder.h"
#include "Host.h"
#include "Image.h"
#include "StitchOptions.h"
#include "fake_host.h"
#include "platform/mac/movable_handle.h"
#include "scratch_folder.h"

namespace {

class ImageTest : public ::testing::Test {
protected:
    // The callbacks are installed for the whole process, so they must be stored before a test
    // makes its first image.
    void SetUp() override {
        table = host.Table();
        Host::Store(table);
    }
    // Images local to a test body are destroyed before this runs, so their blocks must already be
    // back and the two counts equal.
    void TearDown() override { EXPECT_EQ(host.allocs, host.frees) << "blocks leaked"; }

    FakeHost host;
    StitchCallbackTable table{};
    ScratchFolder folder;
};

TEST_F(ImageTest, CreateLaysOutHeaderTableAndPaddedRows) {
    // Rows are padded to whole 4-byte words: 5 pixels at 24 bits take 15 bytes, stored as 16, and
    // 3 rows give 48. At 1 bit, 9 pixels need 2 bytes, stored as 4, and the two table entries add
    // 8. At 8 bits the table is 256 entries of 4 bytes, 1024 in all. An empty picture still gets a
    // block, holding just the header.
    struct Case {
        long w, h;
        unsigned short bits;
        long rowBytes;
        size_t blockBytes;
        size_t pixelOffset;
    } cases[] = {
        {5, 3, 24, 16, 40 + 48, 40},
        {9, 2, 1, 4, 40 + 8 + 8, 48},
        {3, 2, 8, 4, 40 + 1024 + 8, 1064},
        {3, 1, 32, 12, 40 + 12, 40},
        {0, 0, 24, 0, 40, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << "x" << c.bits);
        CImage image(c.w, c.h, c.bits);
        ASSERT_NE(image.m_hDib, nullptr);
        EXPECT_EQ(image.m_lRowBytes, c.rowBytes);
        EXPECT_EQ(platform::mac::GetHandleSize(image.m_hDib), c.blockBytes);
        ASSERT_EQ(image.Lock(), 0);
        // Measured from the header, the pixel address shows that the colour table lies between the
        // two.
        EXPECT_EQ(reinterpret_cast<char*>(image.m_pBits) - reinterpret_cast<char*>(image.m_pbmi),
                  static_cast<ptrdiff_t>(c.pixelOffset));
        const tagBITMAPINFOHEADER& h = image.m_pbmi->bmiHeader;
        EXPECT_EQ(h.biSize, 40u);
        EXPECT_EQ(h.biSizeImage, static_cast<uint32_t>(c.rowBytes * c.h));
        EXPECT_EQ(h.biClrUsed, DibTableEntries(c.bits));
        // A new 8-bit image carries a grey ramp, checked at entry 200; in a 1-bit one, entry 1 has
        // full red.
        if (c.bits == 8) {
            EXPECT_EQ(image.m_pbmi->bmiColors[200].rgbGreen, 200);
        }
        if (c.bits == 1) {
            EXPECT_EQ(image.m_pbmi->bmiColors[1].rgbRed, 255);
        }
        image.Unlock();
    }
}

TEST_F(ImageTest, CreateRefusesDepthsTheEngineCannotHold) {
    // After a refusal the handle stays null, so no half-made block is left for the destructor to
    // free.
    for (unsigned short bits : {0, 4, 16, 48}) {
        CImage image;
        EXPECT_EQ(image.Create(4, 4, bits), ImageErrFormat) << bits;
        EXPECT_EQ(image.m_hDib, nullptr);
    }
}

TEST_F(ImageTest, ClearFillsPixelsInBlueGreenRedOrderAndLeavesPadding) {
    CImage image(5, 3, 24);
    // The colour is laid out as 0x00BBGGRR, so this is pure blue and the first byte of each pixel
    // becomes 255.
    image.Clear(0x00FF0000);
    ASSERT_EQ(image.Lock(), 0);
    for (int y = 0; y < 3; ++y) {
        const unsigned char* row = image.m_pBits + y * image.m_lRowBytes;
        for (int x = 0; x < 5; ++x) {
            EXPECT_EQ(row[3 * x], 255);
            EXPECT_EQ(row[3 * x + 1], 0);
            EXPECT_EQ(row[3 * x + 2], 0);
        }
        // Five pixels fill bytes 0 to 14; byte 15 is padding, and would read 255 if the fill ran
        // on into a sixth pixel.
        EXPECT_EQ(row[15], 0);
    }
    image.Unlock();
}

TEST_F(ImageTest, UnlockWithServicesThatStayLockedKeepsTheAddresses) {
    CImage image(2, 2, 24);
    ASSERT_EQ(image.Lock(), 0);
    unsigned char* bits = image.m_pBits;
    image.Unlock();
    EXPECT_EQ(image.m_pBits, bits);
}

TEST_F(ImageTest, AttachedHostBlockIsNeverFreed) {
    // This block is made outside the counted callbacks and belongs to the test, which is why no
    // free may be counted and the test disposes of it itself at the end.
    DIBHandle hostBlock = MakeFakeDib(FakeImage{6, 4, 24});
    {
        CImage image;
        ASSERT_EQ(image.Attach(hostBlock), 0);
        EXPECT_EQ(image.m_bAttached, 1);
        EXPECT_EQ(image.m_lRowBytes, 20);
        image.Release();
        // Attaching again after Release works only if Release let go of the block without
        // disposing of it.
        ASSERT_EQ(image.Attach(hostBlock), 0);
    }  // destructor forgets the block
    CImage again;
    ASSERT_EQ(again.Attach(hostBlock), 0);
    // Detach hands the handle back and clears the member, so the destructor has nothing left to
    // act on.
    EXPECT_EQ(again.Detach(), hostBlock);
    EXPECT_EQ(again.m_hDib, nullptr);
    EXPECT_EQ(host.frees, 0);
    platform::mac::DisposeHandle(hostBlock);
}

TEST_F(ImageTest, AttachRefusesHeadersItsRowsCannotMatch) {
    // Each case starts from a valid 24-bit header and spoils one field, so the refusal can come
    // from that field alone. For the last one, 4 pixels take 12 bytes a row and 4 rows need 48,
    // more than the 10 claimed.
    struct Case {
        const char* name;
        int offset;  // header field to overwrite
        uint32_t value;
        int width;
    } cases[] = {
        {"top-down rows", 8, static_cast<uint32_t>(-4), 4},
        {"zero width", 4, 0, 4},
        {"16-bit pixels", 14, 16, 4},
        {"run-length compressed", 16, 1, 4},
        {"header of another size", 0, 108, 4},
        {"image size smaller than its rows", 20, 10, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DIBHandle h = MakeFakeDib(FakeImage{c.width, 4, 24});
        // The bit count is a 16-bit field; a 32-bit write here would also overwrite the start of
        // the compression field at offset 16.
        if (c.offset == 14)
            PutLE16(reinterpret_cast<uint8_t*>(*h) + 14, static_cast<uint16_t>(c.value));
        else
            PutLE32(reinterpret_cast<uint8_t*>(*h) + c.offset, c.value);
        CImage image;
        EXPECT_EQ(image.Attach(h), ImageErrFormat);
        EXPECT_EQ(image.m_hDib, nullptr);
        platform::mac::DisposeHandle(h);
    }
    // No block at all is an access error, which callers can tell from a block with an unusable
    // header.
    CImage image;
    EXPECT_EQ(image.Attach(nullptr), ImageErrAccess);
}

TEST_F(ImageTest, SaveWritesAPaddedBmpThatLoadsBackIdentically) {
    CImage image(5, 3, 24);
    ASSERT_EQ(image.Lock(), 0);
    // Rows start at 0, 20 and 40 and hold 15 values each, so no value occurs twice and swapped
    // rows or channels would show.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 15; ++x)
            image.m_pBits[y * 16 + x] = static_cast<unsigned char>(x + 20 * y);
    image.Unlock();
    ASSERT_EQ(image.Save(folder.Slot("7")), 0);

    const std::vector<uint8_t> file = folder.Read("7");
    // 14 bytes of file header, 40 of info header and 48 of padded rows make 102; the pixels start
    // at 54.
    ASSERT_EQ(file.size(), 102u);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(GetLE32(&file[2]), 102u);
    EXPECT_EQ(GetLE32(&file[10]), 54u);

    CImage loaded;
    ASSERT_EQ(loaded.Load(&folder.Slot("7")), 0);
    EXPECT_EQ(loaded.m_lRowBytes, 16);
    EXPECT_EQ(loaded.m_bAttached, 0);
    EXPECT_STREQ(loaded.m_szPath, folder.Slot("7"));
    ASSERT_EQ(image.Lock(), 0);
    ASSERT_EQ(loaded.Lock(), 0);
    // The comparison spans header and pixels, padding bytes included.
    EXPECT_EQ(std::memcmp(image.m_pbmi, loaded.m_pbmi, 40 + 48), 0);
    loaded.Unlock();
    image.Unlock();
}

TEST_F(ImageTest, SavingOverALongerFileLeavesNoStaleTail) {
    CImage big(40, 40, 24), small(2, 2, 24);
    ASSERT_EQ(big.Save(folder.Slot("1")), 0);
    ASSERT_EQ(small.Save(folder.Slot("1")), 0);
    // The first save writes 54 + 40 x 120 = 4854 bytes; the second needs two rows of 8, so the
    // file must shrink to 70.
    EXPECT_EQ(folder.Read("1").size(), 54u + 16u);
    CImage loaded;
    EXPECT_EQ(loaded.Load(&folder.Slot("1")), 0);
    EXPECT_EQ(loaded.Width(), 2);
}

// A BMP file: 14-byte file header, 40-byte info header, table, pixels.
std::vector<uint8_t> Bmp(int32_t w, int32_t h, uint16_t bits, uint32_t colours,
                         const std::vector<uint8_t>& table, const std::vector<uint8_t>& pixels) {
    // Fields not set below stay zero. That includes the image size at offset 34, so the loads that
    // succeed show that a zero there is accepted.
    std::vector<uint8_t> f(54 + table.size() + pixels.size());
    f[0] = 'B';
    f[1] = 'M';
    PutLE32(&f[10], static_cast<uint32_t>(54 + table.size()));
    PutLE32(&f[14], 40);
    PutLE32(&f[18], static_cast<uint32_t>(w));
    PutLE32(&f[22], static_cast<uint32_t>(h));
    PutLE16(&f[26], 1);
    PutLE16(&f[28], bits);
    PutLE32(&f[46], colours);
    // The inner copy returns the end of the table, which is where the pixels must begin.
    std::copy(pixels.begin(), pixels.end(), std::copy(table.begin(), table.end(), f.begin() + 54));
    PutLE32(&f[2], static_cast<uint32_t>(f.size()));
    return f;
}

TEST_F(ImageTest, EightBitFileBecomesTwentyFourBitWithIndexBytes) {
    // 3 x 2 pixels, rows padded to 4; a short table of 4 entries.
    const std::vector<uint8_t> table(16, 0x77);
    folder.Write("grey", Bmp(3, 2, 8, 4, table, {1, 2, 3, 0, 4, 250, 6, 0}));
    CImage image;
    ASSERT_EQ(image.Load(&folder.Slot("grey")), 0);
    EXPECT_EQ(image.BitCount(), 24);
    ASSERT_EQ(image.Lock(), 0);
    const unsigned char expected[2][3] = {{1, 2, 3}, {4, 250, 6}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(image.m_pBits[y * image.m_lRowBytes + 3 * x + c], expected[y][x]);
    image.Unlock();
}

TEST_F(ImageTest, OneBitFileWithShortTableGetsAZeroPaddedFullTable) {
    // One entry where a 1-bit image holds two: the loaded block must insert the missing one as
    // zeros, or the pixels would start where entry 1 belongs.
    const std::vector<uint8_t> table = {1, 2, 3, 0};
    folder.Write("bits", Bmp(9, 1, 1, 1, table, {0xFF, 0x80, 0, 0}));
    CImage image;
    ASSERT_EQ(image.Load(&folder.Slot("bits")), 0);
    ASSERT_EQ(image.Lock(), 0);
    EXPECT_EQ(image.m_pbmi->bmiColors[0].rgbBlue, 1);
    EXPECT_EQ(image.m_pbmi->bmiColors[1].rgbBlue, 0);
    EXPECT_EQ(image.m_pBits[0], 0xFF);
    EXPECT_EQ(image.m_pBits[1], 0x80);
    image.Unlock();
}

TEST_F(ImageTest, CorruptFilesAreRefusedAndTheImageKept) {
    const std::vector<uint8_t> pixels(8 * 2, 9);  // 2 x 2 at 24 bits
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty file", {}});
    auto shortHeader = Bmp(2, 2, 24, 0, {}, pixels);
    shortHeader.resize(30);
    cases.push_back({"short info header", shortHeader});
    auto wrongSignature = Bmp(2, 2, 24, 0, {}, pixels);
    wrongSignature[0] = 'X';
    cases.push_back({"wrong signature", wrongSignature});
    auto oldStyle = Bmp(2, 2, 24, 0, {}, pixels);
    PutLE32(&oldStyle[14], 12);
    cases.push_back({"old-style 12-byte header", oldStyle});
    cases.push_back({"negative height", Bmp(2, -2, 24, 0, {}, pixels)});
    // The table has the full 16 entries of a 4-bit image, which leaves the depth as the reason for
    // refusal.
    cases.push_back({"4-bit pixels", Bmp(2, 2, 4, 0, std::vector<uint8_t>(64), pixels)});
    cases.push_back({"16-bit pixels", Bmp(2, 2, 16, 0, {}, pixels)});
    cases.push_back({"colour table larger than the depth allows",
                     Bmp(2, 2, 1, 3, std::vector<uint8_t>(12), pixels)});
    auto offsetInsideTable = Bmp(2, 2, 8, 4, std::vector<uint8_t>(16), pixels);
    // The table runs from 54 to 70, so an offset of 60 would read its last entries as pixels.
    PutLE32(&offsetInsideTable[10], 60);
    cases.push_back({"pixel offset inside the colour table", offsetInsideTable});
    auto offsetBeyond = Bmp(2, 2, 24, 0, {}, pixels);
    PutLE32(&offsetBeyond[10], 5000);
    cases.push_back({"pixel offset beyond the data", offsetBeyond});
    // Two pixels need 6 bytes, padded to 8, so two rows take 16 bytes and 12 are too few.
    cases.push_back(
        {"rows shorter than the width needs", Bmp(2, 2, 24, 0, {}, std::vector<uint8_t>(12, 9))});
    // A row of 2^30 pixels takes 3 x 2^30 bytes, and its size in bits no longer fits in 32 bits,
    // so the size check must not wrap round.
    cases.push_back({"huge dimensions in a tiny file", Bmp(1 << 30, 1 << 30, 24, 0, {}, pixels)});

    // The image is 3 pixels wide, 12 bytes a row, unlike the 2-pixel files, so a partly applied
    // load would show in the row size as well as in the handle.
    CImage image(3, 3, 24);
    const DIBHandle before = image.m_hDib;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        folder.Write("bad", c.bytes);
        EXPECT_EQ(image.Load(&folder.Slot("bad")), ImageErrFormat);
        EXPECT_EQ(image.m_hDib, before);
        EXPECT_EQ(image.m_lRowBytes, 12);
    }
    EXPECT_EQ(image.Load(&folder.Slot("missing")), ImageErrAccess);
}

TEST_F(ImageTest, Convert8to24CopiesIndicesWithoutTheTable) {
    CImage image(3, 2, 8);
    ASSERT_EQ(image.Lock(), 0);
    image.m_pBits[0] = 7;
    // Rows are 4 bytes here, so this is the last pixel of row 1; after conversion it takes bytes 6
    // to 8 of that row.
    image.m_pBits[4 + 2] = 200;
    image.Unlock();
    ASSERT_EQ(image.Convert8to24(), 0);
    EXPECT_EQ(image.BitCount(), 24);
    EXPECT_EQ(image.m_bAttached, 0);
    ASSERT_EQ(image.Lock(), 0);
    EXPECT_EQ(image.m_pBits[0], 7);
    EXPECT_EQ(image.m_pBits[2], 7);
    EXPECT_EQ(image.m_pBits[image.m_lRowBytes + 6], 200);
    EXPECT_EQ(image.m_pBits[image.m_lRowBytes + 8], 200);
    image.Unlock();
}

}  // namespace
