/*
 * Loads a layout into a parent panel and shows, hides and finally detaches it; without a parent,
 * folder or layout m_pPanel stays null and both switches do nothing.
 */
#include "ordrel/option_panel.h"

#include "ordrel/order_folders.h"

namespace ordrel {

COptionPanel::COptionPanel(qim::Panel* parent, const char16_t* layout)
    : m_pParent(qim::Ref<qim::Panel>::Retained(parent)) {
  char16_t folder[kPathChars] = {};
  if (!parent || !GetOrdrelUIPath(nullptr, folder)) return;
  m_pPanel = LoadAui(folder, layout);
  if (!m_pPanel) return;
  m_pPanel->InsertInto(parent, -1);
  m_pPanel->SetAnchor(3);
  m_pPanel->SetAnchor2(3);
}

COptionPanel::~COptionPanel() {
  // A panel that has since been moved under another parent is left there.
  if (m_pPanel && m_pPanel->GetParent() == m_pParent.get()) m_pPanel->Detach();
}

void COptionPanel::ActiveSelf() {
  if (!m_pPanel) return;
  m_pPanel->Show(true);
  m_bActive = 1;
}

void COptionPanel::DeactiveSelf() {
  if (!m_pPanel) return;
  m_pPanel->Show(false);
  m_bActive = 0;
}

}  // namespace ordrel
