// The program's boxes and dialogs, with the desktop's real ones. Asked to
// end (as SIGTERM and SIGINT ask it) while one is open, every box and
// dialog answers as its Cancel does, the modules are asked as a quit asks
// them, and the program ends without freeing what still runs on the stack
// (a box's own loop, below the call that opened it). And the shipped texts
// of the choices users met read alike.
#include "app/naloapp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QSettings>
#include <QTimer>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "app/zuxmldoc.h"
#include "core/mlstring.h"
#include "framework/modulemanager.h"
#include "framework/modulethread.h"
#include "framework/msgboxflags.h"
#include "framework/uiif.h"
#include "shell/aboutdlg.h"
#include "shell/desktopservices.h"
#include "shell/mainframe.h"
#include "shell/messageboxext.h"
#include "tests/app/realprogram.h"
#include "tests/shell/mainview_fakes.h"
#include "tests/shell/memorystore.h"
#include "tests/support/sourcedir/sourcedir.h"
#include "tests/support/tempdir.h"
#include "tests/support/watchdog.h"

namespace fs = std::filesystem;

namespace {

const fs::path kSource = NALO_SOURCE_DIR;

// The program's offscreen application is the one of this test program
// (naloapp_test.cpp).
using realprogram::Pump;

// How the end is asked for while the dialog is open.
enum class Ending {
    Signal,     // SIGTERM's way: the application is asked to close
    QuitAnyway  // the quit is granted while the box is open (a box posted on the way out)
};

class ClosingDialogsTest : public ::testing::Test {
protected:
    // A program folder of its own for each case.
    void Prepare()
    {
        dir_ = temp_.Path() / ("case" + std::to_string(++cases_));
        fs::create_directories(dir_);
        // The user's folder (the options file the program keeps there, the
        // boxes' answers) is the case's own.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                           QString::fromStdString((dir_ / "config").string()));
        for (const char* name : {"nalo.ini", "options.xml"})
            fs::copy_file(kSource / "resources/programdir" / name, dir_ / name);
    }

    // The options file cut in half, as a crash or a full disk leaves it.
    void CutOptionsFile()
    {
        const std::string text = realprogram::ReadFile(dir_ / "options.xml");
        std::ofstream(dir_ / "options.xml", std::ios::binary | std::ios::trunc) << text.substr(0, text.size() / 2);
    }

    bool Start()
    {
        // Past the first start: no options dialog comes up by itself.
        store_.WriteInt("NaloSettings", "FirstStartup", 0);
        AppSetup s;
        s.programDir = dir_.string() + "/";
        s.store = &store_;
        s.timers = &timers_;
        s.services = &desktop_;
        s.splash = false;
        s.onEnded = [] {};
        app_ = std::make_unique<CNaloApp>(s);
        return app_->InitInstance({}) && Pump([&] { return app_->IsEnded() || app_->View()->IsStarted(); });
    }

    // Starts the program and opens the dialog (open), then waits, inside
    // the dialog's own loop, until a modal window that matches is open and
    // asks for the end; true when the program ended. what: the open
    // dialog's name for the failure's message. A box may come while the
    // program starts, before open runs.
    bool EndWhileOpen(const std::function<void()>& open, const std::function<bool(QWidget*)>& matches, Ending ending,
                      std::string& what)
    {
        bool asked = false;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (asked || modal == nullptr || !matches(modal))
                return;
            asked = true;
            what = modal->metaObject()->className();
            if (auto* box = dynamic_cast<CMessageBoxExt*>(modal))
                what = box->MessageId();
            if (ending == Ending::Signal)
                app_->RequestClose();
            else
                app_->Frame()->close();
        });
        poll.start();
        bool ended = false;
        if (Start()) {
            if (!app_->IsEnded())
                open();
            ended = Pump([&] { return app_->IsEnded(); });
        }
        poll.stop();
        if (!ended) {
            // The fault: close what is open so the test can end.
            for (int i = 0; i < 8 && QApplication::activeModalWidget(); ++i)
                if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                    dialog->reject();
            app_->ExitInstance();
        }
        return asked && ended;
    }

    void EndWithPostedBox(const struct PostedBox& c, Ending ending);

    TaskUserIf* Tasks(int moduleId)
    {
        ModuleThread* module = nullptr;
        app_->Document()->Manager()->GetModule(moduleId, module);
        return dynamic_cast<TaskUserIf*>(module);
    }

    TempDir temp_{"nalo-closing"};
    int cases_ = 0;
    fs::path dir_;
    MemoryStore store_;
    viewtest::ManualTimers timers_;
    DesktopServices desktop_;
    std::unique_ptr<CNaloApp> app_;
};

// A box that nobody waits for, posted as its module posts it.
struct PostedBox {
    const char* key;
    unsigned flags;
    int defaultAnswer;
};

const PostedBox kPostedBoxes[] = {
    {"OptionsFileBroken", MsgBoxIconWarning, 0},  // the module's own, from a cut options file
    {"PlcBusUnknown", MsgBoxIconWarning, MsgBoxOkResult},
    {"OptionsSaveFailed", MsgBoxIconError, 0},
    {"EventEntryReadOnly", MsgBoxIconInformation, MsgBoxOkResult},
    {"TransactionConflict", MsgBoxIconWarning, MsgBoxOkResult},
    {"KeyExists", 0, 0},
    {"CloseAppBeforeEndSession", 0, 0},  // the frame's own, from the session's question
};

void ClosingDialogsTest::EndWithPostedBox(const PostedBox& c, Ending ending)
{
    const std::string key = c.key;
    SCOPED_TRACE(key + (ending == Ending::Signal ? " signal" : " quit granted"));
    TestWatchdog dog("posted box at the end");
    Prepare();
    if (key == "OptionsFileBroken")
        CutOptionsFile();
    const auto open = [&] {
        if (key == "CloseAppBeforeEndSession")
            EXPECT_FALSE(app_->Frame()->QueryEndSession());
        else if (key != "OptionsFileBroken")
            app_->View()->PostMessageBox(key, c.flags, c.defaultAnswer);
    };
    std::string shown;
    EXPECT_TRUE(EndWhileOpen(
        open, [](QWidget* w) { return dynamic_cast<CMessageBoxExt*>(w) != nullptr; }, ending, shown));
    EXPECT_EQ(shown, key);
    EXPECT_EQ(app_->Frame(), nullptr);
    EXPECT_EQ(app_->ExitInstance(), 0);
    app_.reset();
}

// Each posted box, the end asked for (as SIGTERM asks it) while it is open.
TEST_F(ClosingDialogsTest, APostedBoxOpenAtTheEndAnswersAndTheProgramEndsCleanly)
{
    for (const PostedBox& c : kPostedBoxes)
        EndWithPostedBox(c, Ending::Signal);
}

// A box posted on the way out: the quit is granted while it is open, and
// the frame and the view wait until it has returned.
TEST_F(ClosingDialogsTest, ABoxPostedWhileTheQuitIsGrantedReturnsBeforeTheViewGoes)
{
    for (const PostedBox& c : {kPostedBoxes[2], kPostedBoxes[6]})
        EndWithPostedBox(c, Ending::QuitAnyway);
}

// A dialog whose caller waits for it (the project module's file dialogs)
// answers as Cancel, so the module can answer the quit; the application's
// own about box goes as well.
TEST_F(ClosingDialogsTest, AModalDialogOpenAtTheEndIsCancelledAndTheProgramEndsAsAQuitDoes)
{
    const struct {
        const char* what;
        std::function<void()> open;
        std::function<bool(QWidget*)> matches;
    } cases[] = {
        {"Save As", [this] { Tasks(realprogram::kProjectModule)->OnTask("SaveProjectAs", ""); },
         [](QWidget* w) { return qobject_cast<QFileDialog*>(w) != nullptr; }},
        {"Open", [this] { Tasks(realprogram::kProjectModule)->OnTask("LoadProject", ""); },
         [](QWidget* w) { return qobject_cast<QFileDialog*>(w) != nullptr; }},
        {"About", [this] { QTimer::singleShot(0, app_->Frame(), [this] { app_->OnAppAbout(); }); },
         [](QWidget* w) { return dynamic_cast<CAboutDlg*>(w) != nullptr; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestWatchdog dog("dialog at the end");
        Prepare();
        std::string shown;
        EXPECT_TRUE(EndWhileOpen(c.open, c.matches, Ending::Signal, shown)) << "the program still runs with " << shown;
        EXPECT_EQ(app_->Frame(), nullptr);
        app_->ExitInstance();
        app_.reset();
    }
}

// The choices of one list start alike: both capitalised in English, as
// German spells them.
TEST_F(ClosingDialogsTest, TheSwitchingModesStartAlikeInBothLanguages)
{
    Prepare();
    ASSERT_TRUE(Start());
    const std::string before = MLString::GetLanguage();
    const struct {
        const char* language;
        bool upper;
    } cases[] = {{"en", true}, {"de", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        MLString::SetLanguage(c.language);
        for (const char* key : {"SwitchMode.Value", "SwitchMode.Parameter"}) {
            const std::string text = MLString(key).ToString();
            ASSERT_FALSE(text.empty());
            EXPECT_EQ(std::isupper(static_cast<unsigned char>(text[0])) != 0, c.upper) << key << ": " << text;
        }
    }
    MLString::SetLanguage(before);
    app_->RequestClose();
    EXPECT_TRUE(Pump([&] { return app_->IsEnded(); }));
    app_->ExitInstance();
}

}  // namespace
