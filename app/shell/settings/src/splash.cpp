/*
 * Shows a centred start-up window with the product panel and, for a positive period, a timer on
 * its root panel. InitUI ties the panels to RootPanelProc, which stops the timer at the first tick
 * or mouse press but leaves the window up; closing is left to CloseSplash.
 */
#include "app/shell/settings/splash.h"

#include "product_panel.h"

#include "qim/events.h"

CSplash::CSplash(const char16_t* version) : version_(version ? version : u"") {}

int32_t CSplash::ShowSplash(const char* layout, long timerPeriod, int flag, qim::Window* parent) {
  timerPeriod_ = timerPeriod;
  flag_ = flag;
  if (!Create(layout, nullptr, parent)) return 0;
  RepositionWindow(kQimCentreOnScreen);
  ShowWindow(qim::kShowNormal);
  if (timerPeriod_ > 0)
    if (qim::Panel* root = GetCatalog()) root->SetTimer(static_cast<int32_t>(timerPeriod_));
  return 1;
}

void CSplash::CloseSplash() {
  // Makes a second call harmless, as the window is gone by then.
  if (!GetWindow()) return;
  // The handlers are taken off before Close, while the panels can still be looked up.
  RemoveCallBack("cata_Pro", -1);
  RemoveCallBack("cata_about", -1);
  if (qim::Panel* root = GetCatalog()) RemoveCallBack(root, -1);
  Close();
}

void CSplash::DidCreate() {
  CQUVQimModalWnd::DidCreate();
  InitUI();
}

void CSplash::InitUI() {
  if (qim::Panel* root = GetCatalog()) AddCallBack(root, -1, reinterpret_cast<void (*)()>(&CSplash::RootPanelProc));
  ShowProductPanel(*this, &CSplash::RootPanelProc, version_);
}

int32_t CSplash::ProcessMessage(uint32_t, uint32_t, intptr_t, int32_t&) {
  return 0;
}

int32_t CSplash::RootPanelProc(qim::Element* element, int32_t code, void*, void* user) {
  if (user && element && (code == qim::kEventTimer || code == qim::kEventMouseDown)) element->KillTimer();
  return 0;
}
