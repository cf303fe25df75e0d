// Eye pairing: before the mate search, confirmed eyes of the driver's list propose their best
// partner (centre distance 5 to 30 times the larger radius, the closest radius); eyes caught in
// more than one proposal keep the pair with the better score (luma likeness of the two eye
// windows, skin between the eyes, luma likeness beyond them, inner redness), unchallenged pairs
// whose inner rednesses differ too much are dropped, and the survivors are written into the
// eyes' mate words (bit 15 set, low byte the partner's index, bits 8..14 kept).
//
// Rules: integer arithmetic on internal format kRedEyeYcbycr, everything from the caller's pool in
// stack order; the list changes only in EyePair_Mark.
#pragma once

#include <cstdint>

#include "conversion/engine_input.h"
#include "redeye/region_label.h"

namespace redeye {

struct EyePairEntry {
  int32_t active;  // 1 active, 0 free or dropped
  int32_t i, j;
};

struct EyePair {
  EyePairEntry* table;
  int32_t capacity;
  const EngineOffscreen* picture;
  int32_t fmt;
  TRegion* list;
  int32_t count;
  void* pool;
};

// The facts one competing pair is judged by.
struct EyePairAssist {
  const EngineOffscreen* picture;
  int32_t fmt;
  int32_t boxWidthDivisor, boxHeightDivisor, shiftDivisor;  // 3, 4, 3
  int32_t x1, y1, x2, y2;
  int32_t skinCount, differenceSum, skinSamples, differenceSamples;
};

int32_t combination2(int32_t n);

EyePair* EyePair_Init(void* pool, const EngineOffscreen* picture, int32_t fmt, TRegion* list, int32_t count);
int32_t EyePair_GetPairs(EyePair* pairing);
void EyePair_Mark(EyePair* pairing);
void EyePair_Release(EyePair* pairing);

int32_t EyePair_getPairs_coarse(EyePair* pairing);
int32_t EyePair_findPair(EyePair* pairing, int32_t i);
int32_t EyePair_addPair(EyePair* pairing, int32_t i, int32_t j);
int32_t EyePair_hasPair(const EyePair* pairing, int32_t i, int32_t j);
int32_t EyePair_resolveConflictEx5(EyePair* pairing);
// Sum of luma differences of the two eyes' windows on a common grid, and the grid's area.
int32_t EyePair_getTextureAbsDiff(EyePair* pairing, int32_t i, int32_t j, int32_t* area);
int32_t EyePair_diffYCBYCR(const uint8_t* a, const uint8_t* b, int32_t pitch, int32_t wa, int32_t wb, int32_t ha,
                           int32_t hb);
// 0 filled; -1 for a null record, coinciding eyes or another format.
int32_t EyePair_GetPairAssistInfo(EyePairAssist* assist);

}  // namespace redeye
