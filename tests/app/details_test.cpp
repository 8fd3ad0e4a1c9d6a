// The task pane's Details of the real program, as a user meets them: they
// follow the project (a save, a file opened from the recent files, a
// language switch) and the form (OK ends an edit, a choice makes a required
// field appear), each line whole.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>

#include <chrono>
#include <filesystem>
#include <string>

#include "core/mlstring.h"
#include "shell/mainframe.h"
#include "shell/taskwnd.h"
#include "tests/app/realprogram.h"
#include "tests/support/watchdog.h"

namespace fs = std::filesystem;
using namespace realprogram;

namespace {

class DetailsTest : public RealProgramTest {
protected:
    DetailsTest() : RealProgramTest("details") { }

    void TearDown() override
    {
        RealProgramTest::TearDown();
        MLString::SetLanguage(language_);
    }

    TaskBarControl* Details()
    {
        auto* pane = dynamic_cast<TaskWnd*>(View().CurrentTaskWindow());
        if (pane == nullptr)
            return nullptr;
        for (TaskBarControl* group : pane->Groups())
            if (group->Group().Id == "Details")
                return group;
        return nullptr;
    }
    // The text a Details line shows now; empty when it is not shown.
    std::string Line(const std::string& id)
    {
        TaskBarControl* details = Details();
        const TaskItem* item = details ? details->Group().FindItem(id) : nullptr;
        if (item == nullptr || !TaskBarControl::IsShown(*item))
            return std::string();
        return TaskBarControl::ShownText(*item);
    }
    // The Details group stands as its lines now need it, each of them whole.
    bool DetailsLaidOut()
    {
        TaskBarControl* details = Details();
        if (details == nullptr || !details->isVisible())
            return false;
        int rows = 0;
        for (const auto& item : details->Group().GetItems()) {
            if (!TaskBarControl::IsShown(*item))
                continue;
            const int top = details->RowTop(item.get());
            const int h = details->ItemHeight(*item);
            if (top >= 0 && !details->CutTextAt(QPoint(30, top + h / 2)).empty())
                return false;
            rows += h;
        }
        const int wanted = rows == 0 ? taskpane::FixedEmptyHeight
                                     : taskpane::HeaderHeight + taskpane::Indent + rows + taskpane::Indent;
        return details->geometry().height() == wanted;
    }
    std::string ProjectLine(const fs::path& file)
    {
        return FormatText(MLString("ProjectModule.Help").ToString(), file.string());
    }
    static std::string FormatText(const std::string& format, const std::string& value)
    {
        std::string out = format;
        const size_t at = out.find("%s");
        if (at != std::string::npos)
            out.replace(at, 2, value);
        return out;
    }

    void ChooseLanguage(const char* language)
    {
        services_.languageOnOk = language;
        View().ShowOptions(nullptr, 0, Module<TaskUserIf>(kProjectModule));
        ASSERT_TRUE(Pump([&] { return MLString::GetLanguage() == language; }));
        services_.languageOnOk.clear();
    }

    std::string language_ = MLString::GetLanguage();
};

// Saving, a new project, a file from the recent files and a language
// switch each leave the project's Details naming the project and its file,
// laid out for their texts: never the task last clicked nor the new
// project over the file.
TEST_F(DetailsTest, TheProjectsDetailsFollowTheDocument)
{
    TestWatchdog dog("project details");
    StartProgram();
    SwitchTo(kProjectModule);
    const fs::path file = dir_ / "a folder with a rather long name for its projects" / "Pumping station north.ZuXML";
    fs::create_directories(file.parent_path());
    services_.nextPath = file.string();
    ClickTask("SaveProjectAs");
    ASSERT_TRUE(Pump([&] { return fs::exists(file); }));
    ASSERT_TRUE(Pump([&] { return Line("Help") == ProjectLine(file) && DetailsLaidOut(); }))
        << Line("Name") << " / " << Line("Help");
    EXPECT_EQ(Line("Name"), MLString("ProjectModule.Name").ToString()) << "the task clicked stays over the file";

    services_.answers["ProjectModifyNewProject"] = 7;
    ClickTask("NewProject");
    ASSERT_TRUE(Pump([&] { return Line("Help") == MLString("ProjectModule.NewFileName").ToString(); }));

    QMenu* recent = RecentFilesMenu();
    ASSERT_NE(recent, nullptr) << "no recent files in the menu";
    recent->actions().first()->trigger();
    ASSERT_TRUE(
        Pump([&] { return View().Title().Subtitle().ToString().find(file.filename().string()) != std::string::npos; }));
    EXPECT_TRUE(Pump([&] { return Line("Help") == ProjectLine(file) && DetailsLaidOut(); }))
        << "the Details say " << Line("Help");
    Shot("recent-file");

    ChooseLanguage("de");
    EXPECT_TRUE(Pump([&] { return Line("Help") == ProjectLine(file) && DetailsLaidOut(); }))
        << "the Details say " << Line("Help");
    EXPECT_EQ(Line("Name"), MLString("ProjectModule.Name").ToString());
    Shot("language-de");
}

// OK puts the Details of the field left away (they describe a field only
// while one has the focus); a choice that makes a required field appear
// shows no warning under the choice.
TEST_F(DetailsTest, TheDetailsFollowTheFormAtOkAndAtAChoice)
{
    TestWatchdog dog("form details");
    StartProgram();
    ClickModule(kAddressBookModule);
    AddContact("Ann");
    EXPECT_TRUE(Pump([&] { return Line("Name").empty() && Line("Help").empty() && DetailsLaidOut(); }))
        << "the Details say \"" << Line("Name") << "\" / \"" << Line("Help") << "\" after OK";
    EXPECT_EQ(Line("Example"), "");
    Shot("contact-ok");

    ClickModule(kMessageModule);
    ClickTask("NewMessage");
    ASSERT_TRUE(Pump([&] { return EditOpen(); }));
    PickEntry("MessageType", "Mail");
    ASSERT_TRUE(Pump([&] { return RowShown("MessageSubjectPreview"); }));
    Settle(std::chrono::milliseconds(300));
    EXPECT_EQ(Line("Name"), MLString("FormItem.MessageType.Name").ToString());
    EXPECT_EQ(Line("Validate"), "") << "a warning stands under the choice";
    Shot("message-mail");
    PressCancel();
}

}  // namespace
