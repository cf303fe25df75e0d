/*
 * Alters five blocks of a file in place, each read, XORed and written back at its own offset.
 */
#include "damage_file.h"

#include <fstream>

namespace platform::media::testing {

bool DamageMiddle(const std::string& path) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    for (int place = 0; place < 5; ++place) {
        char bytes[64];
        // In a 3000-byte file the blocks start at 1000, 1200, 1400, 1600 and 1800.
        const std::streamoff at = size / 3 + size / 3 * place / 5;
        file.seekg(at);
        file.read(bytes, sizeof bytes);
        for (char& b : bytes) b = char(b ^ 0xA5);
        file.seekp(at);
        file.write(bytes, sizeof bytes);
    }
    return size > 3 * 64 && file.good();
}

}  // namespace platform::media::testing
