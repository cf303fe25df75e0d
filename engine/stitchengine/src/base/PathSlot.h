// A path as the engine keeps it and hands it to the host: a fixed slot of bytes, NUL-terminated.
#pragma once

#include <cstddef>

constexpr std::size_t kPathSlotBytes = 1024;
using PathSlot = char[kPathSlotBytes];
