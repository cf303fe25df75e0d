// The toolkit's engine configuration: numbered values the program sets at start-up and reads
// later (Qim0GetEngineConfig). Key 2 is the display scale; keys 3 to 5 carry values whose
// meaning is the program's own.
#pragma once

#include <cstdint>

namespace qim {

inline constexpr int32_t kEngineConfigDisplayScale = 2;

// 1.0 for the display scale until it is set; 0 for any other key never set. Any thread: the
// order library reads the scale from its start-up thread.
double GetEngineConfig(int32_t key);
void SetEngineConfig(int32_t key, double value);

}  // namespace qim
