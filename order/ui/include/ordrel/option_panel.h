// The base of Ordrel's order screens: a layout from the order UI folder inside a parent panel,
// shown and hidden with the screen, and whether the screen is active. Main thread only.
#pragma once

#include <cstdint>

#include "qim/panel.h"

namespace ordrel {

class COptionPanel {
 public:
  // Loads `layout` from the order UI folder and puts it at the end of `parent`, filling it
  // (both anchors 3). Without a parent or a layout that loads the panel has no layout.
  COptionPanel(qim::Panel* parent, const char16_t* layout);
  virtual ~COptionPanel();
  COptionPanel(const COptionPanel&) = delete;
  COptionPanel& operator=(const COptionPanel&) = delete;

  // Show or hide the layout and set or clear the active flag; nothing without a layout.
  virtual void ActiveSelf();
  virtual void DeactiveSelf();
  virtual int32_t ProcessMessage(uint32_t message, intptr_t wparam, intptr_t lparam, int32_t& handled) = 0;
  virtual int32_t DoCommand(int32_t command, intptr_t wparam, intptr_t lparam, int32_t& handled) = 0;

  int32_t IsActive() const { return m_bActive; }
  qim::Panel* GetPanel() const { return m_pPanel.get(); }
  qim::Panel* GetParent() const { return m_pParent.get(); }

 private:
  qim::Ref<qim::Panel> m_pParent;
  qim::Ref<qim::Panel> m_pPanel;
  int32_t m_bActive = 0;
};

}  // namespace ordrel
