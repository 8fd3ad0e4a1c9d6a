/*
 * Calls ShowProviderForm, ShowCentreForm, FillDefaultCentre and OptionsTaskStates directly, with
 * no module or window around them. An Entity filled with item values goes in together with a
 * RecordingForm, and the calls the form logged are compared, in order, with an expected list. The
 * centre tests also load an options library from text, because a choice or an edit there has to
 * reach the library's entries and default as well as the form. Take() empties the log, so a check
 * sees just the calls made since the previous Take().
 */
#include "modules/contacts/optionsformlogic.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/entity.h"
#include "modules/contacts/optiondeflibrary.h"
#include "tests/modules/contacts/bundleforms.h"
#include "tests/modules/contacts/recordingform.h"

namespace {

using contactstest::BundleForm;
using contactstest::RecordingForm;
using Calls = std::vector<std::string>;

TEST(ProviderForm, FollowsTypeAndLine)
{
    const FormDef def = BundleForm("11", "SmsOutGateways");
    // These three calls open the expected list for each type in the table but "SMS", which hides
    // the line item and removes the script item instead.
    const Calls script
        = {"ShowItem SmsProviderEditable 0", "SetItemPresent SmsProviderScript 1", "ShowItem SmsProviderLine 1"};
    // Puts a row's own calls between the shared opening and the closing UpdateLayout. The row with
    // an empty line has a tail of one call, so its full list has 3 + 1 + 1 = 5 calls.
    auto with = [&](Calls tail) {
        Calls all = script;
        all.insert(all.end(), tail.begin(), tail.end());
        all.push_back("UpdateLayout");
        return all;
    };
    // Three rows show choices that are easy to miss. Type "SMS" sets the line to ISDN_FAX although
    // the entity holds PSTN. An empty type is treated like "Script". An empty line is written to
    // the form but leaves SmsProviderSmsIsdn alone, while ISDN and ISDN_PSTN give it a text before
    // making it present.
    const struct {
        const char* type;
        const char* line;
        Calls calls;
    } cases[] = {
        {"SMS",
         "PSTN",
         {"ShowItem SmsProviderEditable 0", "SetItemPresent SmsProviderScript 0", "SetItemPresent SmsProviderSmsIsdn 0",
          "ShowItem SmsProviderLine 0", "SetItemText SmsProviderLine=ISDN_FAX", "UpdateLayout"}},
        {"Script", "PSTN", with({"SetItemText SmsProviderLine=PSTN", "SetItemPresent SmsProviderSmsIsdn 0"})},
        {"Script", "ISDN_FAX", with({"SetItemText SmsProviderLine=ISDN_FAX", "SetItemPresent SmsProviderSmsIsdn 0"})},
        {"Script", "ISDN",
         with({"SetItemText SmsProviderLine=ISDN", "SetItemText SmsProviderSmsIsdn=X.75-T.70",
               "SetItemPresent SmsProviderSmsIsdn 1"})},
        {"Script", "ISDN_PSTN",
         with({"SetItemText SmsProviderLine=ISDN_PSTN", "SetItemText SmsProviderSmsIsdn=X.75-T.70",
               "SetItemPresent SmsProviderSmsIsdn 1"})},
        {"Script", "", with({"SetItemText SmsProviderLine="})},
        {"", "ISDN",
         with({"SetItemText SmsProviderLine=ISDN", "SetItemText SmsProviderSmsIsdn=X.75-T.70",
               "SetItemPresent SmsProviderSmsIsdn 1"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.line);
        // Entity and form are new for each row, so no value or logged call carries over from the
        // row before.
        Entity provider("SmsProvider_0", &def);
        provider.SetValue("SmsProviderType", c.type);
        provider.SetValue("SmsProviderLine", c.line);
        RecordingForm form;
        ShowProviderForm(form, provider);
        // The lists are compared whole: an extra call, a missing one or a changed order fails the
        // row.
        EXPECT_EQ(form.Take(), c.calls);
    }
}

// Holds what a centre test needs: the form definition, a library with two countries, and the
// recording form. A test builds the entity the form would show with Shown(), passes it to
// ShowCentreForm with the item the user changed, or null when the form is just being shown, and
// then looks at the form's log, the entries and the default id.
class CentreForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        // Entry 0 is country 49, editable and with two numbers; entry 1 is country 43, not
        // editable and with one number. Neither has a third number, which the tests use to tell an
        // empty row that is shown from a hidden one.
        ASSERT_EQ(library.LoadText("<NALOOptionDef><OptionDef><OptionFamily Name=\"IncomingSMSCenter\">"
                                   "<Default Id=\"49\"/>"
                                   "<Provider Id=\"49\" Name=\"Deutschland\" Editable=\"1\">"
                                   "<SMSC1 Name=\"A\" Value=\"00000011\"/><SMSC2 Name=\"B\" Value=\"00000012\"/>"
                                   "</Provider>"
                                   "<Provider Id=\"43\" Name=\"Oesterreich\" Editable=\"0\">"
                                   "<SMSC1 Name=\"C\" Value=\"00000021\"/></Provider>"
                                   "</OptionFamily></OptionDef></NALOOptionDef>",
                                   error),
                  0)
            << error;
        centres = library.GetIncomingSmsCenter();
    }
    // Items that are not listed in values stay unset. Whether a row is shown can depend on that,
    // so a test lists just the values its case is about.
    Entity Shown(const std::string& id, const std::vector<std::pair<const char*, const char*>>& values = {})
    {
        Entity e(&def);
        e.SetValue("IncomingSmsCenterName", id);
        for (const auto& [item, value] : values)
            e.SetValue(item, value);
        return e;
    }
    const FormItem* Item(const char* id) { return def.FindItem(id); }
    // Counts in file order, so Entry(0) is country 49 and Entry(1) is country 43.
    const SmsCenterEntry& Entry(size_t n) { return centres->Entries()[n]; }

    // Shown() gives this object's address to its entities, and Item() looks up the changed item in
    // the same object.
    FormDef def = BundleForm("11", "SmsInGateways");
    OptionDefLibrary library;
    IncomingSMSCenter* centres = nullptr;
    RecordingForm form;
};

// The thirteen calls that lay out the three number rows. A shown flag covers a row's number and
// its name together, while editable applies to all six items: Rows(false, false, true, false)
// shows only the second row and disables everything.
Calls Rows(bool editable, bool shown1, bool shown2, bool shown3)
{
    auto s = [](bool on) { return std::string(on ? " 1" : " 0"); };
    const char* e = editable ? " 1" : " 0";
    // The order is part of the check: the show calls go row by row, the enable calls take the
    // three numbers first and then the three names.
    return {"ShowItem IncomingSmsCenterSMSC1" + s(shown1),
            "ShowItem IncomingSmsCenterSMSC1Name" + s(shown1),
            "ShowItem IncomingSmsCenterSMSC2" + s(shown2),
            "ShowItem IncomingSmsCenterSMSC2Name" + s(shown2),
            "ShowItem IncomingSmsCenterSMSC3" + s(shown3),
            "ShowItem IncomingSmsCenterSMSC3Name" + s(shown3),
            std::string("EnableItem IncomingSmsCenterSMSC1") + e,
            std::string("EnableItem IncomingSmsCenterSMSC2") + e,
            std::string("EnableItem IncomingSmsCenterSMSC3") + e,
            std::string("EnableItem IncomingSmsCenterSMSC1Name") + e,
            std::string("EnableItem IncomingSmsCenterSMSC2Name") + e,
            std::string("EnableItem IncomingSmsCenterSMSC3Name") + e,
            "UpdateLayout"};
}

// The six text calls made when a country is chosen. The first three arguments are the numbers and
// the last three the names, in the order in which the form receives them.
Calls Texts(const char* n1, const char* n2, const char* n3, const char* m1, const char* m2, const char* m3)
{
    return {std::string("SetItemText IncomingSmsCenterSMSC1=") + n1,
            std::string("SetItemText IncomingSmsCenterSMSC2=") + n2,
            std::string("SetItemText IncomingSmsCenterSMSC3=") + n3,
            std::string("SetItemText IncomingSmsCenterSMSC1Name=") + m1,
            std::string("SetItemText IncomingSmsCenterSMSC2Name=") + m2,
            std::string("SetItemText IncomingSmsCenterSMSC3Name=") + m3};
}

// The first list is taken by value, so appending to it leaves the caller's list as it was.
Calls Join(Calls a, const Calls& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(CentreForm, AFreshEntityWithoutACountryTakesTheDefault)
{
    // False means there is nothing to save: putting the default into the form is not a change to
    // the options. No row is laid out in this call, the country name is the only thing set.
    EXPECT_FALSE(ShowCentreForm(form, *centres, Shown(""), nullptr));
    EXPECT_EQ(form.Take(), (Calls{"SetItemText IncomingSmsCenterName=49"}));
    centres->SetDefaultId("");
    // With an empty default there is no country to fall back on, so the form receives no call at
    // all.
    EXPECT_FALSE(ShowCentreForm(form, *centres, Shown(""), nullptr));
    EXPECT_TRUE(form.Take().empty());
}

TEST_F(CentreForm, TheProjectsOwnCentreKeepsItsNumbers)
{
    // The project holds other numbers for Germany than the options file.
    Entity project = Shown("49", {{"IncomingSmsCenterSMSC1", "00000099"}});
    // Country 49 is editable, so all three rows are shown although the entity has a value only in
    // the first. No SetItemText is expected, which is what keeps 00000099 on the form, and the
    // library's entry stays at 00000011.
    EXPECT_FALSE(ShowCentreForm(form, *centres, project, nullptr));
    EXPECT_EQ(form.Take(), Rows(true, true, true, true));
    EXPECT_EQ(Entry(0).Number[0], "00000011");
    // A country the options file does not know: its numbers are shown as
    // they are, and cannot be changed here.
    EXPECT_FALSE(ShowCentreForm(form, *centres, Shown("41", {{"IncomingSmsCenterSMSC2", "00000031"}}), nullptr));
    // Without an entry only the row that holds a value is shown, here the second. Showing such a
    // project must not move the default either.
    EXPECT_EQ(form.Take(), Rows(false, false, true, false));
    EXPECT_EQ(centres->GetDefaultId(), "49");
}

TEST_F(CentreForm, ChoosingACountryMakesItTheDefaultAndShowsItsNumbers)
{
    // Passing the country item as the changed one is what makes this a choice. It returns true
    // because the default goes from 49 to 43, and the entry's texts are set before the rows are
    // laid out.
    EXPECT_TRUE(ShowCentreForm(form, *centres, Shown("43"), Item("IncomingSmsCenterName")));
    EXPECT_EQ(form.Take(), Join(Texts("00000021", "", "", "C", "", ""), Rows(false, true, false, false)));
    EXPECT_EQ(centres->GetDefaultId(), "43");
    // The same choice again changes nothing to save.
    EXPECT_FALSE(ShowCentreForm(form, *centres, Shown("43"), Item("IncomingSmsCenterName")));
    // Drops whatever the repeated choice logged, so the next comparison starts with an empty log.
    form.Take();

    // A country without an entry: every row empty, hidden and disabled, and
    // still the default.
    EXPECT_TRUE(ShowCentreForm(form, *centres, Shown("1"), Item("IncomingSmsCenterName")));
    EXPECT_EQ(form.Take(), Join(Texts("", "", "", "", "", ""), Rows(false, false, false, false)));
    EXPECT_EQ(centres->GetDefaultId(), "1");

    EXPECT_TRUE(ShowCentreForm(form, *centres, Shown("49"), Item("IncomingSmsCenterName")));
    // Country 49 has no third number, yet its row is shown, because an editable entry must offer a
    // place to type one.
    EXPECT_EQ(form.Take(), Join(Texts("00000011", "00000012", "", "A", "B", ""), Rows(true, true, true, true)));
}

TEST_F(CentreForm, EditedNumbersGoIntoTheShownCountrysEntry)
{
    // All values but the third number equal those of the entry, so that number alone accounts for
    // the true result below.
    Entity edited = Shown("49",
                          {{"IncomingSmsCenterSMSC1", "00000011"},
                           {"IncomingSmsCenterSMSC1Name", "A"},
                           {"IncomingSmsCenterSMSC2", "00000012"},
                           {"IncomingSmsCenterSMSC2Name", "B"},
                           {"IncomingSmsCenterSMSC3", "00000013"}});
    EXPECT_TRUE(ShowCentreForm(form, *centres, edited, Item("IncomingSmsCenterSMSC3")));
    EXPECT_EQ(Entry(0).Number[2], "00000013");
    EXPECT_FALSE(ShowCentreForm(form, *centres, edited, Item("IncomingSmsCenterSMSC3Name")));  // nothing new
    // The log has not been taken since the test began, so this covers both calls above: an edit
    // reaches the entry without any call on the form.
    EXPECT_TRUE(form.Take().empty());

    // A centre that is not editable takes nothing.
    Entity austria = Shown("43", {{"IncomingSmsCenterSMSC1", "00000077"}});
    EXPECT_FALSE(ShowCentreForm(form, *centres, austria, Item("IncomingSmsCenterSMSC1")));
    EXPECT_EQ(Entry(1).Number[0], "00000021");

    // Any other item changes nothing.
    const FormDef providers = BundleForm("11", "SmsOutGateways");
    // The item comes from another form's definition and matches none of the centre items. Null
    // would not do here, since that stands for the form being shown.
    EXPECT_FALSE(ShowCentreForm(form, *centres, Shown("49"), providers.FindItem("SmsProviderName")));
    EXPECT_TRUE(form.Take().empty());
}

TEST_F(CentreForm, AProjectWithoutACentreTakesTheDefaultOneWhole)
{
    Entity fresh(&def);
    // Copies the default country's id, numbers and names into an entity that has none. The third
    // number is missing in the library and reads as empty afterwards.
    FillDefaultCentre(fresh, centres);
    EXPECT_EQ(fresh.GetProperty("IncomingSmsCenterName").GetValue(), "49");
    EXPECT_EQ(fresh.GetProperty("IncomingSmsCenterSMSC1").GetValue(), "00000011");
    EXPECT_EQ(fresh.GetProperty("IncomingSmsCenterSMSC2Name").GetValue(), "B");
    EXPECT_EQ(fresh.GetProperty("IncomingSmsCenterSMSC3").GetValue(), "");
    // Shown, the form changes nothing of it.
    EXPECT_FALSE(ShowCentreForm(form, *centres, fresh, nullptr));
    // rfind with position 0 matches only at the start of the string, so npos means the call is not
    // a SetItemText. A filled entity must not be given the default a second time.
    for (const std::string& call : form.Take())
        EXPECT_EQ(call.rfind("SetItemText", 0), std::string::npos) << call;

    centres->SetDefaultId("");
    Entity none(&def);
    FillDefaultCentre(none, centres);
    EXPECT_EQ(none.GetProperty("IncomingSmsCenterName").GetValue(), "");
    // Nothing is checked after this call: it is there to show that a null centre list can be
    // passed.
    FillDefaultCentre(none, nullptr);
}

TEST(OptionsTasks, StateTable)
{
    using States = std::vector<std::pair<std::string, bool>>;
    // Lists the tasks in the order in which OptionsTaskStates has to return them, since the
    // vectors are compared element by element. Edit, duplicate and delete share one flag, as do
    // Accept and Discard; the two page tasks stay enabled throughout.
    auto states = [](bool n, bool change, bool accept) {
        return States{{"NewSmsProvider", n},       {"DuplicateSmsProvider", change},
                      {"EditSmsProvider", change}, {"DeleteSmsProvider", change},
                      {"SmsInGateways", true},     {"OptionsStartPage", true},
                      {"Accept", accept},          {"Discard", accept}};
    };
    // In the list the change tasks need all three of active, selected and editable; each of the
    // middle rows takes away at least one. In the editor only Accept and Discard remain, and the
    // centre form has neither although its editing flag is set.
    const struct {
        const char* name;
        bool editing;
        const char* form;
        bool active, selected, editable;
        States expected;
    } cases[] = {
        {"list, a user-defined provider selected", false, "SmsOutGateways", true, true, true,
         states(true, true, false)},
        {"list, a built-in provider selected", false, "SmsOutGateways", true, true, false, states(true, false, false)},
        {"list, nothing selected", false, "SmsOutGateways", true, false, false, states(true, false, false)},
        {"list of an inactive module", false, "SmsOutGateways", false, true, true, states(true, false, false)},
        {"a provider in the editor", true, "SmsOutGateways", true, true, true, states(false, false, true)},
        {"centre form", true, "SmsInGateways", true, false, false, states(false, false, false)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OptionsTaskStates(c.editing, c.form, c.active, c.selected, c.editable), c.expected);
    }
    // The start page returns one entry more than the other forms, a disabled Validate at the end.
    States start = states(false, false, false);
    start.emplace_back("Validate", false);
    EXPECT_EQ(OptionsTaskStates(true, "OptionsStartPage", true, false, false), start);
}

}  // namespace
