// The variable module's forms of the shipped bundle in the form window: the
// steps of the variable form logic bring the window to the items of the
// chosen type and compose the display format; with NALO_SCREENSHOTS=DIR the
// forms are saved for review.
#include <gtest/gtest.h>

#include <QTest>

#include <memory>
#include <string>

#include "core/imagelib.h"
#include "core/mlstring.h"
#include "framework/book.h"
#include "modules/process/variableformat.h"
#include "modules/process/variableformlogic.h"
#include "tests/forms/formtest_util.h"
#include "tests/support/guipictures.h"
#include "tests/support/watchdog.h"

namespace {

using formtest::Flush;
using formtest::RecordingUser;
using formtest::ShippedForm;

// Puts a shipped form into a host window, gives it an entity and checks which items are visible,
// enabled and valid and which values come back. Each test calls Host first, because the other
// helpers use the window and definition it creates. The two variable tests also fill a book with
// one variable type and give the device item its choices; ShowAndFollow then plans steps from the
// entity the window reported and applies them to that same window. The type form test sets its
// entity directly and runs no form logic.
class VariableFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ImageLib::Create(std::string(), ImageLib::BuiltinOnly);
        MLStringTable::LoadGlobal(ImageLib::GetXmlText("languages.xml"));
        MLString::SetLanguage("de");
    }
    void TearDown() override
    {
        // The window goes while its host, user and definition still exist, and before the global
        // texts are cleared.
        form.reset();
        Flush();
        MLStringTable::ClearGlobal();
    }

    // The shipped form in a window of the size.
    void Host(const std::string& id, QSize size)
    {
        // Call this once per test: assigning here frees the previous definition, to which an
        // earlier window would still point.
        def = ShippedForm(id);
        host.resize(size);
        form = std::make_unique<FormWnd>();
        form->Create(FrameWndParams::WithColour(0xFFFFFFFF), true, QRect(QPoint(0, 0), size), &host);
        form->SetForm(&user, def.get());
        form->UpdateLayout();
        Flush();
        host.show();
        Flush();
        user.Take();
    }

    // Shows the entity and runs the logic on the copy the window reports.
    void ShowAndFollow(std::unique_ptr<Entity> entity, const Book& types)
    {
        form->SetEntity(std::move(entity), true);
        Flush();
        // The plan is made from the entity the window reported, not from the one passed in, so
        // without a report there is nothing to follow. A failed ASSERT leaves only this helper;
        // the calling test goes on with its own checks.
        ASSERT_TRUE(user.lastEntity);
        const auto steps = PlanVariableFormChange(*user.lastEntity, nullptr, types, def.get());
        ASSERT_FALSE(steps.empty());
        // The callback is empty, so whatever the steps pass to it is ignored and only their effect
        // on the window counts.
        ApplyVariableFormSteps(steps, *form, [](const std::string&, const std::string&, const std::string&) {});
        Flush();
    }

    bool Visible(const std::string& id)
    {
        // Starts as false and the call's result is ignored, so an id for which the window sets
        // nothing counts as not visible.
        bool visible = false;
        form->IsItemVisible(id, visible);
        return visible;
    }

    std::unique_ptr<Entity> Collect()
    {
        // Bound to the fixture's definition, so the result must not be kept beyond the test.
        auto e = std::make_unique<Entity>(def.get());
        form->GetEntity(*e);
        return e;
    }

    // Members are destroyed in reverse order, so the definition outlives the window, the host and
    // the user declared after it.
    std::unique_ptr<FormDef> def;
    RecordingUser user;
    QWidget host;
    std::unique_ptr<FormWnd> form;
};

// The variable names its type by key, PlcVar_0, and the type in the book supplies what the
// variable leaves open. Path and type identifier are not set on the variable, so finding them
// afterwards shows that the logic filled them in.
TEST_F(VariableFormTest, AStationVariableShowsTheItemsOfItsType)
{
    TestWatchdog dog("variable form");
    Host("Variable", QSize(760, 1000));
    const auto typeForm = ShippedForm("VariableType");
    Book types("VariableTypeBook", "Type_");
    types.SetFormDef(*typeForm);
    // Uses the definition held by the book, not typeForm, so the form must be set on the book
    // before this line.
    auto type = std::make_unique<Entity>("PlcVar_0", types.GetFormDef());
    for (const auto& [id, value] :
         std::map<std::string, std::string>{{"VariableTypeDevice", "Plc_0"},
                                            {"VariableTypeDeviceType", "EASY-800"},
                                            {"VariableTypeType", "Moeller.Easy800.MarkerWord.MW"},
                                            {"VariableTypeName", "MW"},
                                            {"VariableTypeGroup", "Markers"},
                                            {"VariableTypePath", "/Process/PLC/Plc_0"},
                                            {"VariableTypeClass", "PLC"},
                                            {"VariableTypeAccess", "RW"},
                                            {"VariableTypeFirstIndex", "1"},
                                            {"VariableTypeLastIndex", "96"},
                                            {"VariableTypeFirstValue", "0"},
                                            {"VariableTypeLastValue", "65535"},
                                            {"VariableTypeSimpleType", "Uint16"},
                                            {"VariableTypeSimpleTypeList", "Uint16,Int16"},
                                            {"VariableTypeAutoCreate", "0"}})
        type->SetValue(id, value);
    // The book takes over ownership of the entity, hence the release.
    types.AddEntity(type.release());

    // Offers the one device, key Plc_0 shown as "Station 1", before the entity that refers to this
    // key is set.
    form->SetItemSelection("VariableDevice",
                           std::make_unique<FormIf::ChoiceMap>(FormIf::ChoiceMap{{"Plc_0", "Station 1"}}), "Plc_0");
    auto variable = std::make_unique<Entity>("Variable_3", def.get());
    variable->SetValue("VariableName", "Tank level");
    variable->SetValue("VariableDevice", "Plc_0");
    variable->SetValue("VariableType", "PlcVar_0");
    variable->SetValue("VariableClass", "PLC");
    variable->SetValue("VariableBit", "0");
    variable->SetValue("VariableIndex", "12");
    // Int16 is the second entry of the type's list "Uint16,Int16" and differs from the type's own
    // simple type, Uint16.
    variable->SetValue("VariableSimpleType", "Int16");
    variable->SetValue("VariableDefValue", "7");
    variable->SetValue("VariableAccess|RW", "RW");
    variable->SetValue("VariableDescription", "Level of the north tank");
    variable->SetValue("VariableFormat", "F+05,2T.R10;L=%U% cm");
    // Works on the entity before it is shown, so the window receives the format's separate items
    // together with the text.
    ParseFormatText(*variable);
    ShowAndFollow(std::move(variable), types);

    const auto shown = Collect();
    // Parsing the format and following the form must give back the same text, character for
    // character.
    EXPECT_EQ(shown->GetProperty("VariableFormat").GetValue(), "F+05,2T.R10;L=%U% cm");
    // The type's path "/Process/PLC/Plc_0", a slash and the variable's key "Variable_3".
    EXPECT_EQ(shown->GetProperty("VariablePath").GetValue(), "/Process/PLC/Plc_0/Variable_3");
    // Equals the type's VariableTypeName, not the longer VariableTypeType.
    EXPECT_EQ(shown->GetProperty("VariableTypeIdentifier").GetValue(), "MW");
    EXPECT_EQ(shown->GetProperty("VariableAccess").GetValue(), "RW");
    for (const char* id :
         {"VariableIndex", "VariableAccess|RW", "VariableFmtType|Int", "VariableFmtPrefix", "VariableFmtUnit",
          "VariableFmtSign", "VariableFmtRadix", "VariableFmtPadding", "VariableDescription"})
        EXPECT_TRUE(Visible(id)) << id;
    // Of the access variants, told apart by the part after the bar, R and RWL stay hidden while
    // RW, which both the type and the variable carry, is shown above.
    for (const char* id : {"VariableAccess|R", "VariableAccess|RWL", "VariableFmtType|Bit", "VariableFmtCast",
                           "VariableFmtCompareTrue", "VariableFmtStringBytes", "VariableFmtCaseList"})
        EXPECT_FALSE(Visible(id)) << id;
    EXPECT_TRUE(form->FindRow("VariableSimpleType")->IsEnabled());
    EXPECT_TRUE(form->FindRow("VariableType")->IsEnabled());
    EXPECT_EQ(form->InvalidCount(), 0);
    // Taken before the bad prefix is entered below, so the picture shows the form without invalid
    // items.
    SaveReviewPicture(Snapshot(host), "variable_form_station_variable");

    // A prefix the format cannot hold shows as invalid.
    form->SetItemText("VariableFmtPrefix", "50%");
    Flush();
    // The count was 0 before the prefix changed, so the one invalid item comes from that change.
    EXPECT_EQ(form->InvalidCount(), 1);
}

// Unlike the station variable, this one is marked VariablePermanent and brings its own path, and
// its type is a read-only bit with VariableTypeAutoCreate at 1.
TEST_F(VariableFormTest, APermanentInputIsLockedAndShowsNoIndexOrFormat)
{
    TestWatchdog dog("variable form");
    Host("Variable", QSize(760, 700));
    const auto typeForm = ShippedForm("VariableType");
    Book types("VariableTypeBook", "Type_");
    types.SetFormDef(*typeForm);
    auto type = std::make_unique<Entity>("ProductVar_2", types.GetFormDef());
    for (const auto& [id, value] : std::map<std::string, std::string>{{"VariableTypeDevice", "Product_0"},
                                                                      {"VariableTypeType", "I"},
                                                                      {"VariableTypeName", "I"},
                                                                      {"VariableTypeGroup", "Inputs"},
                                                                      {"VariableTypePath", "/Process/MB/IO"},
                                                                      {"VariableTypeClass", "IO"},
                                                                      {"VariableTypeAccess", "R"},
                                                                      {"VariableTypeFirstIndex", "0"},
                                                                      {"VariableTypeLastIndex", "3"},
                                                                      {"VariableTypeFirstValue", "0"},
                                                                      {"VariableTypeLastValue", "1"},
                                                                      {"VariableTypeBit", "1"},
                                                                      {"VariableTypeAutoCreate", "1"}})
        type->SetValue(id, value);
    types.AddEntity(type.release());
    // Nothing is preselected here; the device comes from the variable's own VariableDevice value.
    form->SetItemSelection("VariableDevice",
                           std::make_unique<FormIf::ChoiceMap>(FormIf::ChoiceMap{{"Product_0", "DA-200"}}), "");

    auto variable = std::make_unique<Entity>("Product_0_2", def.get());
    variable->SetValue("VariableName", "DA-200-I02");
    variable->SetValue("VariableDevice", "Product_0");
    variable->SetValue("VariableType", "ProductVar_2");
    variable->SetValue("VariablePath", "/Process/MB/IO/I/P2");
    variable->SetValue("VariableIndex", "2");
    variable->SetValue("VariableAccess|R", "R");
    variable->SetValue("VariablePermanent", "1");
    variable->SetValue("VariableValue", "1");
    ShowAndFollow(std::move(variable), types);

    // The index stays hidden although the variable holds 2, and so does the bit format although
    // the type has VariableTypeBit at 1.
    for (const char* id : {"VariableIndex", "VariableFormat", "VariableDescription", "VariableFmtType|Bit",
                           "VariableFmtType|Int", "VariableFmtUnit"})
        EXPECT_FALSE(Visible(id)) << id;
    // These rows must still exist, since the found row is used without a null check; they are only
    // disabled.
    EXPECT_FALSE(form->FindRow("VariableName")->IsEnabled());
    EXPECT_FALSE(form->FindRow("VariableDevice")->IsEnabled());
    EXPECT_FALSE(form->FindRow("VariableType")->IsEnabled());
    EXPECT_FALSE(form->FindRow("VariableDefValue")->IsEnabled());
    // The path given with the variable is kept. Composed as for the station variable, it would be
    // "/Process/MB/IO/Product_0_2".
    EXPECT_EQ(Collect()->GetProperty("VariablePath").GetValue(), "/Process/MB/IO/I/P2");
    SaveReviewPicture(Snapshot(host), "variable_form_permanent_input");
}

// Checks only that the shipped type form accepts a complete set of values; no steps are planned or
// applied.
TEST_F(VariableFormTest, ATypeIsShownForViewing)
{
    TestWatchdog dog("variable type form");
    Host("VariableType", QSize(760, 640));
    form->SetItemSelection("VariableTypeDevice",
                           std::make_unique<FormIf::ChoiceMap>(FormIf::ChoiceMap{{"Plc_0", "Station 1"}}), "");
    auto type = std::make_unique<Entity>("PlcVar_4", def.get());
    for (const auto& [id, value] : std::map<std::string, std::string>{{"VariableTypeDevice", "Plc_0"},
                                                                      {"VariableTypeType", "Moeller.Easy800.Marker.M"},
                                                                      {"VariableTypeName", "M"},
                                                                      {"VariableTypeGroup", "Markers"},
                                                                      {"VariableTypePath", "/Process/PLC/Plc_0"},
                                                                      {"VariableTypeAccess", "RW"},
                                                                      {"VariableTypeFirstIndex", "1"},
                                                                      {"VariableTypeLastIndex", "96"},
                                                                      {"VariableTypeFirstValue", "0"},
                                                                      {"VariableTypeLastValue", "1"},
                                                                      {"VariableTypeZeroIsClosed", "-1"},
                                                                      {"VariableTypeFormats", "F?"}})
        type->SetValue(id, value);
    // Passes false where ShowAndFollow passes true; nothing here reads an entity reported to the
    // user.
    form->SetEntity(std::move(type), false);
    Flush();
    // A value that the form's own definition rejects, for example an index limit or the format
    // list, would raise this count.
    EXPECT_EQ(form->InvalidCount(), 0);
    SaveReviewPicture(Snapshot(host), "variable_type_form");
}

}  // namespace
