/*
 * Keeps one library handle and five entry pointers for the whole program, all static.
 * LoadPluginLibrary fills them, the forwarders test their own pointer before each call, and
 * UnLoadPluginLibrary clears them. UnInitVideoPanel must be called while the entries are still
 * bound, as unloading does not call it.
 */
#include "app/quillora/bindings/sprocka_lib.h"

#include "app/intake/filetypes/quv_function.h"
#include "platform/mac/bundle.h"

qim::pc::QimLibrary CSprockaLib::m_hVideoLib = nullptr;
InitVideoPanelProc CSprockaLib::m_fInitVideoPanel = nullptr;
VideoProcessMessageProc CSprockaLib::m_fProcessMessage = nullptr;
UninitVideoPanelProc CSprockaLib::m_fUnInitVideoPanel = nullptr;
VideoDoCommandProc CSprockaLib::m_fDoCommand = nullptr;
EnterVideoPanelProc CSprockaLib::m_fEnterVideoPanel = nullptr;

namespace {

template <class Proc>
Proc Bind(qim::pc::QimLibrary library, const char* name) {
  return reinterpret_cast<Proc>(qim::pc::QimGetProcAddress(library, name));
}

}  // namespace

int32_t CSprockaLib::LoadPluginLibrary() {
  // A failed load leaves the handle null, so the next call tries again.
  if (!m_hVideoLib) {
    const auto bundle = platform::mac::MainBundle();
    char16_t path[QUVFUNCTION::kPlugInPathCapacity] = {};
    if (bundle && QUVFUNCTION::GetPlugInFullPath(bundle.get(), u"Sprocka.bundle", path))
      m_hVideoLib = qim::pc::QimLoadLibrary(path);
  }
  if (m_hVideoLib) {
    m_fInitVideoPanel = Bind<InitVideoPanelProc>(m_hVideoLib, kInitVideoPanelExport);
    m_fProcessMessage = Bind<VideoProcessMessageProc>(m_hVideoLib, kVideoProcessMessageExport);
    m_fUnInitVideoPanel = Bind<UninitVideoPanelProc>(m_hVideoLib, kUninitVideoPanelExport);
    m_fDoCommand = Bind<VideoDoCommandProc>(m_hVideoLib, kVideoDoCommandExport);
    m_fEnterVideoPanel = Bind<EnterVideoPanelProc>(m_hVideoLib, kEnterVideoPanelExport);
  }
  // Only the handle counts here: 1 does not promise that all five entries were found.
  return m_hVideoLib ? 1 : 0;
}

void CSprockaLib::UnLoadPluginLibrary() {
  if (!m_hVideoLib) return;
  // The pointers are cleared along with the handle, so no forwarder can call into the freed
  // library.
  m_fInitVideoPanel = nullptr;
  m_fProcessMessage = nullptr;
  m_fUnInitVideoPanel = nullptr;
  m_fDoCommand = nullptr;
  m_fEnterVideoPanel = nullptr;
  qim::pc::QimFreeLibrary(m_hVideoLib);
  m_hVideoLib = nullptr;
}

int32_t CSprockaLib::InitVideoPanel(qim::Panel* main, qim::Panel* displayLayer, VideoPanelCallback panel,
                                    VideoMenuCallback menu, VideoResultCallback result) {
  // A 0 can mean an unbound entry or the plug-in's own answer; callers cannot tell which.
  return m_fInitVideoPanel ? m_fInitVideoPanel(main, displayLayer, panel, menu, result) : 0;
}

int32_t CSprockaLib::ProcessVideoPanel(uint32_t message, intptr_t word, intptr_t lparam, int32_t& handled) {
  // Without the entry, `handled` keeps the value the caller gave it.
  return m_fProcessMessage ? m_fProcessMessage(message, word, lparam, handled) : 0;
}

int32_t CSprockaLib::UnInitVideoPanel() {
  if (!m_fUnInitVideoPanel) return 0;
  // The entry's own result is not used; 1 says only that it was called.
  m_fUnInitVideoPanel();
  return 1;
}

int32_t CSprockaLib::DoCommand(uint32_t command, intptr_t word, intptr_t lparam, int32_t& handled) {
  return m_fDoCommand ? m_fDoCommand(command, word, lparam, handled) : 0;
}

int32_t CSprockaLib::EnterVideoPanel(char16_t* path) {
  return m_fEnterVideoPanel ? m_fEnterVideoPanel(path) : 0;
}
