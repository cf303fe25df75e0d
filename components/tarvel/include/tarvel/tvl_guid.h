// Identifiers and result codes shared by every component bundle.
//
// Results are signed 32-bit on every platform (the original `long`): failure codes have the
// top bit set, so "below 0" means failure in both directions of every call.
#pragma once

#include <cstdint>
#include <cstring>

namespace Tarvel {

// 16 bytes laid out as a GUID in native byte order. Equal when the four 32-bit words are.
struct TVL_GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
static_assert(sizeof(TVL_GUID) == 16);

inline bool operator==(const TVL_GUID& a, const TVL_GUID& b) {
    uint32_t wa[4], wb[4];
    std::memcpy(wa, &a, sizeof wa);
    std::memcpy(wb, &b, sizeof wb);
    return wa[0] == wb[0] && wa[1] == wb[1] && wa[2] == wb[2] && wa[3] == wb[3];
}

using TvlResult = int32_t;

inline constexpr TvlResult TVL_S_OK = 0;
inline constexpr TvlResult TVL_E_NOINTERFACE = static_cast<TvlResult>(0x81000001u);
inline constexpr TvlResult TVL_E_POINTER = static_cast<TvlResult>(0x81000002u);
inline constexpr TvlResult TVL_E_NOFUNCTOR = static_cast<TvlResult>(0x81000003u);
inline constexpr TvlResult TVL_E_FAIL = static_cast<TvlResult>(0x80000008u);

// {FE15F6EB-1E69-4568-9111-3FB8FACBAAF9}
inline constexpr TVL_GUID IID_ITvlUnknown = {
    0xFE15F6EB, 0x1E69, 0x4568, {0x91, 0x11, 0x3F, 0xB8, 0xFA, 0xCB, 0xAA, 0xF9}};

}  // namespace Tarvel
