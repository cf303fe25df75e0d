// Process-wide TLS trust settings of the HTTP client. Peer and host
// verification are always on; an extra CA file may be trusted in addition to
// the system's store (a local order server with its own certificate).
#pragma once

#include <string>

namespace net {

// Empty path: only the system store. Unset, the environment variable
// QUILLORA_EXTRA_CA_FILE names the file.
void SetExtraCaFile(const std::string& pemPath);
std::string ExtraCaFile();

}  // namespace net
