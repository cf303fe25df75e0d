/*
 * Checks, from tables of literal cases, how a site, path and port are joined into an address and
 * how an address is percent-escaped.
 */
#include "platform/net/server_address.h"

#include <gtest/gtest.h>

namespace net {
namespace {

TEST(ServerAddress, PortChoosesTheSchemeAndAnExistingSchemeIsKept) {
  struct Case {
    const char* site;
    const char* url;
    // Among these rows only 443 gives https; 80, 8080 and 0 give http, and the number itself is
    // not written into the result.
    int port;
    const char* expected;
  };
  // An existing scheme is matched whatever its case and keeps its spelling; the empty row shows
  // that no slash is added.
  const Case cases[] = {
      {"orders.example.com", "/ovelt/hosts.aspx", 443, "https://orders.example.com/ovelt/hosts.aspx"},
      {"orders.example.com", "/ovelt/hosts.aspx", 80, "http://orders.example.com/ovelt/hosts.aspx"},
      {"HTTPS://orders.example.com", "/a", 443, "HTTPS://orders.example.com/a"},
      {"http://orders.example.com", "/a", 8080, "http://orders.example.com/a"},
      // The scheme must match the port; anything else gets the port's scheme in front.
      {"http://orders.example.com", "/a", 443, "https://http://orders.example.com/a"},
      {"127.0.0.1:4567", "/x", 0, "http://127.0.0.1:4567/x"},
      {"", "", 443, "https://"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JoinServerAddress(c.site, c.url, c.port), c.expected) << c.site << c.url << c.port;
  }
}

TEST(ServerAddress, NormalisingDecodesThenEscapesOnce) {
  struct Case {
    const char* in;
    const char* out;
  };
  // "%2520" decodes once to "%20", whose percent sign is then escaped, giving "%2520" again; a
  // percent sign without two hex digits is taken literally and becomes "%25".
  const Case cases[] = {
      {"http://h/a b", "http://h/a%20b"},
      {"http://h/a%20b", "http://h/a%20b"},  // already escaped: not escaped twice
      {"http://h/a%2520b", "http://h/a%2520b"},
      {"http://h/caf\xc3\xa9", "http://h/caf%C3%A9"},
      {"http://h/?orderid=1&imageid=2&randomnum=", "http://h/?orderid=1&imageid=2&randomnum="},
      {"http://h/100%", "http://h/100%25"},
      {"http://h/%zz", "http://h/%25zz"},
      {"http://h/a\"<>\\^`{|}", "http://h/a%22%3C%3E%5C%5E%60%7B%7C%7D"},
  };
  for (const Case& c : cases) EXPECT_EQ(NormaliseAddress(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace net
