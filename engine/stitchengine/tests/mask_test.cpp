/*
 * Checks a one-bit-per-pixel mask: how its rows lie in memory, how runs of pixels are found and
 * marked, and how it is saved and loaded. The run tests build on the row and bit order that the
 * earlier tests pin down. The file tests work in a scratch folder and damage a valid file to see
 * what loading refuses.
 */
#include <gtest/gtest.h>

#include "ByteOrder.h"
#include "Mask.h"
#include "scratch_folder.h"

namespace {

// Rows grow in steps of 32 pixels: 33 pixels need two words, so 8 bytes, and 65 need three, so 12.
TEST(Mask, RowsArePaddedToWholeWords) {
    struct {
        unsigned long width, rowBytes;
    } cases[] = {{1, 4}, {32, 4}, {33, 8}, {64, 8}, {65, 12}};
    for (const auto& c : cases) {
        CMask mask(c.width, 3);
        EXPECT_EQ(mask.m_lRowBytes, c.rowBytes) << c.width;
        EXPECT_EQ(mask.m_lSize, c.rowBytes * 3) << c.width;
    }
}

// A row of 20 pixels takes 4 bytes, so row 2 starts at byte 8. Column 9 is bit 1 of the byte after
// that, which makes byte 9 equal to 2.
TEST(Mask, PixelsAreAddressedRowFirstWithBitZeroLeftmost) {
    CMask mask(20, 12);
    mask.SetPixel(2, 9, true);
    EXPECT_EQ(mask.m_pBits[9], 2);
    EXPECT_EQ(mask.GetPixel(2, 9), 1);
    EXPECT_EQ(mask.GetPixel(9, 2), 0);  // the transposed pixel stays clear
    EXPECT_NE(mask.IsMask(2, 9), 0);
    mask.SetPixel(2, 9, false);
    EXPECT_EQ(mask.m_pBits[9], 0);
    EXPECT_EQ(mask.IsMask(2, 9), 0);
}

TEST(Mask, RunsEndAtTheFirstPixelOfTheOtherKind) {
    // Row 0 valid at columns 3..20 (a whole byte among them) and 30; row 1 empty.
    CMask mask(40, 2);
    for (unsigned long x = 3; x < 21; ++x) mask.SetPixel(0, x, true);
    mask.SetPixel(0, 30, true);
    // `end` is exclusive and caps the answer: from column 4 with end 12 the run stops at 12
    // although the pixels go on to 20. If the first pixel is already of the other kind, the start
    // column itself comes back.
    const struct {
        unsigned long row, column, end;
        bool value;
        unsigned long runEnd;
    } cases[] = {
        {0, 0, 40, false, 3},  {0, 3, 40, true, 21},   {0, 8, 40, true, 21}, {0, 21, 40, false, 30},
        {0, 30, 40, true, 31}, {0, 31, 40, false, 40}, {0, 4, 12, true, 12}, {0, 16, 16, true, 16},
        {0, 0, 40, true, 0},   {1, 0, 40, false, 40},  {1, 8, 40, true, 8},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mask.RunEnd(c.row, c.column, c.end, c.value), c.runEnd)
            << c.row << " " << c.column << " " << c.end << " " << c.value;
}

// `first` is included and `last` is not, so {0, 0} marks nothing. The ranges cover a run inside
// one byte, whole bytes, and ends off a byte boundary; the rows above and below must stay clear.
TEST(Mask, SetRunMarksExactlyItsColumns) {
    const struct {
        unsigned long first, last;
    } cases[] = {{0, 0}, {3, 5}, {5, 24}, {8, 16}, {0, 40}, {13, 14}, {17, 40}};
    for (const auto& c : cases) {
        CMask mask(40, 3);
        mask.SetRun(1, c.first, c.last);
        for (unsigned long y = 0; y < 3; ++y)
            for (unsigned long x = 0; x < 40; ++x)
                ASSERT_EQ(mask.GetPixel(y, x), y == 1 && x >= c.first && x < c.last)
                    << c.first << "-" << c.last << " at " << x << "," << y;
    }
}

TEST(Mask, CreateRefusesEmptySizes) {
    CMask mask;
    EXPECT_FALSE(mask.Create(0, 5));
    EXPECT_FALSE(mask.Create(5, 0));
    EXPECT_EQ(mask.m_pBits, nullptr);
    EXPECT_TRUE(mask.Create(5, 5));
}

TEST(Mask, SaveAndLoadRoundTrip) {
    ScratchFolder folder;
    CMask mask(100, 10);
    mask.m_rcObject = tagRECT{-3, 4, 97, 14};
    for (unsigned long i = 0; i < 10; ++i) mask.SetPixel(i, i * 9, true);
    ASSERT_TRUE(mask.Save(folder.Slot("3")));
    // 100 pixels take 16 bytes a row, so ten rows make 160, and the header adds 28.
    EXPECT_EQ(folder.Read("3").size(), 188u);

    CMask loaded;
    ASSERT_TRUE(loaded.Load(folder.Slot("3")));
    EXPECT_EQ(loaded.m_lWidth, 100u);
    EXPECT_EQ(loaded.m_lHeight, 10u);
    EXPECT_EQ(loaded.m_lRowBytes, 16u);
    EXPECT_EQ(loaded.m_rcObject.left, -3);
    EXPECT_EQ(loaded.m_rcObject.bottom, 14);
    for (unsigned long y = 0; y < 10; ++y)
        for (unsigned long x = 0; x < 100; ++x)
            EXPECT_EQ(loaded.GetPixel(y, x), mask.GetPixel(y, x)) << x << "," << y;

    // A smaller mask written over it leaves a file of its own size.
    CMask small(1, 1);
    ASSERT_TRUE(small.Save(folder.Slot("3")));
    EXPECT_EQ(folder.Read("3").size(), 32u);
}

TEST(Mask, InconsistentFilesAreRefusedAndLeaveTheMaskEmpty) {
    ScratchFolder folder;
    // The valid file has 28 header bytes and 2 rows of 8, 44 in all. Height 3 would need 24 bytes
    // of bits, a cut at 30 leaves 2 of the 16, and a cut at 10 ends inside the header. The huge
    // height times 8 no longer fits in 32 bits.
    CMask good(40, 2);
    ASSERT_TRUE(good.Save(folder.Slot("good")));
    const std::vector<uint8_t> valid = folder.Read("good");

    struct Case {
        const char* name;
        int field;  // header offset to overwrite, or -1 to cut the file
        uint32_t value;
    } cases[] = {
        {"row bytes not matching the width", 8, 4},
        {"zero width", 0, 0},
        {"height beyond the data", 4, 3},
        {"huge height", 4, 0x7FFFFFFF},
        {"bit array cut short", -1, 30},
        {"header cut short", -1, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = valid;
        if (c.field >= 0)
            PutLE32(&bytes[static_cast<size_t>(c.field)], c.value);
        else
            bytes.resize(c.value);
        folder.Write("bad", bytes);
        // The mask starts out filled, so a refused load must also drop the bits it had.
        CMask mask(8, 8);
        EXPECT_FALSE(mask.Load(folder.Slot("bad")));
        EXPECT_EQ(mask.m_pBits, nullptr);
        EXPECT_EQ(mask.m_lSize, 0u);
    }
    CMask missing(4, 4);
    EXPECT_FALSE(missing.Load(folder.Slot("nothing")));
    EXPECT_EQ(missing.m_pBits, nullptr);
}

}  // namespace
