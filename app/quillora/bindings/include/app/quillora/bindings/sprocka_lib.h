// The video plug-in binder: Sprocka.bundle from the application's PlugIns folder, loaded on the
// first video and kept until the controller goes, and its five entries bound by name on the
// plug-in's own handle. Every forwarder answers 0 while its entry is not bound. Main thread only.
#pragma once

#include <cstdint>

#include "app/shell/workflow/plugin_contracts.h"
#include "qim/pc/library.h"

class CSprockaLib {
 public:
  virtual ~CSprockaLib() = default;

  // Loads the bundle when not loaded yet, then (also on later calls) binds the five entries.
  // Non-zero when the plug-in is loaded.
  static int32_t LoadPluginLibrary();
  static void UnLoadPluginLibrary();
  static bool IsLoaded() { return m_hVideoLib != nullptr; }

  static int32_t InitVideoPanel(qim::Panel* main, qim::Panel* displayLayer, VideoPanelCallback panel,
                                VideoMenuCallback menu, VideoResultCallback result);
  static int32_t ProcessVideoPanel(uint32_t message, intptr_t word, intptr_t lparam, int32_t& handled);
  static int32_t UnInitVideoPanel();
  static int32_t DoCommand(uint32_t command, intptr_t word, intptr_t lparam, int32_t& handled);
  static int32_t EnterVideoPanel(char16_t* path);

 private:
  static qim::pc::QimLibrary m_hVideoLib;
  static InitVideoPanelProc m_fInitVideoPanel;
  static VideoProcessMessageProc m_fProcessMessage;
  static UninitVideoPanelProc m_fUnInitVideoPanel;
  static VideoDoCommandProc m_fDoCommand;
  static EnterVideoPanelProc m_fEnterVideoPanel;
};
