// The keys that edit text in a focused edit box, by the character their key message carries.
#pragma once

#include <cstdint>
#include <optional>

#include "qim/text_controls.h"

namespace qim {

// Null for keys that are not editing keys (typed characters, Return, Tab ...).
std::optional<EditCommand> EditCommandOfKey(uint8_t character);

}  // namespace qim
