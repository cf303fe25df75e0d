// Least-squares fitting of the enlarger's tables from rendered scenes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "zsr_internal.h"

namespace zsr_train {

struct TrainOptions {
    int scenes = 96;      // scene indices 0 .. scenes - 1
    int sceneSize = 512;  // pixels a side, even
    std::vector<int> jpegQualities = {20, 30, 40, 50, 60};
};

struct TableStats {
    const char* name;
    int fitted = 0, fellBack = 0;
};

struct TrainResult {
    std::unique_ptr<zsr::Tables> tables;
    std::vector<TableStats> stats;  // SRParaD, DCParaD, DCParaDa, DCParaDb
};

// A class seen fewer times than this keeps its fixed coefficients.
inline constexpr long kMinSamples = 52;

// The fixed coefficients: for the 2x filter identity, horizontal 4-tap, vertical 4-tap and
// bilinear (every tap inside the diamond); for the artefact filter identity.
void FillFallbacks(zsr::Tables& tables);

TrainResult Train(const TrainOptions& options);

// The tables in the blob's layout: little-endian floats, value by value.
std::vector<uint8_t> SerializeTables(const zsr::Tables& tables);

}  // namespace zsr_train
