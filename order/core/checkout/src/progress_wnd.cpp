/*
 * Shows the progress of preparing an order in a small floating window driven by messages. Create
 * builds the window and InitUI sets the bar to 0 of 100; afterwards HandleMessage moves the bar,
 * changes the text or closes the window. Progress records travel through a mailbox whose address
 * comes in the message's word.
 */
#include "order/checkout/progress_wnd.h"

#include <algorithm>

#include "order/checkout/progress_mailbox.h"
#include "order/common/aui_loading.h"
#include "order/common/string_loader.h"

namespace OrderProducts {

namespace {

constexpr std::size_t kProgressPathCapacity = 1100;

}  // namespace

bool CProgressWnd::Create(const char16_t* layoutPath, const qim::Rect* rect, qim::Window* parent) {
  if (!CCornerQimWindow::Create(layoutPath, rect, parent, qim::kWindowClassFloating)) return false;
  return InitUI();
}

// The handler is installed as soon as the window exists, before InitUI runs. The minimum size is
// lifted to zero so the layout may be small.
void CProgressWnd::DidCreate() {
  CCornerQimWindow::DidCreate();
  SetMinSize({0, 0});
  SetMessageHandler(&CProgressWnd::HandleMessage, this);
}

bool CProgressWnd::InitUI() {
  if (!GetRoot()) return false;
  m_bar = FindAs<qim::ProgressBar>("hscrl_1");
  // The bar is optional: a layout without it still shows the texts, which is why later uses test
  // m_bar.
  if (m_bar) {
    m_bar->SetMin(0);
    m_bar->SetMax(100);
    m_bar->SetPos(0);
    m_bar->SetStep(1);
    m_bar->SetFlag(1);
    m_bar->Enable(true);
  }
  Reposition(qim::kCentreOnScreen);
  ShowText(kTextPreparing);
  if (qim::Element* extra = Find("view_2")) extra->Show(false);
  return true;
}

void CProgressWnd::ShowText(uint32_t id) {
  char16_t path[kProgressPathCapacity] = {};
  GetAuiPath(u"opres", path, nullptr, kProgressPathCapacity);
  CQimAuiLoader loader;
  const CQimStringW text = loader.LoadString(path, id);
  if (qim::Element* line = Find("view_11")) line->SetText(static_cast<const char16_t*>(text));
}

// Fills the bar whatever the last record said, so a finished step never stays at a partial value.
void CProgressWnd::Finish(uint32_t textId) {
  if (m_bar) m_bar->SetPos(100);
  ShowText(textId);
  if (qim::Element* extra = Find("view_2")) extra->Show(false);
}

int32_t CProgressWnd::HandleMessage(qim::Window&, uint32_t message, intptr_t word, intptr_t, int32_t& handled,
                                    void* user) {
  auto& self = *static_cast<CProgressWnd*>(user);
  switch (message) {
    case kMsgShowProgressWindow:
      self.Show(int32_t(word));
      break;
    case kMsgPreProgress: {
      auto* mailbox = reinterpret_cast<CProgressMailbox*>(word);
      PreProgressParam record;
      // An empty mailbox leaves the display as it is; the message still counts as handled.
      if (!mailbox || !mailbox->Take(record)) break;
      if (qim::Element* line = self.Find("view_11")) line->SetText(record.text);
      // Capped before the cast to a signed type, so 250 shows as 100 and a huge value cannot turn
      // negative.
      if (self.m_bar) self.m_bar->SetPos(int32_t(std::min<uint32_t>(record.percent, 100)));
      break;
    }
    case kMsgPreProcessDone:
      self.Finish(kTextPrepared);
      break;
    case kMsgWaitingForPayment:
      self.Finish(kTextWaitingForPayment);
      break;
    case kMsgCloseWindow:
      self.Close();
      break;
    default:
      // Returns before handled is set, leaving unknown messages to the toolkit.
      return 0;
  }
  handled = 1;
  return 0;
}

}  // namespace OrderProducts
