#pragma once

#include <siftlib/SIFTMatching.h>

#include <vector>

namespace tessaro {

inline constexpr int kHoughBins = 8;
inline constexpr int kHoughCells = kHoughBins * kHoughBins * kHoughBins * kHoughBins;

// The two bins a coordinate v in [0, 8] votes into, with weights summing to 1.
// Circular coordinates wrap between the last bin and the first.
void partion(int& lo, float& wlo, int& hi, float& whi, float v, int bins, bool circular);

// Adds a vote at (vx, vy, vo, vs), spread over the 16 surrounding cells.
// Cell (ix, iy, is, io) is ix*512 + iy*64 + is*8 + io; orientation is circular.
void HoughAddValue(float* accumulator, float vx, float vy, float vo, float vs, float weight);

// Bins of the largest cell (the first of equal ones).
void HoughGetPeak(const float* accumulator, float& px, float& py, float& po, float& ps);

// Keeps the matches that agree with the strongest combination of position,
// orientation and scale differences, but never removes below 41 matches.
// Runs only on more than 41 matches.
void HoughFilter(std::vector<KeypointMatch>& matches);

}  // namespace tessaro
