// Values the auto-fill never keeps, however they are written: digits of any script count
// as their ASCII digits and whatever is neither a letter nor a digit (spaces, punctuation and
// dashes of any script) is left out before judging, while a letter between the digits parts
// them. Secret are card numbers (13 to 19 digits passing the Luhn check, among other words
// too), IBANs (country letters, check digits and 11 to 30 letters and digits passing the
// mod-97 check), identity numbers written as ddd-dd-dddd (or with spaces), nine digits alone
// in a field whose name or label speaks of a social security or tax number, and, on a page
// that holds a card number, security codes (3 or 4 digits).
#pragma once

#include <string_view>

namespace OrderProducts {

bool IsCardNumber(std::u16string_view value);
// `fieldWords`: the field's name and label, as the page gives them.
bool IsSecretValue(std::u16string_view value, bool pageHasCardNumber, std::u16string_view fieldWords = {});

}  // namespace OrderProducts
