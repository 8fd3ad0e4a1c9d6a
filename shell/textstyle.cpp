#include "shell/textstyle.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QString>
#include <QStringList>

#include <algorithm>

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
        if (noWrap || metrics.horizontalAdvance(shown) > layout.width()) {
            // One line that does not fit is cut with an ellipsis.
            shown = metrics.elidedText(shown, mode, layout.width());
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
