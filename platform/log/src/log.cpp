/*
 * Formats printf-style messages and writes them to standard error. Each public level function
 * starts a va_list and passes it to WriteLine, which drops levels that Enabled finds below the
 * threshold. ParseLevel sets that threshold on first use, and it then holds for the process.
 */
#include "qlog/log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace qlog {

namespace {

Level Threshold() {
  static const Level threshold = ParseLevel(std::getenv("QUILLORA_LOG"), Level::kInfo);
  return threshold;
}

void WriteLine(Level level, const char* format, va_list arguments) {
  if (!Enabled(level)) return;
  va_list copy;
  // Formatting consumes a va_list, so the measuring pass uses a copy and leaves the original for
  // the second pass.
  va_copy(copy, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (length < 0) return;
  std::string line(static_cast<size_t>(length), '\0');
  // The extra byte is the string's own terminator: "no newline" measures 10, so the limit is 11.
  std::vsnprintf(line.data(), line.size() + 1, format, arguments);
  if (line.empty() || line.back() != '\n') line += '\n';
  // One write call, so lines of several threads do not interleave.
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

Level ParseLevel(const char* text, Level fallback) {
  if (!text) return fallback;
  static constexpr struct {
    const char* name;
    Level level;
  } kNames[] = {
      {"debug", Level::kDebug}, {"info", Level::kInfo}, {"warning", Level::kWarning}, {"error", Level::kError}};
  for (const auto& n : kNames)
    if (std::strcmp(text, n.name) == 0) return n.level;
  return fallback;
}

bool Enabled(Level level) {
  return level >= Threshold();
}

// Must expand inside the variadic function itself, whose last named parameter has to be called
// format.
#define QLOG_WRITE(level)              \
  va_list arguments;                   \
  va_start(arguments, format);         \
  WriteLine(level, format, arguments); \
  va_end(arguments)

void Debug(const char* format, ...) {
  QLOG_WRITE(Level::kDebug);
}
void Info(const char* format, ...) {
  QLOG_WRITE(Level::kInfo);
}
void Warning(const char* format, ...) {
  QLOG_WRITE(Level::kWarning);
}
void Error(const char* format, ...) {
  QLOG_WRITE(Level::kError);
}

}  // namespace qlog
