/*
 * Checks which back end MakeBackEnd picks from the environment. Each case first sets the display
 * variables and the forcing variable through a scoped helper, then tests the type of the object
 * made. The helper's destructor restores the process environment, so one case's settings do not
 * leak into the next.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "qim/display/display_back_end.h"

namespace qim::display {
namespace {

// Sets environment variables for one test and puts the old values back.
class Environment {
 public:
  // A null value removes the variable. The name is kept as a pointer, not copied, so it must
  // outlive this object.
  void Set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    saved_.push_back({name, old ? std::string(old) : std::string(), old != nullptr});
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~Environment() {
    // Undone newest first: if a variable was set twice, its oldest saved value is written last and
    // stays.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->had)
        setenv(it->name, it->value.c_str(), 1);
      else
        unsetenv(it->name);
    }
  }

 private:
  struct Saved {
    const char* name;
    std::string value;
    bool had;
  };
  std::vector<Saved> saved_;
};

bool IsHeadless(const BackEnd* backEnd) {
  return dynamic_cast<const HeadlessBackEnd*>(backEnd) != nullptr;
}

TEST(BackEndChoiceTest, HeadlessWithoutADisplayOrWhenForced) {
  const struct { const char* forced; } cases[] = {{nullptr}, {"headless"}, {"display"}, {"bogus"}};
  for (const auto& c : cases) {
    // Made inside the loop so that the old values are back before the next case saves them again.
    Environment env;
    env.Set("DISPLAY", nullptr);
    env.Set("WAYLAND_DISPLAY", nullptr);
    env.Set("SDL_VIDEODRIVER", "x11");  // no other driver may stand in for the missing display
    env.Set(kBackEndVariable, c.forced);
    EXPECT_TRUE(IsHeadless(MakeBackEnd().get())) << (c.forced ? c.forced : "(unset)");
  }
}

TEST(BackEndChoiceTest, ForcedHeadlessWinsOverADisplay) {
  Environment env;
  env.Set("DISPLAY", ":12345");
  env.Set(kBackEndVariable, "headless");
  EXPECT_TRUE(IsHeadless(MakeBackEnd().get()));
}

}  // namespace
}  // namespace qim::display
