#include "shell/textstyle.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QString>
#include <QStringList>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>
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

// One line of a wrapped text: as drawn, and where it begins in the text.
struct WrappedLine {
    QString text;
    int start = 0;
};

// The text with its own line breaks as Qt's line separator, which a text
// layout breaks at.
QString Flowing(const QString& text)
{
    QString flowing = text;
    flowing.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    flowing.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return flowing;
}

// The flowing text broken into the lines of that width: at word boundaries
// (a blank, or after a "/" or "-" inside a word), and inside a word that is
// longer than the width; the text's own line breaks kept.
std::vector<WrappedLine> WrapLines(const QString& flowing, const QFont& font, QPaintDevice* device, double width)
{
    QTextLayout lines(flowing, font, device);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    lines.setTextOption(option);
    std::vector<WrappedLine> out;
    lines.beginLayout();
    for (QTextLine line = lines.createLine(); line.isValid(); line = lines.createLine()) {
        line.setLineWidth(std::max(1.0, width));
        QString piece = flowing.mid(line.textStart(), line.textLength());
        piece.remove(QChar::LineSeparator);
        while (!piece.isEmpty() && piece.back().isSpace())
            piece.chop(1);
        out.push_back({piece, line.textStart()});
    }
    lines.endLayout();
    return out;
}

QString Joined(const std::vector<WrappedLine>& lines, size_t count)
{
    QStringList shown;
    for (size_t i = 0; i < count && i < lines.size(); ++i)
        shown << lines[i].text;
    return shown.join(QLatin1Char('\n'));
}

// The lines that fit the layout's height (at least one); when text is left
// over, the last of them takes the rest cut with an ellipsis. The rest is
// the text as it stands from that line on: a line that broke inside a word
// (after a "/") goes on without a blank, one that broke at the text's own
// line break with one.
QString FittedLines(const QString& flowing, const std::vector<WrappedLine>& lines, const QFontMetricsF& metrics,
                    const QRectF& layout, Qt::TextElideMode mode, bool atWord)
{
    const size_t fitting
        = std::max(1, static_cast<int>((layout.height() - metrics.height()) / metrics.lineSpacing()) + 1);
    if (lines.size() <= fitting)
        return Joined(lines, lines.size());
    QString rest = flowing.mid(lines[fitting - 1].start);
    rest.replace(QChar::LineSeparator, QLatin1Char(' '));
    rest = rest.trimmed();
    const QString last = atWord && mode == Qt::ElideRight ? ElideAtWord(rest, metrics, layout.width())
                                                          : metrics.elidedText(rest, mode, layout.width());
    return fitting == 1 ? last : Joined(lines, fitting - 1) + QLatin1Char('\n') + last;
}

}  // namespace

QString TextStyle::ShownText(const std::string& text, const QRectF& layout, QPaintDevice* device) const
{
    QString shown = QString::fromLatin1(text);
    if (!m_font)
        return shown;
    QFontMetricsF metrics(*m_font, device);
    const bool ellipsis = m_trimming >= TrimEllipsisCharacter && m_trimming <= TrimEllipsisPath;
    const Qt::TextElideMode mode = m_trimming == TrimEllipsisPath ? Qt::ElideMiddle : Qt::ElideRight;
    const bool atWord = m_trimming == TrimEllipsisWord;
    if (m_flags & FlagNoWrap) {
        // One line that does not fit is cut with an ellipsis.
        if (ellipsis)
            return atWord ? ElideAtWord(shown, metrics, layout.width())
                          : metrics.elidedText(shown, mode, layout.width());
        return shown;
    }
    // The lines as they wrap at the rectangle's width, drawn as they are: a
    // line that Qt would wrap otherwise, or leave standing out of the
    // rectangle, is never drawn. With an ellipsis, the last line that fits
    // is cut when more text follows.
    const QString flowing = Flowing(shown);
    const std::vector<WrappedLine> lines = WrapLines(flowing, *m_font, device, layout.width());
    return ellipsis ? FittedLines(flowing, lines, metrics, layout, mode, atWord) : Joined(lines, lines.size());
}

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
    const QString shown = ShownText(text, layout, g.device());
    g.save();
    g.setFont(*m_font);
    g.setPen(QColor::fromRgba(m_colour));
    if (m_flags & FlagNoClip)
        qtFlags |= Qt::TextDontClip;
    else
        g.setClipRect(layout, Qt::IntersectClip);
    // A text hung from the top whose first line reaches above the font's
    // ascent (the marks of "\xc4", "\xd6", "\xdc") moves down as far as that
    // and the room below it allow, so that its marks are not cut off.
    QRectF placed = layout;
    if (m_lineAlignment != AlignCentre && m_lineAlignment != AlignFar && !shown.isEmpty()) {
        const QFontMetricsF metrics(*m_font, g.device());
        const double over = -metrics.tightBoundingRect(shown.section(QLatin1Char('\n'), 0, 0)).top() - metrics.ascent();
        const double block = metrics.height() + shown.count(QLatin1Char('\n')) * metrics.lineSpacing();
        const double shift = std::min(std::ceil(over), std::floor(layout.height() - block));
        if (shift > 0)
            placed.translate(0, shift);
    }
    g.drawText(placed, qtFlags | Qt::TextIncludeTrailingSpaces, shown);
    g.restore();
}

double TextStyle::WrappedHeight(const std::string& text, double width) const
{
    if (!m_font || text.empty())
        return 0;
    const QFontMetricsF metrics(*m_font);
    const std::vector<WrappedLine> lines = WrapLines(Flowing(QString::fromLatin1(text)), *m_font, nullptr, width);
    if (lines.empty())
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
