/*
 * Gathers the sentences the order core has left about settled orders and shows them together in
 * one message box. ScheduleSettledOrdersNotice adds an event source that looks at the start event
 * without blocking; once that is signaled, or there is none, the source removes itself and drains
 * the history manager through TakeSettledOrdersText.
 */
#include "ordrel/settled_orders_notice.h"

#include <vector>

#include "ordrel/order_center.h"
#include "ordrel/order_strings.h"
#include "ordrel/upload_notice.h"
#include "qim/window/application.h"

namespace ordrel {

// On entry length is the buffer's size. A zero result yields one sentence, a longer length asks
// for a bigger buffer and the same call again, and any other result ends the loop. Sentences are
// parted by a blank line.
std::u16string TakeSettledOrdersText(OrderProducts::IHistoryManager& history) {
  std::u16string text;
  std::vector<char16_t> buffer(kNameLength);
  for (;;) {
    uint32_t length = static_cast<uint32_t>(buffer.size());
    if (history.TakeSettledOrderText(buffer.data(), &length) == 0) {
      if (!text.empty()) text += u"\n\n";
      text += buffer.data();
    } else if (length > buffer.size()) {
      buffer.resize(length);
    } else {
      return text;
    }
  }
}

void ScheduleSettledOrdersNotice() {
  static uint32_t source = 0;
  if (source) return;
  source = qim::Application::Get().AddEventSource([] {
    qim::Application& loop = qim::Application::Get();
    COrderCenter* center = g_pOrderCenter;
    // The settling runs on the order core's start thread: its sentences are read after it.
    const bool waiting =
        center && center->m_startEvent && qim::pc::QimWaitEvent(center->m_startEvent, 0) != qim::pc::kQimWaitSignaled;
    if (waiting) return false;
    // Gone before the box runs its own loop, so it is shown once.
    loop.RemoveEventSource(source);
    source = 0;
    COprAutoPtr<OrderProducts::IHistoryManager> history =
        center ? center->GetHistoryManager() : COprAutoPtr<OrderProducts::IHistoryManager>();
    const std::u16string text = history.get() ? TakeSettledOrdersText(*history.get()) : std::u16string();
    if (!text.empty()) QMessageBox(loop.GetMainWindow(), text.c_str(), kInformationStyle, 0);
    return false;
  });
}

}  // namespace ordrel
