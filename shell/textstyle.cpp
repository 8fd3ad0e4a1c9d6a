#include "shell/textstyle.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QString>
#include <QStringList>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <utility>
#include <vector>

TextStyle::TextStyle() = default;

TextStyle::~TextStyle() = default;

int TextStyle::SetFont(const std::string& family, float size, int style)
{
    auto font = std::make_unique<QFont>(QString::fromLatin1(family));
    font->setPointSizeF(size > 0 ? size : 1);
    font->setBold((style & StyleBold) != 0);
    font->setItalic((style & StyleItalic) != 0);
    font->setUnderline((style & StyleUnderline) != 0);
    font->setStrikeOut((style & StyleStrikeout) != 0);
    font->setHintingPreference(QFont::PreferNoHinting);
    m_font = std::move(font);
    return 0;
}

void TextStyle::SetFormat(int flags, int alignment, int lineAlignment, int trimming)
{
    m_flags = flags | FlagTrailingSpaces;
    m_alignment = alignment;
    m_lineAlignment = lineAlignment;
    m_trimming = trimming;
}

void TextStyle::SetColour(Argb colour) { m_colour = colour; }

void TextStyle::DrawAt(QPainter& g, const std::string& text, QPointF origin) const
{
    if (!m_font || text.empty())
        return;
    g.save();
    g.setFont(*m_font);
    g.setPen(QColor::fromRgba(m_colour));
    g.drawText(QRectF(origin, QSizeF(1e6, 1e6)), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip,
               QString::fromLatin1(text));
    g.restore();
}

QString ElideAtWord(const QString& text, const QFontMetricsF& metrics, double width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    const QString ellipsis(QChar(0x2026));
    // The longest beginning that ends before a blank or after a break mark
    // inside a word, with the ellipsis after it.
    for (int end = text.size() - 1; end > 0; --end) {
        const QChar c = text.at(end);
        const QChar before = text.at(end - 1);
        if (!c.isSpace() && before != QLatin1Char('/') && before != QLatin1Char('\\') && before != QLatin1Char('-'))
            continue;
        QString head = text.left(end);
        while (!head.isEmpty()
               && (head.back().isSpace() || head.back() == QLatin1Char(',') || head.back() == QLatin1Char(';')
                   || head.back() == QLatin1Char(':')))
            head.chop(1);
        if (head.isEmpty())
            continue;
        if (metrics.horizontalAdvance(head + ellipsis) <= width)
            return head + ellipsis;
    }
    return metrics.elidedText(text, Qt::ElideRight, width);
}

namespace {

// The text broken into the lines of that width: at word boundaries, and
// inside a word that is longer than the width; the text's own line breaks
// kept.
QStringList WrapLines(const QString& text, const QFont& font, QPaintDevice* device, double width)
{
    QString flowing = text;
    flowing.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    flowing.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout lines(flowing, font, device);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    lines.setTextOption(option);
    QStringList out;
    lines.beginLayout();
    for (QTextLine line = lines.createLine(); line.isValid(); line = lines.createLine()) {
        line.setLineWidth(std::max(1.0, width));
        QString piece = flowing.mid(line.textStart(), line.textLength());
        piece.remove(QChar::LineSeparator);
        while (!piece.isEmpty() && piece.back().isSpace())
            piece.chop(1);
        out << piece;
    }
    lines.endLayout();
    return out;
}

// The lines that fit the layout's height (at least one); when text is left
// over, the last of them takes the rest cut with an ellipsis.
QString FittedLines(const QStringList& lines, const QFontMetricsF& metrics, const QRectF& layout,
                    Qt::TextElideMode mode, bool atWord)
{
    const int fitting = std::max(1, static_cast<int>((layout.height() - metrics.height()) / metrics.lineSpacing()) + 1);
    if (lines.size() <= fitting)
        return lines.join(QLatin1Char('\n'));
    QStringList shown = lines.mid(0, fitting - 1);
    const QString rest = lines.mid(fitting - 1).join(QLatin1Char(' '));
    shown << (atWord && mode == Qt::ElideRight ? ElideAtWord(rest, metrics, layout.width())
                                               : metrics.elidedText(rest, mode, layout.width()));
    return shown.join(QLatin1Char('\n'));
}

}  // namespace

void TextStyle::DrawInRect(QPainter& g, const std::string& text, const QRectF& layout) const
{
    if (!m_font || text.empty())
        return;
    int qtFlags = 0;
    switch (m_alignment) {
    case AlignCentre:
        qtFlags |= Qt::AlignHCenter;
        break;
    case AlignFar:
        qtFlags |= (m_flags & FlagRightToLeft) ? Qt::AlignLeft : Qt::AlignRight;
        break;
    default:
        qtFlags |= (m_flags & FlagRightToLeft) ? Qt::AlignRight : Qt::AlignLeft;
        break;
    }
    switch (m_lineAlignment) {
    case AlignCentre:
        qtFlags |= Qt::AlignVCenter;
        break;
    case AlignFar:
        qtFlags |= Qt::AlignBottom;
        break;
    default:
        qtFlags |= Qt::AlignTop;
        break;
    }
    QString shown = QString::fromLatin1(text);
    QFontMetricsF metrics(*m_font, g.device());
    const bool noWrap = (m_flags & FlagNoWrap) != 0;
    const bool ellipsis = m_trimming >= TrimEllipsisCharacter && m_trimming <= TrimEllipsisPath;
    const Qt::TextElideMode mode = m_trimming == TrimEllipsisPath ? Qt::ElideMiddle : Qt::ElideRight;
    const bool atWord = m_trimming == TrimEllipsisWord;
    if (noWrap) {
        // One line that does not fit is cut with an ellipsis.
        if (ellipsis)
            shown = atWord ? ElideAtWord(shown, metrics, layout.width())
                           : metrics.elidedText(shown, mode, layout.width());
    } else {
        // The lines as they wrap at the rectangle's width, drawn as they
        // are: a line that Qt would wrap otherwise, or leave standing out of
        // the rectangle, is never drawn. With an ellipsis, the last line that
        // fits is cut when more text follows.
        const QStringList lines = WrapLines(shown, *m_font, g.device(), layout.width());
        shown = ellipsis ? FittedLines(lines, metrics, layout, mode, atWord) : lines.join(QLatin1Char('\n'));
    }
    g.save();
    g.setFont(*m_font);
    g.setPen(QColor::fromRgba(m_colour));
    if (m_flags & FlagNoClip)
        qtFlags |= Qt::TextDontClip;
    else
        g.setClipRect(layout, Qt::IntersectClip);
    g.drawText(layout, qtFlags | Qt::TextIncludeTrailingSpaces, shown);
    g.restore();
}

double TextStyle::WrappedHeight(const std::string& text, double width) const
{
    if (!m_font || text.empty())
        return 0;
    const QFontMetricsF metrics(*m_font);
    const QStringList lines = WrapLines(QString::fromLatin1(text), *m_font, nullptr, width);
    if (lines.isEmpty())
        return 0;
    return metrics.height() + (lines.size() - 1) * metrics.lineSpacing();
}

bool TextStyle::ShowsWhole(const std::string& text, const QRectF& layout) const
{
    if (!m_font || text.empty())
        return true;
    const QFontMetricsF metrics(*m_font);
    const QString whole = QString::fromLatin1(text);
    if (m_flags & FlagNoWrap) {
        double widest = 0;
        for (const QString& line : whole.split(QLatin1Char('\n')))
            widest = std::max(widest, metrics.horizontalAdvance(line));
        return widest <= layout.width() + 0.5;
    }
    return WrappedHeight(text, layout.width()) <= layout.height() + 0.5;
}

CPrintSize TextStyle::Measure(const std::string& text) const
{
    if (!m_font)
        return CPrintSize(0, 0);
    QFontMetricsF metrics(*m_font);
    const QStringList lines = QString::fromLatin1(text).split(QLatin1Char('\n'));
    double width = 0;
    for (const QString& line : lines)
        width = std::max(width, metrics.horizontalAdvance(line));  // trailing blanks count
    double height = metrics.height() + (lines.size() - 1) * metrics.lineSpacing();
    return CPrintSize(width, height);
}
