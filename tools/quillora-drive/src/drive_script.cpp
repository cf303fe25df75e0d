/*
 * Turns script text into numbered commands. ParseScript cuts the text at newlines, trims each
 * line, skips blank and comment lines and hands the rest to SplitWords. It stops at the first
 * unclosed quote, leaving the commands read before it in `lines`.
 */
#include "drive_script.h"

namespace drive {

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

}  // namespace

bool SplitWords(std::string_view line, std::vector<std::string>& words) {
  words.clear();
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
      ++i;
      continue;
    }
    std::string word;
    // A quote opens a quoted word only as the word's first character: a"b c" splits into a"b and
    // c".
    if (line[i] == '"') {
      ++i;
      bool closed = false;
      while (i < line.size()) {
        const char c = line[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        if (c == '\\' && i < line.size() && (line[i] == '"' || line[i] == '\\')) {
          word += line[i++];
        } else {
          word += c;
        }
      }
      if (!closed) return false;
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') word += line[i++];
    }
    words.push_back(std::move(word));
  }
  return true;
}

bool ParseScript(std::string_view text, std::vector<ScriptLine>& lines, std::string& error) {
  lines.clear();
  int32_t number = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = Trim(text.substr(pos, end - pos));
    pos = end + 1;
    ++number;
    if (line.empty() || line.front() == '#') continue;
    std::vector<std::string> words;
    if (!SplitWords(line, words)) {
      error = "line " + std::to_string(number) + ": a quote is not closed";
      return false;
    }
    ScriptLine parsed;
    parsed.number = number;
    // There is a first word here: Trim strips the same blanks that SplitWords skips, so a line
    // that is not empty yields at least one.
    parsed.verb = words.front();
    parsed.words.assign(words.begin() + 1, words.end());
    parsed.rest = std::string(Trim(line.substr(parsed.verb.size())));
    lines.push_back(std::move(parsed));
  }
  return true;
}

}  // namespace drive
