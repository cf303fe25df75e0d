/*
 * Derives a movie's path from a hand-off path by string work alone, without touching the disk.
 */
#include "handoff.h"

namespace dorvex {

std::string MovieNameFor(const std::string& handoffPath) {
  const size_t slash = handoffPath.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : handoffPath.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? handoffPath : handoffPath.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  // The extension is already gone, so ".bmp" is empty by now and front() needs the guard.
  if (!name.empty() && name.front() == '.') name.erase(0, 1);
  if (name.empty()) return {};
  return folder + name + ".MOV";
}

}  // namespace dorvex
