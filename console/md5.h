#pragma once

#include <string>

// MD5 message digest (RFC 1321). Used by the CHAP login towards the device.

// The 16 raw bytes of the MD5 digest of `bytes`.
std::string Md5Digest(const std::string& bytes);

// Lower-case hexadecimal text of `bytes` (two digits per byte).
std::string Md5Hex(const std::string& bytes);

// Lower-case hexadecimal text of the MD5 digest of `bytes`.
std::string Md5HexDigest(const std::string& bytes);
