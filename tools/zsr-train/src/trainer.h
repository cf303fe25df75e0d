// Least-squares fitting of the enlarger's tables from rendered scenes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "scenes.h"
#include "zsr_internal.h"

namespace zsr_train {

struct TrainOptions {
    int scenes = 96;      // scene indices 0 .. scenes - 1
    int sceneSize = 512;  // pixels a side, even
    std::vector<int> jpegQualities = {20, 30, 40, 50, 60};
    // Photos' luma, fitted besides the scenes (never a picture the enlarger is measured on).
    std::vector<GreyImage> photos;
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

// The fixed coefficients: for the 2x filter the centred fixed interpolation (kQuarterTaps)
// along the row and the column of each block position, their corrections added (every tap
// inside the diamond; exact on ramps); for the artefact filter identity.
void FillFallbacks(zsr::Tables& tables);

// The luma the plug-in's colour conversion gives a photo (BT.601 weights), sides cut to even.
// False when it cannot be read.
bool LoadPhotoLuma(const std::string& path, GreyImage& luma);

// The least-squares weights of the centred 2x (kQuarterTaps, of 128, summing to 128) for
// rows of the photos halved by averaging pairs; each photo's every third row.
std::vector<int> FitQuarterKernel(const std::vector<GreyImage>& photos);

TrainResult Train(const TrainOptions& options);

// The tables in the blob's layout: little-endian floats, value by value.
std::vector<uint8_t> SerializeTables(const zsr::Tables& tables);

}  // namespace zsr_train
