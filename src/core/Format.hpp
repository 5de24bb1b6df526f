#pragma once

#include <string>

namespace Format {

// The shortest decimal text that reads back to the same double, with ".0" when whole
// (37 -> "37.0", 0.1 -> "0.1", 1e16 -> "1e+16").
std::string shortestDecimal(double v);

// Rounded half away from zero and written as a whole number.
std::string roundedInteger(double v);

} // namespace Format
