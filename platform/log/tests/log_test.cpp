/*
 * Checks level parsing on its own, then the path from the level functions to the captured standard
 * streams.
 */
#include "qlog/log.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LogLevel, NamesAndFallback) {
  struct Case {
    const char* text;
    qlog::Level expected;
  };
  // Matching is exact, so "DEBUG" gets the fallback, as do null and empty text.
  const Case cases[] = {
      {"debug", qlog::Level::kDebug}, {"info", qlog::Level::kInfo},  {"warning", qlog::Level::kWarning},
      {"error", qlog::Level::kError}, {nullptr, qlog::Level::kInfo}, {"DEBUG", qlog::Level::kInfo},
      {"", qlog::Level::kInfo}};
  for (const auto& c : cases)
    EXPECT_EQ(qlog::ParseLevel(c.text, qlog::Level::kInfo), c.expected) << (c.text ? c.text : "(none)");
}

// Without QUILLORA_LOG (ctest sets none): info and above go to standard error, whole lines,
// debug lines nowhere, and standard output stays empty.
TEST(LogLines, InfoAndAboveToStandardErrorDebugHidden) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // This first log call fixes the threshold for the whole test program.
  qlog::Debug("trace %d", 1);
  qlog::Info("Download version fail, the result = %d", -4);
  qlog::Warning("no newline");
  qlog::Error("already ends\n");
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string out = testing::internal::GetCapturedStdout();
  // One comparison covers order, the hidden debug line and newlines: added to the first two texts,
  // not doubled on the third.
  EXPECT_EQ(err, "Download version fail, the result = -4\nno newline\nalready ends\n");
  EXPECT_EQ(out, "");
  EXPECT_FALSE(qlog::Enabled(qlog::Level::kDebug));
}

}  // namespace
