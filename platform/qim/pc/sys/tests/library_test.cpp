/*
 * Loads a real test plug-in from a staged application folder and calls its exports, then checks
 * which locations the loader accepts or refuses. The fixture builds the application in a scratch
 * folder and makes it the main bundle, from which the loader derives the PlugIns folder. Each test
 * stages what further bundles it needs, by copying the built plug-in, and loads them by path or by
 * name.
 */
#include "qim/pc/library.h"

#include "platform/mac/bundle.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>

using namespace qim::pc;
using namespace platform::mac::testing;
namespace fs = std::filesystem;

namespace {

using AnswerFn = int (*)(int);
using CountFn = int (*)();
using IdentifierFn = int (*)(char*, int);

// Test.app whose PlugIns folder holds the test plug-in, made the main bundle.
class StagedPlugIns : public ::testing::Test {
 protected:
  void SetUp() override {
    char resolved[PATH_MAX];
    // The resolved root has no links in it, so paths built from it match the canonical form the
    // loader compares.
    ASSERT_NE(::realpath(scratch.path().c_str(), resolved), nullptr);
    root = resolved;
    app = root + "/Test.app";
    plugIns = app + "/Contents/PlugIns";
    WriteText(app + "/Contents/Info.plist", PlistText("<key>CFBundleIdentifier</key><string>com.test.app</string>\n"));
    Stage(plugIns + "/SysTestPlugIn.bundle");
    platform::mac::SetMainBundleFolder(app);
  }
  // The main bundle folder is process-wide state, so it is put back for the tests that follow.
  void TearDown() override { platform::mac::SetMainBundleFolder(""); }

  static void Stage(const std::string& destination) {
    // The recursive copy needs the parent folder to exist.
    MakePath(fs::path(destination).parent_path().string());
    fs::copy(QIM_TEST_PLUGIN_BUNDLE, destination, fs::copy_options::recursive);
  }

  ScopedEnv localSupport{"QUILLORA_LOCAL_SUPPORT", std::nullopt};
  ScratchFolder scratch;
  std::string root, app, plugIns;
};

}  // namespace

TEST_F(StagedPlugIns, PlugInLoadsFromThePlugInsFolderAndItsExportsAreCalled) {
  QimLibrary library = QimLoadLibrary(plugIns + "/SysTestPlugIn.bundle");
  ASSERT_NE(library, nullptr) << QimLastLibraryError();
  auto answer = reinterpret_cast<AnswerFn>(QimGetProcAddress(library, "SysTestPlugInAnswer"));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(21), 42);
  // A missing symbol and a null name both give null rather than an error.
  EXPECT_EQ(QimGetProcAddress(library, "NoSuchExport"), nullptr);
  EXPECT_EQ(QimGetProcAddress(library, nullptr), nullptr);

  auto identifier = reinterpret_cast<IdentifierFn>(QimGetProcAddress(library, "SysTestPlugInOwnIdentifier"));
  ASSERT_NE(identifier, nullptr);
  char id[128] = {};
  ASSERT_EQ(identifier(id, sizeof id), 1);
  EXPECT_STREQ(id, "com.quillora.test.SysTestPlugIn");
  EXPECT_TRUE(QimFreeLibrary(library));
}

TEST_F(StagedPlugIns, ByExactNameAndFromAUtf16Path) {
  QimLibrary byName = QimLoadPlugIn("SysTestPlugIn.bundle");
  ASSERT_NE(byName, nullptr) << QimLastLibraryError();
  EXPECT_TRUE(QimFreeLibrary(byName));

  // Copying char by char yields valid UTF-16 only because the path is ASCII.
  const std::u16string wide = u"" + std::u16string(plugIns.begin(), plugIns.end()) + u"/SysTestPlugIn.bundle";
  QimLibrary byWidePath = QimLoadLibrary(wide.c_str());
  ASSERT_NE(byWidePath, nullptr) << QimLastLibraryError();
  EXPECT_TRUE(QimFreeLibrary(byWidePath));

  // 0xD800 opens a surrogate pair that 'x' cannot complete, so the conversion fails before a path
  // is looked up.
  const char16_t loneSurrogate[] = {u'/', 0xD800, u'x', 0};
  EXPECT_EQ(QimLoadLibrary(loneSurrogate), nullptr);
  EXPECT_EQ(QimLoadLibrary(static_cast<const char16_t*>(nullptr)), nullptr);
  EXPECT_FALSE(QimFreeLibrary(nullptr));
}

TEST_F(StagedPlugIns, TwoPlugInsWithEqualExportsKeepTheirOwn) {
  Stage(plugIns + "/Copy.bundle");
  // The copy gets its own object name and identifier, while the code and export names stay equal.
  fs::rename(plugIns + "/Copy.bundle/Contents/MacOS/SysTestPlugIn.so", plugIns + "/Copy.bundle/Contents/MacOS/Copy.so");
  WriteText(plugIns + "/Copy.bundle/Contents/Info.plist",
            PlistText("<key>CFBundleIdentifier</key><string>com.test.Copy</string>\n"));
  QimLibrary first = QimLoadPlugIn("SysTestPlugIn.bundle");
  QimLibrary second = QimLoadPlugIn("Copy.bundle");
  ASSERT_TRUE(first && second) << QimLastLibraryError();
  auto countFirst = reinterpret_cast<CountFn>(QimGetProcAddress(first, "SysTestPlugInCountCalls"));
  auto countSecond = reinterpret_cast<CountFn>(QimGetProcAddress(second, "SysTestPlugInCountCalls"));
  ASSERT_TRUE(countFirst && countSecond);
  // Distinct addresses show that each handle resolves to its own image. The counters confirm it:
  // two calls into the first give 1 and 2, and the second still starts at 1.
  EXPECT_NE(countFirst, countSecond);
  EXPECT_EQ(countFirst(), 1);
  EXPECT_EQ(countFirst(), 2);
  EXPECT_EQ(countSecond(), 1);
  QimFreeLibrary(first);
  QimFreeLibrary(second);
}

TEST_F(StagedPlugIns, CodeFromAnyOtherPlaceIsRefused) {
  Stage(root + "/Elsewhere/Stray.bundle");
  // This one lies below PlugIns but its parent is Nested, and the loader takes direct children
  // only.
  Stage(plugIns + "/Nested/Deep.bundle");
  // The link sits directly in PlugIns, but resolving it gives the path under Elsewhere, which is
  // what gets judged.
  ASSERT_EQ(::symlink((root + "/Elsewhere/Stray.bundle").c_str(), (plugIns + "/Linked.bundle").c_str()), 0);
  // The folder passes the location check and fails later, for want of an executable.
  MakePath(plugIns + "/Empty.bundle/Contents/MacOS");
  const struct {
    const char* label;
    std::string path;
  } cases[] = {
      {"where the build put it", QIM_TEST_PLUGIN_BUNDLE},
      {"outside the application", root + "/Elsewhere/Stray.bundle"},
      {"climbing out of PlugIns", plugIns + "/../../../Elsewhere/Stray.bundle"},
      {"a link in PlugIns leading out", plugIns + "/Linked.bundle"},
      {"a sub-folder of PlugIns", plugIns + "/Nested/Deep.bundle"},
      {"relative path", "Test.app/Contents/PlugIns/SysTestPlugIn.bundle"},
      {"missing bundle", plugIns + "/Missing.bundle"},
      {"bundle without its shared object", plugIns + "/Empty.bundle"},
      {"empty path", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    QimLibrary library = QimLoadLibrary(c.path);
    EXPECT_EQ(library, nullptr);
    // Each refusal must leave a reason, whichever check made it.
    EXPECT_FALSE(QimLastLibraryError().empty());
    QimFreeLibrary(library);
  }
  // The first name would lead back to a valid bundle, yet it is refused for its slash: the by-name
  // form takes a single folder entry, not a path.
  for (const char* name : {"../PlugIns/SysTestPlugIn.bundle", "Nested/Deep.bundle", "..", ""}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(QimLoadPlugIn(name), nullptr);
  }
}

TEST_F(StagedPlugIns, ComponentsInstalledForAllUsersOrShippedWithTheApplicationLoad) {
  // Points the all-users support folder into the scratch folder for this test, so nothing
  // installed on the machine matters.
  ScopedEnv local("QUILLORA_LOCAL_SUPPORT", root + "/local");
  for (const std::string& bundle : {root + "/local/Zovanta/Gallivo/SysTestPlugIn.bundle",
                                    app + "/Contents/SharedSupport/Zovanta/Gallivo/SysTestPlugIn.bundle"}) {
    SCOPED_TRACE(bundle);
    // Both bundles lie two folders below their support folder, which is allowed there, unlike in
    // PlugIns.
    Stage(bundle);
    QimLibrary library = QimLoadLibrary(bundle);
    ASSERT_NE(library, nullptr) << QimLastLibraryError();
    EXPECT_NE(QimGetProcAddress(library, "SysTestPlugInAnswer"), nullptr);
    QimFreeLibrary(library);
  }
}
