#pragma once

#include "core/usage/UsageFields.hpp"

#include <cstddef>
#include <cstdint>

// Reads a log line's usage from the index simdjson's first stage makes of it (where each
// bracket, colon, comma, string and scalar starts) without building the parse tree, which
// costs more than the rest of reading a log.
//
// The first stage has checked the UTF-8 and that every string closes without a control
// character in it. The walk checks the rest: the grammar, every scalar, every escape. What it
// cannot settle as cheaply it leaves to the full parser: escaped keys or values it reads,
// counts that are not small integers, exponents, integers of 19 digits or more, deep nesting.
namespace LineWalk {

enum class Outcome {
    fields, // valid JSON, and `out` holds what it says
    none,   // malformed, or without a timestamp, message or usage: the line cannot count
    unsure, // ask the full parser
};

// `line` is readable for len + 64 bytes; `at` holds the n structural offsets. With
// `escapesChecked`, the index's maker has checked the escapes already.
Outcome read(const char* line, size_t len, const uint32_t* at, uint32_t n, UsageFields& out,
             bool escapesChecked = false);

} // namespace LineWalk
