#pragma once

#include <string>
#include <string_view>

// A real as the user reads it: rounded to 15 significant digits from the
// double's exact decimal value (a 16th digit of 5 or more rounds up),
// trailing zeros dropped; fixed notation for 0 and for magnitudes in
// [1E-4, 1E15), exponent notation ("1,5E-5", "1E15") otherwise; negative zero
// as "0". The decimal separator is the caller's (the user's locale). An
// infinity or a NaN raises the invalid-operation TFloatError.
std::string FormatReal(double value, std::string_view decimalSeparator);

// A real rounded to `decimals` decimals (0 to 20) from the double's exact
// value, halves to even as printf does, with the caller's decimal separator;
// a value that rounds to zero is written without a sign ("0,000", never
// "-0,000"), so that a table never shows a sign the figure does not have.
// An infinity or a NaN is written as printf writes it ("inf", "-nan").
std::string FormatFixed(double value, int decimals, std::string_view decimalSeparator);

// What the program's own files hold, whatever the process's C locale: a
// window's toolkit sets it from the user's environment, where a French
// printf writes "1013,2". `decimals` decimals, as printf's "%.*f" writes
// them in the C locale; and the 17 significant digits of "%.17g", which
// read back as the same double.
std::string FileFixed(double value, int decimals);
std::string FileExact(double value);
