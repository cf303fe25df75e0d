#include <string>
#include <string_view>

#include "order/autofill/data_autofill.h"
#include "qim/pc/wstring.h"

namespace OrderProducts {

namespace {

// Parts of a field name (letters and digits only, lower case) that mark a
// card number, a card security code or a password.
constexpr std::string_view kMarkedParts[] = {
    "password",   "passwd",   "passwort",  "passcode",     "pwd",     "cardnum", "cardno", "creditnum",
    "creditcard", "ccnum",    "ccno",      "cvv",          "cvc",     "cvn",     "csc",    "securitycode",
    "seccode",    "cardcode", "cardverif", "cardsecurity", "cardpin", "pincode"};
// Whole names that would be too short to look for inside others.
constexpr std::string_view kMarkedNames[] = {"pin", "cid", "pan", "cc", "ccv"};

std::string FoldedName(const char16_t* name) {
  std::string folded;
  for (const char16_t* c = name; c && *c; ++c) {
    const char16_t lower = qim_towlower(*c);
    if ((lower >= u'a' && lower <= u'z') || (lower >= u'0' && lower <= u'9')) folded += static_cast<char>(lower);
  }
  return folded;
}

}  // namespace

bool IsSensitiveField(const char16_t*, const char16_t* subType, const char16_t* name) {
  if (subType && qim_wcsicmp(subType, u"password") == 0) return true;
  const std::string folded = FoldedName(name);
  for (std::string_view whole : kMarkedNames)
    if (folded == whole) return true;
  for (std::string_view part : kMarkedParts)
    if (folded.find(part) != std::string::npos) return true;
  return false;
}

}  // namespace OrderProducts
