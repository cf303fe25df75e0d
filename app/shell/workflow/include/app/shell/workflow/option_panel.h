// The base of every workflow step panel: owns the step's layout inside a parent panel, shows
// and hides it, and remembers whether the step is active. Only active panels are offered
// window messages and menu commands by the controller. Main thread only.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "qim/panel.h"

// Pseudo commands offered to the panels besides the menu commands.
inline constexpr int32_t CMD_QUERYSTATE = -1;  // word and long point at the two enable masks
inline constexpr int32_t CMD_SAVE = -2;        // save the result; the answer counts when handled
inline constexpr int32_t CMD_ASKCLOSE = -3;    // the panel decides about closing when it handles it
inline constexpr intptr_t CMD_SOURCE_MENU = 0x4000;

// A step's answer to CMD_QUERYSTATE for the masks at `word` and `lparam`: every command shown
// and enabled but those of `off`, zoom in and zoom out enabled only when the step can zoom that
// way. False, writing nothing, when a mask is missing.
bool AnswerMenuState(intptr_t word, intptr_t lparam, std::initializer_list<int32_t> off, bool canZoomIn,
                     bool canZoomOut);

class COptionPanel {
 public:
  // Makes the layout inside `parent` (at the end, both anchors 3); a null parent or a layout
  // that cannot be made leaves the panel without one.
  COptionPanel(qim::Panel* parent, const char* layout);
  // Adopts a layout that already exists.
  COptionPanel(qim::Panel* parent, qim::Panel* panel);
  virtual ~COptionPanel();
  COptionPanel(const COptionPanel&) = delete;
  COptionPanel& operator=(const COptionPanel&) = delete;

  // Show or hide the layout and set or clear the active flag; nothing without a layout.
  virtual void ActiveSelf();
  virtual void DeactiveSelf();
  virtual int32_t ProcessMessage(uint32_t message, intptr_t word, intptr_t lparam, int32_t& handled) = 0;
  virtual int32_t DoCommand(int32_t command, intptr_t word, intptr_t lparam, int32_t& handled) = 0;

  int32_t IsVisible() const;
  int32_t IsEnabled() const;
  // The layout only; the active flag stays.
  void Show(int32_t show);
  void Enable(int32_t enable);

  int32_t IsActive() const { return m_bActive; }
  qim::Panel* GetPanel() const { return m_pPanel.get(); }
  qim::Panel* GetParent() const { return m_pParent.get(); }

 private:
  qim::Ref<qim::Panel> m_pParent;
  qim::Ref<qim::Panel> m_pPanel;
  int32_t m_bActive = 0;
};
