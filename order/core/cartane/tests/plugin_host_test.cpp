// Loads the staged Cartane bundle the way its hosts do: by path, binding the
// factory by name.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "order/opr/order_products.h"

namespace {

using namespace OrderProducts;

struct Identifier {
  const char* name;
  // Kept as a reference because the tests tell identifiers apart by address; a copied GUID would
  // never match &g_IHistoryManagerEx.
  const OPR_GUID& iid;
  bool creatable;  // made by the factory now
};

// Every identifier of the object model.
const Identifier kIdentifiers[] = {
    {"IOprUnknown", IID_IOprUnknown, false},
    {"ICartaneManager", g_ICartaneManager, true},
    {"IGlobalConfigEx", g_IGlobalConfigEx, true},
    {"IProductCatalog", g_IProductCatalog, false},
    {"IProductCatalogEx", g_IProductCatalogEx, true},
    {"ICatalog", g_ICatalog, false},
    {"IProduct", g_IProduct, false},
    {"IVendor", g_IVendor, false},
    {"IRegion", g_IRegion, false},
    {"IICC", g_IICC, false},
    {"IOPRSetting", g_IOPRSetting, false},
    {"IOurList", g_IOurList, false},
    {"ICart", g_ICart, false},
    {"ICartItem", g_ICartItem, true},
    {"ICreatedProduct", g_ICreatedProduct, true},
    {"IBundle", g_IBundle, true},
    {"IHistoryManager", g_IHistoryManager, false},
    {"IHistoryManagerEx", g_IHistoryManagerEx, true},
    {"IHistoryPrintOrder", g_IHistoryPrintOrder, false},
    {"IPriceList", g_IPriceList, true},
    {"ICatalogInfo", g_ICatalogInfo, true},
};

// Loads the bundle afresh for each test and looks up its factory by the exported name. Objects
// made by the factory run code inside the bundle, so a test has to release them before TearDown
// unloads it.
class CartaneBundle : public ::testing::Test {
 protected:
  void SetUp() override {
    // RTLD_NOW resolves undefined functions during loading, so a missing one fails here and not in
    // the middle of a test. RTLD_LOCAL keeps the bundle's symbols from satisfying lookups by
    // libraries loaded later.
    handle = dlopen(CARTANE_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    create = reinterpret_cast<PFN_CreateOPRObject>(dlsym(handle, "CreateOPRObject"));
    ASSERT_NE(create, nullptr);
  }
  void TearDown() override {
    // TearDown also runs after a fatal failure in SetUp, when the handle may still be null.
    if (handle) {
      EXPECT_EQ(dlclose(handle), 0);
    }
  }
  void* handle = nullptr;
  PFN_CreateOPRObject create = nullptr;
};

// Follows one object of each kind through its whole life. The factory hands it over with count 1,
// two successful queries bring it to 3, and three releases at the end bring it to 0. The refused
// queries in between must not change the count, or those last values would be off.
TEST_F(CartaneBundle, CreatesObjectsThatFollowTheCountingRules) {
  for (const Identifier& id : kIdentifiers) {
    if (!id.creatable) continue;
    // The extended interfaces answer their base identifier instead: below.
    if (&id.iid == &g_IHistoryManagerEx || &id.iid == &g_IProductCatalogEx) continue;
    SCOPED_TRACE(id.name);
    void* out = nullptr;
    ASSERT_EQ(create(id.iid, &out), 0);
    auto* object = static_cast<IOprUnknown*>(out);
    ASSERT_NE(object, nullptr);

    // 2 proves that the factory's reference is already counted.
    EXPECT_EQ(object->AddRef(), 2u);
    EXPECT_EQ(object->Release(), 1u);

    void* same = nullptr;
    ASSERT_EQ(object->QueryInterface(id.iid, &same), 0u);
    // Both queries must give the address the factory returned, since callers cast the untyped
    // pointer straight to an interface.
    EXPECT_EQ(same, out);
    void* unknown = nullptr;
    ASSERT_EQ(object->QueryInterface(IID_IOprUnknown, &unknown), 0u);
    EXPECT_EQ(unknown, out);
    EXPECT_EQ(object->AddRef(), 4u);  // one reference per out-pointer
    EXPECT_EQ(object->Release(), 3u);

    for (const Identifier& other : kIdentifiers) {
      // Skips the two identifiers the object does answer; every other one in the table has to be
      // refused.
      if (&other.iid == &id.iid || &other.iid == &IID_IOprUnknown) continue;
      // Points at a local variable, so a write by the refused query would show.
      void* untouched = &unknown;
      EXPECT_EQ(object->QueryInterface(other.iid, &untouched), OPR_E_NOINTERFACE) << other.name;
      EXPECT_EQ(untouched, &unknown);
    }
    EXPECT_EQ(object->QueryInterface(id.iid, nullptr), OPR_E_INVALIDARG);

    // Gives back the two query references and the factory's own, in no particular order because
    // they share one count.
    EXPECT_EQ(object->Release(), 2u);
    EXPECT_EQ(object->Release(), 1u);
    EXPECT_EQ(object->Release(), 0u);
  }
}

// The identifier used to create these objects is not one they answer. A caller holding such an
// object can query it only by the base identifier, although the pointer from the factory may be
// used as the extended interface.
TEST_F(CartaneBundle, ExtendedInterfacesAnswerTheirBaseIdentifierOnly) {
  struct Case {
    const char* name;
    const OPR_GUID& made;
    const OPR_GUID& answered;
  };
  const Case cases[] = {{"history manager", g_IHistoryManagerEx, g_IHistoryManager},
                        {"catalog", g_IProductCatalogEx, g_IProductCatalog}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    void* out = nullptr;
    ASSERT_EQ(create(c.made, &out), 0);
    auto* object = static_cast<IOprUnknown*>(out);
    void* same = nullptr;
    ASSERT_EQ(object->QueryInterface(c.answered, &same), 0u);
    EXPECT_EQ(same, out);
    // Being refused, this query adds no reference, so only the factory's and the first query's are
    // left to release.
    EXPECT_EQ(object->QueryInterface(c.made, &same), OPR_E_NOINTERFACE);
    EXPECT_EQ(object->Release(), 1u);
    EXPECT_EQ(object->Release(), 0u);
  }
}

// All three calls report failure with 1 and leave the object usable: the final Release still
// returns 0, so none of them kept a reference.
TEST_F(CartaneBundle, HistoryManagerNeedsConfiguration) {
  void* out = nullptr;
  ASSERT_EQ(create(g_IHistoryManagerEx, &out), 0);
  auto* manager = static_cast<IHistoryManagerEx*>(out);
  // Without configuration nothing can be read or started.
  EXPECT_EQ(manager->Init(), 1u);
  EXPECT_EQ(manager->TryStartUploading(), 1u);
  EXPECT_EQ(manager->SetGlobalConfig(nullptr), 1u);
  EXPECT_EQ(manager->Release(), 0u);
}

TEST_F(CartaneBundle, EveryCallMakesANewObject) {
  void* first = nullptr;
  void* second = nullptr;
  ASSERT_EQ(create(g_IGlobalConfigEx, &first), 0);
  ASSERT_EQ(create(g_IGlobalConfigEx, &second), 0);
  // Both objects are alive at this point, so different addresses prove that they are separate and
  // no shared instance is handed out.
  EXPECT_NE(first, second);
  EXPECT_EQ(static_cast<IOprUnknown*>(first)->Release(), 0u);
  EXPECT_EQ(static_cast<IOprUnknown*>(second)->Release(), 0u);
}

TEST_F(CartaneBundle, RefusesIdentifiersItDoesNotMake) {
  // A well-formed identifier that matches nothing in the table, unlike the known but not creatable
  // ones in the loop below.
  const OPR_GUID stranger = {0x01234567, 0x89AB, 0xCDEF, {1, 2, 3, 4, 5, 6, 7, 8}};
  int untouched = 0;
  // Aimed at a local so that any write to the out-pointer on refusal is noticed.
  void* out = &untouched;
  EXPECT_EQ(create(stranger, &out), static_cast<int>(OPR_E_UNKNOWNIID));
  EXPECT_EQ(out, &untouched);
  for (const Identifier& id : kIdentifiers) {
    if (id.creatable) continue;
    EXPECT_EQ(create(id.iid, &out), static_cast<int>(OPR_E_UNKNOWNIID)) << id.name;
    EXPECT_EQ(out, &untouched);
  }
  // Uses an identifier the factory does make, so the refusal can only come from the null
  // out-pointer.
  EXPECT_EQ(create(g_IPriceList, nullptr), static_cast<int>(OPR_E_INVALIDARG));
}

TEST_F(CartaneBundle, ExportsOnlyTheFactory) {
  // Internal classes stay inside the bundle: no C++ symbol of the order core is visible.
  EXPECT_EQ(dlsym(handle, "_ZN13OrderProducts13CGlobalConfigC1Ev"), nullptr);
  EXPECT_EQ(dlsym(handle, "_ZN13OrderProducts11CopyWStringEPKDsPDsPj"), nullptr);
  EXPECT_EQ(dlsym(handle, "_Z10qim_wcslenPKDs"), nullptr);
}

TEST_F(CartaneBundle, LeavesTheWebEngineUnloaded) {
  // WebKit's libraries come with the web engine module when the check-out first shows a page.
  EXPECT_EQ(dlopen("libwebkit2gtk-4.1.so.0", RTLD_NOW | RTLD_NOLOAD), nullptr);
}

TEST(CartaneStaging, BundleHasItsInfoPlistAndResources) {
  const std::string executable = CARTANE_PLUGIN_PATH;
  // Cuts the path at its last "/MacOS/". Were that part missing, substr would keep the whole path
  // and the comparison below would fail.
  const std::string contents = executable.substr(0, executable.rfind("/MacOS/"));
  EXPECT_EQ(contents + "/MacOS/Cartane.so", executable);
  EXPECT_EQ(access((contents + "/Info.plist").c_str(), R_OK), 0);
  EXPECT_EQ(access((contents + "/Resources/UI/opres.aui").c_str(), R_OK), 0);
}

TEST(CartaneStaging, WebEngineModuleIsInTheApplicationsFrameworks) {
  // Where the bundle's check-out opens it from.
  const std::string executable = CARTANE_PLUGIN_PATH;
  // Keeps the directory that holds the bundle; Frameworks is expected next to that directory,
  // hence the "..".
  const std::string plugIns = executable.substr(0, executable.rfind("/Cartane.bundle/"));
  EXPECT_EQ(access((plugIns + "/../Frameworks/libQuilloraWeb.so").c_str(), R_OK), 0);
}

}  // namespace
