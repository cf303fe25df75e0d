/*
 * Checks that a two-letter language code is taken from LC_ALL, LC_MESSAGES and LANG, and that
 * Locale packs the same letters into one number. These variables belong to the whole process, so a
 * guard saves and restores them, and each case sets all three, null meaning unset.
 */
#include "qim/locale.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace qim {
namespace {

// Sets the three locale variables for one case and puts the old values back.
class LocaleEnvironment {
 public:
  LocaleEnvironment() {
    for (int i = 0; i < 3; ++i) {
      const char* v = std::getenv(kNames[i]);
      // Copied, because later setenv calls may invalidate the pointer from getenv. The optional
      // keeps an unset variable apart from an empty one.
      saved_[i] = v ? std::optional<std::string>(v) : std::nullopt;
    }
  }
  ~LocaleEnvironment() {
    for (int i = 0; i < 3; ++i) Set(kNames[i], saved_[i] ? saved_[i]->c_str() : nullptr);
  }
  static void Set(const char* name, const char* value) {
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  static constexpr const char* kNames[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};

 private:
  std::optional<std::string> saved_[3];
};

TEST(QimLocale, TwoLettersFromTheEnvironmentElseEnglish) {
  struct Case {
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    const char* expected;
  };
  // LC_ALL wins over LC_MESSAGES, which wins over LANG, and an empty value counts as unset. Case
  // is folded, and a value that does not start with two letters, such as "x" or "1a_BC", gives
  // "en".
  const Case cases[] = {
      {nullptr, nullptr, "de_DE.UTF-8", "de"}, {nullptr, "fr_FR", "de_DE.UTF-8", "fr"},
      {"JA_JP", "fr_FR", "de_DE", "ja"},       {nullptr, nullptr, "pt", "pt"},
      {nullptr, nullptr, "C.UTF-8", "en"},     {nullptr, nullptr, "POSIX", "en"},
      {nullptr, nullptr, nullptr, "en"},       {"", "", "it_IT@euro", "it"},
      {nullptr, nullptr, "x", "en"},           {nullptr, nullptr, "1a_BC", "en"},
  };
  LocaleEnvironment restore;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.lcAll ? c.lcAll : "-") << " " << (c.lcMessages ? c.lcMessages : "-") << " "
                                    << (c.lang ? c.lang : "-"));
    LocaleEnvironment::Set("LC_ALL", c.lcAll);
    LocaleEnvironment::Set("LC_MESSAGES", c.lcMessages);
    LocaleEnvironment::Set("LANG", c.lang);
    EXPECT_EQ(LanguageCode(), c.expected);
    const uint16_t packed = MakeRef<Locale>()->GetLang();
    // The first letter sits in the high byte: "de" packs to 0x6465.
    EXPECT_EQ(packed >> 8, c.expected[0]);
    EXPECT_EQ(packed & 0xFF, c.expected[1]);
  }
}

}  // namespace
}  // namespace qim
