/*
 * Runs the modal tips window, whose check box and tip index live in the shared settings object.
 * InitUI loads both after creation and WillClose stores them, so the end code does not affect what
 * is kept. Each button handler finds its dialog again through the user pointer.
 */
#include "app/shell/settings/tip_dlg.h"

#include "app/shell/framework/map_handler.h"
#include "app/shell/settings/setting.h"

#include "qim/button.h"
#include "qim/events.h"
#include "qim/window/application.h"
#include "qim/window/window_events.h"

namespace {

constexpr uint32_t kTipEscape = 27;
constexpr uint32_t kReturn = 13;
constexpr int32_t kTipWidth = 646;
constexpr int32_t kLowestMainHeight = 574;
constexpr int32_t kMainDefaultWidth = 1024;
constexpr int32_t kMainDefaultHeight = 600;

}  // namespace

CTipDlg::CTipDlg() {
  SetKeepCapture(1);
}

SRect32 CTipDlg::CreateRect(int32_t mainWidth, int32_t mainHeight) {
  if (mainHeight >= kLowestMainHeight) return {};
  // The window stays 10 below a low main window's height. A main window of 1024 by 480 gives 646
  // by 470, one of 600 by 500 gives 590 by 490. From a height of 574 on, the empty rectangle
  // leaves the size to the layout.
  return {0, 0, mainWidth < kTipWidth ? mainWidth - 10 : kTipWidth, mainHeight - 10};
}

void CTipDlg::ShowDialog(qim::Window* parent) {
  const qim::Window* main = parent ? parent : qim::Application::Get().GetMainWindow();
  // These sizes stand in when there is neither a parent nor a main window; a height of 600 selects
  // the layout's own size.
  int32_t width = kMainDefaultWidth, height = kMainDefaultHeight;
  if (main) {
    const qim::Rect bounds = main->GetBounds();
    width = bounds.right - bounds.left;
    height = bounds.bottom - bounds.top;
  }
  const SRect32 rect = CreateRect(width, height);
  if (Create("tipdlg.aui", &rect, parent)) {
    RepositionWindow(kQimCentreOnScreen);
    ShowWindow(qim::kShowNormal);
  }
  DoModal();
}

void CTipDlg::RegisterCallBacks() {
  CQUVQimDialog::RegisterCallBacks();
  // No event code is given here, so BtnCloseProc checks for the click itself. BtnNextProc is
  // registered for clicks alone and needs no such test.
  AddCallBack("butn_close1", &CTipDlg::BtnCloseProc);
}

void CTipDlg::DidCreate() {
  CQUVQimDialog::DidCreate();
  SetDefaultCallBackName("Button_OK1", kQimCallBackOK);
  InitUI();
}

void CTipDlg::InitUI() {
  AddCallBack("Button_OK", qim::kEventClick, &CTipDlg::BtnNextProc);
  if (auto* check = FindAs<qim::CheckBox>("chck")) check->SetCheck(g_setting.GetShowDayTips() != 0);
  currentTip_ = g_setting.GetDayTipsIndex();
  tips_.clear();
  if (currentTip_ >= 0 && currentTip_ < static_cast<long>(tips_.size())) tips_[std::size_t(currentTip_)]->Show(true);
}

void CTipDlg::WillClose() {
  if (auto* check = FindAs<qim::CheckBox>("chck")) g_setting.SetShowDayTips(check->GetCheck() ? 1 : 0);
  g_setting.SetDayTipsIndex(currentTip_);
  UnInitUI();
}

void CTipDlg::OnNext() {
  // Also keeps the remainder below from dividing by zero.
  if (tips_.empty()) return;
  if (currentTip_ >= 0 && currentTip_ < static_cast<long>(tips_.size())) tips_[std::size_t(currentTip_)]->Show(false);
  // Wraps from the last tip to the first: with three tips, 2 becomes 0.
  currentTip_ = (currentTip_ + 1) % static_cast<long>(tips_.size());
  tips_[std::size_t(currentTip_)]->Show(true);
}

int32_t CTipDlg::ProcessMessage(uint32_t message, uint32_t wparam, intptr_t, int32_t& handled) {
  if (message == qim::kMsgKeyDown && (wparam == kTipEscape || wparam == kReturn)) {
    handled = 1;
    EndDialog(-1);
  }
  return 0;
}

int32_t CTipDlg::BtnCloseProc(qim::Element*, int32_t code, void*) {
  if (code == qim::kEventClick) EndDialog(-1);
  return 0;
}

int32_t CTipDlg::BtnNextProc(qim::Element*, void*, void* user) {
  if (user) map_handler::OwnerOf<CTipDlg>(user)->OnNext();
  return 0;
}

int32_t CTipDlg::BtnCloseProc(qim::Element* element, int32_t code, void* data, void* user) {
  return user ? map_handler::OwnerOf<CTipDlg>(user)->BtnCloseProc(element, code, data) : 0;
}
