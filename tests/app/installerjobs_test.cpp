// The installer's jobs, typed into the real program's forms as a user does
// them (a click into each item and its text key by key, drop-downs opened
// and chosen by keys, check boxes clicked, macros from the edit's menu, OK
// in the task pane), on a GSM modem and on an analog one, each told apart
// only by what the simulated device reports: two contacts (SMS and e-mail),
// two messages, an SMS alarm on an input, a mail alarm with a confirmation
// cascade, a switching rule by SMS. They go to the device, the device's
// state holds them, a new project and a download give every entry back as
// it was typed; the saved file, opened again from the recent files, is
// looked at module by module and form by form, and the program quits
// without asking to save it; opened once more and saved under another name,
// it holds the bytes it was read from.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "core/mlstring.h"
#include "shell/mainframe.h"
#include "tests/app/realprogram.h"
#include "tests/support/watchdog.h"

namespace fs = std::filesystem;
using namespace realprogram;

namespace {

// The products of the two runs, and the language the installer works in.
struct Product {
    const char* name;
    std::vector<std::string> simulator;  // nalo-devsim's identity options
    bool gsm;
    const char* language;
};

const Product kProducts[] = {
    {"GsmModem", {"--product", "DG-200"}, true, "en"},
    {"AnalogModem", {"--product", "DA-200", "--no-gsm"}, false, "de"},
};

class InstallerJobsTest : public RealProgramTest, public ::testing::WithParamInterface<Product> {
protected:
    InstallerJobsTest() : RealProgramTest(std::string("installer-") + GetParam().name) { }

    void TearDown() override
    {
        RealProgramTest::TearDown();
        MLString::SetLanguage(language_);
    }

    const Product& P() const { return GetParam(); }

    // The menu path of a built-in macro: the group "Modem" (no text of its
    // own), its group and its name, as the menu shows them.
    static std::string MacroPath(const std::string& group, const std::string& name)
    {
        return "Modem|" + MLString("MessageMacro." + group).TextOr(group) + "|"
            + MLString("MessageMacro." + name).TextOr(name);
    }
    static std::string Macro(const std::string& name)
    {
        return "{" + MLString("MessageMacro." + name).TextOr(name) + "}";
    }

    // ------------------------------------------------------------ steps

    void StepChooseTheLanguage()
    {
        services_.languageOnOk = P().language;
        View().ShowOptions(nullptr, 0, Module<TaskUserIf>(kProjectModule));
        ASSERT_TRUE(Pump([&] { return MLString::GetLanguage() == P().language; }));
        services_.languageOnOk.clear();
        Settle(std::chrono::milliseconds(200));
    }

    void StepConnect() { ConnectOverTcp("connect"); }

    void StepDownload(const std::string& picture)
    {
        ClickModule(kProjectModule);
        services_.answers["ProjectModifyDownload"] = 7;  // "No": do not save first
        const size_t finished = Count("LOG Transaction finished");
        ClickTask("Download");
        ASSERT_TRUE(WaitForTransaction(finished)) << Dump();
        Shot(picture);
    }

    std::string Invalid()
    {
        std::string out;
        for (const auto& [module, count] : View().InvalidCounts())
            if (count != 0)
                out += " module " + std::to_string(module) + ": " + std::to_string(count);
        return out;
    }

    // The key of the variable at that device path.
    std::string VariableAt(const std::string& path) { return KeyOf(kVariableModule, "Variable", "VariablePath", path); }

    // The form's OK in the task pane; the form closes into its list and
    // the entry stands in the book with the item's value.
    void AcceptInto(int module, const std::string& form, const std::string& item, const std::string& value,
                    const std::string& what)
    {
        PressOk();
        ASSERT_TRUE(Pump([&] { return !KeyOf(module, form, item, value).empty(); }))
            << what << " was not accepted; boxes: " << Dump() << "\n"
            << Describe(module, form);
        ASSERT_TRUE(Pump([&] { return !TaskOffered("Accept"); })) << what << ": the form stays open";
    }

    // ------------------------------------------------------------ the jobs

    // Two contacts: one reached by SMS, one by e-mail and by express e-mail
    // (the mail that the device sends as an SMS, which can be confirmed).
    void StepContacts()
    {
        ClickModule(kAddressBookModule);
        ClickTask("NewAddress");
        TypeInto("ContactName", kSmsContact);
        TypeInto("ContactSmsNumber", kSmsNumber);
        if (!P().gsm) {
            // The providers of the fixed line are offered: the installer
            // takes the first. (On GSM the modem sends itself; no choice.)
            ASSERT_TRUE(RowShown("ContactSmsProvider"));
            ASSERT_FALSE(Offered("ContactSmsProvider").empty());
            PickEntry("ContactSmsProvider", Offered("ContactSmsProvider").front());
        } else {
            EXPECT_FALSE(RowShown("ContactSmsProvider"));
        }
        ExpectNoRawKeys("contact");
        Shot("contact-sms");
        AcceptInto(kAddressBookModule, "Contact", "ContactSmsNumber", kSmsNumber, "the SMS contact");
        if (HasFatalFailure())
            return;
        ClickTask("NewAddress");
        TypeInto("ContactName", kMailContact);
        TypeInto("ContactEmail", kMail);
        TypeInto("ContactExpressEmail", kExpressMail);
        Shot("contact-mail");
        AcceptInto(kAddressBookModule, "Contact", "ContactEmail", kMail, "the e-mail contact");
        ExpectModuleAreaFilled("address book");
        Shot("addressbook");
    }

    // Two messages: a short text with the date from the macro menu, and a
    // mail whose subject carries the confirmation code from the menu.
    void StepMessages()
    {
        ClickModule(kMessageModule);
        ClickTask("NewMessage");
        TypeInto("MessageName", kSmsText);
        TypeInto("MessageBodyPreview|SMS", "Pump failed ");
        ChooseMacro("MessageBodyPreview|SMS", MacroPath("DateAndTime", "Date"));
        EXPECT_EQ(ItemText("MessageBodyPreview|SMS"), "Pump failed " + Macro("Date"));
        Shot("message-sms");
        AcceptInto(kMessageModule, "Message", "MessageName", kSmsText, "the SMS text");
        if (HasFatalFailure())
            return;
        ClickTask("NewMessage");
        TypeInto("MessageName", kMailText);
        PickEntry("MessageType", "Mail");
        TypeInto("MessageSubjectPreview", "Door open ");
        ChooseMacro("MessageSubjectPreview", MacroPath("Cascade", "Fingerprint"));
        TypeInto("MessageBodyPreview|Mail", "The door is open.\nPlease confirm.");
        EXPECT_EQ(ItemText("MessageSubjectPreview"), "Door open " + Macro("Fingerprint"));
        Shot("message-mail");
        AcceptInto(kMessageModule, "Message", "MessageName", kMailText, "the mail text");
        Shot("messages");
    }

    // An SMS alarm on the first input to the SMS contact; a mail alarm on
    // the second input to the e-mail contact, confirmed or repeated.
    void StepAlarms()
    {
        const std::string smsContact = KeyOf(kAddressBookModule, "Contact", "ContactName", kSmsContact);
        const std::string mailContact = KeyOf(kAddressBookModule, "Contact", "ContactName", kMailContact);
        const std::string smsText = KeyOf(kMessageModule, "Message", "MessageName", kSmsText);
        const std::string mailText = KeyOf(kMessageModule, "Message", "MessageName", kMailText);
        const std::string input1 = VariableAt("/Process/MB/IO/I/P0");
        const std::string input2 = VariableAt("/Process/MB/IO/I/P1");
        ASSERT_FALSE(smsContact.empty() || mailContact.empty() || smsText.empty() || mailText.empty()) << Dump();
        ASSERT_FALSE(input1.empty() || input2.empty()) << Describe(kVariableModule, "Variable");

        ClickModule(kAlarmModule);
        ClickTask("NewAlarm");
        TypeInto("AlarmName", kSmsAlarm);
        PickEntry("AlarmTrigger", "Variable");
        PickEntry("AlarmVariableName", input1);
        PickEntry("AlarmState|Binary", "high");
        PickEntry("AlarmDestination", smsContact);
        PickEntry("AlarmTransmission", SmsTransmission());
        PickEntry("AlarmMessageName", smsText);
        Shot("alarm-sms");
        AcceptInto(kAlarmModule, "Alarm", "AlarmName", kSmsAlarm, "the SMS alarm");
        if (HasFatalFailure())
            return;

        ClickTask("NewAlarm");
        TypeInto("AlarmName", kMailAlarm);
        PickEntry("AlarmVariableName", input2);
        PickEntry("AlarmState|Binary", "both");
        PickEntry("AlarmDestination", mailContact);
        PickEntry("AlarmTransmission", "Express-Email");
        PickEntry("AlarmMessageName", mailText);
        // The alarm repeats itself until it is confirmed.
        PickShownEntry("AlarmCascadeAlarm", MLString("AlarmCascadeAlarm.Self").TextOr("(Retry)"));
        ClickCheck("AlarmCascadeConfirm");
        PickEntry("AlarmCascadeTimeout", "10m");
        EXPECT_FALSE(RowShown("AlarmMessageNoFingerprint")) << "the subject carries the confirmation code";
        Shot("alarm-mail");
        AcceptInto(kAlarmModule, "Alarm", "AlarmName", kMailAlarm, "the mail alarm");
        Shot("alarms");
    }

    // The alarm's transmission for an SMS: "SMS" on both lines (on a GSM
    // modem the contact's provider is the modem itself).
    static std::string SmsTransmission() { return "SMS"; }

    // The password of command messages, and a rule: the SMS word switches
    // the first output on and confirms to the SMS contact.
    void StepSwitching()
    {
        const std::string smsContact = KeyOf(kAddressBookModule, "Contact", "ContactName", kSmsContact);
        const std::string smsText = KeyOf(kMessageModule, "Message", "MessageName", kSmsText);
        const std::string output = VariableAt("/Process/MB/IO/Q/P0");
        ASSERT_FALSE(output.empty()) << Describe(kVariableModule, "Variable");
        ClickModule(kSwitchingModule);
        ClickTask("IncomingSettings");
        TypeInto("SettingsPassword", kPassword);
        PickEntry("SettingsRingCounter", "2");
        Shot("switch-settings");
        ClickTask("Switch");
        ClickTask("NewSwitch");
        PickEntry("SwitchType", "SMS");
        TypeInto("SwitchCommand", kCommand);
        PickEntry("SwitchMode|Message", "Value");
        PickEntry("SwitchVariable", output);
        PickEntry("SwitchValue|Bit", "1");
        PickEntry("SwitchConfirmContact", smsContact);
        PickEntry("SwitchConfirmTransmission", "SMS");
        PickEntry("SwitchConfirmMessageName", smsText);
        Shot("switch-rule");
        AcceptInto(kSwitchingModule, "Switch", "SwitchCommand", kCommand, "the switching rule");
        Shot("switch-rules");
    }

    // The location the device needs: the area code and the number.
    void StepLocation()
    {
        ClickModule(kDeviceSettingsModule);
        ClickTask("LocationSettings");
        TypeInto(P().gsm ? "SettingsAreaCode|GSM" : "SettingsAreaCode|Analog", "171");
        TypeInto("SettingsPhoneNumber", "7654321");
        Shot("location");
        EXPECT_TRUE(Pump([&] { return View().AllValid(); })) << "still invalid:" << Invalid();
    }

    void StepUpload()
    {
        ClickModule(kProjectModule);
        ASSERT_TRUE(Pump([&] { return View().AllValid(); })) << "invalid before the upload:" << Invalid();
        const size_t finished = Finished();
        ClickTask("Upload");
        ASSERT_TRUE(WaitForTransaction(finished)) << Dump();
        Shot("uploaded");
    }

    // The device's state file holds every entry in the device's notation.
    void StepTheDeviceHoldsTheJobs()
    {
        const std::string state = ReadFile(stateFile_);
        for (const std::string& text :
             {std::string("<SMS_No _=\"") + kSmsNumber + "\"", std::string("<Email _=\"") + kMail + "\"",
              std::string("<Express-Email _=\"") + kExpressMail + "\"", std::string("Name=\"") + kSmsAlarm + "\"",
              std::string("Name=\"") + kMailAlarm + "\"", std::string("Command=\"") + kCommand + "\"",
              std::string("Pump failed &#xae;/TIMES/Date;"), std::string("Door open &#xae;~/_Fingerprint;"),
              std::string("Plain=\"") + kPassword + "\""})
            EXPECT_NE(state.find(text), std::string::npos) << text << " is not in the device's state";
    }

    void StepNewProject()
    {
        ClickModule(kProjectModule);
        services_.answers["ProjectModifyNewProject"] = 7;
        const size_t finished = Finished();
        ClickTask("NewProject");
        // The new project reads the connected device's system.
        ASSERT_TRUE(WaitForTransaction(finished)) << Dump();
        ASSERT_TRUE(Pump([&] { return KeyOf(kAddressBookModule, "Contact", "ContactName", kSmsContact).empty(); }))
            << "the new project keeps the contact";
        ASSERT_TRUE(WaitUntilQuiet()) << Dump();
    }

    // Every entry is back as it was typed, seen in its form.
    void StepEveryEntryIsBackAsTyped()
    {
        std::string smsContact, mailContact;
        ASSERT_TRUE(Pump([&] {
            smsContact = KeyOf(kAddressBookModule, "Contact", "ContactName", kSmsContact);
            mailContact = KeyOf(kAddressBookModule, "Contact", "ContactName", kMailContact);
            return !smsContact.empty() && !mailContact.empty();
        })) << Describe(kAddressBookModule, "Contact")
            << Dump();
        ClickModule(kAddressBookModule);
        ClickListRow(smsContact, true);
        ASSERT_TRUE(Pump([&] { return ItemText("ContactSmsNumber") == kSmsNumber; })) << ItemText("ContactSmsNumber");
        PressCancel();
        ClickListRow(mailContact, true);
        ASSERT_TRUE(Pump([&] { return ItemText("ContactEmail") == kMail; })) << ItemText("ContactEmail");
        EXPECT_EQ(ItemText("ContactExpressEmail"), kExpressMail);
        PressCancel();

        ClickModule(kMessageModule);
        ClickListRow(KeyOf(kMessageModule, "Message", "MessageName", kSmsText), true);
        ASSERT_TRUE(Pump([&] { return ItemText("MessageBodyPreview|SMS") == "Pump failed " + Macro("Date"); }))
            << ItemText("MessageBodyPreview|SMS");
        PressCancel();
        ClickListRow(KeyOf(kMessageModule, "Message", "MessageName", kMailText), true);
        ASSERT_TRUE(Pump([&] { return ItemText("MessageSubjectPreview") == "Door open " + Macro("Fingerprint"); }))
            << ItemText("MessageSubjectPreview");
        // A multi-line item holds its lines with CR LF.
        EXPECT_EQ(ItemText("MessageBodyPreview|Mail"), "The door is open.\r\nPlease confirm.");
        Shot("mail-back");
        PressCancel();

        ClickModule(kAlarmModule);
        const std::string mailAlarm = KeyOf(kAlarmModule, "Alarm", "AlarmName", kMailAlarm);
        ASSERT_FALSE(KeyOf(kAlarmModule, "Alarm", "AlarmName", kSmsAlarm).empty()) << Describe(kAlarmModule, "Alarm");
        ClickListRow(KeyOf(kAlarmModule, "Alarm", "AlarmName", kSmsAlarm), true);
        ASSERT_TRUE(Pump([&] { return ItemText("AlarmTransmission") == SmsTransmission(); }))
            << ItemText("AlarmTransmission");
        EXPECT_EQ(ItemText("AlarmVariableName"), VariableAt("/Process/MB/IO/I/P0"));
        EXPECT_EQ(ItemText("AlarmDestination"), smsContact);
        PressCancel();
        ClickListRow(mailAlarm, true);
        ASSERT_TRUE(Pump([&] { return ItemText("AlarmTransmission") == "Express-Email"; }))
            << ItemText("AlarmTransmission");
        EXPECT_EQ(ItemText("AlarmCascadeAlarm"), mailAlarm);
        EXPECT_EQ(ItemText("AlarmCascadeConfirm"), "1");
        EXPECT_EQ(ItemText("AlarmCascadeTimeout"), "10m");
        EXPECT_EQ(ItemText("AlarmDestination"), mailContact);
        PressCancel();

        ClickModule(kSwitchingModule);
        ClickTask("Switch");
        ClickListRow(KeyOf(kSwitchingModule, "Switch", "SwitchCommand", kCommand), true);
        ASSERT_TRUE(Pump([&] { return ItemText("SwitchCommand") == kCommand; })) << ItemText("SwitchCommand");
        EXPECT_EQ(ItemText("SwitchVariable"), VariableAt("/Process/MB/IO/Q/P0"));
        EXPECT_EQ(ItemText("SwitchConfirmContact"), smsContact);
        PressCancel();
        ClickTask("IncomingSettings");
        EXPECT_TRUE(Pump([&] { return ItemText("SettingsPassword") == kPassword; })) << ItemText("SettingsPassword");
        Shot("back-as-typed");
    }

    void StepSaveAs(const fs::path& file)
    {
        ClickModule(kProjectModule);
        services_.nextPath = file.string();
        ClickTask("SaveProjectAs");
        ASSERT_TRUE(Pump([&] { return fs::exists(file) && fs::file_size(file) > 0; })) << Dump();
    }

    // The saved file from the recent files of the File menu.
    void StepOpenTheRecentFile(const fs::path& file)
    {
        QMenu* recent = RecentFilesMenu();
        ASSERT_NE(recent, nullptr) << "no recent files in the menu";
        recent->actions().first()->trigger();
        ASSERT_TRUE(Pump([&] {
            return View().Title().Subtitle().ToString().find(file.filename().string()) != std::string::npos;
        })) << View().Title().Subtitle().ToString();
        ASSERT_TRUE(WaitUntilQuiet()) << Dump();
    }

    static constexpr const char* kSmsContact = "Pump service";
    static constexpr const char* kSmsNumber = "+49-172-1234567";
    static constexpr const char* kMailContact = "Door service";
    static constexpr const char* kMail = "door@example.org";
    static constexpr const char* kExpressMail = "door+49-172-7654321";  // a short name and a mobile number
    static constexpr const char* kSmsText = "Pump text";
    static constexpr const char* kMailText = "Door text";
    static constexpr const char* kSmsAlarm = "Pump";
    static constexpr const char* kMailAlarm = "Door";
    static constexpr const char* kCommand = "PUMPON";
    static constexpr const char* kPassword = "Road4Pump";

    std::string language_ = MLString::GetLanguage();  // the program's language before the test
};

#define STEP(step)                                                                                                     \
    do {                                                                                                               \
        step;                                                                                                          \
        if (HasFatalFailure())                                                                                         \
            return;                                                                                                    \
    } while (false)

TEST_P(InstallerJobsTest, TheJobsTypedIntoTheFormsGoToTheDeviceAndComeBackAsTyped)
{
    TestWatchdog dog("the installer's jobs", std::chrono::seconds(280));
    STEP(StartDevice(P().simulator));
    STEP(StartProgram());
    STEP(StepChooseTheLanguage());
    STEP(StepConnect());
    STEP(StepDownload("downloaded"));
    STEP(StepContacts());
    STEP(StepMessages());
    STEP(StepAlarms());
    STEP(StepSwitching());
    STEP(StepLocation());
    STEP(StepUpload());
    STEP(StepTheDeviceHoldsTheJobs());
    STEP(StepNewProject());
    STEP(StepDownload("downloaded-again"));
    STEP(StepEveryEntryIsBackAsTyped());
    const fs::path file = dir_ / "installer.ZuXML";
    STEP(StepSaveAs(file));
    STEP(Quit());
    // Opened again after a new start, looked at everywhere, and left.
    STEP(StartProgram());
    STEP(StepOpenTheRecentFile(file));
    services_.Forget();
    STEP(VisitEveryModuleAndForm("opened"));
    // Merely looking changed nothing: quitting asks nothing about saving.
    services_.answers["ProjectModifyQuitApp"] = 7;  // when asked anyway: "No", do not save
    STEP(Quit());
    EXPECT_FALSE(services_.Shown("ProjectModifyQuitApp")) << Dump();

    // What the modules make of the file when it is opened is the file
    // itself: saved at once under another name, it holds the same bytes.
    STEP(StartProgram());
    STEP(StepOpenTheRecentFile(file));
    const fs::path again = dir_ / "installer-again.ZuXML";
    STEP(StepSaveAs(again));
    EXPECT_EQ(ReadFile(again), ReadFile(file));
    STEP(Quit());
}

INSTANTIATE_TEST_SUITE_P(Products, InstallerJobsTest, ::testing::ValuesIn(kProducts),
                         [](const ::testing::TestParamInfo<Product>& info) { return std::string(info.param.name); });

}  // namespace
