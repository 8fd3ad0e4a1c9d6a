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

namespace {

// The text broken into the lines of the layout's width, as many as fit its
// height (at least one), joined by line breaks; when text is left over, the
// last line takes the rest cut with an ellipsis.
QString WrappedWithEllipsis(const QString& text, const QFont& font, QPaintDevice* device, const QFontMetricsF& metrics,
                            const QRectF& layout, Qt::TextElideMode mode)
{
    QString flowing = text;
    flowing.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout lines(flowing, font, device);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    lines.setTextOption(option);
    const int fitting = std::max(1, static_cast<int>(layout.height() / metrics.lineSpacing()));
    std::vector<std::pair<int, int>> spans;  // start and length of each line
    lines.beginLayout();
    for (QTextLine line = lines.createLine(); line.isValid(); line = lines.createLine()) {
        line.setLineWidth(layout.width());
        spans.emplace_back(line.textStart(), line.textLength());
    }
    lines.endLayout();
    if (static_cast<int>(spans.size()) <= fitting)
        return text;
    QStringList shown;
    for (int i = 0; i + 1 < fitting; ++i)
        shown << flowing.mid(spans[i].first, spans[i].second).trimmed();
    QString rest = flowing.mid(spans[fitting - 1].first);
    rest.replace(QChar::LineSeparator, QLatin1Char(' '));
    shown << metrics.elidedText(rest.trimmed(), mode, layout.width());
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
    bool noWrap = (m_flags & FlagNoWrap) != 0;
    if (!noWrap)
        qtFlags |= Qt::TextWordWrap;
    if (m_trimming >= TrimEllipsisCharacter && m_trimming <= TrimEllipsisPath) {
        Qt::TextElideMode mode = m_trimming == TrimEllipsisPath ? Qt::ElideMiddle : Qt::ElideRight;
        if (noWrap) {
            // One line that does not fit is cut with an ellipsis.
            shown = metrics.elidedText(shown, mode, layout.width());
        } else if (metrics.horizontalAdvance(shown) > layout.width()) {
            // Wrapped: the lines that fit the rectangle, the last of them cut
            // with an ellipsis when more text follows.
            shown = WrappedWithEllipsis(shown, *m_font, g.device(), metrics, layout, mode);
            qtFlags &= ~Qt::TextWordWrap;
        }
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
