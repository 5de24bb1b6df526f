#pragma once

#include "core/cli/CommandLine.hpp"

// "--render": a preview of the device with sample figures, written as PNG. Returns the exit
// status: 0 written, 1 the file could not be written (said on stderr), 3 no image data. Needs
// no display.
int renderPreview(int argc, char** argv, const CommandLine::RenderOptions& options);
