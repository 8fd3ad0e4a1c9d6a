// Helpers of window tests to tell where a drawn text ends: the extent of its
// ink in a window's picture, and of a text drawn alone.
#pragma once

#include <QChar>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <utility>

// The first and last column of a text's ink in that rectangle of the
// picture: its pixels at least half as dark as the brightest of their row
// there (more than half covered by the text, on any light background);
// (-1, -1) when there is none.
inline std::pair<int, int> InkColumns(const QImage& image, const QRect& area)
{
    std::pair<int, int> ink(-1, -1);
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        int background = 0;
        for (int x = inside.left(); x <= inside.right(); ++x)
            background = std::max(background, qGray(image.pixel(x, y)));
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (2 * qGray(image.pixel(x, y)) >= background)
                continue;
            ink.first = ink.first < 0 ? x : std::min(ink.first, x);
            ink.second = std::max(ink.second, x);
        }
    }
    return ink;
}

// How many columns the ink of a text takes, first to last (as InkColumns
// tells it), drawn alone in that font in black on white; 0 without ink.
inline int TextInkWidth(const QString& text, const QFont& font)
{
    const QFontMetricsF metrics(font);
    QImage image(static_cast<int>(std::ceil(metrics.horizontalAdvance(text))) + 20,
                 static_cast<int>(std::ceil(metrics.height())) + 4, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter g(&image);
        g.setFont(font);
        g.setPen(Qt::black);
        g.drawText(QPointF(10, 2 + metrics.ascent()), text);
    }
    const auto [first, last] = InkColumns(image, image.rect());
    return first < 0 ? 0 : last - first + 1;
}

// A list of names, each but the last followed by ", " ("Alpha, Beta,
// Gamma"), as a text cut after its last whole word in that width shows it:
// the longest beginning of whole names that fits with an ellipsis, without
// the comma after it; empty when not even the first name fits. With the
// comma kept, the same beginning with its comma before the ellipsis.
inline QString ListCutAtWord(const QString& list, const QFontMetricsF& metrics, double width, bool keepComma = false)
{
    const QStringList names = list.split(QStringLiteral(", "));
    QString fitting;
    for (qsizetype n = 1; n < names.size(); ++n) {
        const QString head = QStringList(names.mid(0, n)).join(QStringLiteral(", ")) + QChar(0x2026);
        if (metrics.horizontalAdvance(head) > width)
            break;
        fitting = head;
    }
    if (keepComma && !fitting.isEmpty())
        fitting.insert(fitting.size() - 1, QLatin1Char(','));
    return fitting;
}
