// The device settings module's plans for the console's results: every
// message box with its exact flags, the transactions and requests, in order.
#include "modules/device/devicesteps.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// One line per step: kind, key, flags in hex and default answer where a box.
std::vector<std::string> Lines(const std::vector<DeviceStep>& plan)
{
    // Indexed directly by the numeric value of the step kind, so the order here must match the
    // order of the enumerators in DeviceStep. A kind inserted in the middle without a name at the
    // same place would shift all later names.
    static const char* const names[] = {"End",        "Begin", "Box",   "Confirm", "AskMerge",       "ClosePort",
                                        "Disconnect", "Get",   "Reset", "Accept",  "ShowProperties", "UpdateTasks"};
    std::vector<std::string> out;
    for (const DeviceStep& s : plan) {
        std::ostringstream line;
        line << names[s.kind];
        // A step without a key gets no trailing space, so the expected line is plainly "End" or
        // "Get".
        if (!s.key.empty())
            line << " " << s.key;
        // Only the three kinds that show a box print flags and default answer; values set on
        // another kind are not compared. The stream stays in hex until told otherwise, so std::dec
        // is needed before the answer. A login box with flags 0x10040010 and answer 1 gives "Box
        // LoginFailure 0x10040010 1".
        if (s.kind == DeviceStep::Box || s.kind == DeviceStep::Confirm || s.kind == DeviceStep::AskMerge)
            line << " 0x" << std::hex << s.flags << std::dec << " " << s.defaultAnswer;
        out.push_back(line.str());
    }
    return out;
}

using Plan = std::vector<std::string>;

// Builds a verdict from the two fields the tests vary; the others keep what SystemAnswerVerdict
// gives them by default.
SystemAnswerVerdict Verdict(SystemAnswerVerdict::Step step, bool newer = false)
{
    SystemAnswerVerdict v;
    v.step = step;
    v.firmwareNewer = newer;
    return v;
}

TEST(DeviceSteps, TheSystemAnswerOfAConnect)
{
    using V = SystemAnswerVerdict;
    const auto config = SystemRequest::Configuration;
    // One row for each outcome of reading the system tree. The label appears only in a failure
    // message.
    const struct {
        const char* label;
        SystemAnswerVerdict verdict;
        Plan plan;
    } cases[] = {
        {"login asked for",
         Verdict(V::LoginRefused),
         {"End", "Begin Transaction.DisconnectLocal", "ClosePort", "Box LoginFailure 0x10040010 1"}},
        {"no system tree", Verdict(V::NoSystemTree), {"End"}},
        {"a garbled tree",
         Verdict(V::Unreadable),
         {"End", "Box Transaction.GetSystemConfiguration.Failure 0x10000000 1", "UpdateTasks"}},
        {"older firmware",
         Verdict(V::FirmwareRefused),
         {"End", "Box ProjectFirmwareVersion 0x10040010 1", "Begin Transaction.DisconnectLocal", "Disconnect"}},
        {"newer firmware", Verdict(V::Accept, true), {"End", "Box ProjectFirmwareVersionGreater 0x40010 1", "Accept"}},
        {"equal firmware", Verdict(V::Accept), {"End", "Accept"}},
        {"unknown product",
         Verdict(V::ProductRefused),
         {"End", "Box ProductNotSupported 0x10040010 1", "Begin Transaction.DisconnectLocal", "Disconnect"}},
        {"newer firmware, unknown product",
         Verdict(V::ProductRefused, true),
         {"End", "Box ProjectFirmwareVersionGreater 0x40010 1", "Box ProductNotSupported 0x10040010 1",
          "Begin Transaction.DisconnectLocal", "Disconnect"}},
        {"another product", Verdict(V::AskMerge), {"End", "AskMerge ProjectConnectProjectMerge 0x40024 1"}},
    };
    // Whole lists are compared, so a missing, extra or swapped step fails. The order matters: a
    // refused login closes the port before its box, while refused firmware shows its box before
    // the disconnect begins.
    for (const auto& c : cases)
        EXPECT_EQ(Lines(PlanSystemAnswer(config, c.verdict)), c.plan) << c.label;
    EXPECT_EQ(Lines(PlanSystemRequest(config)), (Plan{"Begin Transaction.GetSystemConfiguration", "Get"}));
}

TEST(DeviceSteps, APollRefreshesOnlyTheProperties)
{
    using V = SystemAnswerVerdict;
    const auto poll = SystemRequest::Poll;
    EXPECT_EQ(Lines(PlanSystemRequest(poll)), (Plan{"Begin Transaction.PollModemStatus", "Get"}));
    // No firmware box, no merge question, no detection, no publish.
    for (const auto& v : {Verdict(V::Accept), Verdict(V::Accept, true), Verdict(V::AskMerge, true),
                          Verdict(V::FirmwareRefused), Verdict(V::ProductRefused)})
        EXPECT_EQ(Lines(PlanSystemAnswer(poll, v)), (Plan{"End", "ShowProperties"})) << v.step;
    // A refused login ends a poll with the same steps as a connect.
    EXPECT_EQ(Lines(PlanSystemAnswer(poll, Verdict(V::LoginRefused))),
              (Plan{"End", "Begin Transaction.DisconnectLocal", "ClosePort", "Box LoginFailure 0x10040010 1"}));
    // The box key is the title of the running transaction plus ".Failure", so it names the poll
    // here and GetSystemConfiguration in the connect test.
    EXPECT_EQ(Lines(PlanSystemAnswer(poll, Verdict(V::Unreadable))),
              (Plan{"End", "Box Transaction.PollModemStatus.Failure 0x10000000 1", "UpdateTasks"}));
    EXPECT_EQ(Lines(PlanSystemAnswer(poll, Verdict(V::NoSystemTree))), (Plan{"End"}));
}

TEST(DeviceSteps, ResetsAndTheirEnd)
{
    // The question comes first in the plan, ahead of the transaction and the request. Both resets
    // share its flags and differ in key, title and the argument of the Reset step.
    EXPECT_EQ(Lines(PlanReset(false)),
              (Plan{"Confirm ModemReset 0x10000034 1", "Begin Transaction.Reset", "Reset Keep"}));
    EXPECT_EQ(Lines(PlanReset(true)),
              (Plan{"Confirm FactoryReset 0x10000034 1", "Begin Transaction.FactoryReset", "Reset Factory"}));
    // Whatever the device answered, the link goes.
    EXPECT_EQ(Lines(PlanResetAnswer()), (Plan{"End", "Begin Transaction.DisconnectLocal", "Disconnect"}));
    EXPECT_EQ(Lines(PlanRemoteDisconnected()), (Plan{"ClosePort"}));
    EXPECT_EQ(Lines(PlanPortClosed(true)), (Plan{"End"}));
    // A failed close is an error to acknowledge, not a question.
    EXPECT_EQ(Lines(PlanPortClosed(false)), (Plan{"End", "Box CloseFailed 0x40010 1"}));
}

TEST(DeviceSteps, AFailedTransactionShowsTheBoxOfItsTitle)
{
    // These are the titles that the Begin steps expected in the tests above carry.
    for (const char* title : {"Transaction.GetSystemConfiguration", "Transaction.PollModemStatus", "Transaction.Reset",
                              "Transaction.FactoryReset", "Transaction.DisconnectLocal"}) {
        // The std::string is needed because two character pointers cannot be added.
        // "Transaction.Reset" gives "Box Transaction.Reset.Failure 0x10000000 1".
        EXPECT_EQ(Lines(PlanTransactionFailed(title)),
                  (Plan{"End", std::string("Box ") + title + ".Failure 0x10000000 1", "UpdateTasks"}));
    }
}

}  // namespace

#include "core/mlstring.h"
#include "tests/modules/device/shippedmodule.h"

namespace {

// Takes the box keys from the planners instead of a written list, so a renamed key is looked up
// under its new name in the shipped language table.
TEST(DeviceSteps, EveryBoxOfThePlansHasItsTextsInBothLanguages)
{
    using V = SystemAnswerVerdict;
    std::vector<DeviceStep> steps;
    for (SystemRequest r : {SystemRequest::Configuration, SystemRequest::Poll}) {
        // NoSystemTree is left out because it plans no box, and Accept because its only box, the
        // one for newer firmware, also comes with ProductRefused.
        for (V::Step s : {V::LoginRefused, V::Unreadable, V::FirmwareRefused, V::ProductRefused, V::AskMerge}) {
            // The newer firmware flag adds ProjectFirmwareVersionGreater to the plan:
            // ProductRefused on a configuration request then yields two boxes.
            const auto plan = PlanSystemAnswer(r, Verdict(s, true));
            steps.insert(steps.end(), plan.begin(), plan.end());
        }
    }
    // PlanPortClosed(true) is missing here since it plans only "End".
    for (const auto& plan : {PlanReset(false), PlanReset(true), PlanPortClosed(false)})
        steps.insert(steps.end(), plan.begin(), plan.end());
    std::vector<std::string> titles;
    for (const DeviceStep& s : steps) {
        if (s.kind == DeviceStep::Begin) {
            titles.push_back(s.key);
            for (const DeviceStep& f : PlanTransactionFailed(s.key))
                steps.push_back(f);
        }
    }
    const std::string table = devicetest::SourceFile("resources/builtin/languages.xml");
    // Zero means the table was loaded. The test stops otherwise, as each lookup below depends on
    // it.
    ASSERT_EQ(MLStringTable::LoadGlobal(table), 0);
    for (const DeviceStep& s : steps) {
        if (s.kind != DeviceStep::Box && s.kind != DeviceStep::Confirm && s.kind != DeviceStep::AskMerge)
            continue;
        for (const char* part : {".Title", ".Text"}) {
            // Each box needs two entries, for example "MsgBox.LoginFailure.Title" and
            // "MsgBox.LoginFailure.Text".
            const std::string key = "MsgBox." + s.key + part;
            for (const char* language : {"de", "en"}) {
                // The language is a global setting, so it has to be switched before the text is
                // looked up.
                ASSERT_TRUE(MLString::SetLanguage(language));
                // A result equal to the key counts as a missing text.
                EXPECT_NE(MLString(key).ToString(), key) << key << " " << language;
            }
        }
    }
    // The titles themselves show in the information bar and the log.
    for (const std::string& title : titles)
        EXPECT_TRUE(MLString::IsKnownKey(title)) << title;
    // Language and table are global and would outlast this test, so it ends by selecting "de" and
    // clearing the table.
    MLString::SetLanguage("de");
    MLStringTable::ClearGlobal();
}

}  // namespace
