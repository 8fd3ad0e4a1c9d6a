// The faces the painted windows name: "Tahoma" for every text and "Courier
// New" for fixed-width text. Tahoma comes from the program's font folder
// (Debian's fonts-wine, outside fontconfig's folders) and is registered with
// the application (the bold face's slash and backslash with the room after
// them its other glyphs have); the fixed face is Liberation Mono; both fall back to
// DejaVu, so that text is the same on every machine.
#pragma once

#include <QFont>

#include <string>

// The family names the windows ask for.
inline const char* const kUiFontFamily = "Tahoma";
inline const char* const kFixedFontFamily = "Courier New";

// Tahoma of the given height in pixels.
QFont UiFont(int pixelSize, bool bold = false);

// Registers the faces and substitutions; once per application, after the
// QApplication exists, before the first window is created. true when
// Tahoma itself was found (else the DejaVu fallback draws).
bool SetUpShellFonts();
// The folders searched for the Tahoma files (tahoma.ttf, tahomabd.ttf).
std::string FontSearchPath();
