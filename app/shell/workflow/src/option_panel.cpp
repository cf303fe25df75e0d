#include "app/shell/workflow/option_panel.h"

#include "app/shell/qim_app.h"

COptionPanel::COptionPanel(qim::Panel* parent, const char* layout)
    : m_pParent(qim::Ref<qim::Panel>::Retained(parent)) {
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

int32_t COptionPanel::IsVisible() const { return m_pPanel && m_pPanel->IsVisible() ? 1 : 0; }
int32_t COptionPanel::IsEnabled() const { return m_pPanel && m_pPanel->IsEnabled() ? 1 : 0; }

void COptionPanel::Show(int32_t show) {
  if (m_pPanel) m_pPanel->Show(show != 0);
}

void COptionPanel::Enable(int32_t enable) {
  if (m_pPanel) m_pPanel->Enable(enable != 0);
}
