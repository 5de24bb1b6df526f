#pragma once

// What this build is: the project's version and, when built from a git checkout, the commit.
namespace Version {

const char* number();
const char* commit(); // empty when unknown

} // namespace Version
