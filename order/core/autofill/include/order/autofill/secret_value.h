// Values the auto-fill never keeps, whatever their field is called: card numbers (13 to 19
// digits, spaces and dashes between them allowed, passing the Luhn check), IBANs (country
// letters, check digits and 11 to 30 letters and digits passing the mod-97 check), identity
// numbers written as ddd-dd-dddd (or with spaces), and, on a page that holds a card number,
// security codes (a value of 3 or 4 digits only).
#pragma once

#include <string_view>

namespace OrderProducts {

bool IsCardNumber(std::u16string_view value);
bool IsSecretValue(std::u16string_view value, bool pageHasCardNumber);

}  // namespace OrderProducts
