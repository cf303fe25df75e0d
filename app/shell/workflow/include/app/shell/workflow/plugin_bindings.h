// What the controller asks of the Extras plug-in, the print-ordering library and the video
// plug-in, behind one interface. Until those bindings are installed every call answers "not
// available": no Extras, no order library (g_bOvelt 0), no video plug-in.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "qim/panel.h"

class PluginBindings {
 public:
  virtual ~PluginBindings() = default;

  // Extras: loaded or not, its operation for commands 1..5 and its product version text.
  virtual bool ExtrasLoaded() { return false; }
  virtual void ExtrasCommand(int32_t command) { (void)command; }
  virtual std::u16string ExtrasProductVersion() { return {}; }

  // The print-ordering library: started (g_bOvelt), its panel, messages and close question.
  virtual int32_t InitOrderCenter() { return 0; }
  virtual void InitOrderPanel(qim::Panel* root) { (void)root; }
  virtual void UninitOrderPanel() {}
  virtual void UninitOrderCenter() {}
  virtual int32_t OnlineProcessMessage(uint32_t message, intptr_t word, intptr_t lparam, int32_t& handled) {
    (void)message, (void)word, (void)lparam, (void)handled;
    return 0;
  }
  // Non-zero refuses closing.
  virtual int32_t OnlineAskClose() { return 0; }

  // The video plug-in, while it owns the current step.
  virtual int32_t ProcessVideoPanel(uint32_t message, intptr_t word, intptr_t lparam, int32_t& handled) {
    (void)message, (void)word, (void)lparam, (void)handled;
    return 0;
  }
  // Commands, and CMD_QUERYSTATE with pointers to the two masks.
  virtual int32_t VideoDoCommand(int32_t command, intptr_t word, intptr_t lparam, int32_t& handled) {
    (void)command, (void)word, (void)lparam, (void)handled;
    return 0;
  }
  virtual void UnloadVideoPlugin() {}
};

// The installed bindings (the "not available" ones until others are set).
PluginBindings& GetPluginBindings();
// Replaces the bindings; null goes back to "not available".
void SetPluginBindings(std::unique_ptr<PluginBindings> bindings);

// The print-ordering library started.
extern int32_t g_bOvelt;
