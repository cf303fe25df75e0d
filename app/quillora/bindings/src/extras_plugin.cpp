/*
 * Finds the factories a plug-in bundle lists in its property list and drives the instance they
 * make through a table of function pointers. Load fetches each factory from the library, keeps the
 * last instance made and passes it to SetUp. Commands and the version request then go through that
 * instance's table. Teardown runs in reverse, because the table's functions belong to the library.
 */
#include "app/quillora/bindings/extras_plugin.h"

#include <string>
#include <vector>

#include "app/shell/framework/string_res.h"
#include "app/shell/workflow/plugin_contracts.h"
#include "platform/mac/bundle.h"
#include "platform/mac/folders.h"

namespace {

constexpr char kBundleName[] = "Extras.bundle";

// An instance begins with a pointer to its function table, hence the double indirection. It must
// not be null, so callers make sure of instance_ first.
const ExtrasInterface& Operations(void* instance) {
  return **static_cast<ExtrasInterface**>(instance);
}

// The export names of the factories the bundle lists for the Extras type, in order.
std::vector<std::string> FactoryExports(const platform::mac::Bundle& bundle) {
  std::vector<std::string> names;
  const platform::mac::PlistValue* types = bundle.infoValue("CFPlugInTypes");
  const platform::mac::PlistValue* factories = bundle.infoValue("CFPlugInFactories");
  // The type's entry is an array of factory ids, and each id is the key of an export name in the
  // factories dictionary. Ids without a string name are skipped.
  const platform::mac::PlistValue* ids = types ? types->find(kExtrasPlugInType) : nullptr;
  if (!ids || !factories || !ids->asArray()) return names;
  for (const platform::mac::PlistValue& id : *ids->asArray()) {
    const std::string* key = id.asString();
    const platform::mac::PlistValue* name = key ? factories->find(*key) : nullptr;
    if (name && name->asString()) names.push_back(*name->asString());
  }
  return names;
}

}  // namespace

bool ExtrasPlugIn::Load() {
  // A second call first gives back the earlier instance and library.
  Release();
  library_ = qim::pc::QimLoadPlugIn(kBundleName);
  if (!library_) return false;
  const auto main = platform::mac::MainBundle();
  const auto bundle = main ? platform::mac::Bundle::Open(main->plugInsFolder() + "/" + kBundleName) : nullptr;
  if (!bundle) return false;
  for (const std::string& name : FactoryExports(*bundle)) {
    auto factory = reinterpret_cast<ExtrasFactoryProc>(qim::pc::QimGetProcAddress(library_, name.c_str()));
    void* instance = factory ? factory(kExtrasPlugInType) : nullptr;
    if (!instance) continue;
    // A later factory's instance takes the place of an earlier one.
    ReleaseInstance();
    instance_ = instance;
    SetUp();
  }
  return Loaded();
}

void ExtrasPlugIn::SetUp() {
  char folder[1024] = {};
  if (!GetAppLanguageFolder(folder, "ResDll")) return;
  const std::string url = "file://" + std::string(folder) + "Extras.plist";
  Operations(instance_).SetUp(instance_, url.c_str(), 0);
}

void ExtrasPlugIn::ReleaseInstance() {
  if (!instance_) return;
  Operations(instance_).Release(instance_);
  instance_ = nullptr;
}

void ExtrasPlugIn::Release() {
  ReleaseInstance();
  if (library_) qim::pc::QimFreeLibrary(library_);
  library_ = nullptr;
}

void ExtrasPlugIn::Command(int32_t command) {
  if (!instance_) return;
  const ExtrasInterface& operations = Operations(instance_);
  void (*const commands[])(void*) = {operations.Command1, operations.Command2, operations.Command3, operations.Command4,
                                     operations.Command5};
  // Command 1 takes index 0 and command 5 index 4; 0 or 6 calls nothing.
  if (command >= 1 && command <= 5) commands[command - 1](instance_);
}

std::u16string ExtrasPlugIn::ProductVersion() {
  if (!instance_) return {};
  // The extra element holds the terminator set below, even when the plug-in fills the whole
  // capacity.
  char16_t buffer[kExtrasVersionCapacity + 1] = {};
  Operations(instance_).ProductVersion(instance_, buffer);
  buffer[kExtrasVersionCapacity] = 0;
  return buffer;
}
