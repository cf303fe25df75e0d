/*
 * Tells the user about orders that still wait for the server, as a suffix to a state text or as a
 * message box. ScheduleUploadNotice puts the check into the application's event loop, where
 * ShowUploadNotice asks about the status file and hands the text to its callback only when
 * something is waiting.
 */
#include "ordrel/upload_notice.h"

#include "app/shell/framework/string_res.h"
#include "order/common/upload_attempt.h"
#include "ordrel/order_center.h"
#include "ordrel/order_strings.h"
#include "qim/window/application.h"

namespace ordrel {

std::u16string OrderStatusFile() {
  return order_attempt::UserStatusFile(kOrderAppFolder, kOrderSubFolder);
}

// If the note resolves to an empty string, the state comes back without a trailing space.
std::u16string StateWithUploadNote(const std::u16string& state, bool serverNotReached) {
  if (!serverNotReached) return state;
  const std::u16string note = ResString(StringTable(), kStringServerNotReached);
  return note.empty() ? state : state + u" " + note;
}

bool ShowUploadNotice(const std::u16string& statusFile, const std::function<void(const std::u16string&)>& show) {
  if (order_attempt::OrdersServerNotReached(statusFile).empty()) return false;
  show(ResString(StringTable(), kStringOrdersWaitForServer));
  return true;
}

// The id stays nonzero after the event source is removed, so later calls in the process return at
// once.
void ScheduleUploadNotice() {
  static uint32_t source = 0;
  if (source) return;
  qim::Application& app = qim::Application::Get();
  source = app.AddEventSource([] {
    qim::Application& loop = qim::Application::Get();
    // Gone before the box runs its own loop, so it is shown once.
    loop.RemoveEventSource(source);
    ShowUploadNotice(OrderStatusFile(), [&loop](const std::u16string& text) {
      QMessageBox(loop.GetMainWindow(), text.c_str(), kInformationStyle, 0);
    });
    return false;
  });
}

}  // namespace ordrel
