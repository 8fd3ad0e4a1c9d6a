// One offscreen QApplication for a whole test program, built before the
// first test and destroyed after the last: the GUI-call channel open
// (InstallGuiCallHook), the fonts found in the test font folder registered,
// 96 DPI and no scaling, so that geometry and pixels do not depend on the
// machine. Window tests get the same from the main of tests/support/gui_main.cpp
// (nalo_tests(<label> GUI ...)); other programs add this environment with
// ::testing::AddGlobalTestEnvironment.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QString>

#include <cstdlib>
#include <memory>

#include "core/winmsgthread.h"
#include "tests/support/sourcedir/sourcedir.h"

class GuiTestEnvironment : public ::testing::Environment {
public:
    // openGuiCalls false: the code under test opens the channel itself (the
    // application object does).
    explicit GuiTestEnvironment(bool openGuiCalls = true) : m_openGuiCalls(openGuiCalls) { }

    // The platform (offscreen unless one is named), 96 DPI and no scaling;
    // set before the application exists.
    static void SetProcessSettings()
    {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        setenv("QT_FONT_DPI", "96", 1);
        setenv("QT_SCALE_FACTOR", "1", 1);
        setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
    }

    void SetUp() override
    {
        SetProcessSettings();
        static int argc = 1;
        static char name[] = "nalo-tests";
        static char* argv[] = {name, nullptr};
        m_app = std::make_unique<QApplication>(argc, argv);
        RegisterFonts();
        if (m_openGuiCalls) {
            ASSERT_TRUE(InstallGuiCallHook());
        }
    }
    void TearDown() override
    {
        if (m_openGuiCalls)
            RemoveGuiCallHook();
        m_app.reset();
    }

    // Every font file of NALO_TEST_FONTS (or tests/support/fonts/ of the
    // source tree), when there is such a folder.
    static void RegisterFonts()
    {
        const char* custom = std::getenv("NALO_TEST_FONTS");
        QString folder = custom ? QString::fromLocal8Bit(custom)
                                : QString::fromLocal8Bit(NALO_SOURCE_DIR) + QStringLiteral("/tests/support/fonts");
        QDir dir(folder);
        if (folder.isEmpty() || !dir.exists())
            return;
        for (const QString& file : dir.entryList({"*.ttf", "*.otf", "*.pfb"}, QDir::Files))
            QFontDatabase::addApplicationFont(dir.filePath(file));
    }

private:
    bool m_openGuiCalls;
    std::unique_ptr<QApplication> m_app;
};
