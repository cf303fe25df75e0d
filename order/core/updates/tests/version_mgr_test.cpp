/*
 * Exercises CVersionMgr on real files in a scratch directory. Tests write a version file, load it
 * and change it, then read it back with a second manager, which shows what reached the disk as
 * opposed to what the first one holds in memory. The same sample file serves as the local one
 * wherever a test needs products.
 */
#include "order/updates/version_mgr.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "order_server/scratch_dir.h"
#include "qim/pc/utf.h"

namespace OrderProducts {
namespace {

class VersionMgrTest : public ::testing::Test {
 protected:
  // The temporary stream closes at the end of its statement, so the file is complete when the
  // returned path is used.
  std::u16string Write(const std::string& name, const std::string& xml) {
    std::ofstream(dir_ / name) << xml;
    return qim::pc::ToUtf16(dir_ / name);
  }
  std::string Read(const std::string& name) {
    std::ifstream in(dir_ / name);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ordersrv::ScratchDir dir_;
};

// The ids are out of order, 12 is there twice with versions 3 and 9, and 30 has no version at all.
const char kLocal[] =
    "<sales version=\"2.0\" language=\"en\"><catalog serverversion=\"1\" latestdate=\"2026-01-01\" site=\"a\"/>"
    "<currency>USD</currency><region>us</region><resource>"
    "<product id=\"12\" resversion=\"3\"/><product id=\"4\" resversion=\"1\"/><product id=\"12\" resversion=\"9\"/>"
    "<product id=\"30\"/></resource></sales>";

TEST_F(VersionMgrTest, LoadsProductsInIdOrderAndTheFirstEntryWins) {
  CVersionMgr versions;
  ASSERT_EQ(versions.LoadVersion(Write("resversion.xml", kLocal).c_str()), 1);
  EXPECT_EQ(versions.GetCatalogServerVersion(), 1u);
  EXPECT_EQ(qim::pc::ToUtf8(static_cast<const char16_t*>(versions.GetRegion())), "us");
  std::vector<std::pair<uint32_t, uint32_t>> seen;
  uint32_t id = 0, version = 0;
  for (int more = versions.GetProductFirstResVersion(&id, &version); more;
       more = versions.GetProductNextResVersion(&id, &version)) {
    seen.emplace_back(id, version);
  }
  // The walk follows the map's order, not the file's. Id 12 keeps the 3 of its first entry, and 30
  // is not listed.
  EXPECT_EQ(seen, (std::vector<std::pair<uint32_t, uint32_t>>{{4, 1}, {12, 3}}));
  EXPECT_EQ(versions.GetProductResVersionByProdID(30, &version), 0);
  // The walk left 3 in this variable, so the 0 shows that a failed lookup overwrites it.
  EXPECT_EQ(version, 0u);
}

TEST_F(VersionMgrTest, IncompleteFilesDoNotLoad) {
  // Each file breaks one condition of LoadVersion and meets the others as far as it can be read.
  const char* files[] = {
      "<sales><catalog serverversion=\"1\"/><resource/></sales>",  // no site
      "<sales><catalog site=\"a\"/><resource/></sales>",           // no server version
      "<sales><catalog serverversion=\"1\" site=\"a\"/></sales>",  // no resource
      "<sales><catalog serverversion=\"1\" site=\"a\">",           // not well-formed
  };
  for (const char* xml : files) {
    CVersionMgr versions;
    EXPECT_EQ(versions.LoadVersion(Write("v.xml", xml).c_str()), 0) << xml;
  }
  CVersionMgr versions;
  EXPECT_EQ(versions.LoadVersion(qim::pc::ToUtf16(dir_ / "missing.xml").c_str()), 0);
  // The path was recorded by the failed load, but there is no file to put versions into.
  EXPECT_EQ(versions.SaveProductVer(), 0);
}

TEST_F(VersionMgrTest, NewProductsJoinTheFileAtVersionZeroUntilSaved) {
  CVersionMgr versions;
  ASSERT_EQ(versions.LoadVersion(Write("resversion.xml", kLocal).c_str()), 1);
  EXPECT_EQ(versions.UpdateProductVer(12, 5), 1);  // listed: memory only
  EXPECT_EQ(versions.UpdateProductVer(77, 2), 0);  // new: written with version 0
  // A separate manager sees only the file, where the updates above have left 12 as it was and
  // added 77.
  CVersionMgr reread;
  ASSERT_EQ(reread.LoadVersion(qim::pc::ToUtf16(dir_ / "resversion.xml").c_str()), 1);
  // Starts at 99 so that the 0 is known to come from the file's entry.
  uint32_t version = 99;
  EXPECT_EQ(reread.GetProductResVersionByProdID(77, &version), 1);
  EXPECT_EQ(version, 0u);
  reread.GetProductResVersionByProdID(12, &version);
  // Changing a listed product did not touch the file, so it still has 3 and not 5.
  EXPECT_EQ(version, 3u);

  // Now both versions reach the file: 12 goes from 3 to 5, and 77 from the initial 0 to 2.
  ASSERT_EQ(versions.SaveProductVer(), 1);
  CVersionMgr saved;
  ASSERT_EQ(saved.LoadVersion(qim::pc::ToUtf16(dir_ / "resversion.xml").c_str()), 1);
  saved.GetProductResVersionByProdID(12, &version);
  EXPECT_EQ(version, 5u);
  saved.GetProductResVersionByProdID(77, &version);
  EXPECT_EQ(version, 2u);
}

// The new file differs from the local one in each value that is taken over, so a value left behind
// would show.
TEST_F(VersionMgrTest, CatalogInfoIsTakenOverButNeverTheProducts) {
  const std::u16string fresh = Write(
      "resversionnew.xml",
      "<sales version=\"2.1\" language=\"fr\"><catalog serverversion=\"7\" latestdate=\"2026-12-01\" site=\"b\"/>"
      "<currency>EUR</currency><region>fr</region><resource><product id=\"55\" resversion=\"4\"/></resource></sales>");
  CVersionMgr versions;
  ASSERT_EQ(versions.LoadVersion(Write("resversion.xml", kLocal).c_str()), 1);
  ASSERT_EQ(versions.SaveCatalogInfo(fresh.c_str()), 1);
  CVersionMgr reread;
  ASSERT_EQ(reread.LoadVersion(qim::pc::ToUtf16(dir_ / "resversion.xml").c_str()), 1);
  // The catalog information comes from the new file, while the list keeps product 4 and does not
  // gain 55.
  EXPECT_EQ(reread.GetCatalogServerVersion(), 7u);
  EXPECT_EQ(qim::pc::ToUtf8(static_cast<const char16_t*>(reread.GetSite())), "b");
  EXPECT_EQ(qim::pc::ToUtf8(static_cast<const char16_t*>(reread.GetRegion())), "fr");
  EXPECT_EQ(reread.GetProductResVersionByProdID(55, nullptr), 0);
  EXPECT_EQ(reread.GetProductResVersionByProdID(4, nullptr), 1);

  // Without a readable own file a new one is made, with an empty product list.
  CVersionMgr first;
  // The load fails but still records the path, which is where SaveCatalogInfo then creates the
  // file.
  EXPECT_EQ(first.LoadVersion(qim::pc::ToUtf16(dir_ / "none.xml").c_str()), 0);
  ASSERT_EQ(first.SaveCatalogInfo(fresh.c_str()), 1);
  CVersionMgr made;
  // Loading works because the new file was given a "resource" element, though an empty one, so the
  // walk below ends at once.
  ASSERT_EQ(made.LoadVersion(qim::pc::ToUtf16(dir_ / "none.xml").c_str()), 1);
  EXPECT_EQ(made.GetCatalogServerVersion(), 7u);
  uint32_t id = 0;
  EXPECT_EQ(made.GetProductFirstResVersion(&id, nullptr), 0);
  EXPECT_NE(Read("none.xml").find("<sales"), std::string::npos);

  // An unreadable new file ends the call before the manager's own file is opened.
  EXPECT_EQ(versions.SaveCatalogInfo(qim::pc::ToUtf16(dir_ / "absent.xml").c_str()), 0);
}

}  // namespace
}  // namespace OrderProducts
