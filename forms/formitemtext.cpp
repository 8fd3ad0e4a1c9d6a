#include "forms/formitemtext.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStringList>
#include <QTextLayout>

#include <algorithm>
#include <vector>

#include "shell/fonts.h"

FormItemText::FormItemText(FormItemRow* row, const FormItem& item) : FormItemWnd<QLabel>(row), m_item(item)
{
    m_style.SetFont(kUiFontFamily, 10, TextStyle::StyleRegular);
    m_style.SetFormat(0, TextStyle::AlignNear, TextStyle::AlignCentre, TextStyle::TrimEllipsisCharacter);
    m_style.SetColour(0xFF000000u);
    setFocusPolicy(Qt::NoFocus);
}

std::string FormItemText::NameText(const std::string& separator) const { return m_item.Name.Text(separator); }

void FormItemText::Create(const formgeometry::Rect& rect, QWidget* parent, int& next,
                          const std::vector<FormItemWndBase*>&)
{
    setParent(parent);
    setProperty("controlId", next++);
    SetText(NameText("\n"));
    setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
    show();
}

void FormItemText::Place(formgeometry::Rect& rect, const QPoint&, const std::vector<FormItemWndBase*>&)
{
    setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
    SetText(NameText("\n"));
}

std::vector<QString> FormItemText::ShownLines() const
{
    std::vector<QString> shown;
    const QFont* font = m_style.Font();
    if (!font)
        return shown;
    // Each line of the text wraps at words; when the block is higher than
    // the window the last line shown ends in an ellipsis. An empty line is
    // laid out as one line of its own.
    const QRectF layout = LayoutRect();
    const QFontMetricsF metrics(*font, this);
    for (const QString& paragraph : QString::fromLatin1(NameText("\n").c_str()).split(QLatin1Char('\n'))) {
        QTextLayout lines(paragraph, *font, this);
        lines.beginLayout();
        for (QTextLine line = lines.createLine(); line.isValid(); line = lines.createLine()) {
            line.setLineWidth(layout.width());
            shown.push_back(paragraph.mid(line.textStart(), line.textLength()));
        }
        lines.endLayout();
    }
    const int fit = std::max(1, static_cast<int>((layout.height() + metrics.leading()) / metrics.lineSpacing()));
    if (static_cast<int>(shown.size()) > fit) {
        shown.resize(fit);
        shown.back() = metrics.elidedText(shown.back() + QStringLiteral("\u2026"), Qt::ElideRight, layout.width());
    }
    return shown;
}

// The lines wrap inside the window: a rectangle wider than the window would
// leave the end of a line under its edge.
QRectF FormItemText::LayoutRect() const { return QRectF(0, 1, width(), height()); }

void FormItemText::paintEvent(QPaintEvent*)
{
    QPainter g(this);
    g.fillRect(rect(), Qt::white);
    const QFont* font = m_style.Font();
    if (!font)
        return;
    // The block is centred vertically and left-aligned.
    const QRectF layout = LayoutRect();
    const QFontMetricsF metrics(*font, this);
    const std::vector<QString> shown = ShownLines();
    const double spacing = metrics.lineSpacing();
    const double blockHeight = shown.size() * spacing - metrics.leading();
    double y = layout.top() + (layout.height() - blockHeight) / 2;
    g.setFont(*font);
    g.setPen(QColor::fromRgba(m_style.Colour()));
    g.setClipRect(layout, Qt::IntersectClip);
    for (const QString& line : shown) {
        g.drawText(QPointF(layout.left(), y + metrics.ascent()), line);
        y += spacing;
    }
}
