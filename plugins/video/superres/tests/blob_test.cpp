// The parameter blob: its size, byte order, the committed tables and their file's seal.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>

#include "seal/damaged_forms.h"
#include "superres/zsr_param_file.h"
#include "zsr_test_support.h"

namespace {

// Checks how raw bytes become filter tables: ZSR_LoadSRPara takes a blob in memory, ReadParamFile
// takes a sealed file and hands back the blob without its seal. The blob holds srParaD, dcParaD,
// dcParaDa and dcParaDb back to back as 4-byte floats, so srParaD ends at 4096 x 52 x 4 = 851968
// and dcParaDa starts at 1064960. Hand-made blobs probe the loader at those borders, with wrong
// sizes and with values that are not finite; the committed file goes through both steps in turn.
TEST(ZsrBlob, ValuesAreReadLittleEndianFromEachTable) {
    std::vector<uint8_t> blob(kZsrParamBlobSize, 0);
    // 1.5f is 0x3FC00000; -2.0f is 0xC0000000.
    auto put = [&](size_t offset, std::initializer_list<uint8_t> bytes) {
        std::copy(bytes.begin(), bytes.end(), blob.begin() + offset);
    };
    put(0, {0x00, 0x00, 0xC0, 0x3F});
    // The last float of srParaD, just before dcParaD begins: a border wrong by one float would put
    // the -2 in the other table.
    put(851968 - 4, {0x00, 0x00, 0x00, 0xC0});
    put(851968, {0x00, 0x00, 0xC0, 0x3F});
    put(1064960 + 8, {0x00, 0x00, 0x00, 0xC0});
    put(kZsrParamBlobSize - 4, {0x00, 0x00, 0xC0, 0x3F});
    auto tables = std::make_unique<zsr::Tables>();
    ASSERT_EQ(zsr::ZSR_LoadSRPara(blob.data(), blob.size(), tables.get()), 1);
    EXPECT_EQ(tables->srParaD[0], 1.5f);
    EXPECT_EQ(tables->srParaD[zsr::kClasses * zsr::kSRRecord - 1], -2.f);
    EXPECT_EQ(tables->dcParaD[0], 1.5f);
    EXPECT_EQ(tables->dcParaDa[2], -2.f);
    EXPECT_EQ(tables->dcParaDb[zsr::kClasses * zsr::kDiamond - 1], 1.5f);
    EXPECT_EQ(tables->srParaD[1], 0.f);
}

TEST(ZsrBlob, ShortOrMissingBlobsAreNotRead) {
    auto tables = std::make_unique<zsr::Tables>();
    std::vector<uint8_t> blob(kZsrParamBlobSize - 4, 0);
    EXPECT_EQ(zsr::ZSR_LoadSRPara(blob.data(), blob.size(), tables.get()), 0);
    // The size is right here, so the refusal comes from the null pointer.
    EXPECT_EQ(zsr::ZSR_LoadSRPara(nullptr, kZsrParamBlobSize, tables.get()), 0);
}

TEST(ZsrBlob, BlobsWithValuesThatAreNotFiniteAreRefused) {
    auto tables = std::make_unique<zsr::Tables>();
    // A NaN in the first table, an infinity as the last value of the last.
    for (const size_t offset : {size_t{4096}, kZsrParamBlobSize - 4}) {
        std::vector<uint8_t> blob(kZsrParamBlobSize, 0);
        // Read little-endian these are 0x7FC00000, a NaN, and 0x7F800000, plus infinity.
        const uint8_t bits[2][4] = {{0x00, 0x00, 0xC0, 0x7F}, {0x00, 0x00, 0x80, 0x7F}};
        std::copy_n(bits[offset == 4096 ? 0 : 1], 4, blob.begin() + ptrdiff_t(offset));
        EXPECT_EQ(zsr::ZSR_LoadSRPara(blob.data(), blob.size(), tables.get()), 0) << offset;
    }
}

TEST(ZsrBlob, HandlesKeepTheTablesOfTheirOwnBlob) {
    // Two handles from different blobs: initialising the second must not change the first.
    auto centre = zsr::test::CentreTables();
    auto dark = std::make_unique<zsr::Tables>(*centre);
    for (int i = 0; i < zsr::kClasses * zsr::kSRRecord; ++i) dark->srParaD[i] = 0.f;
    const std::vector<uint8_t> a = zsr::test::BlobOf(*centre), b = zsr::test::BlobOf(*dark);
    ZSR_HANDLE ha = nullptr, hb = nullptr;
    const _tag_ZSR_INITPARAM ia{1, 2, nullptr, a.data(), a.size()},
        ib{1, 2, nullptr, b.data(), b.size()};
    ASSERT_EQ(ZSR_InitSuperResolution(0, &ha, kZsrPacked, 32, 32, 64, 64, &ia), 0);
    ASSERT_EQ(ZSR_InitSuperResolution(0, &hb, kZsrPacked, 32, 32, 64, 64, &ib), 0);
    // Index 6 is the centre of the first 13-sample diamond: 1 in blob a, cleared in blob b.
    // Reading ha after hb was made shows whether they share tables.
    EXPECT_EQ(ha->tables.srParaD[6], 1.f);
    EXPECT_EQ(hb->tables.srParaD[6], 0.f);
    ZSR_UninitSuperResolution(0, &ha);
    ZSR_UninitSuperResolution(0, &hb);
}

TEST(ZsrBlob, TheCommittedFileIsSealedAndItsBlobHasTheExactSizeAndLoads) {
    const std::vector<uint8_t> blob = zsr::ReadParamFile(SPROCKA_SUPERRES_BLOB);
    EXPECT_EQ(blob.size(), kZsrParamBlobSize);
    auto tables = std::make_unique<zsr::Tables>();
    ASSERT_EQ(zsr::ZSR_LoadSRPara(blob.data(), blob.size(), tables.get()), 1);
    for (float v : tables->srParaD) ASSERT_TRUE(std::isfinite(v));
}

TEST(ZsrBlob, DamagedFilesGiveNoTables) {
    // The reader checks the seal whatever the blob's size: a small one keeps the test cheap.
    std::vector<uint8_t> sealed(4096, 0x3F);
    seal::Append(sealed, zsr::kParamFileMagic);
    const std::string path = ::testing::TempDir() + "zsr_damaged_" + std::to_string(getpid());
    auto write = [&](const std::vector<uint8_t>& bytes) {
        // The temporary stream closes at the end of this statement, before the reader opens the
        // path; opening truncates, so a shorter form leaves no old tail.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    };
    // The undamaged form has to read back first, or an empty result below would prove nothing
    // about the damage.
    write(sealed);
    EXPECT_EQ(zsr::ReadParamFile(path), std::vector<uint8_t>(4096, 0x3F)) << "the whole form";
    for (const auto& [name, bytes] : seal::DamagedForms(sealed)) {
        write(bytes);
        EXPECT_TRUE(zsr::ReadParamFile(path).empty()) << name;
    }
    std::remove(path.c_str());
    EXPECT_TRUE(zsr::ReadParamFile(path).empty()) << "missing";
    // This device never reaches an end, so a reader that simply read until the end would hang.
    EXPECT_TRUE(zsr::ReadParamFile("/dev/zero").empty()) << "no regular file";
}

}  // namespace
