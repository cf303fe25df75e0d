/*
 * Reads a parameter file and returns its leading payload bytes as sized by seal::PayloadSize; a
 * failed read or negative size yields an empty vector.
 */
#include "superres/zsr_param_file.h"

#include "platform/mac/atomic_file.h"

namespace zsr {

std::vector<uint8_t> ReadParamFile(const std::string& path) {
    std::string bytes;
    if (!platform::mac::ReadWholeFile(path, bytes)) return {};
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const int64_t payload = seal::PayloadSize(data, bytes.size(), kParamFileMagic);
    if (payload < 0) return {};
    return std::vector<uint8_t>(data, data + payload);
}

}  // namespace zsr
