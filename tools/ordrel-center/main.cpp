// ordrel-center: binds Cartane exactly as Ordrel's order center does, waits for the
// catalog, and prints the products and the prices asked for; or puts a print of a photo
// into the cart through the product setting panel.
//
//   ordrel-center [--app Quillora.app] [--price WxH:HEIGHT:MATERIAL]...
//   ordrel-center [--app Quillora.app] --add PHOTO:HEIGHT:MATERIAL:QTY [--snap FILE.png]
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "add_print.h"
#include "ordrel/order_center.h"
#include "ordrel/orphan_copies.h"
#include "platform/mac/bundle.h"
#include "qim/pc/utf.h"

namespace {

// One --price argument in parsed form; the four fields go to CalcPrice in this order.
struct PriceQuery {
  int sideA = 0, sideB = 0, height = 0;
  std::string material;
};

// "10x15:10:Matte" gives sides 10 and 15, height 10 and material "Matte", with consumed = 14, the
// full length. %n does not count as a conversion, hence the comparison with 4.
bool ParsePrice(const char* text, PriceQuery& query) {
  // Room for the 63 characters the format allows and the terminator. A longer material, or one
  // followed by another colon, leaves text unread and is rejected by the check on text[consumed].
  char material[64] = {};
  int consumed = 0;
  if (std::sscanf(text, "%dx%d:%d:%63[^:]%n", &query.sideA, &query.sideB, &query.height, material, &consumed) != 4 ||
      text[consumed] != 0) {
    return false;
  }
  query.material = material;
  return true;
}

// Status 2 stands for a bad command line, as it does for a malformed --price or --add value;
// failures at run time return 1.
int Usage() {
  std::fputs(
      "usage: ordrel-center [--app Quillora.app] [--price WxH:HEIGHT:MATERIAL]...\n"
      "       ordrel-center [--app Quillora.app] --add PHOTO:HEIGHT:MATERIAL:QTY [--snap FILE.png]\n",
      stderr);
  return 2;
}

std::string Narrow(const char16_t* text) {
  return qim::pc::ToUtf8(text);
}

}  // namespace

int main(int argc, char** argv) {
  std::string app = QUILLORA_APP_DIR;
  std::vector<PriceQuery> queries;
  ordrelcenter::AddRequest add;
  bool adding = false;
  // An option that needs a value but comes last fails its i + 1 < argc test and falls through to
  // the usage text.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--app") == 0 && i + 1 < argc) {
      app = argv[++i];
    } else if (std::strcmp(argv[i], "--price") == 0 && i + 1 < argc) {
      PriceQuery query;
      // The index is advanced inside the call, so argv[i] in the message below is already the
      // value and not the option.
      if (!ParsePrice(argv[++i], query)) {
        std::fprintf(stderr, "ordrel-center: bad price query \"%s\" (want WxH:HEIGHT:MATERIAL)\n", argv[i]);
        return 2;
      }
      queries.push_back(query);
    } else if (std::strcmp(argv[i], "--add") == 0 && i + 1 < argc) {
      if (!ordrelcenter::ParseAdd(argv[++i], add)) {
        std::fprintf(stderr, "ordrel-center: bad print \"%s\" (want PHOTO:HEIGHT:MATERIAL:QTY)\n", argv[i]);
        return 2;
      }
      adding = true;
    } else if (std::strcmp(argv[i], "--snap") == 0 && i + 1 < argc) {
      // Stored in the same request that --add fills. ParseAdd does not write this field, so the
      // two options may come in either order; without --add it has no effect.
      add.snapshot = argv[++i];
    } else {
      return Usage();
    }
  }
  // Tried first so that a wrong path gets its own message instead of showing up as a failed bind.
  if (!platform::mac::Bundle::Open(app)) {
    std::fprintf(stderr, "ordrel-center: no application at %s\n", app.c_str());
    return 1;
  }
  // Must come before the order center is constructed below, which binds from this application.
  platform::mac::SetMainBundleFolder(app);

  const auto start = std::chrono::steady_clock::now();
  ordrel::COrderCenter center;
  if (!center.IsBound()) {
    std::fprintf(stderr, "ordrel-center: Cartane could not be bound from %s\n", app.c_str());
    return 1;
  }
  if (!center.QueryProduct()) {
    // A home that takes no writes keeps the catalog from being saved: that is the cause to name.
    const std::string problem = ordrel::OrderDataFolderProblem();
    if (!problem.empty()) {
      std::fprintf(stderr, "ordrel-center: %s, so the catalog could not be read\n", problem.c_str());
    } else {
      std::fputs("ordrel-center: the catalog could not be read\n", stderr);
    }
    return 1;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // With --add the product list is not printed and --price queries go unanswered.
  if (adding) return ordrelcenter::AddPrint(center, add);

  for (const ordrel::_tagProductInfo* product : center.m_products) {
    std::printf("product id=%u height=%d width=%d max=%d material=%s price=%.2f\n", product->id, product->height,
                product->width, product->maxWidth, Narrow(product->material).c_str(), product->price);
  }
  for (const PriceQuery& query : queries) {
    int units = 0;
    const std::u16string material = qim::pc::ToUtf16(query.material);
    // The price comes back as the return value and the number of units through the pointer. The
    // material string has to live until the call returns, as only its character pointer is passed.
    const float price = center.CalcPrice(query.sideA, query.sideB, query.height, material.c_str(), &units);
    std::printf("price %dx%d %d %s = %.2f units=%d\n", query.sideA, query.sideB, query.height, query.material.c_str(),
                price, units);
  }
  std::printf("products=%zu chips=%zu seconds=%.1f\n", center.m_products.size(), center.m_chips.size(), seconds);
  return 0;
}
