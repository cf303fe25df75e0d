#include "qim/engine_config.h"

#include <gtest/gtest.h>

namespace qim {
namespace {

TEST(QimEngineConfig, DisplayScaleStartsAtOneAndValuesKeepWhatWasSet) {
  EXPECT_EQ(GetEngineConfig(kEngineConfigDisplayScale), 1.0);
  EXPECT_EQ(GetEngineConfig(3), 0.0);  // never set
  struct Case {
    int32_t key;
    double value;
  };
  // What start-up sets: the scale the program capped, and the three fixed values.
  const Case cases[] = {{kEngineConfigDisplayScale, 1.3}, {3, 0xFFFFFF}, {4, 0x595959}, {5, 200}};
  for (const Case& c : cases) SetEngineConfig(c.key, c.value);
  for (const Case& c : cases) EXPECT_EQ(GetEngineConfig(c.key), c.value) << c.key;
  EXPECT_EQ(GetEngineConfig(6), 0.0);
  SetEngineConfig(kEngineConfigDisplayScale, 1.0);
}

}  // namespace
}  // namespace qim
