// What the controller and the steps ask of the Extras plug-in, the print-ordering library and
// the video plug-in, behind one interface. Until the program installs its bindings every call
// answers "not available": no Extras, no order library (g_bOvelt 0), no video plug-in.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "qim/panel.h"
#include "qim/picture/picture.h"

class PluginBindings {
 public:
  virtual ~PluginBindings() = default;

  // Extras: loaded at start-up and released when the controller goes; its operation for
  // commands 1..5 and its product version text.
  virtual void InitExtras() {}
  virtual void ReleaseExtras() {}
  virtual bool ExtrasLoaded() { return false; }
  virtual void ExtrasCommand(int32_t command) { (void)command; }
  virtual std::u16string ExtrasProductVersion() { return {}; }

  // The print-ordering library. Start-up: the order center (g_bOvelt), the products queried on
  // a thread of their own, and the order frame on the root panel.
  virtual void StartOrdering(qim::Panel* root);
  // The start runs once for the root panel named here: the controller names it when it is built
  // and starts the ordering when the program is at rest; an order button pressed before then
  // starts it (OrderingReady).
  void SetOrderRoot(qim::Panel* root) { orderRoot_ = root; }
  void EnsureOrderingStarted();
  // The order frame and center go when the ordering started; the root named next starts afresh.
  void StopOrdering();
  // The contract of every order button: starts the ordering when it has not started yet, waits
  // for the start-up (with the progress window, which offers Cancel) and asks for the products
  // again when needed. False after message 0xF5 (the error icon): ordering is not available or
  // the wait was cancelled.
  virtual bool OrderingReady();
  virtual int32_t InitOrderCenter() { return 0; }
  virtual void InitOrderPanel(qim::Panel* root) { (void)root; }
  // The library takes its own reference to the picture; 1 source result view, 2 edit, 3 print.
  virtual int32_t EnterProductSetting(qim::Picture* picture, int32_t source) {
    (void)picture, (void)source;
    return 1;
  }
  virtual int32_t EnterShoppingCart(int32_t unused) {
    (void)unused;
    return 1;
  }
  virtual void UninitOrderPanel() {}
  virtual void UninitOrderCenter() {}
  virtual int32_t OnlineProcessMessage(uint32_t message, intptr_t word, intptr_t lparam, int32_t& handled) {
    (void)message, (void)word, (void)lparam, (void)handled;
    return 0;
  }
  // Non-zero refuses closing.
  virtual int32_t OnlineAskClose() { return 0; }

  // The video plug-in. Entering the video step with a video: loads and binds the plug-in, makes
  // its panel, activates step 13 and opens the video; 0 (nothing changed) when the plug-in is
  // missing or its panel could not be made.
  virtual int32_t EnterVideoStep(const char16_t* path) {
    (void)path;
    return 0;
  }
  // Re-enters the video step with the video the plug-in had; 0 when not bound.
  virtual int32_t ReenterVideoPanel() { return 0; }
  // While the plug-in owns the current step.
  virtual int32_t ProcessVideoPanel(uint32_t message, intptr_t word, intptr_t lparam, int32_t& handled) {
    (void)message, (void)word, (void)lparam, (void)handled;
    return 0;
  }
  // Commands, and CMD_QUERYSTATE with pointers to the two masks.
  virtual int32_t VideoDoCommand(int32_t command, intptr_t word, intptr_t lparam, int32_t& handled) {
    (void)command, (void)word, (void)lparam, (void)handled;
    return 0;
  }
  // The plug-in's panel goes, then the plug-in.
  virtual void UnloadVideoPlugin() {}

 private:
  qim::Panel* orderRoot_ = nullptr;
  bool orderingStarted_ = false;
};

// The installed bindings (the "not available" ones until others are set).
PluginBindings& GetPluginBindings();
// Replaces the bindings; null goes back to "not available".
void SetPluginBindings(std::unique_ptr<PluginBindings> bindings);

// The print-ordering library started.
extern int32_t g_bOvelt;

// Shown when ordering is not available.
inline constexpr int32_t kMsgOrderingNotAvailable = 0xF5;
