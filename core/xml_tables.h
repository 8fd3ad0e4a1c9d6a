// Internal to the XML library: the process-wide code tables.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "core/xml.h"

// Decoding form: entity name (between "&" and ";") -> byte.
struct XmlDecodeTable {
    std::map<std::string, unsigned char, std::less<>> entities;
    // Registry names: "BASIC", "ISO-8859-1", "UTF-8"; null when unknown.
    static const XmlDecodeTable* Find(const std::string& registryName);
};

// Write form: the replacement of each byte, empty when written unchanged.
struct XmlWriteTable {
    std::string entry[256];
    // Registry names: "basic", "iso-8859-1", "UTF-8" (exact); null when unknown.
    static const XmlWriteTable* Find(const std::string& registryName);
};
