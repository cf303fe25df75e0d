/*
 * Builds the address a request goes to and tells its scheme. JoinServerAddress glues the parts and
 * adds a scheme if needed; NormaliseAddress then decodes and escapes the result in two passes, so
 * text that arrives half escaped is not escaped twice. The functions share no state.
 */
#include "platform/net/server_address.h"

#include <cctype>
#include <cstring>

namespace net {
namespace {

// The prefix must be lower case: only the text is lowered before comparing.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

// Gives 0 to 15, or -1 for a character that is no hex digit.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Unreserved and reserved characters of RFC 3986: they stay as they are.
bool MayStandInUrl(unsigned char c) {
  if (std::isalnum(c)) return true;
  // strchr also finds the terminating zero, so a zero byte has to be ruled out first.
  return c != 0 && std::strchr("-._~:/?#[]@!$&'()*+,;=", c) != nullptr;
}

}  // namespace

bool IsHttpsAddress(std::string_view address) {
  return StartsWithNoCase(address, "https://");
}
bool IsHttpAddress(std::string_view address) {
  return StartsWithNoCase(address, "http://");
}

std::string JoinServerAddress(std::string_view site, std::string_view url, int port) {
  std::string address;
  address.reserve(site.size() + url.size() + 8);
  address.append(site).append(url);
  const std::string_view scheme = port == 443 ? "https://" : "http://";
  if (!StartsWithNoCase(address, scheme)) address.insert(0, scheme);
  return address;
}

std::string NormaliseAddress(std::string_view address) {
  std::string decoded;
  decoded.reserve(address.size());
  for (size_t i = 0; i < address.size(); ++i) {
    // A '%' without two hex digits after it is kept as a plain character: "100%" becomes "100%25",
    // while "a%20b" decodes to "a b" and comes out as "a%20b" again.
    if (address[i] == '%' && i + 2 < address.size() && HexValue(address[i + 1]) >= 0 && HexValue(address[i + 2]) >= 0) {
      decoded.push_back(static_cast<char>(HexValue(address[i + 1]) * 16 + HexValue(address[i + 2])));
      i += 2;
    } else {
      decoded.push_back(address[i]);
    }
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string escaped;
  escaped.reserve(decoded.size() + decoded.size() / 4);
  for (unsigned char c : decoded) {
    if (MayStandInUrl(c)) {
      escaped.push_back(static_cast<char>(c));
    } else {
      escaped.push_back('%');
      escaped.push_back(kHex[c >> 4]);
      escaped.push_back(kHex[c & 15]);
    }
  }
  return escaped;
}

}  // namespace net
