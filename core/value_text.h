// The text form of a slot value: the shortest decimal text of the nearest
// number with at most 15 significant digits, as printf's "%.15G" writes it
// (exponent form below 1E-04 and from 1E+15 on), with the user's decimal
// separator. Written without printf: exports format hundreds of thousands.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orvek {

// Longest possible value text, separator of up to 8 bytes included.
inline constexpr std::size_t kValueTextMax = 40;

// Writes the value text of v to out (room for kValueTextMax bytes) and
// returns its length.
std::size_t formatValueText(double v, std::string_view separator, char* out);

std::string valueText(double v, std::string_view separator = ".");

// The decimal separator of the current C locale (LC_NUMERIC), "." when unset.
std::string localeDecimalSeparator();

}  // namespace orvek
