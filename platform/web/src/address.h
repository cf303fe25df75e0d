// Address helpers the web view and its engine module share.
#pragma once

#include <string>
#include <string_view>

namespace web {

// True for an http:// or https:// address (scheme in any case).
bool IsHttpScheme(std::string_view url);

// Splits "scheme://[user@]host[:port]/rest" into its parts, scheme and host in lower case and
// the port written out; false without "://" or host.
bool SplitAddress(std::string_view url, std::string& scheme, std::string& host, std::string& port, std::string& rest);

}  // namespace web
