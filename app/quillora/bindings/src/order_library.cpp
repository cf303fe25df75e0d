#include "app/quillora/bindings/order_library.h"

#include <dlfcn.h>

#include "platform/mac/bundle.h"

namespace {

int32_t NoCenter() {
  return 0;
}
int32_t NoPanel(qim::Panel*, OrderPanelCallback) {
  return 1;
}
int32_t NoProductSetting(qim::Picture*, int32_t) {
  return 1;
}
int32_t NoCart(int32_t) {
  return 1;
}
int32_t NoMessage(uint32_t, intptr_t, intptr_t, int32_t&) {
  return 0;
}
void Nothing() {}
int32_t NoProblem(char16_t* text, int32_t capacity) {
  if (text && capacity > 0) text[0] = 0;
  return 0;
}

// Proc is deduced from the slot, so the slot's declared type must match the export; dlsym checks
// only the name. A missing name leaves the slot unchanged.
template <class Proc>
bool Take(void* library, const char* name, Proc& slot) {
  void* address = ::dlsym(library, name);
  if (!address) return false;
  slot = reinterpret_cast<Proc>(address);
  return true;
}

}  // namespace

OrderFunctions UnavailableOrderFunctions() {
  // The entries are positional and must follow the field order of OrderFunctions. NoCenter fills
  // three slots: its 0 means no center, no product and no objection to closing.
  return {&NoCenter,  &NoCenter, &NoPanel, &NoProductSetting, &NoCart,
          &NoMessage, &NoCenter, &Nothing, &Nothing,          &NoProblem};
}

bool BindOrderFunctions(const std::string& path, OrderFunctions& table) {
  if (path.empty()) return false;
  void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) return false;
  OrderFunctions bound{};
  const bool all = Take(library, kOrderExports[0], bound.InitOrderCenter) &&
                   Take(library, kOrderExports[1], bound.QueryProduct) &&
                   Take(library, kOrderExports[2], bound.InitOrderPanel) &&
                   Take(library, kOrderExports[3], bound.EnterProductSetting) &&
                   Take(library, kOrderExports[4], bound.EnterShoppingCart) &&
                   Take(library, kOrderExports[5], bound.OnlineProcessMessage) &&
                   Take(library, kOrderExports[6], bound.OnlineAskClose) &&
                   Take(library, kOrderExports[7], bound.UninitOrderPanel) &&
                   Take(library, kOrderExports[8], bound.UninitOrderCenter);
  // If the seventh name is missing, six slots of `bound` are already filled, but `table` still
  // holds its old functions.
  if (!all) {
    ::dlclose(library);
    return false;
  }
  if (!Take(library, kOrderingProblemExport, bound.OrderingProblem)) bound.OrderingProblem = &NoProblem;
  table = bound;
  return true;
}

std::string OrderLibraryPath() {
  const auto bundle = platform::mac::MainBundle();
  return bundle ? bundle->frameworksFolder() + "/libOrdrel.so" : std::string();
}
