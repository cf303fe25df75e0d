/*
 * Wraps one instance of a print plug-in and the two print objects taken from it. LoadPlugIn must
 * make an instance before TakePrintInfo can fetch the settings and page format that the dialog
 * calls hand back to the plug-in. Teardown runs in reverse, since releasing the instance calls
 * through the plug-in's own table.
 */
#include "app/edit/print/print_plugin_binder.h"

#include <dlfcn.h>

#include "platform/mac/bundle.h"

using namespace platform::mac;

CPrintPlugin::~CPrintPlugin() {
  ClearPrintInfo();
  ReleaseInstance();
  plugIn_.reset();
}

void CPrintPlugin::ReleaseInstance() {
  if (instance_ && (*instance_)->Release) (*instance_)->Release(instance_);
  instance_ = nullptr;
}

int32_t CPrintPlugin::LoadPlugIn(const std::string& bundleFolder) {
  plugIn_ = PlugIn::Create(bundleFolder);
  if (!plugIn_) return 1;
  // The printing libraries under the plug-in keep process-wide state: once loaded, it stays.
  if (const auto bundle = Bundle::Open(bundleFolder))
    ::dlopen(bundle->executablePath().c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
  for (const std::string& factory : plugIn_->FactoriesForType(kPrintPlugInTypeId)) {
    if (void* made = plugIn_->CreateInstance(factory, kPrintPlugInTypeId)) {
      // Each factory that succeeds replaces the instance before it, so the last one wins. The
      // return value is 1 either way; callers check the instance.
      ReleaseInstance();
      instance_ = static_cast<PrintPlugInInstance>(made);
    }
  }
  return 1;
}

PMPrintSession CPrintPlugin::Session() const {
  return instance_ ? (*instance_)->Session(instance_) : nullptr;
}

int32_t CPrintPlugin::PageSetup() {
  if (!instance_) return 0x80;
  return (*instance_)->PageSetupDialog(instance_, pageFormat);
}

int32_t CPrintPlugin::PrintSetup() {
  if (!instance_) return 0x80;
  return (*instance_)->PrintDialog(instance_, printSettings, pageFormat);
}

void CPrintPlugin::TakePrintInfo() {
  if (!instance_) return;
  // Objects already held are kept; only ClearPrintInfo makes room for fresh ones.
  if (!printSettings) printSettings = (*instance_)->PrintSettings(instance_);
  if (!pageFormat) pageFormat = (*instance_)->PageFormat(instance_);
}

void CPrintPlugin::ClearPrintInfo() {
  if (pageFormat) PMRelease(pageFormat);
  if (printSettings) PMRelease(printSettings);
  pageFormat = nullptr;
  printSettings = nullptr;
}
