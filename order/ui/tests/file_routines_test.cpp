// Ordrel's folders, path routines and file deletion.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "ordrel/file_routines.h"
#include "ordrel/order_folders.h"
#include "qim/pc/utf.h"

namespace {

namespace fs = std::filesystem;

class OrderFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run side by side out of each other's folders.
    root_ = fs::temp_directory_path() / ("ordrel-folders-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "data");
    // Moves the user's data folder into the test's own, so nothing here touches real orders. It
    // must be set before the first path is asked for, because that path is then cached.
    setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
  }
  void TearDown() override {
    // Write permission comes back first, since a test may leave the folder without it and its
    // entries could then not be deleted.
    fs::permissions(root_ / "data", fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(root_);
  }

  // A null path becomes visible text, so a failed call shows up as a mismatch instead of crashing
  // the test.
  static std::string Utf8(const char16_t* text) { return text ? qim::pc::ToUtf8(text) : std::string("(null)"); }
  static void Touch(const fs::path& path) { std::ofstream(path) << "x"; }

  fs::path root_;
};

// The folders are cached once a process: a suite of its own runs in a process of its own.
class OrderFolderCache : public OrderFoldersTest {};

TEST_F(OrderFolderCache, StoreFoldersAreMadeOnceAndCached) {
  const fs::path store = root_ / "data/Zovanta/Quillora/OrgStore";
  char16_t out[ordrel::kPathChars] = {};
  // With a buffer the function fills it and returns that same buffer; with null, as below, it
  // returns the path alone.
  EXPECT_EQ(ordrel::GetOrgStorePath(out), out);
  EXPECT_EQ(Utf8(out), store.string());
  EXPECT_TRUE(fs::is_directory(store));

  // The cached path is answered without looking at the disk again.
  fs::remove_all(root_ / "data/Zovanta");
  EXPECT_EQ(Utf8(ordrel::GetOrgStorePath(nullptr)), store.string());
  EXPECT_FALSE(fs::exists(store));
}

// A failure is not cached: the first call gives null, and the same call succeeds once the folder
// is writable again.
TEST_F(OrderFoldersTest, AFolderThatCannotBeMadeIsTriedAgain) {
  fs::permissions(root_ / "data", fs::perms::owner_write, fs::perm_options::remove);
  if (::geteuid() == 0) GTEST_SKIP() << "root writes anywhere";
  EXPECT_EQ(ordrel::GetUploadPath(nullptr), nullptr);
  fs::permissions(root_ / "data", fs::perms::owner_all, fs::perm_options::add);
  EXPECT_EQ(Utf8(ordrel::GetUploadPath(nullptr)), (root_ / "data/Zovanta/Quillora/Upload").string());
}

// Deleting is limited to plain files whose real place, after links and .. are resolved, lies in
// Upload or OrgStore. A refusal returns 0 and leaves both the named entry and its target in place.
TEST_F(OrderFoldersTest, DeletesOnlyPlainFilesInTheOrderFolders) {
  const fs::path upload = qim::pc::ToUtf8(ordrel::GetUploadPath(nullptr));
  const fs::path store = qim::pc::ToUtf8(ordrel::GetOrgStorePath(nullptr));
  const fs::path outside = root_ / "outside";
  fs::create_directories(outside);
  fs::create_directories(upload / "sub");
  Touch(upload / "copy.jpg");
  Touch(upload / "sub/deep.jpg");
  Touch(store / "original.jpg");
  Touch(outside / "precious.jpg");
  fs::create_directories(store / "folder");
  Touch(store / "folder/inside.jpg");
  fs::create_symlink(outside / "precious.jpg", upload / "link.jpg");
  fs::create_directory_symlink(outside, upload / "linkdir");

  struct Case {
    const char* name;
    fs::path path;
    int result;
    fs::path stays;  // what must still exist afterwards (empty: the path is gone)
  };
  // In the climbing case four steps up lead from Upload over Quillora, Zovanta and data to the
  // test's root, so the path begins like an allowed one but names the file outside.
  const Case cases[] = {
      {"upload copy", upload / "copy.jpg", 1, {}},
      {"in a sub-folder of Upload", upload / "sub/deep.jpg", 1, {}},
      {"uncropped original", store / "original.jpg", 1, {}},
      {"a folder", store / "folder", 0, store / "folder/inside.jpg"},
      {"outside the order folders", outside / "precious.jpg", 0, outside / "precious.jpg"},
      {"climbing out with ..", upload / "../../../../outside/precious.jpg", 0, outside / "precious.jpg"},
      {"a link to a file outside", upload / "link.jpg", 0, outside / "precious.jpg"},
      {"through a linked folder", upload / "linkdir/precious.jpg", 0, outside / "precious.jpg"},
      {"missing", upload / "none.jpg", 0, {}},
  };
  for (const Case& c : cases) {
    const std::u16string path = qim::pc::ToUtf16(c.path.string());
    EXPECT_EQ(ordrel::DeleteFile(path.c_str()), c.result) << c.name;
    // symlink_status looks at the entry itself, so a link left behind would count as still there
    // even if its target were gone.
    if (c.stays.empty()) {
      EXPECT_FALSE(fs::exists(fs::symlink_status(c.path))) << c.name;
    } else {
      EXPECT_TRUE(fs::exists(c.stays)) << c.name;
    }
  }
  EXPECT_TRUE(fs::is_symlink(upload / "link.jpg"));
  EXPECT_EQ(ordrel::DeleteFolderWithSubfolders(nullptr), 0);
  EXPECT_EQ(ordrel::DeleteFile(u""), 0);
  Touch(upload / "again.jpg");
  // Given the path of a single file, this function deletes that file and returns 1.
  EXPECT_EQ(ordrel::DeleteFilesAndSubfoldersInFolder(qim::pc::ToUtf16((upload / "again.jpg").string()).c_str()), 1);
}

TEST(PathRoutines, FindAppendAndSplit) {
  const char16_t* plain = u"name.jpg";
  // Pointers are compared here: the result points into the argument, and without a separator it is
  // the argument itself. Both kinds of slash separate, and a trailing one leaves an empty name.
  EXPECT_EQ(ordrel::MyPathFindFileName(plain), plain);
  const char16_t* folder = u"/a/b/";
  EXPECT_EQ(std::u16string(ordrel::MyPathFindFileName(folder)), u"");
  EXPECT_EQ(std::u16string(ordrel::MyPathFindFileName(u"/a\\b/c.jpg")), u"c.jpg");
  EXPECT_EQ(std::u16string(ordrel::MyPathFindFileName(u"C:\\x\\y.png")), u"y.png");

  // The answer is 1 for the path with a leading slash and 0 for the one without, as well as for
  // the empty path. Callers have to read it that way round.
  EXPECT_EQ(ordrel::MyPathIsRelative(u"/abs"), 1);
  EXPECT_EQ(ordrel::MyPathIsRelative(u"rel/x"), 0);
  EXPECT_EQ(ordrel::MyPathIsRelative(u""), 0);

  // The buffer is extended in place, and a slash is put in only if the path does not end with one.
  char16_t path[ordrel::kPathChars] = u"/tmp/a";
  EXPECT_EQ(std::u16string(ordrel::MyPathAppend(path, u"b.jpg")), u"/tmp/a/b.jpg");
  char16_t slashed[ordrel::kPathChars] = u"/tmp/a/";
  EXPECT_EQ(std::u16string(ordrel::MyPathAppend(slashed, u"b.jpg")), u"/tmp/a/b.jpg");

  const fs::path dir = fs::temp_directory_path() / ("ordrel-split-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "pano.final.jpg") << "x";
  char16_t drive[ordrel::kPathChars] = u"?", folderOut[ordrel::kPathChars] = {}, name[ordrel::kPathChars] = {},
           ext[ordrel::kPathChars] = {};
  ordrel::_splitpath(qim::pc::ToUtf16((dir / "pano.final.jpg").string()).c_str(), drive, folderOut, name, ext);
  EXPECT_EQ(std::u16string(drive), u"");
  // The folder comes back in canonical form, so a linked temporary folder appears under its real
  // path. The name is split at the last dot: "pano.final.jpg" gives "pano.final" and "jpg",
  // without the dot.
  EXPECT_EQ(qim::pc::ToUtf8(folderOut), fs::canonical(dir).string());
  EXPECT_EQ(std::u16string(name), u"pano.final");
  EXPECT_EQ(std::u16string(ext), u"jpg");

  // For a file that does not exist the outputs keep what they held. Null may be passed for parts
  // the caller does not want.
  char16_t untouched[ordrel::kPathChars] = u"keep";
  ordrel::_splitpath(qim::pc::ToUtf16((dir / "missing.jpg").string()).c_str(), nullptr, untouched, nullptr, nullptr);
  EXPECT_EQ(std::u16string(untouched), u"keep");
  fs::remove_all(dir);
}

}  // namespace
