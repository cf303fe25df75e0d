// The parameter blob: four tables of little-endian IEEE floats, read value by value.
#include <cmath>
#include <cstring>

#include "zsr_internal.h"

namespace zsr {
namespace {

// A value that is not finite would turn every pixel of its class into noise: the blob is damaged.
const uint8_t* ReadTable(const uint8_t* p, float* table, size_t count, bool& finite) {
    for (size_t i = 0; i < count; ++i, p += 4) {
        const uint32_t bits =
            uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        std::memcpy(&table[i], &bits, 4);
        finite = finite && std::isfinite(table[i]);
    }
    return p;
}

}  // namespace

int ZSR_LoadSRPara(const void* blob, size_t size, Tables* tables) {
    if (!blob || size < kZsrParamBlobSize) return 0;
    const uint8_t* p = static_cast<const uint8_t*>(blob);
    bool finite = true;
    p = ReadTable(p, tables->srParaD, kClasses * kSRRecord, finite);
    p = ReadTable(p, tables->dcParaD, kClasses * kDiamond, finite);
    p = ReadTable(p, tables->dcParaDa, kClasses * kDiamond, finite);
    ReadTable(p, tables->dcParaDb, kClasses * kDiamond, finite);
    return finite ? 1 : 0;
}

}  // namespace zsr
