#pragma once

#include <string>
#include <vector>

// "--render": a preview of the device with sample figures, written as PNG. Returns the exit
// status (2: no output path, 3: no image data, 0 otherwise, also when the file cannot be
// written). Needs no display.
int renderPreview(int argc, char** argv, const std::vector<std::string>& args);
