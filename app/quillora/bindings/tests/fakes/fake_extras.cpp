// An Extras plug-in: one factory whose instance records which operation each call reached.
#include <string>

#include "app/shell/workflow/plugin_contracts.h"
#include "test_hooks.h"

namespace {

struct Instance {
  const ExtrasInterface* operations;
};

void Slot(const char* name) {
  BindingsTestRecord((std::string("extras:") + name).c_str());
}

// There is no real count: the instance lives until the first Release, which deletes it.
int32_t AddRef(void*) {
  return 1;
}
int32_t Release(void* instance) {
  Slot("2 release");
  delete static_cast<Instance*>(instance);
  return 0;
}
int32_t SetUp(void*, const char* url, int32_t reserved) {
  Slot(("3 set-up " + std::string(url) + " " + std::to_string(reserved)).c_str());
  return 0;
}
void Slot4(void*) {
  Slot("4");
}
void Slot5(void*) {
  Slot("5");
}
void Version(void*, char16_t* buffer) {
  const char16_t text[] = u"7.1 Extras";
  // The array size includes the closing zero, so 11 units are written for the 10 visible
  // characters; the caller's buffer must have room for them.
  for (size_t i = 0; i < sizeof text / sizeof *text; ++i) buffer[i] = text[i];
}
void Slot7(void*) {
  Slot("7");
}
void Slot8(void*) {
  Slot("8");
}
void Slot9(void*) {
  Slot("9");
}

// Position is the contract. With the leading null as index 0, Release sits at 2, Version at 6 and
// Slot9 at 9, matching the numbers in the records.
const ExtrasInterface kOperations{nullptr, &AddRef, &Release, &SetUp, &Slot4, &Slot5, &Version, &Slot7, &Slot8, &Slot9};

}  // namespace

extern "C" __attribute__((visibility("default"))) void* ExtrasFactory(const char* type) {
  // Another type gets null and leaves no record, so "extras:factory" stands for a successful
  // creation.
  if (std::string(type) != kExtrasPlugInType) return nullptr;
  Slot("factory");
  return new Instance{&kOperations};
}
