// Prices as the catalog writes them ("19.99") held in cents.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ordersrv {

std::optional<int64_t> ParseCents(std::string_view text);
std::string FormatCents(int64_t cents);

}  // namespace ordersrv
