// Copies of files built into the program (see resources/).
#pragma once

#include <string>
#include <vector>

#include "platform/picture.h"

namespace platform {

// Reads the built-in copy of a file of the given type ("PNG", "XML" or
// "INI"; a file's type follows from its name: ".png" files are "PNG", ".ini"
// files "INI", all others "XML"). Names match without regard to case.
// false when the program carries no such copy.
bool ReadBuiltin(const std::string& type, const std::string& name, std::string& bytes);
// The names of every built-in copy, as the files were named.
std::vector<std::string> BuiltinNames();
// The program's icon (resources/icon/), one square picture per size it is
// drawn in, the smallest first; empty when the program carries none.
std::vector<Picture> ProgramIconPictures();

}  // namespace platform
