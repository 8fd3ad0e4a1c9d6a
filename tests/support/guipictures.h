// Helpers of window tests to look at what a window painted, and to keep a
// review picture of it.
#pragma once

#include <QColor>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// What the window paints now, at its size.
inline QImage Snapshot(QWidget& window) { return window.grab().toImage().convertToFormat(QImage::Format_ARGB32); }

// What the window paints on a screen of that many device pixels per logical
// pixel (a desktop at that scale factor): rendered into a picture of that
// device pixel ratio, on black, the window's size in logical pixels as it is.
inline QImage SnapshotAt(QWidget& window, qreal ratio)
{
    QImage image((QSizeF(window.size()) * ratio).toSize(), QImage::Format_ARGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::black);
    window.render(&image);
    return image;
}

// Where the picture shows pixel for pixel in a snapshot (device pixels): the
// first whole logical position (device pixels divided by the snapshot's
// ratio) at which the picture's pixels are the snapshot's, each channel
// within 2; (-1, -1) when there is none. Without a background only the
// picture's opaque pixels are compared (at least 8 of them, to tell its
// place by); over a background colour every pixel, drawn over it.
inline QPoint FindPicture(const QImage& shown, const QImage& picture, std::optional<QRgb> background = std::nullopt)
{
    const QImage image = shown.convertToFormat(QImage::Format_ARGB32);
    const QImage wanted = picture.convertToFormat(QImage::Format_ARGB32);
    std::vector<std::pair<QPoint, QRgb>> pixels;
    for (int y = 0; y < wanted.height(); ++y) {
        for (int x = 0; x < wanted.width(); ++x) {
            const QRgb p = wanted.pixel(x, y);
            const int a = qAlpha(p);
            if (background) {
                const QRgb b = *background;
                const auto over = [a](int top, int under) { return (top * a + under * (255 - a) + 127) / 255; };
                pixels.emplace_back(QPoint(x, y),
                                    qRgb(over(qRed(p), qRed(b)), over(qGreen(p), qGreen(b)), over(qBlue(p), qBlue(b))));
            } else if (a == 255) {
                pixels.emplace_back(QPoint(x, y), p);
            }
        }
    }
    if (pixels.size() < 8)
        return QPoint(-1, -1);
    const int step = std::max(1, static_cast<int>(shown.devicePixelRatio()));
    const auto near = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) <= 2 && std::abs(qGreen(a) - qGreen(b)) <= 2
            && std::abs(qBlue(a) - qBlue(b)) <= 2;
    };
    for (int top = 0; top + wanted.height() <= image.height(); top += step) {
        for (int left = 0; left + wanted.width() <= image.width(); left += step) {
            const bool found = std::all_of(pixels.begin(), pixels.end(), [&](const auto& p) {
                return near(image.pixel(left + p.first.x(), top + p.first.y()), p.second);
            });
            if (found)
                return QPoint(left / step, top / step);
        }
    }
    return QPoint(-1, -1);
}

// A pixel as 0xAARRGGBB.
inline uint32_t PixelAt(const QImage& image, int x, int y) { return image.pixel(x, y); }

// The RGB of a pixel, alpha dropped (painted windows are opaque).
inline uint32_t RgbAt(const QImage& image, int x, int y) { return image.pixel(x, y) & 0x00FFFFFFu; }

// Saves a review picture when NALO_SCREENSHOTS names a folder; true when
// saved.
inline bool SaveReviewPicture(const QImage& image, const std::string& name)
{
    QByteArray dir = qgetenv("NALO_SCREENSHOTS");
    if (dir.isEmpty())
        return false;
    QDir().mkpath(QString::fromLocal8Bit(dir));
    return image.save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + QString::fromLatin1(name)
                      + QStringLiteral(".png"));
}

// Saves the window's review picture also as a screen at a scale factor of 2
// shows it (SnapshotAt), named name + "_scale2", when NALO_SCREENSHOTS names
// a folder; true when saved.
inline bool SaveReviewPictureAtScale2(QWidget& window, const std::string& name)
{
    if (qgetenv("NALO_SCREENSHOTS").isEmpty())
        return false;
    return SaveReviewPicture(SnapshotAt(window, 2.0), name + "_scale2");
}
