/*
 * Stores numeric settings for the whole process by integer key, with one mutex guarding reads and
 * writes. A key that was never set reads as 0.0, except the display scale, which starts at 1.0.
 */
#include "qim/engine_config.h"

#include <map>
#include <mutex>

namespace qim {

namespace {

std::mutex g_mutex;

std::map<int32_t, double>& Values() {
  static std::map<int32_t, double> values = {{kEngineConfigDisplayScale, 1.0}};
  return values;
}

}  // namespace

double GetEngineConfig(int32_t key) {
  std::lock_guard lock(g_mutex);
  const auto& values = Values();
  const auto it = values.find(key);
  return it == values.end() ? 0.0 : it->second;
}

void SetEngineConfig(int32_t key, double value) {
  std::lock_guard lock(g_mutex);
  Values()[key] = value;
}

}  // namespace qim
