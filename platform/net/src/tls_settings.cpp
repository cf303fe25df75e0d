/*
 * Holds the extra CA path behind one mutex and hands out copies, so it can be set while transfers
 * start.
 */
#include "platform/net/tls_settings.h"

#include <cstdlib>
#include <mutex>
#include <optional>

namespace net {
namespace {
std::mutex g_mutex;
std::optional<std::string> g_extraCaFile;
}  // namespace

void SetExtraCaFile(const std::string& pemPath) {
  std::lock_guard lock(g_mutex);
  g_extraCaFile = pemPath;
}

std::string ExtraCaFile() {
  std::lock_guard lock(g_mutex);
  // A path once set, even an empty one, hides the environment variable.
  if (g_extraCaFile) return *g_extraCaFile;
  const char* fromEnvironment = std::getenv("QUILLORA_EXTRA_CA_FILE");
  return fromEnvironment ? fromEnvironment : "";
}

}  // namespace net
