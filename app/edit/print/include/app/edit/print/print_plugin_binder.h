// The binder of the print plug-in "Print.bundle": the instance made by the last factory of the
// print plug-in type, with the page format and print settings taken from it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/mac/plug_in.h"
#include "platform/mac/print_plugin.h"

class CPrintPlugin {
 public:
  CPrintPlugin() = default;
  CPrintPlugin(const CPrintPlugin&) = delete;
  CPrintPlugin& operator=(const CPrintPlugin&) = delete;
  // Clears the print information, releases the instance, then the plug-in.
  ~CPrintPlugin();

  // Loads the bundle and makes an instance from every factory of the print type, keeping the
  // last; answers 1 whether or not one was made (Instance() tells).
  int32_t LoadPlugIn(const std::string& bundleFolder);
  platform::mac::PrintPlugInInstance Instance() const { return instance_; }
  // Whether the bundle loaded, with or without an instance.
  bool Loaded() const { return plugIn_ != nullptr; }
  platform::mac::PrintPlugInInterface* Ops() const { return instance_ ? *instance_ : nullptr; }
  platform::mac::PMPrintSession Session() const;

  // Entry 12 and 11; 0 when the user confirmed, 0x80 without an instance.
  int32_t PageSetup();
  int32_t PrintSetup();

  // Takes the print settings and page format from the instance when none are held yet.
  void TakePrintInfo();
  // Releases the page format and print settings.
  void ClearPrintInfo();

  platform::mac::PMPageFormat pageFormat = nullptr;
  platform::mac::PMPrintSettings printSettings = nullptr;
  platform::mac::PMRect paperRect;  // filled by the print step

 private:
  void ReleaseInstance();
  std::shared_ptr<platform::mac::PlugIn> plugIn_;
  platform::mac::PrintPlugInInstance instance_ = nullptr;
};
