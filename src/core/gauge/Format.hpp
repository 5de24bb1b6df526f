#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace Format {

// The shortest decimal text that reads back to the same double, with ".0" when whole
// (37 -> "37.0", 0.1 -> "0.1", 1e16 -> "1e+16").
std::string shortestDecimal(double v);

// Rounded half away from zero and written as a whole number, for any double (beyond the range
// of a 64-bit integer in full, "nan" and "inf" as such).
std::string roundedInteger(double v);

// The whole text as a decimal floating-point number, read in the C locale whatever the user's
// locale is; nothing for an empty text, a leading blank or anything left over.
std::optional<double> parseDecimal(const std::string& text);

// A fraction as a whole percentage: 0.625 -> "63".
std::string roundedPercent(double fraction);

} // namespace Format

// Token counts as 999, 15K or 1.5M (printf rounding: halfway to even).
std::string fmtTokens(int64_t n);
// The same in words, as read aloud: "999", "15 thousand", "1.5 million", "6 million".
// (999,500 is "1 million", where the short form says "1000K".)
std::string spokenTokens(int64_t n);
// A countdown: 4:05, or 1:00:00 from an hour on (hours never fold into days).
std::string fmtClock(int64_t seconds);
// A coarse duration: 45M, 3H 25M or 2D 5H.
std::string fmtLong(int64_t seconds);
// The same in words, as read aloud or in a sentence: "45 minutes", "3 hours 25 minutes",
// "2 days 5 hours", "1 hour", "less than a minute".
std::string spokenDuration(int64_t seconds);
