// "carthistory.xml": the saved cart across a restart.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "cart_test_support.h"
#include "order_server/scratch_dir.h"
#include "order_test_env.h"

namespace OrderProducts {
namespace {

using carttest::Make;
using carttest::Utf8;

std::string Text(uint32_t (CBundle::*getter)(char16_t*, uint32_t*), CBundle* bundle) {
  char16_t buffer[512];
  uint32_t length = 512;
  return (bundle->*getter)(buffer, &length) == 0 ? Utf8(buffer) : "<none>";
}

// Each test works in its own scratch directory. Carts from NewCart share the manager and the
// folder but no items, so two of them in one test stand for a restart or for two running
// instances.
class CartFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ordertest::UseFolders(root_.Path());
    config_ = ordertest::MakeConfig(u"USD");
    manager_ = Make<carttest::CatalogOnlyManager>(config_);
  }
  void TearDown() override {
    // The manager's catalog was handed the raw config pointer, so the manager goes first and the
    // config last.
    manager_ = nullptr;
    config_->Release();
  }
  // Leaves the cart unloaded: the test decides when to call Init. The config is a parameter so
  // that a test can pass another currency or null.
  COprAutoPtr<CCart> NewCart(CGlobalConfig* config) {
    COprAutoPtr<CCart> cart = Make<CCart>(manager_.get(), nullptr);
    cart->SetGlobalConfig(config);
    return cart;
  }
  std::string CartPath() const { return Utf8(config_->GetUserOrderFolder()) + "/carthistory.xml"; }
  // The temporary stream closes at the end of the statement, so the file is complete before a
  // following Init reads it.
  void WriteCart(const std::string& xml) { std::ofstream(CartPath()) << xml; }

  ordersrv::ScratchDir root_;
  CGlobalConfig* config_ = nullptr;
  COprAutoPtr<carttest::CatalogOnlyManager> manager_;
};

// Compares the whole text that Uninit writes, so spacing, attribute order and bundle numbers count
// as well. A change to kFixtureBundles or kFixtureItems needs the same change in the fixture file.
TEST_F(CartFile, SavedFileHasTheDocumentedShape) {
  COprAutoPtr<CCart> cart = NewCart(config_);
  carttest::Fill(cart, carttest::kFixtureBundles, carttest::kFixtureItems);
  ASSERT_EQ(cart->Uninit(), 0u);
  EXPECT_EQ(carttest::ReadText(CartPath()), carttest::ReadText(std::string(CART_FIXTURES_DIR) + "/carthistory.xml"));
}

TEST_F(CartFile, CartSurvivesARestart) {
  {
    COprAutoPtr<CCart> cart = NewCart(config_);
    carttest::Fill(cart, carttest::kFixtureBundles, carttest::kFixtureItems);
    // Moves the mode off its default; otherwise the ePositionCrop check after the reload could not
    // tell a dropped value from a saved one. The nonzero subtotals in kFixtureItems do the same
    // for the subtotal.
    cart->Item(0)->Product(1)->SetPositionMode(ePositionFitIn);
    ASSERT_EQ(cart->Uninit(), 0u);
  }
  // The first cart went with its block, so whatever this one holds came from the file.
  COprAutoPtr<CCart> cart = NewCart(config_);
  ASSERT_EQ(cart->Init(), 0u);
  // Asserted, not expected, because the loop indexes kFixtureItems by the same number.
  ASSERT_EQ(cart->ItemCount(), carttest::kFixtureItems.size());
  for (uint32_t i = 0; i < cart->ItemCount(); ++i) {
    const carttest::ItemSpec& itemSpec = carttest::kFixtureItems[i];
    CCartItem* item = cart->Item(i);
    SCOPED_TRACE(i);
    EXPECT_EQ(item->CustomID(), itemSpec.customId);
    EXPECT_EQ(Utf8(item->CustomViewXml()), Utf8(itemSpec.customViewXml));
    EXPECT_EQ(item->Cart(), cart.get());
    ASSERT_EQ(item->ProductCount(), itemSpec.products.size());
    for (uint32_t j = 0; j < item->ProductCount(); ++j) {
      const carttest::ProductSpec& spec = itemSpec.products[j];
      CCreatedProduct* product = item->Product(j);
      EXPECT_EQ(product->ID(), spec.productId);
      EXPECT_EQ(product->Quantity(), spec.quantity);
      EXPECT_EQ(product->CustomID(), spec.customId);
      EXPECT_EQ(Utf8(product->CustomXml()), Utf8(spec.customXml));
      EXPECT_EQ(Utf8(product->CustomViewXml()), Utf8(spec.customViewXml));
      EXPECT_NE(product->Vendor(), nullptr);
      // Not kept in the file: back to their first values.
      EXPECT_EQ(product->Subtotal(), 0.0);
      EXPECT_EQ(product->PositionMode(), ePositionCrop);

      // Safe to index without a check for -1, since the three fixture products name bundles 0, 0
      // and 1.
      const carttest::BundleSpec& bundleSpec = carttest::kFixtureBundles[static_cast<std::size_t>(spec.bundle)];
      CBundle* bundle = product->Bundle();
      ASSERT_NE(bundle, nullptr);
      EXPECT_EQ(bundle->ID(), static_cast<uint32_t>(spec.bundle + 1));  // ids become their numbers
      EXPECT_EQ(bundle->CustomID(), bundleSpec.customId);
      EXPECT_EQ(Utf8(bundle->CustomViewXml()), Utf8(bundleSpec.customViewXml));
      EXPECT_EQ(bundle->Resource().type, bundleSpec.type);
      EXPECT_EQ(bundle->Resource().flag, bundleSpec.flag);
      EXPECT_EQ(Text(&CBundle::GetResourceFilePath, bundle), Utf8(bundleSpec.path));
    }
  }
  // The shared bundle is one object again.
  EXPECT_EQ(cart->Item(0)->Product(0)->Bundle(), cart->Item(0)->Product(1)->Bundle());
  // The title was given as "photo"; the extension came from /pictures/pano.jpg when the resource
  // was added.
  EXPECT_EQ(Text(&CBundle::GetResourceTitle, cart->Item(0)->Product(0)->Bundle()), "photo.jpg");
}

TEST_F(CartFile, ItemsOfAnotherCurrencyAreDropped) {
  WriteCart(R"(<?xml version="1.0"?>
<cart><shipaddresses/><bundles/><cartitems>
  <cartitem id="1" reqcurrency="USD" customid="1"/>
  <cartitem id="2" reqcurrency="EUR" customid="2"/>
  <cartitem id="3" customid="3"/>
  <cartitem id="4" reqcurrency="usd" customid="4"/>
</cartitems></cart>)");
  const struct {
    const char16_t* currency;
    std::vector<uint32_t> kept;  // custom ids
  } cases[] = {
      {u"USD", {1, 3}},  // no attribute counts as USD; the match is exact
      {u"EUR", {2}},
      {u"CAD", {}},
  };
  // The cases read one file in turn. EUR still finds item 2 after the USD cart left it out, so
  // loading does not remove the dropped items from the file. Item 4, written "usd", is kept in no
  // case.
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.currency));
    CGlobalConfig* config = ordertest::MakeConfig(c.currency);
    COprAutoPtr<CCart> cart = NewCart(config);
    // A load that keeps no item, as with CAD, still counts as a success.
    ASSERT_EQ(cart->Init(), 0u);
    std::vector<uint32_t> kept;
    for (uint32_t i = 0; i < cart->ItemCount(); ++i) kept.push_back(cart->Item(i)->CustomID());
    EXPECT_EQ(kept, c.kept);
    // The cart must go before the config it was given, as in TearDown.
    cart = nullptr;
    config->Release();
  }
}

// A product's bundleid is the position in the bundles list, counted from 1, and not the bundle's
// id attribute. With ids 40, 9 and 3 in the file, bundleid 2 finds the second bundle, /b.zip, and
// bundleid 1 finds the one with id 40.
TEST_F(CartFile, BundleNumbersCountTheBundlesInDocumentOrder) {
  WriteCart(R"(<?xml version="1.0"?>
<cart><shipaddresses/>
<bundles>
  <bundle customid="0" id="40"><customview/><resource title="a.jpg" type="JPG" path="/a.jpg" flag="1"/></bundle>
  <bundle customid="0" id="9"><customview/><resource title="b" type="zipjpg" path="/b.zip" flag="0"/></bundle>
  <bundle customid="0" id="3"><customview/><resource title="c.x" type="bmp" path="/c.x" flag="0"/></bundle>
</bundles>
<cartitems><cartitem id="1" reqcurrency="USD" customid="0">
  <createdproduct id="1001" bundleid="2" copys="1"/>
  <createdproduct id="1001" bundleid="0" copys="1"/>
  <createdproduct id="1001" bundleid="4" copys="1"/>
  <createdproduct id="1001" bundleid="1" copys="1"/>
  <createdproduct id="1001" bundleid="3" copys="1"/>
</cartitem></cartitems></cart>)");
  COprAutoPtr<CCart> cart = NewCart(config_);
  ASSERT_EQ(cart->Init(), 0u);
  CCartItem* item = cart->Item(0);
  // The products keep the file's order, bundleid 2, 0, 4, 1, 3, and the checks below go by that
  // index. Those whose bundle is not found stay in the item.
  ASSERT_EQ(item->ProductCount(), 5u);
  EXPECT_EQ(Text(&CBundle::GetResourceFilePath, item->Product(0)->Bundle()), "/b.zip");
  EXPECT_EQ(item->Product(0)->Bundle()->Resource().type, eResZipJpg);
  EXPECT_EQ(item->Product(1)->Bundle(), nullptr);                   // 0 names no bundle
  EXPECT_EQ(item->Product(2)->Bundle(), nullptr);                   // past the bundles read
  EXPECT_EQ(item->Product(3)->Bundle()->Resource().type, eResJpg);  // words read without case
  // The id attribute is still loaded as the bundle's own ID, though the lookup does not use it.
  EXPECT_EQ(item->Product(3)->Bundle()->ID(), 40u);
  EXPECT_EQ(item->Product(4)->Bundle()->Resource().type, eResNone);  // an unknown word
}

// A file that is no cart is kept aside, where the next save cannot reach it, and the log says
// where.
TEST_F(CartFile, UnreadableFilesLeaveTheCartEmpty) {
  const struct {
    const char* what;
    const char* xml;  // null: no file
  } cases[] = {
      {"missing file", nullptr},
      {"not XML", "<cart><bundles>"},
      {"no bundles", "<cart><cartitems><cartitem reqcurrency=\"USD\"/></cartitems></cart>"},
      {"no cart items", "<cart><bundles><bundle id=\"1\"/></bundles></cart>"},
  };
  const std::string folder = Utf8(config_->GetUserOrderFolder());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The previous case's Uninit may have left a cart file and its Init a damaged copy. Both are
    // cleared so that the count below belongs to this case alone.
    std::remove(CartPath().c_str());
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      if (entry.path().filename().string().rfind("carthistory.xml.damaged-", 0) == 0)
        std::filesystem::remove(entry.path());
    if (c.xml) WriteCart(c.xml);
    COprAutoPtr<CCart> cart = NewCart(config_);
    testing::internal::CaptureStderr();
    // A missing file gives the same result as a damaged one; the two differ only in whether a copy
    // is set aside.
    EXPECT_EQ(cart->Init(), 1u);
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_EQ(cart->ItemCount(), 0u);
    // Saves before the folder is searched, so the comparison below also shows that a save leaves
    // the set-aside text as it was.
    EXPECT_EQ(cart->Uninit(), 0u);
    std::vector<std::string> aside;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      if (entry.path().filename().string().rfind("carthistory.xml.damaged-", 0) == 0) aside.push_back(entry.path());
    // Asserted because aside[0] is read next.
    ASSERT_EQ(aside.size(), c.xml ? 1u : 0u);
    if (c.xml) {
      EXPECT_EQ(carttest::ReadText(aside[0]), c.xml);
      EXPECT_NE(told.find(aside[0]), std::string::npos) << told;
    }
  }
}

// Without a config both calls answer 1, whichever comes first.
TEST_F(CartFile, NothingIsSavedWithoutConfiguration) {
  COprAutoPtr<CCart> cart = NewCart(nullptr);
  EXPECT_EQ(cart->Uninit(), 1u);
  EXPECT_EQ(cart->Init(), 1u);
}

TEST_F(CartFile, AResourceTypeWithoutAWordReadsBackAsNoType) {
  COprAutoPtr<CCart> cart = NewCart(config_);
  // The value 9 has no entry in the word table of ResTypeWord, so the file cannot name the type.
  // The resource itself must survive with its type lost.
  carttest::Fill(cart, {{static_cast<EResType>(9), u"odd.bin", u"/odd.bin", 0, 0, u""}},
                 {{1, u"", {{1001, 1, 0, 0, u"", u""}}}});
  ASSERT_EQ(cart->Uninit(), 0u);
  COprAutoPtr<CCart> loaded = NewCart(config_);
  ASSERT_EQ(loaded->Init(), 0u);
  CBundle* bundle = loaded->Item(0)->Product(0)->Bundle();
  ASSERT_NE(bundle, nullptr);
  EXPECT_TRUE(bundle->HasResource());
  EXPECT_EQ(bundle->Resource().type, eResNone);
}

// One print of the picture at `path`, as the product setting panel makes it.
COprAutoPtr<CCartItem> PrintOf(const std::u16string& path) {
  // The local pointers let go on return, so the item keeps the product alive and the product the
  // bundle. The bundle gets no id here; the cart numbers it when the item joins.
  COprAutoPtr<CBundle> bundle = Make<CBundle>();
  bundle->AddResource(eResJpg, u"print", path.c_str(), 0, 1);
  COprAutoPtr<CCreatedProduct> product = Make<CCreatedProduct>();
  product->SetID(1001);
  product->SetQuantity(1);
  product->SetBundle(bundle);
  COprAutoPtr<CCartItem> item = Make<CCartItem>();
  item->AddProduct(product);
  return item;
}

// The upload copies the saved cart names, in its order.
std::vector<std::string> SavedCopies(CCart* cart) {
  // Reads the cart object, not the file, and only the first product of each item, so it needs
  // items that have a product with a bundle, such as PrintOf makes.
  std::vector<std::string> copies;
  for (uint32_t i = 0; i < cart->ItemCount(); ++i)
    copies.push_back(Text(&CBundle::GetResourceFilePath, cart->Item(i)->Product(0)->Bundle()));
  return copies;
}

// A child process that runs `body` and ends with its result (0 = every check held).
pid_t Child(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  // _exit skips destructors and exit handlers, so the child does not tear down the fixture it
  // inherited from the parent. Test assertions made in the child would not reach the parent
  // either, which is why body reports by number.
  if (pid == 0) ::_exit(body());
  return pid;
}

int ExitCode(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  // A signal becomes 128 plus its number, as shells do it: SIGKILL, 9, gives 137, well clear of
  // the small codes the bodies return.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST_F(CartFile, AnItemIsOnDiskTheMomentItIsAdded) {
  // Killed right after Add to cart, before anything stops the cart.
  const pid_t pid = Child([&] {
    COprAutoPtr<CCart> cart = NewCart(config_);
    // The result is not checked: there is no file yet, and Init answers 1 for that.
    cart->Init();
    // SIGKILL leaves no chance for a destructor or Uninit, so the parent can only find what
    // AddItem itself wrote.
    if (cart->AddItem(PrintOf(u"/upload/a.jpg")) != 0) return 1;
    ::raise(SIGKILL);
    return 2;
  });
  ASSERT_EQ(ExitCode(pid), 128 + SIGKILL);
  COprAutoPtr<CCart> cart = NewCart(config_);
  ASSERT_EQ(cart->Init(), 0u);
  EXPECT_EQ(SavedCopies(cart), std::vector<std::string>{"/upload/a.jpg"});
}

TEST_F(CartFile, InstancesAddingAtOnceKeepEveryItem) {
  constexpr int kInstances = 8;
  // The pipe is a starting gate. Nothing is ever written to it: each child blocks in read until
  // the last write end is closed, then gets 0 for end of file. A child must therefore close its
  // own copy of gate[1], or its read would never return.
  int gate[2];
  ASSERT_EQ(::pipe(gate), 0);
  std::vector<pid_t> children;
  for (int n = 0; n < kInstances; ++n) {
    children.push_back(Child([&, n] {
      ::close(gate[1]);
      // Each instance has read the (empty) cart before any adds.
      COprAutoPtr<CCart> cart = NewCart(config_);
      cart->Init();
      char go;
      if (::read(gate[0], &go, 1) != 0) return 3;
      const std::u16string copy = u"/upload/" + qim::pc::ToUtf16(std::to_string(n)) + u".jpg";
      if (cart->AddItem(PrintOf(copy)) != 0) return 1;
      // This second save must not drop what the other instances have added meanwhile.
      return cart->Uninit() == 0 ? 0 : 2;
    }));
  }
  ::close(gate[0]);
  ::close(gate[1]);  // every instance adds now
  for (pid_t child : children) EXPECT_EQ(ExitCode(child), 0);
  COprAutoPtr<CCart> cart = NewCart(config_);
  ASSERT_EQ(cart->Init(), 0u);
  std::vector<std::string> copies = SavedCopies(cart);
  // The order of arrival differs from run to run. Sorting as text matches the counting order of
  // the expected names only while the numbers have one digit: with more than ten instances
  // "10.jpg" would sort before "2.jpg".
  std::sort(copies.begin(), copies.end());
  std::vector<std::string> expected;
  for (int n = 0; n < kInstances; ++n) expected.push_back("/upload/" + std::to_string(n) + ".jpg");
  EXPECT_EQ(copies, expected);
}

// Two instances on one home: each sees what the other wrote at its next change, an item one
// removes does not come back from the other, and a change to an item (ModifyItem) is kept.
TEST_F(CartFile, InstancesShareOneSavedCart) {
  COprAutoPtr<CCart> first = NewCart(config_);
  COprAutoPtr<CCart> second = NewCart(config_);
  first->Init();
  second->Init();
  COprAutoPtr<CCartItem> a = PrintOf(u"/upload/a.jpg");
  ASSERT_EQ(first->AddItem(a), 0u);
  ASSERT_EQ(second->AddItem(PrintOf(u"/upload/b.jpg")), 0u);
  // The second cart loaded before the first item existed, so its own AddItem must have read the
  // file again and put the saved item ahead of its own.
  EXPECT_EQ(SavedCopies(second), (std::vector<std::string>{"/upload/a.jpg", "/upload/b.jpg"}));
  // The first cart knows only its own item here; saving brings in the other one instead of
  // overwriting it.
  ASSERT_EQ(first->Uninit(), 0u);
  EXPECT_EQ(SavedCopies(first), (std::vector<std::string>{"/upload/a.jpg", "/upload/b.jpg"}));
  EXPECT_EQ(first->Item(0), a.get());  // the caller's item stays the cart's item

  // Item 0 of the second cart is its own object for /upload/a.jpg, not the object a that the first
  // cart holds.
  ASSERT_EQ(second->RemoveItem(second->Item(0)), 0u);
  a->Product(0)->SetQuantity(5);
  // The item was removed by the other instance, so the change to quantity 5 is lost with it: the
  // call still succeeds, the first cart drops the item, and a no longer has a cart.
  ASSERT_EQ(first->ModifyItem(0), 0u);
  EXPECT_EQ(SavedCopies(first), std::vector<std::string>{"/upload/b.jpg"});
  EXPECT_EQ(a->Cart(), nullptr);

  first->Item(0)->Product(0)->SetQuantity(3);
  ASSERT_EQ(first->ModifyItem(0), 0u);
  // The second cart still holds quantity 1 in memory. Its save must take over the 3 from the file
  // and not write the 1 back.
  ASSERT_EQ(second->Uninit(), 0u);
  COprAutoPtr<CCart> reread = NewCart(config_);
  ASSERT_EQ(reread->Init(), 0u);
  ASSERT_EQ(SavedCopies(reread), std::vector<std::string>{"/upload/b.jpg"});
  EXPECT_EQ(reread->Item(0)->Product(0)->Quantity(), 3u);
  EXPECT_EQ(second->Item(0)->Product(0)->Quantity(), 3u);
}

// A cart file that cannot be written (a full disk, here a file size limit): every change is
// refused and undone, said on standard error naming the file, and the file keeps what it held.
TEST_F(CartFile, AFullDiskRefusesEveryChangeInWords) {
  {
    COprAutoPtr<CCart> cart = NewCart(config_);
    ASSERT_EQ(cart->AddItem(PrintOf(u"/upload/a.jpg")), 0u);
    ASSERT_EQ(cart->AddItem(PrintOf(u"/upload/b.jpg")), 0u);
  }
  const std::string before = carttest::ReadText(CartPath());
  int told[2];
  ASSERT_EQ(::pipe(told), 0);
  const pid_t pid = Child([&] {
    ::close(told[0]);
    ::dup2(told[1], STDERR_FILENO);
    // By default SIGXFSZ ends the process; ignored, it lets the write fail with EFBIG instead.
    std::signal(SIGXFSZ, SIG_IGN);
    // Set in the child only, so the parent can go on writing. It limits files and not pipes, so
    // the messages on standard error still get through.
    const rlimit limit{64, 64};  // less than an empty cart
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 9;
    COprAutoPtr<CCart> cart = NewCart(config_);
    if (cart->Init() != 0 || cart->ItemCount() != 2) return 1;
    // Kept to check at the end that the refused remove and clear left the very same object in the
    // cart, not a copy read back from the file.
    CCartItem* held = cart->Item(0);
    const struct {
      const char* what;
      std::function<uint32_t()> change;
    } changes[] = {
        {"add", [&] { return cart->AddItem(PrintOf(u"/upload/c.jpg")); }},
        {"remove", [&] { return cart->RemoveItem(held); }},
        {"clear", [&] { return cart->Clear(); }},
        {"modify",
         [&] {
           held->Product(0)->SetQuantity(9);
           return cart->ModifyItem(0);
         }},
        {"save", [&] { return cart->Uninit(); }},
    };
    int failed = 0;
    for (const auto& c : changes) {
      // Counted up first, so the exit code names the change: for "modify", the fourth, 14 means it
      // was not refused with EFBIG and 24 that the cart's contents differ afterwards.
      ++failed;
      // Cleared so that EFBIG left by the previous change cannot pass for this one.
      errno = 0;
      if (c.change() == 0 || errno != EFBIG) return 10 + failed;
      if (SavedCopies(cart) != std::vector<std::string>{"/upload/a.jpg", "/upload/b.jpg"}) return 20 + failed;
    }
    return cart->Item(0) == held ? 0 : 2;
  });
  ::close(told[1]);
  std::string stderrText;
  char buffer[512];
  // Read to the end before waiting for the child: a child blocked on a full pipe would never exit.
  // The loop ends because the parent has closed its own write end.
  for (ssize_t n; (n = ::read(told[0], buffer, sizeof buffer)) > 0;) stderrText.append(buffer, std::size_t(n));
  ::close(told[0]);
  EXPECT_EQ(ExitCode(pid), 0) << stderrText;
  EXPECT_EQ(carttest::ReadText(CartPath()), before);
  EXPECT_NE(stderrText.find("cannot write the cart " + CartPath() + ": File too large"), std::string::npos)
      << stderrText;
  // No half-written copy is left beside it.
  for (const auto& entry : std::filesystem::directory_iterator(Utf8(config_->GetUserOrderFolder()))) {
    const std::string name = entry.path().filename();
    // rfind with position 0 tests for a prefix. Of the names that begin like the cart file, just
    // the file and its lock may remain.
    if (name.rfind("carthistory.xml", 0) == 0) {
      EXPECT_TRUE(name == "carthistory.xml" || name == "carthistory.xml.lock") << name;
    }
  }
}

// The name the saved cart first had: the folder's name, a backslash and the file's name.
TEST_F(CartFile, TheCartIsFoundUnderItsFirstName) {
  // The backslash is an ordinary character in a POSIX name, so for a folder /x/orders this is a
  // file called "orders\carthistory.xml" in /x, beside the folder and not inside it.
  const std::string firstName = Utf8(config_->GetUserOrderFolder()) + "\\carthistory.xml";
  {
    COprAutoPtr<CCart> cart = NewCart(config_);
    ASSERT_EQ(cart->AddItem(PrintOf(u"/upload/old.jpg")), 0u);
  }
  std::filesystem::rename(CartPath(), firstName);
  COprAutoPtr<CCart> cart = NewCart(config_);
  ASSERT_EQ(cart->Init(), 0u);
  // Init finds the items under the old name; the move to the present one waits for the change
  // below.
  EXPECT_EQ(SavedCopies(cart), std::vector<std::string>{"/upload/old.jpg"});
  // The next change carries it over to the file's present name.
  ASSERT_EQ(cart->AddItem(PrintOf(u"/upload/new.jpg")), 0u);
  EXPECT_FALSE(std::filesystem::exists(firstName));
  COprAutoPtr<CCart> reread = NewCart(config_);
  ASSERT_EQ(reread->Init(), 0u);
  EXPECT_EQ(SavedCopies(reread), (std::vector<std::string>{"/upload/old.jpg", "/upload/new.jpg"}));
}

}  // namespace
}  // namespace OrderProducts
