// Order-server addresses: site + path, scheme chosen by the configured port.
#pragma once

#include <string>
#include <string_view>

namespace net {

// site followed by url; port 443 puts "https://" in front unless the text
// already starts with it (any case), any other port "http://" likewise.
std::string JoinServerAddress(std::string_view site, std::string_view url, int port);

// Decodes percent escapes, then escapes again every byte that may not stand
// in a URL (spaces, controls, non-ASCII UTF-8 bytes, a literal '%').
std::string NormaliseAddress(std::string_view address);

// True when the address starts with "https://" or "http://" (any case).
bool IsHttpsAddress(std::string_view address);
bool IsHttpAddress(std::string_view address);

}  // namespace net
