/*
 * Makes each damaged form from its own copy of one sealed block, so the forms do not affect each
 * other. The block needs at least one payload byte: with none, the index payload / 2 would fall on
 * the magic.
 */
#include "seal/damaged_forms.h"

namespace seal {

std::vector<std::pair<const char*, std::vector<uint8_t>>> DamagedForms(const std::vector<uint8_t>& sealed) {
  const size_t payload = sealed.size() - kTrailerBytes;
  std::vector<std::pair<const char*, std::vector<uint8_t>>> forms;
  forms.emplace_back("no trailer", std::vector<uint8_t>(sealed.begin(), sealed.begin() + long(payload)));
  forms.emplace_back("another magic", sealed);
  forms.back().second[payload] ^= 0x20;
  forms.emplace_back("a payload byte flipped", sealed);
  forms.back().second[payload / 2] ^= 0x01;
  forms.emplace_back("a checksum byte flipped", sealed);
  forms.back().second.back() ^= 0x80;
  forms.emplace_back("trailer cut short", std::vector<uint8_t>(sealed.begin(), sealed.end() - 1));
  // Magic and stored checksum stay intact here, so only recomputing the checksum over the shorter
  // payload shows the loss.
  std::vector<uint8_t> truncated(sealed.begin(), sealed.begin() + long(payload / 2));
  truncated.insert(truncated.end(), sealed.end() - long(kTrailerBytes), sealed.end());
  forms.emplace_back("truncated", std::move(truncated));
  return forms;
}

}  // namespace seal
