// Small helpers of the step panels' elements.
#pragma once

#include <cstdint>
#include <string_view>

#include "qim/combo_box.h"
#include "qim/panel.h"
#include "qim/radio.h"

// Hides the tool tip of every descendant. Nothing for a null panel.
void HideTips(qim::Panel* panel);
// Clears every button of the group and checks the named one.
void TurnOnRadioGrpBtn(qim::RadioGroup* group, std::string_view name);

inline constexpr int32_t kComboEventWillPopUp = 2034;
inline constexpr int32_t kComboEventPopUpClosed = 2033;
// A combo box whose list closed without a choice keeps the selection it had when the list
// opened: 2034 remembers it, 2033 puts it back.
void ComboBoxProc(qim::ComboBox* combo, int32_t code, void* data);
