// The main of window tests (nalo_tests(<label> GUI ...)): one offscreen
// application for the whole program, built before the first test and gone
// after the last, in the Fusion style, with the program's fonts (and those of
// tests/support/fonts/) registered, 96 DPI without scaling, and the channel
// for calls from other threads open.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QString>

#include <cstdio>

#include "core/winmsgthread.h"
#include "shell/fonts.h"
#include "tests/support/guienvironment.h"

int main(int argc, char** argv)
{
    // Set before the application exists; listing the tests runs without the
    // test environment, so the platform is chosen here too.
    GuiTestEnvironment::SetProcessSettings();
    ::testing::InitGoogleMock(&argc, argv);
    int result;
    {
        QApplication app(argc, argv);
        QApplication::setStyle(QStringLiteral("Fusion"));
        GuiTestEnvironment::RegisterFonts();
        if (!SetUpShellFonts())
            std::fprintf(stderr, "gui tests: Tahoma not found in %s; DejaVu draws instead\n", FontSearchPath().c_str());
        const bool hook = InstallGuiCallHook();
        result = RUN_ALL_TESTS();
        if (hook)
            RemoveGuiCallHook();
    }
    return result;
}
