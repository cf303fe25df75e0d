// The order history: one list row per submitted order (running number, order id, date, total,
// ship-to address, state), the newest first. Every time it is read the order states are first
// refreshed from the order server. Its one button, back, returns to the screen it was opened
// from. The frame makes a new panel on every entry into the history.
//
// Without a list control the panel shows no rows and logs why; the host keeps running.
// Main thread only (the refresh contacts the server on it).
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "app/shell/framework/callback_map.h"
#include "app/shell/workflow/option_panel.h"
#include "qim/list/list_control.h"
#include "qim/strings/qim_string.h"

namespace qim {
class Window;
}

namespace ordrel {

class COrderFrame;

// Where back goes.
inline constexpr int32_t kHistoryBackToSetting = 0;
inline constexpr int32_t kHistoryBackToCart = 1;

// One row: the order's position in the history manager's list and its column texts by key
// (0 number, 1 order id, 3 date, 4 total, 5 address, 6 state).
struct _PRINT_HISTORY {
  int32_t index = 0;
  int32_t reserved = 0;
  std::map<int32_t, CQimStringW> columns;
};

class CHistoryPanel : public CQUVQimCallbackMap, public ::COptionPanel {
 public:
  CHistoryPanel(qim::Panel* parent, const char16_t* layout);
  ~CHistoryPanel() override;

  void RegisterCallBacks() override;
  void ActiveSelf() override;
  void DeactiveSelf() override;
  int32_t ProcessMessage(uint32_t, intptr_t, intptr_t, int32_t&) override { return 0; }
  int32_t DoCommand(int32_t, intptr_t, intptr_t, int32_t&) override { return 0; }

  void SetOwner(COrderFrame* owner) { m_pOwner = owner; }
  void SetReturnPlace(int32_t place) { m_returnPlace = place; }
  int32_t ReturnPlace() const { return m_returnPlace; }

  // 1 when rows were read from the history, else 0.
  int32_t RestoreHistoryList();
  int32_t UpdateListCtrl();
  void ClearHistory();
  qim::ListControl* ListCtrl() const { return m_pHistoryListCtrl; }

  // The ship-to address XML in one line: address1,[address2,]city,state zip,countrycode.
  // 0 (out unchanged) when it has no root element; 1 (out unchanged) for a root other than
  // "address"; else 1.
  static int ParseShipAddressXML(const char* xml, CQimStringW& out);

  static int s_FPGetStatus_CB(int code, const char16_t* text, void* context);
  static int s_FPServerContact_CB(int32_t, int32_t, int32_t, void* context);

 private:
  void InitUI();
  void Backproc();
  int32_t OnBack(qim::Element* element, void* data);

  qim::ListControl* m_pHistoryListCtrl = nullptr;
  std::vector<_PRINT_HISTORY*> m_history;
  COrderFrame* m_pOwner = nullptr;
  int32_t m_returnPlace = kHistoryBackToSetting;
  qim::Window* m_window = nullptr;
};

}  // namespace ordrel
