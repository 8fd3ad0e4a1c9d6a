// Helpers of window tests to look at what a window painted, and to keep a
// review picture of it.
#pragma once

#include <QColor>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <string>

// What the window paints now, at its size.
inline QImage Snapshot(QWidget& window) { return window.grab().toImage().convertToFormat(QImage::Format_ARGB32); }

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
