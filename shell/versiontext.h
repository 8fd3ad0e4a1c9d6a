// The program version as the splash and the about box show it.
#pragma once

#include <string>

// "Version " and the first `count` numbers of a dotted version text, each in
// decimal; missing numbers are 0.
std::string VersionText(const std::string& version, int count);
