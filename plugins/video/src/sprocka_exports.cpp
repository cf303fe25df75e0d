// The plug-in's entries, bound by name by the host. Each is safe before InitVideoPanel and
// after UninitOrderPanel, and nothing is thrown across them.
#include <memory>

#include "app/shell/workflow/plugin_contracts.h"
#include "sprocka_res.h"
#include "video_panel.h"

// C linkage keeps the names unmangled, and default visibility exports them even when the build
// hides symbols.
#define SPROCKA_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr char kBundleIdentifier[] = "com.zovanta.Sprocka";

// Null until InitVideoPanel succeeds and again after UninitOrderPanel, so the entries test it
// before use.
std::unique_ptr<sprocka::CVideoPanel>& VideoPanel() {
  static std::unique_ptr<sprocka::CVideoPanel> panel;
  return panel;
}

// Keeps a bundle found earlier, so both DLL_Init and InitVideoPanel can call it.
void ResolveBundle() {
  if (sprocka::g_hModule) return;
  sprocka::g_hModule = platform::mac::BundleWithIdentifier(kBundleIdentifier);
  // A copy renamed or re-identified still finds its own resources.
  if (!sprocka::g_hModule)
    sprocka::g_hModule = platform::mac::BundleForAddress(reinterpret_cast<const void*>(&ResolveBundle));
}

}  // namespace

SPROCKA_EXPORT void DLL_Init() {
  try {
    ResolveBundle();
  } catch (...) {
  }
}

// Drops this reference alone: a caller still holding the pointer from PluginBundle() keeps the
// bundle alive.
SPROCKA_EXPORT void DLL_Uninit() {
  sprocka::g_hModule = nullptr;
}

// The bundle must be known before the string table can be found, and both come before the panel. A
// second call ignores its arguments and just deactivates the existing panel. When construction
// throws, the holder stays null and a later call tries again.
SPROCKA_EXPORT int32_t InitVideoPanel(qim::Panel* main, qim::Panel* displayLayer, VideoPanelCallback panelProc,
                                      VideoMenuCallback menuProc, VideoResultCallback resultProc) {
  try {
    auto& panel = VideoPanel();
    if (!panel) {
      sprocka::g_MFramePanel = main;
      ResolveBundle();
      char16_t strings[sprocka::kPathChars] = {};
      sprocka::GetAuiPath(sprocka::g_hModule.get(), u"StringVideo.aui", strings);
      sprocka::InitRes(strings);
      panel =
          std::make_unique<sprocka::CVideoPanel>(displayLayer, u"step1_select.aui", panelProc, menuProc, resultProc);
    }
    if (!panel) return 0;
    panel->DeactiveSelf();
    return 1;
  } catch (...) {
    return 0;
  }
}

// Answers 1 in every case, also without a panel.
SPROCKA_EXPORT int32_t EnterVideoPanel(char16_t* path) {
  try {
    if (auto& panel = VideoPanel()) {
      panel->SetVideoFile(path);
      panel->ActiveSelf();
    }
  } catch (...) {
  }
  return 1;
}

// Without a panel the answer is 0 and `handled` is left untouched.
SPROCKA_EXPORT int32_t VideoProcessMessage(uint32_t message, intptr_t word, intptr_t lparam, int32_t& handled) {
  try {
    auto& panel = VideoPanel();
    return panel ? panel->ProcessMessage(message, word, lparam, handled) : 0;
  } catch (...) {
    return 0;
  }
}

SPROCKA_EXPORT int32_t DoCommand(uint32_t command, intptr_t word, intptr_t lparam, int32_t& handled) {
  try {
    auto& panel = VideoPanel();
    return panel ? panel->DoCommand(int32_t(command), word, lparam, handled) : 0;
  } catch (...) {
    return 0;
  }
}

SPROCKA_EXPORT void UninitOrderPanel() {
  try {
    // The panel goes first, so g_MFramePanel is still set while its destructor runs.
    VideoPanel().reset();
    sprocka::g_MFramePanel = nullptr;
  } catch (...) {
  }
}
