// SPDX-License-Identifier: GPL-3.0-or-later
// Numbers as text in the class library's fixed format, with the regional decimal separator.
// Pure functions; any thread may call.
#pragma once

#include <string>

#include "platform/format/FormatSettings.h"

namespace format {

enum TFloatFormat { ffFixed };

// ffFixed: `value` rounded half away from zero to at most `precision` significant digits and at
// most `digits` decimals, written with exactly `digits` decimals (zeros added, no separator when
// `digits` is 0), at least one digit before the separator, no thousands separators, and a minus
// sign only when the rounded value is not zero (-0.001 with 4 / 2 gives "0,00").
//
// Rounding works on the value's first 18 significant decimal digits, as many as an extended value
// carries reliably, so the noise of binary arithmetic does not decide a tie: 2.675L and
// 0.001L * 5 (which is 0.0049999999999999999999) round up to "2,68" and "0,01", as the decimal
// values they stand for do. A double converted to long double keeps its binary error:
// (long double)2.675 is 2.67499999999999982 and gives "2,67".
//
// A value whose rounded integer part has more than `precision` digits is written in scientific
// notation: the mantissa with precision - 1 decimals, 'E', the exponent's sign and at least three
// exponent digits: 123456789 with 8 / 0 gives "1,2345679E+008".
// Not-a-number and infinities give "NAN", "INF" and "-INF". `precision` is taken into 1..18,
// `digits` into 0..18.
std::string FloatToStrF(long double value, TFloatFormat format, int precision, int digits,
                        const FormatSettings& settings);

// The same with the process-wide settings (GetFormatSettings).
std::string FloatToStrF(long double value, TFloatFormat format, int precision, int digits);

}  // namespace format
