/*
 * Checks sealing in memory and on disk against each other. FilePayload puts a block through a
 * temporary file, so the tests can ask both PayloadSize forms about the same bytes and expect one
 * answer. The file tests remove what they write.
 */
#include "seal/seal.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "seal/damaged_forms.h"

namespace {

constexpr seal::Magic kMagic{'T', 'E', 'S', 'T'};

std::string TempPath(const char* name) {
  // The process id keeps test runs going on at the same time from sharing a file.
  return ::testing::TempDir() + "seal_" + name + "_" + std::to_string(getpid());
}

void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  // The temporary stream closes at the end of this statement, so the bytes are written out before
  // a caller opens the file.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The payload size the file form reports, leaving the file at its start.
int64_t FilePayload(const std::vector<uint8_t>& bytes) {
  const std::string path = TempPath("file");
  Write(path, bytes);
  std::FILE* file = std::fopen(path.c_str(), "rb");
  const int64_t size = seal::PayloadSize(file, kMagic);
  // Holds for refused files too, since DamagedFormsAreRefused also comes through here.
  EXPECT_EQ(std::ftell(file), 0);
  std::fclose(file);
  std::remove(path.c_str());
  return size;
}

TEST(Seal, KeepsThePayloadAndFindsItAgain) {
  // Larger than one read piece of the file form.
  std::vector<uint8_t> bytes(200000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 31 >> 3);
  const std::vector<uint8_t> payload = bytes;
  seal::Append(bytes, kMagic);
  ASSERT_EQ(bytes.size(), payload.size() + seal::kTrailerBytes);
  EXPECT_TRUE(std::equal(payload.begin(), payload.end(), bytes.begin()));
  EXPECT_EQ(std::string(bytes.end() - 8, bytes.end() - 4), "TEST");
  EXPECT_EQ(seal::PayloadSize(bytes.data(), bytes.size(), kMagic), int64_t(payload.size()));
  // Read as three pieces of 65536 bytes and one of 3392, whose running checksum must equal the one
  // Append took in a single call.
  EXPECT_EQ(FilePayload(bytes), int64_t(payload.size()));
  // Payload and checksum still agree, so the last magic byte alone causes the refusal.
  EXPECT_EQ(seal::PayloadSize(bytes.data(), bytes.size(), {'T', 'E', 'S', 'U'}), -1);

  std::vector<uint8_t> empty;
  seal::Append(empty, kMagic);
  EXPECT_EQ(seal::PayloadSize(empty.data(), empty.size(), kMagic), 0) << "an empty payload is sealed too";
}

TEST(Seal, DamagedFormsAreRefused) {
  std::vector<uint8_t> sealed(1000, 0x5A);
  seal::Append(sealed, kMagic);
  auto forms = seal::DamagedForms(sealed);
  forms.emplace_back("empty", std::vector<uint8_t>{});
  // Seven bytes, one below the smallest sealed block, are refused by size before a trailer is
  // looked at.
  forms.emplace_back("shorter than a trailer", std::vector<uint8_t>(sealed.end() - 7, sealed.end()));
  for (const auto& [name, bytes] : forms) {
    EXPECT_EQ(seal::PayloadSize(bytes.data(), bytes.size(), kMagic), -1) << name;
    EXPECT_EQ(FilePayload(bytes), -1) << name;
  }
  EXPECT_EQ(seal::PayloadSize(static_cast<std::FILE*>(nullptr), kMagic), -1);
}

TEST(Seal, SealFileSealsOnce) {
  const std::string path = TempPath("reseal");
  const std::vector<uint8_t> payload{1, 2, 3, 4, 5};
  Write(path, payload);
  ASSERT_TRUE(seal::SealFile(path, kMagic));
  std::vector<uint8_t> expected = payload;
  seal::Append(expected, kMagic);
  EXPECT_EQ(Read(path), expected);
  EXPECT_FALSE(seal::SealFile(path, kMagic)) << "already sealed";
  // The refused second call must leave the file byte for byte as it was, with one trailer.
  EXPECT_EQ(Read(path), expected);
  std::remove(path.c_str());
  EXPECT_FALSE(seal::SealFile(path, kMagic)) << "missing";
}

}  // namespace
