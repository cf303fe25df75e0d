// Diagnostics of every module: one line each, to standard error, so that standard output is
// left to the summary lines of the command-line tools.
//
// Levels: debug (traces, request bodies), info (what the product states as it works), warning
// (something failed and was handled), error. QUILLORA_LOG=debug|info|warning|error, read once,
// sets the lowest level written; without it info and above are written. A line is written whole
// even when several threads log at once; a newline is added when the text has none.
#pragma once

namespace qlog {

enum class Level { kDebug = 0, kInfo = 1, kWarning = 2, kError = 3 };

bool Enabled(Level level);

void Debug(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Info(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Warning(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Error(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The level QUILLORA_LOG's text names, or `fallback` for none or an unknown one.
Level ParseLevel(const char* text, Level fallback);

}  // namespace qlog
