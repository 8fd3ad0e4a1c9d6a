// The start of a test program for windows: one offscreen application for the
// whole program, the program's fonts registered, 96 DPI pinned and the
// channel for calls from other threads open. A test program's main.cpp is
//   #include "tests/shell/gui_test_main.h"
//   int main(int argc, char** argv) { return RunGuiTests(argc, argv); }
// Also helpers to look at what a window painted.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/winmsgthread.h"
#include "shell/fonts.h"

inline int RunGuiTests(int argc, char** argv)
{
    // Set before the application exists; listing the tests runs without the
    // test environment, so the platform is chosen here too.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_FONT_DPI", "96");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    qputenv("QT_SCALE_FACTOR", "1");
    ::testing::InitGoogleMock(&argc, argv);
    int result;
    {
        QApplication app(argc, argv);
        QApplication::setStyle(QStringLiteral("Fusion"));
        if (!SetUpShellFonts())
            std::fprintf(stderr, "gui tests: Tahoma not found in %s; DejaVu draws instead\n", FontSearchPath().c_str());
        const bool hook = InstallGuiCallHook();
        result = RUN_ALL_TESTS();
        if (hook)
            RemoveGuiCallHook();
    }
    return result;
}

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
