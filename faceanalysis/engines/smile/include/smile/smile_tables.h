// The smile engine's trained tables (generated C++ under tables/, made by
// training/regenerate-tables with lutboost-train): the adult smile cascade, the kid cascade and
// the one-stage open-state cascade, all with a 20 x 14 window. The adult models share one table
// and differ in the stages they evaluate.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lutcascade {
extern const int32_t cascSmile26[];
extern const size_t cascSmile26Words;
extern const int32_t cascKidSmileOnly32[];
extern const size_t cascKidSmileOnly32Words;
extern const int32_t cascSmileopen_state_retrain[];
extern const size_t cascSmileopen_state_retrainWords;

inline const int32_t* const cascSmile27 = cascSmile26;
inline const int32_t* const cascSmile28 = cascSmile26;
inline const int32_t* const cascSmile30 = cascSmile26;
}  // namespace lutcascade
