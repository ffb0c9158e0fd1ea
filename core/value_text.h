// The text form of a slot value: the shortest decimal text of the nearest
// number with at most 15 significant digits, as printf's "%.15G" writes it
// (exponent form below 1E-04 and from 1E+15 on), with the user's decimal
// separator. Written without printf: exports format hundreds of thousands.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace orvek {

// Longest possible value text, separator of up to 8 bytes included.
inline constexpr std::size_t kValueTextMax = 40;

// Writes the value text of v to out (room for kValueTextMax bytes) and
// returns its length.
std::size_t formatValueText(double v, std::string_view separator, char* out);

std::string valueText(double v, std::string_view separator = ".");

// The value text of v as a place of limited room shows it: the whole value
// text when fits accepts it, else v rounded to the most significant digits
// (14 down to 1) whose text fits, written as "%.nG" writes it (exponent form
// from 1E+n on and below 1E-04), never a cut text. At one digit that text is
// returned even when it does not fit.
std::string fittedValueText(double v, std::string_view separator, const std::function<bool(std::string_view)>& fits);

// The decimal separator of the current C locale (LC_NUMERIC), "." when unset.
std::string localeDecimalSeparator();

}  // namespace orvek
