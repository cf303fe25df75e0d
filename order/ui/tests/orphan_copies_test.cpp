// Copies a killed add-to-cart left: only files of the copies' naming that no cart, history,
// recovery file or kept-aside copy mentions go, and only when every order file could be read.
#include "ordrel/orphan_copies.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <utime.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

TEST(CopyNames, OnlyTheTimeNamesOfAddToCart) {
  struct Case {
    const char* name;
    bool copy;
  };
  // A copy's name is six numbers joined by single dashes, optionally a seventh, then .JPG in
  // capitals. So "-12-2.JPG" passes, while a missing number, an eighth one, an empty one or any
  // text before or after fails.
  const Case cases[] = {{"2026-12-15-5-35-12.JPG", true},
                        {"2026-12-15-5-35-12-2.JPG", true},
                        {"2026-12-15-5-35-12.jpg", false},
                        {"2026-12-15-5-35.JPG", false},
                        {"2026-12-15-5-35-12-2-3.JPG", false},
                        {"2026-12-15-5-35-x.JPG", false},
                        {"2026--12-15-5-35-12.JPG", false},
                        {"Holiday 2026-12-15-5-35-12.JPG", false},
                        {"2026-12-15-5-35-12.JPG.quillora-a1B2c3", false},
                        {".JPG", false}};
  for (const Case& c : cases) EXPECT_EQ(ordrel::IsCopyName(c.name), c.copy) << c.name;
}

// Builds a private folder tree with the two copy folders and an orders folder, so that a sweep
// deletes nothing outside it.
class OrphanCopies : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place, so the pattern must be a writable string, and base_ is
    // taken from it afterwards.
    std::string pattern = (fs::temp_directory_path() / "orphan-copies-XXXXXX").string();
    ASSERT_TRUE(::mkdtemp(pattern.data()));
    base_ = pattern;
    for (const char* folder : {"Upload", "OrgStore", "orders/Quillora/history"}) fs::create_directories(base_ / folder);
  }
  void TearDown() override { fs::remove_all(base_); }

  fs::path Copy(const char* folder, const std::string& name, std::time_t age = 3600) {
    const fs::path path = base_ / folder / name;
    // The temporary stream closes at the end of this statement. The times set next would otherwise
    // be overwritten when the text is flushed.
    std::ofstream(path) << "jpeg";
    const utimbuf times{std::time(nullptr) - age, std::time(nullptr) - age};
    ::utime(path.c_str(), &times);
    return path;
  }
  void Write(const std::string& relative, const std::string& text) {
    std::ofstream(base_ / "orders" / relative) << text;
  }
  // The limit is one minute ago: a file aged 3600 seconds may be removed, one aged 0 is too new.
  // Returns the number of files removed.
  int Sweep() {
    return ordrel::RemoveOrphanedCopies({(base_ / "Upload").string(), (base_ / "OrgStore").string()},
                                        (base_ / "orders").string(), std::time(nullptr) - 60);
  }

  fs::path base_;
};

TEST_F(OrphanCopies, WhatNothingMentionsGoesWhatAnythingMentionsStays) {
  const fs::path inCart = Copy("Upload", "2026-1-2-3-4-5.JPG");
  const fs::path uncropped = Copy("OrgStore", "2026-1-2-3-4-5-2.JPG");
  const fs::path uploading = Copy("Upload", "2026-1-2-3-4-6.JPG");
  const fs::path inKeptCart = Copy("Upload", "2026-1-2-3-4-7.JPG");
  const fs::path orphan = Copy("Upload", "2026-1-2-3-4-8.JPG");
  const fs::path orphanOriginal = Copy("OrgStore", "2026-1-2-3-4-8.JPG");
  const fs::path thisRuns = Copy("Upload", "2026-1-2-3-4-9.JPG", 0);  // made by this run
  const fs::path users = Copy("Upload", "Holiday.JPG");
  // The link's name fits the pattern of a copy, but it points at the user's own picture. Neither
  // the link nor its target may go.
  fs::create_symlink(users, base_ / "Upload" / "2026-1-2-3-4-10.JPG");
  Write("Quillora/carthistory.xml", "<cart><resource path=\"" + inCart.string() + "\"/><OrgFilePath>" +
                                        uncropped.string() + "</OrgFilePath></cart>");
  Write("Quillora/history/orderstats.xml", "<orderstatus><file>" + uploading.string() + "</file></orderstatus>");
  // This text breaks off inside an attribute and does not parse as XML. The path in it must still
  // count as mentioned, so the search can't depend on a well-formed file.
  Write("Quillora/carthistory.xml.damaged-20261215-053512", "<cart><resource path=\"" + inKeptCart.string());

  // Two files go, one from each folder. They share a name, but each is a file of its own and is
  // counted separately.
  EXPECT_EQ(Sweep(), 2);
  EXPECT_FALSE(fs::exists(orphan));
  EXPECT_FALSE(fs::exists(orphanOriginal));
  for (const fs::path& kept : {inCart, uncropped, uploading, inKeptCart, thisRuns, users})
    EXPECT_TRUE(fs::exists(kept)) << kept;
  EXPECT_TRUE(fs::is_symlink(base_ / "Upload" / "2026-1-2-3-4-10.JPG"));
}

// An order file that can't be read might mention any copy, so one such file stops the whole sweep
// and the result is 0, even for a copy that would otherwise go.
TEST_F(OrphanCopies, NothingGoesWhenTheOrderFilesCannotAllBeRead) {
  const fs::path orphan = Copy("Upload", "2026-1-2-3-4-8.JPG");
  Write("Quillora/history/1.xml", "");
  // The file is stretched to 65 MiB without writing that much text, which takes it past the size
  // the sweep is willing to read.
  fs::resize_file(base_ / "orders/Quillora/history/1.xml", std::uintmax_t{65} << 20);  // no order file is this large
  EXPECT_EQ(Sweep(), 0);
  EXPECT_TRUE(fs::exists(orphan));

  fs::remove_all(base_ / "orders");  // the order core has not made its folder: nothing is known
  EXPECT_EQ(Sweep(), 0);
  EXPECT_TRUE(fs::exists(orphan));
}

}  // namespace
