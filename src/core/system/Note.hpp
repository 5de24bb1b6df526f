#pragma once

#include <cstdio>
#include <string>

// A message for the user of a command-line mode, on stderr: "dramwell: MESSAGE".
inline void noteOnStderr(const std::string& message) {
    std::fprintf(stderr, "dramwell: %s\n", message.c_str());
}
