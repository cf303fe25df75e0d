/*
 * Cuts addresses apart by text search and compares them by origin. SplitAddress evens out letter
 * case and default ports, and OriginOf joins its parts again, so SameOrigin needs only a string
 * comparison.
 */
#include "address.h"

#include <algorithm>
#include <cctype>

#include "platform/web/web_view.h"

namespace web {

bool IsHttpScheme(std::string_view url) {
  auto starts = [&](std::string_view prefix) {
    return url.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), url.begin(), [](char a, char b) {
             // Only the address's character is lowered, so the prefixes must be given in lower
             // case.
             return a == std::tolower(static_cast<unsigned char>(b));
           });
  };
  return starts("http://") || starts("https://");
}

// On false, some outputs may already be overwritten.
bool SplitAddress(std::string_view url, std::string& scheme, std::string& host, std::string& port, std::string& rest) {
  const size_t sep = url.find("://");
  if (sep == std::string_view::npos || sep == 0) return false;
  scheme.assign(url.substr(0, sep));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  std::string_view after = url.substr(sep + 3);
  const size_t end = after.find_first_of("/?#");
  std::string_view authority = after.substr(0, end);
  rest = end == std::string_view::npos ? "/" : std::string(after.substr(end));
  // The last '@' ends the user part: "a@b@c" gives host "c". The path is already cut off, so an
  // '@' there does not count.
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  size_t colon = std::string_view::npos;
  // Colons inside brackets belong to the host: "[::1]:8080" gives "[::1]" and "8080".
  if (!authority.empty() && authority.front() == '[') {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) return false;
    if (close + 1 < authority.size() && authority[close + 1] == ':') colon = close + 1;
  } else {
    colon = authority.rfind(':');
  }
  host.assign(authority.substr(0, colon));
  port = colon == std::string_view::npos ? "" : std::string(authority.substr(colon + 1));
  std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return std::tolower(c); });
  if (port.empty()) port = scheme == "https" ? "443" : scheme == "http" ? "80" : "";
  return !host.empty();
}

std::string OriginOf(std::string_view url) {
  std::string scheme, host, port, rest;
  if (!SplitAddress(url, scheme, host, port, rest)) return {};
  return scheme + "://" + host + ":" + port;
}

bool SameOrigin(std::string_view a, std::string_view b) {
  const std::string origin = OriginOf(a);
  // Two addresses that cannot be split both give an empty origin and must not match.
  return !origin.empty() && origin == OriginOf(b);
}

}  // namespace web
