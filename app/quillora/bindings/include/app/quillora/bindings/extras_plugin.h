// The Extras plug-in: Extras.bundle from the application's PlugIns folder, an instance made by
// the factories it lists for the Extras type, set up with the language folder's "Extras.plist",
// asked for menu commands 1 to 5 and the product version. Without the plug-in the commands do
// nothing and the version text is empty. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "qim/pc/library.h"

class ExtrasPlugIn {
 public:
  ExtrasPlugIn() = default;
  ~ExtrasPlugIn() { Release(); }
  ExtrasPlugIn(const ExtrasPlugIn&) = delete;
  ExtrasPlugIn& operator=(const ExtrasPlugIn&) = delete;

  // Loads the bundle and makes the instance; true when there is one.
  bool Load();
  // The instance goes first, then the plug-in.
  void Release();
  bool Loaded() const { return instance_ != nullptr; }
  // Commands 1..5; others are ignored.
  void Command(int32_t command);
  std::u16string ProductVersion();

 private:
  void SetUp();
  void ReleaseInstance();

  qim::pc::QimLibrary library_ = nullptr;
  void* instance_ = nullptr;
};
