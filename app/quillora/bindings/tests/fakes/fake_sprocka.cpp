// A video plug-in with the five entries of the real one: it records each call and answers the
// menu-state query as the plug-in does.
#include <string>

#include "app/shell/workflow/plugin_contracts.h"
#include "test_hooks.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {
// Runs while the library is being loaded, before any entry can be called, so the record shows the
// load itself.
__attribute__((constructor)) void Loaded() {
  BindingsTestRecord("sprocka:loaded");
}
// Runs when the library is unloaded, or at process exit if it stays loaded until then.
__attribute__((destructor)) void Unloaded() {
  BindingsTestRecord("sprocka:unloaded");
}
}  // namespace

EXPORT int32_t InitVideoPanel(qim::Panel* main, qim::Panel* layer, VideoPanelCallback, VideoMenuCallback,
                              VideoResultCallback) {
  BindingsTestRecord(main && layer ? "sprocka:InitVideoPanel" : "sprocka:InitVideoPanel without panels");
  return 1;
}

EXPORT int32_t VideoProcessMessage(uint32_t, intptr_t, intptr_t, int32_t&) {
  return 0;
}

EXPORT int32_t DoCommand(uint32_t command, intptr_t word, intptr_t lparam, int32_t& handled) {
  // For this value `word` and `lparam` are addresses of 32-bit masks, not numbers. The query
  // returns before the record below and leaves `handled` alone, so menu updates do not fill the
  // log.
  if (command == 0xFFFFFFFFu) {
    // Collects the bits to switch off: 9 to 16, 18 to 21, 27 and 28, while bit 17 stays on. That
    // makes 0x183DFE00, so both masks receive the complement 0xE7C201FF.
    uint32_t cleared = (1u << 27) | (1u << 28);
    for (int bit = 9; bit <= 16; ++bit) cleared |= 1u << bit;
    for (int bit = 18; bit <= 21; ++bit) cleared |= 1u << bit;
    *reinterpret_cast<uint32_t*>(word) = ~cleared;
    *reinterpret_cast<uint32_t*>(lparam) = ~cleared;
    return 0;
  }
  BindingsTestRecord(("sprocka:DoCommand " + std::to_string(command)).c_str());
  handled = 1;
  return 0;
}

EXPORT int32_t EnterVideoPanel(char16_t* path) {
  std::string text = "sprocka:EnterVideoPanel ";
  // A null path ends the loop at once and leaves the record with nothing after its prefix.
  for (const char16_t* c = path; c && *c; ++c) text.push_back(char(*c));
  BindingsTestRecord(text.c_str());
  return 1;
}

EXPORT void UninitOrderPanel() {
  BindingsTestRecord("sprocka:UninitOrderPanel");
}
