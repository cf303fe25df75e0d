// Values the auto-fill never keeps, however they are written: a digit in any form Unicode gives
// it (digits of any script, superscript, subscript, circled and full-width forms, the CJK
// numerals) counts as its ASCII digit, and whatever is neither a letter nor a digit (spaces,
// punctuation and dashes of any script) is left out before judging, while a letter between the
// digits parts them. Secret are card numbers (13 to 19 digits passing the Luhn check, among
// other words too, padded with zeros or with the expiry and security code typed on), IBANs
// (country letters, check digits and account passing the mod-97 check, anywhere in the value),
// identity numbers written as ddd-dd-dddd (one separator of any kind, twice) or nine digits
// after the number's name or in a field whose name or label speaks of a social security or tax
// number, and, on a page that holds a card number, security codes (3 or 4 digits).
#pragma once

#include <string_view>

namespace OrderProducts {

bool IsCardNumber(std::u16string_view value);
// `fieldWords`: the field's name and label, as the page gives them.
bool IsSecretValue(std::u16string_view value, bool pageHasCardNumber, std::u16string_view fieldWords = {});

}  // namespace OrderProducts
