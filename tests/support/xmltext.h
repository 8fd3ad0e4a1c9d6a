// Test texts of XML written with single quotes, so that they need no
// escaping in C++ literals: Quoted turns every ' into ".
#pragma once

#include <string>

inline std::string Quoted(std::string text)
{
    for (char& c : text) {
        if (c == '\'')
            c = '"';
    }
    return text;
}
