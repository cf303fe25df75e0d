// Photos as the engine takes them: 1024-byte zero-terminated UTF-8 path slots,
// with each photo's pixel size read from its file.
#pragma once

#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "tessaro/tessaro.h"

using PathSlots = std::vector<std::array<unsigned char, 1024>>;

inline unsigned char (*SlotArray(PathSlots& slots))[1024] {
    return reinterpret_cast<unsigned char(*)[1024]>(slots.data());
}

struct PhotoSlots {
    PathSlots paths;
    std::vector<tagPOINT> sizes;
};

// Fills the slots and sizes; on a missing list, an over-long path or an
// unreadable photo it says why on err ("tessaro-stitch <command>: ...") and
// returns the exit code, else kExitOk.
int PreparePhotoSlots(const char* command, const std::vector<std::string>& photos, PhotoSlots& out,
                      std::ostream& err);
