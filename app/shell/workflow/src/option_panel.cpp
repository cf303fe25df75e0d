/*
 * Ties a step's panel to the parent it is inserted into, and shows or hides it as the step comes
 * and goes. The active flag is separate from visibility: Show changes only what is seen. Without a
 * panel these calls do nothing.
 */
#include "app/shell/workflow/option_panel.h"

#include "app/shell/framework/qim_app.h"
#include "app/shell/workflow/main_frame.h"

COptionPanel::COptionPanel(qim::Panel* parent, const char* layout) : m_pParent(qim::Ref<qim::Panel>::Retained(parent)) {
  if (!parent || !CQUVQimApp::s_QimApp) return;
  m_pPanel = CQUVQimApp::s_QimApp->CreateLayout(layout);
  if (!m_pPanel) return;
  m_pPanel->InsertInto(parent, -1);
  m_pPanel->SetAnchor(3);
  m_pPanel->SetAnchor2(3);
}

COptionPanel::COptionPanel(qim::Panel* parent, qim::Panel* panel)
    : m_pParent(qim::Ref<qim::Panel>::Retained(parent)), m_pPanel(qim::Ref<qim::Panel>::Retained(panel)) {}

COptionPanel::~COptionPanel() {
  // Detaches only while the panel still sits in the original parent, leaving one that was moved
  // elsewhere in place.
  if (m_pPanel && m_pPanel->GetParent() == m_pParent.get()) m_pPanel->Detach();
  m_pPanel = {};
  m_pParent = {};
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

int32_t COptionPanel::IsVisible() const {
  return m_pPanel && m_pPanel->IsVisible() ? 1 : 0;
}
int32_t COptionPanel::IsEnabled() const {
  return m_pPanel && m_pPanel->IsEnabled() ? 1 : 0;
}

void COptionPanel::Show(int32_t show) {
  if (m_pPanel) m_pPanel->Show(show != 0);
}

void COptionPanel::Enable(int32_t enable) {
  if (m_pPanel) m_pPanel->Enable(enable != 0);
}

// Commands in `off` must be 0 to 31: {3} turns both masks into 0xFFFFFFF7. Zoom limits clear only
// the enabled bit. A null address gives false with nothing written.
bool AnswerMenuState(intptr_t word, intptr_t lparam, std::initializer_list<int32_t> off, bool canZoomIn,
                     bool canZoomOut) {
  auto* shown = reinterpret_cast<uint32_t*>(word);
  auto* enabled = reinterpret_cast<uint32_t*>(lparam);
  if (!shown || !enabled) return false;
  *shown = *enabled = 0xFFFFFFFFu;
  for (int32_t command : off) *shown &= ~(1u << command), *enabled &= ~(1u << command);
  if (!canZoomIn) *enabled &= ~(1u << CMD_ZOOMIN);
  if (!canZoomOut) *enabled &= ~(1u << CMD_ZOOMOUT);
  return true;
}
