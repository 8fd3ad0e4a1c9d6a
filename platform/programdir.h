// The program directory: where the executable lies.
#pragma once

#include <string>

namespace platform {

// The directory of the running executable with a trailing "/", or the one
// set by SetProgramDirectory.
std::string ProgramDirectory();
// Replaces the program directory (tests); an empty text restores the
// executable's directory. A missing trailing "/" is added.
void SetProgramDirectory(const std::string& dir);

}  // namespace platform
