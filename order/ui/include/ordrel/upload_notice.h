// Orders the uploader could not send because the order server could not be reached, as the
// order screens tell them: the history's state text carries a note, and at a start one
// message says that such orders are sent when the server can be reached. Main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace ordrel {

inline constexpr int32_t kStringServerNotReached = 62;
inline constexpr int32_t kStringOrdersWaitForServer = 63;
inline constexpr uint32_t kInformationStyle = 0x40;

// The order status file of the folder Ordrel's orders are kept in.
std::u16string OrderStatusFile();
// The state text as the history shows it: with the note when the server was not reached.
std::u16string StateWithUploadNote(const std::u16string& state, bool serverNotReached);
// Calls show once with the message when an order of statusFile counts as not reached, however
// many do; true when it did.
bool ShowUploadNotice(const std::u16string& statusFile, const std::function<void(const std::u16string&)>& show);
// Once per run: shows the message (over the main window) when the event loop next turns, so
// after the main window is up.
void ScheduleUploadNotice();

}  // namespace ordrel
