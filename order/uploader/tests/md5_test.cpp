// The digest module: RFC 1321's vectors, files against md5sum, paths that are
// not files, letters outside ASCII, and digests taken on several threads.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "order/uploader/md5.h"
#include "uploader_test_env.h"

namespace remsatest {
namespace {

using Text = std::unique_ptr<char, decltype(&std::free)>;
// Takes over a string returned by the digest functions and releases it with free. A temporary Text
// lives to the end of its full expression, so Own(...).get() may be compared in place but not
// kept. A null result is held without calling free.
Text Own(char* text) {
  return Text(text, &std::free);
}

// Independent reference: the shell runs md5sum and the first 32 characters of its line are the hex
// digest, before the file name. Without a pipe or any output the result is empty, which matches no
// digest. The path stands in single quotes, so it must not contain one.
std::string Md5sum(const std::string& path) {
  const std::string command = "md5sum -- '" + path + "'";
  std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), &pclose);
  char line[256] = {};
  if (!pipe || !std::fgets(line, sizeof line, pipe.get())) return {};
  return std::string(line, 32);
}

TEST(Md5, RfcVectorsInLowerCase) {
  const struct {
    const char* text;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_STREQ(Own(MD5String(c.text, static_cast<int>(std::strlen(c.text)))).get(), c.digest);
  }
  // Null input yields null, unlike the empty text in the first row, which has a digest of its own.
  EXPECT_EQ(MD5String(nullptr, 3), nullptr);
  EXPECT_EQ(PrintMD5(nullptr), nullptr);
}

TEST(Md5, FilesAgreeWithMd5sumAndWithOneUpdate) {
  ordersrv::ScratchDir folder;
  // 63, 64 and 65 straddle MD5's 64-byte block, 1023 to 1025 do the same around 1024, and 0 covers
  // an empty file.
  for (const size_t size : {0u, 1u, 63u, 64u, 65u, 1023u, 1024u, 1025u, 5000u}) {
    SCOPED_TRACE(size);
    const std::string bytes = PatternBytes(size, static_cast<uint32_t>(size));
    const std::string path = folder / std::string("f").append(std::to_string(size));
    WriteFile(path, bytes);
    const Text digest = Own(MD5File(path.c_str()));
    ASSERT_NE(digest, nullptr);
    EXPECT_EQ(digest.get(), Md5sum(path));
    EXPECT_STREQ(digest.get(), Own(MD5String(bytes.data(), static_cast<int>(size))).get());
  }
}

TEST(Md5, OnlyReadableRegularFilesHaveADigest) {
  ordersrv::ScratchDir folder;
  const std::string city = folder / "Łódź";
  WriteFile(fs::path(city) / "pano.jpg", "panorama");
  EXPECT_STREQ(Own(MD5File((city + "/pano.jpg").c_str())).get(), Own(MD5String("panorama", 8)).get());
  EXPECT_EQ(MD5File((folder / "missing.jpg").c_str()), nullptr);
  EXPECT_EQ(MD5File(city.c_str()), nullptr);  // a folder
  EXPECT_EQ(MD5File(nullptr), nullptr);
}

TEST(Md5, EachComputationHasItsOwnState) {
  const std::string big = PatternBytes(300000, 7);
  // Computed before the threads start and only read by them afterwards.
  const Text expected = Own(MD5String(big.data(), static_cast<int>(big.size())));
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20; ++i) {
        // Odd threads digest the large text and even ones "abc", so state shared between
        // computations would mix two different inputs and spoil a result.
        const Text digest = t % 2 ? Own(MD5String(big.data(), static_cast<int>(big.size()))) : Own(MD5String("abc", 3));
        if (std::strcmp(digest.get(), t % 2 ? expected.get() : "900150983cd24fb0d6963f7d28e17f72") != 0) ++wrong;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace remsatest
