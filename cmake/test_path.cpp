#include "test_path.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <string>

namespace quillora_test {

const char* PathFromProgram(const char* relative) {
  static std::mutex mutex;
  // Never destroyed: paths may still be read while statics are torn down.
  static auto* made = new std::map<std::string, std::string>;
  std::lock_guard<std::mutex> lock(mutex);
  auto [it, added] = made->try_emplace(relative);
  if (added) {
    const std::filesystem::path folder = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    it->second = (folder / relative).lexically_normal().string();
  }
  return it->second.c_str();
}

}  // namespace quillora_test
