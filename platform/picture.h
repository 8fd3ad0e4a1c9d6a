// Pictures: decoded images held by value. Copies share their pixel data, so
// a picture handed out stays valid for as long as any copy of it lives.
// Decoding and copying work on any thread (never a QPixmap off the GUI
// thread).
#pragma once

#include <QImage>

#include <string>

using Picture = QImage;

namespace platform {

// Decodes a picture from the bytes of a PNG (or any format Qt reads); a null
// picture when they cannot be decoded.
Picture DecodePicture(const std::string& bytes);

}  // namespace platform
