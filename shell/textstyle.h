// A font, a text colour and a string format kept together for drawing
// single-byte (ISO-8859-1) texts in the painted windows.
#pragma once

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QRectF>

#include <memory>
#include <string>

#include "shell/paintkit.h"

class QFontMetricsF;
class QPaintDevice;
class QPainter;
class QString;

// The text cut to the width with an ellipsis after its last word that fits
// (after a blank, or after a "/", "\\" or "-" inside a word); the text
// itself when it fits; cut at a character only when not even its first word
// fits.
QString ElideAtWord(const QString& text, const QFontMetricsF& metrics, double width);

class TextStyle {
public:
    // Format flags, horizontal and vertical alignment and trimming, numbered
    // as the painted windows' layout data writes them.
    enum FormatFlag {
        FlagRightToLeft = 0x1,
        FlagTrailingSpaces = 0x800,  // always added: trailing blanks are measured
        FlagNoWrap = 0x1000,
        FlagLineLimit = 0x2000,
        FlagNoClip = 0x4000,
    };
    enum Alignment { AlignNear = 0, AlignCentre = 1, AlignFar = 2 };
    enum Trimming {
        TrimNone = 0,
        TrimCharacter = 1,
        TrimWord = 2,
        TrimEllipsisCharacter = 3,
        TrimEllipsisWord = 4,
        TrimEllipsisPath = 5,
    };
    enum FontStyle { StyleRegular = 0, StyleBold = 1, StyleItalic = 2, StyleUnderline = 4, StyleStrikeout = 8 };

    TextStyle();
    ~TextStyle();
    TextStyle(const TextStyle&) = delete;
    TextStyle& operator=(const TextStyle&) = delete;

    // A font of that family, size in points and style (FontStyle bits). 0.
    int SetFont(const std::string& family, float size, int style);
    void SetFormat(int flags, int alignment, int lineAlignment, int trimming);
    void SetColour(Argb colour);

    // The text with its top left corner at the origin, one line per line
    // break, without the string format. Nothing without a font.
    void DrawAt(QPainter& g, const std::string& text, QPointF origin) const;
    // The text laid out in the rectangle by the string format. Nothing
    // without a font.
    void DrawInRect(QPainter& g, const std::string& text, const QRectF& layout) const;
    // The text as DrawInRect draws it in the rectangle (measured for that
    // device; null: the screen): its lines as they wrap, the last one cut
    // as the trimming says.
    QString ShownText(const std::string& text, const QRectF& layout, QPaintDevice* device = nullptr) const;
    // Width and height the text takes as DrawAt draws it; 0 by 0 without a
    // font.
    CPrintSize Measure(const std::string& text) const;
    // The height a wrapping style's text takes at that width, every line of
    // it (a word longer than the width is broken where it must); 0 without a
    // font or text.
    double WrappedHeight(const std::string& text, double width) const;
    // Whether DrawInRect shows the whole text in the rectangle, nothing of
    // it cut or left out.
    bool ShowsWhole(const std::string& text, const QRectF& layout) const;

    bool HasFont() const { return m_font != nullptr; }
    const QFont* Font() const { return m_font.get(); }
    Argb Colour() const { return m_colour; }
    int Flags() const { return m_flags; }

private:
    std::unique_ptr<QFont> m_font;
    Argb m_colour = 0xFF000000u;
    int m_flags = FlagTrailingSpaces;
    int m_alignment = AlignNear;
    int m_lineAlignment = AlignNear;
    int m_trimming = TrimNone;
};
