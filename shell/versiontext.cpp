/*
 * Turns a dotted version into display text by moving a start index from point to point.
 */
#include "shell/versiontext.h"

#include <cstdlib>

std::string VersionText(const std::string& version, int count)
{
    std::string text = "Version ";
    size_t begin = 0;
    bool more = true;
    for (int i = 0; i < count; ++i) {
        // Reading stops at the next point, so "2.10.3" with count 2 gives "Version 2.10".
        const int number = more ? std::atoi(version.c_str() + begin) : 0;
        if (i > 0)
            text += '.';
        text += std::to_string(number);
        const size_t point = more ? version.find('.', begin) : std::string::npos;
        more = point != std::string::npos;
        if (more)
            begin = point + 1;
    }
    return text;
}
