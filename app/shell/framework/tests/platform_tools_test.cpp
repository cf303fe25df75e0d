/*
 * Checks file references, each a parent folder and a name, on a real temporary folder: made from
 * paths, compared, and turned back into a path. A separate test fixes the version query's result
 * at 0.
 */
#include "app/shell/framework/platform_tools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

TEST(PlatformToolsTest, FileReferencesOnPaths) {
  // mkdtemp writes the chosen name over the X's, so it needs this writable string.
  std::string pattern = (std::filesystem::temp_directory_path() / "shell-files-XXXXXX").string();
  const std::filesystem::path dir = mkdtemp(pattern.data());
  std::ofstream(dir / "Photo.JPG") << "x";
  std::filesystem::create_directory(dir / "folder");
  FSSpec photo, upper, other, folder;
  ASSERT_EQ(Mac_GetFileByPath((dir / "Photo.JPG").c_str(), &photo), 1);
  ASSERT_EQ(Mac_GetFileByPath((dir / "./Photo.JPG").c_str(), &upper), 1);
  ASSERT_EQ(Mac_GetFileByPath((dir / "folder/").c_str(), &folder), 1);
  EXPECT_EQ(Mac_GetFileByPath((dir / "missing.jpg").c_str(), &other), 0);
  EXPECT_EQ(Mac_GetFileByPath(nullptr, &other), 0);
  EXPECT_EQ(folder.name, "folder");

  struct Case {
    FSSpec a, b;
    int32_t same;
  };
  const Case cases[] = {
      {photo, upper, 1},
      {photo, {photo.parent, "photo.jpg"}, 1},  // without regard to case
      {photo, {photo.parent, "Photo.JPG "}, 0},
      {photo, {"/elsewhere", "Photo.JPG"}, 0},
      {{"/a", "Été"}, {"/a", "éTÉ"}, 1},
      {{"/a", "Ete"}, {"/a", "Été"}, 0},  // diacritical marks count
  };
  for (const Case& c : cases) EXPECT_EQ(Mac_CompareFSSpec(c.a, c.b), c.same) << c.a.name << " / " << c.b.name;

  char path[1024];
  ASSERT_EQ(Mac_GetPathByFile(photo, path), 1);
  // The reference leads to the resolved path, so the expected one is canonical too; the temporary
  // folder may lie behind a symbolic link.
  EXPECT_EQ(std::string(path), std::filesystem::canonical(dir / "Photo.JPG").string());
  EXPECT_EQ(Mac_GetPathByFile(FSSpec{}, path), 0);
  // A parent of 1101 characters cannot fit the 1024 byte buffer, and the call reports 0.
  EXPECT_EQ(Mac_GetPathByFile(FSSpec{"/" + std::string(1100, 'a'), "x"}, path), 0);
  std::filesystem::remove_all(dir);
}

TEST(PlatformToolsTest, NoToolboxVersionHere) {
  EXPECT_EQ(GetOSVersion(), 0);
}

}  // namespace
