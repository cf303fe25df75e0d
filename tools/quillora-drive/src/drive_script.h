// Reading a drive script: one command a line, words separated by blanks, a word in double
// quotes may hold blanks (\" and \\ inside), "#" starts a comment line, blank lines count
// for numbering only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace drive {

struct ScriptLine {
  int32_t number = 0;  // 1-based, as an editor counts
  std::string verb;
  std::vector<std::string> words;  // after the verb
  std::string rest;                // the text after the verb, as written (for `type`)
};

// The command lines of a script; `error` names the first line that cannot be read.
bool ParseScript(std::string_view text, std::vector<ScriptLine>& lines, std::string& error);
// Splits one line into words; false for an unclosed quote.
bool SplitWords(std::string_view line, std::vector<std::string>& words);

}  // namespace drive
