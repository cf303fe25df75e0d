/*
 * Gives the host plain functions to start, drive and stop ordering. Two globals carry the state:
 * the order center, made by InitOrderCenter, and the frame, made by InitOrderPanel. The calls in
 * between forward to the frame or the center if it exists, and otherwise do nothing or answer 0.
 * Teardown deletes each object and nulls its global, so a later call finds it absent and Init can
 * make it again.
 */
#include "ordrel/order_exports.h"

#include <filesystem>
#include <new>

#include "ordrel/globals.h"
#include "ordrel/order_center.h"
#include "ordrel/order_folders.h"
#include "ordrel/order_strings.h"
#include "ordrel/orphan_copies.h"
#include "ordrel/settled_orders_notice.h"
#include "ordrel/upload_notice.h"
#include "qim/list/list_control.h"
#include "qim/pc/utf.h"
#include "qlog/log.h"

namespace {

// The list control is part of the toolkit here: registering it cannot fail.
void LoadListControl() {
  qim::RegisterListKinds();
}

void LoadStrings() {
  char16_t folder[ordrel::kPathChars] = {};
  if (!ordrel::GetOrdrelUIPath(nullptr, folder)) return;
  const std::u16string table = std::u16string(folder) + u"/OveltRes.aui";
  std::error_code error;
  // A missing file does not stop the start: string lookups answer 0 as long as no table is loaded.
  if (std::filesystem::exists(std::filesystem::path(table), error)) ordrel::InitRes(table.c_str());
}

}  // namespace

int32_t InitOrderCenter() {
  if (ordrel::g_pOrderCenter) return 1;
  LoadStrings();
  qlog::Debug("start");
  LoadListControl();
  try {
    // If the constructor throws, the global stays null, so a later call tries again. The notices
    // below are scheduled only once a center exists.
    ordrel::g_pOrderCenter = new ordrel::COrderCenter();
  } catch (const std::exception& failure) {
    qlog::Error("Ordrel: the order center cannot be made: %s", failure.what());
    return 0;
  }
  ordrel::ScheduleUploadNotice();
  ordrel::ScheduleSettledOrdersNotice();
  return 1;
}

int32_t QueryProduct() {
  return ordrel::g_pOrderCenter ? ordrel::g_pOrderCenter->QueryProduct() : 0;
}

int32_t InitOrderPanel(qim::Panel* root, ordrel::OrderHostProc panelProc) {
  ordrel::g_dRatio = ordrel::OrderScreenRatio();
  // An existing frame is kept; root and panelProc of the later call are then ignored.
  if (!ordrel::g_OrderPanel) ordrel::g_OrderPanel = new ordrel::COrderFrame(root, panelProc);
  return 1;
}

int32_t EnterProductSetting(qim::Picture* picture, int32_t from) {
  if (ordrel::g_OrderPanel) ordrel::g_OrderPanel->EnterProductSetting(picture, from);
  return 1;
}

int32_t EnterShoppingCart(int32_t) {
  if (ordrel::g_OrderPanel) ordrel::g_OrderPanel->EnterShoppingCart(0);
  return 1;
}

int32_t OnlineProcessMessage(uint32_t message, intptr_t wparam, intptr_t lparam, int32_t& handled) {
  return ordrel::g_OrderPanel ? ordrel::g_OrderPanel->ProcessMessage(message, wparam, lparam, handled) : 0;
}

int32_t OnlineAskClose() {
  return ordrel::g_pOrderCenter && ordrel::g_OrderPanel ? ordrel::g_OrderPanel->AskClosePrompt() : 0;
}

void UninitOrderPanel() {
  ordrel::ReleaseRes();
  delete ordrel::g_OrderPanel;
  ordrel::g_OrderPanel = nullptr;
  ordrel::g_hFrameWnd = nullptr;
}

void UninitOrderCenter() {
  delete ordrel::g_pOrderCenter;
  ordrel::g_pOrderCenter = nullptr;
  ordrel::g_hListContainer = nullptr;
}

int32_t OrderingProblem(char16_t* text, int32_t capacity) {
  if (!text || capacity <= 0) return 0;
  text[0] = 0;
  try {
    const std::u16string problem = qim::pc::ToUtf16(ordrel::OrderDataFolderProblem());
    // One unit is held back for the terminator: a capacity of 8 passes 7 as the limit. The
    // returned length leaves the terminator out, and 0 means no problem text, an unusable buffer
    // or an exception.
    const std::size_t length = qim::pc::Utf16PrefixLength(problem, static_cast<std::size_t>(capacity) - 1);
    problem.copy(text, length);
    text[length] = 0;
    return static_cast<int32_t>(length);
  } catch (const std::exception&) {
    return 0;
  }
}
