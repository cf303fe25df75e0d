// String resources used as formats. The text put in replaces the first "%s" or "%d" of the
// resource, as plain text: a resource never acts as a printf format.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/shell/framework/string_res.h"

std::u16string ResFormat(int32_t id, std::u16string_view value);
std::u16string ResFormat(int32_t id, int32_t value);
