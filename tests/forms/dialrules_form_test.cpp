// The analog line's dial rules in the shipped location form: the dialling
// mode and the wait for the dial tone share one stored text. Read from a
// project, chosen with keys and clicks in the window, written back and read
// again, each item keeps its own part and leaves the other one alone.
#include <gtest/gtest.h>

#include <QTest>

#include <memory>
#include <string>

#include "core/imagelib.h"
#include "core/mlstring.h"
#include "forms/formitemcheck.h"
#include "forms/formitemcombobox.h"
#include "framework/zuxmlproject.h"
#include "tests/forms/formtest_util.h"
#include "tests/support/watchdog.h"

namespace {

using formtest::Flush;
using formtest::RecordingUser;

constexpr const char* kDialRules = "/D/Location/DialRules";

class DialRulesForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        ImageLib::Create(std::string(), ImageLib::BuiltinOnly);
        MLStringTable::LoadGlobal(ImageLib::GetXmlText("languages.xml"));
        MLString::SetLanguage("de");
        def = formtest::ShippedForm("LocationSettings");
        host.resize(QSize(760, 900));
        form = std::make_unique<FormWnd>();
        form->Create(FrameWndParams::WithColour(0xFFFFFFFF), true, QRect(QPoint(0, 0), host.size()), &host);
        form->SetForm(&user, def.get());
        form->UpdateLayout();
        Flush();
        host.show();
        Flush();
    }
    void TearDown() override
    {
        form.reset();
        Flush();
        MLStringTable::ClearGlobal();
    }

    // Shows the form's record as the project holds it, the dial rules shown
    // as the device module shows them on an analog line.
    void ShowProject()
    {
        form->SetEntity(std::unique_ptr<Entity>(project.ReadFormEntity(def.get())), true);
        form->SetItemPresent("SettingsDialRules", true);
        form->SetItemPresent("SettingsWaitForDialTone", true);
        form->UpdateLayout();
        Flush();
    }
    // Writes the form's record into the project as a save does.
    void WriteProject()
    {
        Entity entity(def.get());
        form->GetEntity(entity);
        project.WriteEntity(entity);
    }

    FormItemComboBox& Mode() const
    {
        return *dynamic_cast<FormItemComboBox*>(form->FindRow("SettingsDialRules")->Windows().at(0));
    }
    FormItemCheck& Wait() const
    {
        return *dynamic_cast<FormItemCheck*>(form->FindRow("SettingsWaitForDialTone")->Windows().at(0));
    }
    std::string ModeShown() const { return Mode().currentData(Qt::UserRole).toString().toStdString(); }

    // Picks the dialling mode with the arrow keys.
    void ChooseMode(const std::string& value)
    {
        for (int i = 0; i < 4 && ModeShown() != value; ++i) {
            QTest::keyClick(&Mode(), value == "Pulse" ? Qt::Key_Down : Qt::Key_Up);
            Flush();
        }
        ASSERT_EQ(ModeShown(), value);
    }
    void ClickWait()
    {
        QTest::mouseClick(&Wait(), Qt::LeftButton, Qt::NoModifier, QPoint(8, 8));
        Flush();
    }

    std::unique_ptr<FormDef> def;
    RecordingUser user;
    QWidget host;
    std::unique_ptr<FormWnd> form;
    ZuXMLProject project;
};

TEST_F(DialRulesForm, EachItemReadsAndWritesItsOwnPartOfTheSharedText)
{
    TestWatchdog dog("dial rules form");
    struct Case {
        const char* stored;  // the dial rules read; "" for none
        const char* mode;    // the dialling mode the user picks; "" leaves it
        bool clickWait;      // the user clicks the dial-tone box
        const char* written;
        const char* shownMode;  // after the written text is read again
        bool waits;
    };
    const Case cases[] = {
        // Read and written unchanged.
        {"Pulse,WaitForDialTone", "", false, "Pulse,WaitForDialTone", "Pulse", true},
        {"Tone,NoWaitForDialTone", "", false, "Tone,NoWaitForDialTone", "Tone", false},
        // The dial-tone part alone, in either mode.
        {"Pulse", "", true, "Pulse,WaitForDialTone", "Pulse", true},
        {"Tone,NoWaitForDialTone", "", true, "Tone,WaitForDialTone", "Tone", true},
        {"Pulse,WaitForDialTone", "", true, "Pulse,NoWaitForDialTone", "Pulse", false},
        {"Tone,WaitForDialTone", "", true, "Tone,NoWaitForDialTone", "Tone", false},
        // The dialling mode alone keeps the dial-tone part.
        {"Tone,WaitForDialTone", "Pulse", false, "Pulse,WaitForDialTone", "Pulse", true},
        {"Pulse,NoWaitForDialTone", "Tone", false, "Tone,NoWaitForDialTone", "Tone", false},
        // A text without the dial-tone part gains the part the box shows.
        {"Tone", "Pulse", false, "Pulse,NoWaitForDialTone", "Pulse", false},
        // Both parts.
        {"Tone,WaitForDialTone", "Pulse", true, "Pulse,NoWaitForDialTone", "Pulse", false},
        {"Pulse,NoWaitForDialTone", "Tone", true, "Tone,WaitForDialTone", "Tone", true},
        {"", "Pulse", true, "Pulse,WaitForDialTone", "Pulse", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("stored '") + c.stored + "', mode '" + c.mode + "'"
                     + (c.clickWait ? ", clicked" : ""));
        std::string location = *c.stored ? std::string("<DialRules _=\"") + c.stored + "\"/>" : "";
        project.LoadText("<ZUVO><NALO><Settings><Location>" + location
                         + "<PhoneNumber _=\"123\"/>"
                           "</Location></Settings></NALO></ZUVO>");
        ShowProject();
        EXPECT_FALSE(Wait().IsHolding());
        if (*c.mode)
            ChooseMode(c.mode);
        if (c.clickWait)
            ClickWait();
        WriteProject();
        bool found = false;
        EXPECT_EQ(project.GetItemValue(kDialRules, nullptr, &found), c.written);
        EXPECT_TRUE(found);

        project.LoadText(project.GetFileText());
        ShowProject();
        EXPECT_EQ(ModeShown(), c.shownMode);
        EXPECT_EQ(Wait().isChecked(), c.waits);
        EXPECT_FALSE(Wait().IsHolding());
        EXPECT_EQ(form->InvalidCount(), 0);
    }
}

}  // namespace
