#pragma once

#include <cstdio>
#include <exception>
#include <string>

// A message for the user of a command-line mode, on stderr: "dramwell: MESSAGE".
inline void noteOnStderr(const std::string& message) {
    std::fprintf(stderr, "dramwell: %s\n", message.c_str());
}

// A command-line mode run so that a failure nobody foresaw (an exception from a library, memory
// that ran out) ends it with a message and status 1 rather than an abort.
template <class Mode> int runGuarded(Mode mode) {
    try {
        return mode();
    } catch (const std::exception& e) {
        noteOnStderr(std::string("unexpected failure: ") + e.what());
    } catch (...) {
        noteOnStderr("unexpected failure");
    }
    return 1;
}
