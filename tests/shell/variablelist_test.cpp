// The variable module's lists with the shipped forms: the columns the
// variable and variable type forms give, the device names, the type names
// of the reference book and the text of a type that is gone. With
// NALO_SCREENSHOTS=DIR both lists are saved for review.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTableView>

#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/imagelib.h"
#include "core/mlstring.h"
#include "framework/book.h"
#include "framework/entity.h"
#include "framework/formdef.h"
#include "framework/settingsfile.h"
#include "shell/listwnd.h"
#include "tests/shell/modulefakes.h"
#include "tests/support/guipictures.h"
#include "tests/support/sourcedir/sourcedir.h"
#include "tests/support/watchdog.h"

namespace {

using namespace windowtest;
using Items = std::map<std::string, std::string>;

// Hosts list windows with the form definitions from the source tree and checks the German texts
// they display. ShippedForm cuts one form out of the substituted bundle, Host puts it into a new
// ListWnd, and Record builds the entities that become rows. The tests add the rows first, then
// give the columns their display names and their reference book, and pump events before reading
// cells back by row key and item id. The last step of both tests is a picture of the filled list.
std::string SourceText(const std::string& relative)
{
    std::ifstream in(std::string(NALO_SOURCE_DIR) + "/" + relative, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Parses a single form out of the bundle by cutting its text from the opening to the closing tag.
// The bundle goes through the settings file's Substitute first, so the form is read in its
// substituted text.
FormDef ShippedForm(const std::string& id)
{
    const SettingsFile ini(SourceText("resources/programdir/nalo.ini"));
    const std::string bundle = ini.Substitute(SourceText("resources/builtin/bundle.xml"));
    // The search text includes the quote after the id, so "Variable" does not stop at the form
    // "VariableType". It also needs Id to be the first attribute, one space after the element
    // name.
    const size_t begin = bundle.find("<FormDef Id=\"" + id + "\"");
    const size_t end = bundle.find("</FormDef>", begin);
    EXPECT_NE(begin, std::string::npos) << id;
    // The 10 is the length of the closing tag "</FormDef>", which find() leaves out because it
    // returns the tag's start.
    xmlistream doc(bundle.substr(begin, end + 10 - begin));
    FormDef form;
    for (auto it = doc.ChildrenBegin(); it != doc.ChildrenEnd(); ++it)
        form.ReadXml(doc, it);
    return form;
}

class VariableListTest : public ::testing::Test {
protected:
    // The expected headers and cells are German, so the language table is loaded and "de" chosen
    // before a test hosts a form.
    void SetUp() override
    {
        UsePictures();
        MLStringTable::LoadGlobal(ImageLib::GetXmlText("languages.xml"));
        MLString::SetLanguage("de");
    }
    // The window is destroyed before the global string table is cleared, so nothing in the list
    // can still ask for a text afterwards.
    void TearDown() override
    {
        list.reset();
        MLStringTable::ClearGlobal();
    }

    // The form is passed on by address, so the caller keeps the FormDef alive while the list works
    // with it. The ASSERT in here ends only Host, not the test that called it.
    void Host(const FormDef& form)
    {
        list = std::make_unique<ListWnd>();
        ASSERT_EQ(list->Create(FrameWndParams::WithColour(0xFFFFFFFF), FrameWnd::StyleChild | FrameWnd::StyleVisible,
                               QRect(0, 0, 900, 360), nullptr),
                  1);
        list->show();
        list->SetForm(&user, &form);
        Pump();
    }

    // The entity is tied to its form by address, and the caller owns the result. Items are set in
    // the order of their ids, because Items is a sorted map.
    static std::unique_ptr<Entity> Record(const FormDef& form, const std::string& key, const Items& items)
    {
        auto e = std::make_unique<Entity>(key, &form);
        for (const auto& [id, value] : items)
            e->SetValue(id, value);
        return e;
    }

    // Reads the headers from the model, so they come in the model's column order whatever the view
    // does with its sections.
    std::vector<std::string> Headers()
    {
        std::vector<std::string> headers;
        for (int c = 0; c < list->Table()->model()->columnCount(); ++c)
            headers.push_back(list->Table()->model()->headerData(c, Qt::Horizontal).toString().toStdString());
        return headers;
    }
    // Finds the column by item id, so the checks do not depend on where the form places it.
    std::string Cell(int row, const std::string& itemId)
    {
        return std::string(list->Row(row).Cell(list->ColumnOf(itemId)));
    }

    RecordingListUser user;
    std::unique_ptr<ListWnd> list;
};

TEST_F(VariableListTest, TheVariablesWithTheirDevicesAndTypes)
{
    TestWatchdog dog("variable list");
    const FormDef variableForm = ShippedForm("Variable");
    const FormDef typeForm = ShippedForm("VariableType");
    Host(variableForm);
    // No row has been added yet: the eleven headers come from the form alone.
    EXPECT_EQ(Headers(),
              (std::vector<std::string>{"Name", "Gerät", "Typ", "Index", "Zugriff", "Kleinster Wert", "Größter Wert",
                                        "Wert", "Vorgabewert", "Formattyp", "Einheit"}));

    Book types("VariableTypeBook", "Type_");
    types.SetFormDef(typeForm);
    // These are the types the rows below refer to by key. release() gives up the record at the
    // call, so the unique_ptr does not delete an entity that the book holds.
    for (const auto& [key, type] : std::map<std::string, std::string>{
             {"ProductVar_1", "P"}, {"ProductVar_2", "I"}, {"ProductVar_3", "Q"}, {"PlcVar_0", "Plc.MarkerWord"}})
        types.AddEntity(Record(typeForm, key, {{"VariableTypeType", type}}).release());

    // Variable_1 is the odd row: its type "?" is no key of the book, and its device Plc_1 gets no
    // display name further down.
    const struct {
        const char* key;
        Items items;
    } rows[] = {
        {"Product_0_0",
         {{"VariableName", "DA-200-I00"},
          {"VariableDevice", "Product_0"},
          {"VariableType", "ProductVar_2"},
          {"VariableIndex", "0"},
          {"VariableAccess|R", "R"},
          {"VariableValue", "1"}}},
        {"Product_0_1",
         {{"VariableName", "DA-200-I01"},
          {"VariableDevice", "Product_0"},
          {"VariableType", "ProductVar_2"},
          {"VariableIndex", "1"},
          {"VariableAccess|R", "R"},
          {"VariableValue", "0"}}},
        {"Product_0_4",
         {{"VariableName", "DA-200-Q00"},
          {"VariableDevice", "Product_0"},
          {"VariableType", "ProductVar_3"},
          {"VariableIndex", "0"},
          {"VariableAccess|RW", "RW"}}},
        {"Alarm_1",
         {{"VariableName", "DA-200-P00"},
          {"VariableDevice", "Product_0"},
          {"VariableType", "ProductVar_1"},
          {"VariableAccess|R", "R"}}},
        {"Variable_0",
         {{"VariableName", "Tank level"},
          {"VariableDevice", "Plc_0"},
          {"VariableType", "PlcVar_0"},
          {"VariableIndex", "12"},
          {"VariableAccess|RW", "R"},
          {"VariableDefValue", "7"},
          {"VariableFmtType|Int", "F"},
          {"VariableFmtUnit", "U"}}},
        {"Variable_1",
         {{"VariableName", "Pump"},
          {"VariableDevice", "Plc_1"},
          {"VariableType", "?"},
          {"VariableIndex", "3"},
          {"VariableFmtType|Bit", "?"}}},
    };
    list->BeginUpdate();
    for (const auto& row : rows) {
        auto e = Record(variableForm, row.key, row.items);
        // The first letter of the key decides: "Variable_0" gets "MW" and "Markers", while
        // "Product_0_0" and "Alarm_1" get "I" and "Inputs".
        e->SetValue("VariableTypeIdentifier", row.key[0] == 'V' ? "MW" : "I");
        e->SetValue("VariableGroup", row.key[0] == 'V' ? "Markers" : "Inputs");
        list->AddRow(std::move(e), false);
    }
    list->EndUpdate();
    // Names and book are set when the rows are already in the list, so the checks below also show
    // that existing rows take them up.
    list->SetColumnValueNames("VariableDevice", {{"Product_0", "DA-200"}, {"Plc_0", "Station 1"}});
    list->SetColumnReferenceBook("VariableType", &types);
    Pump();
    ASSERT_EQ(list->RowCount(), 6);

    // Maps each key to its present row, so the checks hold in whatever order the list keeps its
    // rows.
    std::map<std::string, int> rowOf;
    for (int r = 0; r < list->RowCount(); ++r)
        rowOf[std::string(list->Row(r).Key())] = r;
    // The cell holds the key ProductVar_2. The book's record for it has the type "I", which is
    // displayed as "Eingang".
    EXPECT_EQ(Cell(rowOf["Product_0_0"], "VariableType"), "Eingang");
    EXPECT_EQ(Cell(rowOf["Product_0_0"], "VariableDevice"), "DA-200");
    EXPECT_EQ(Cell(rowOf["Product_0_4"], "VariableAccess|RW"), "Lesen und schreiben");
    EXPECT_EQ(Cell(rowOf["Alarm_1"], "VariableType"), "Prozesswert");
    EXPECT_EQ(Cell(rowOf["Variable_0"], "VariableFmtType|Int"), "Zahl");
    // The book has no entity with the key "?", so the cell shows the text for a missing type
    // instead of the raw key.
    EXPECT_EQ(Cell(rowOf["Variable_1"], "VariableType"), "(Typ fehlt)");
    for (const char* valid : {"Product_0_0", "Alarm_1", "Variable_0"})
        EXPECT_TRUE(list->Row(rowOf[valid]).Valid()) << valid;
    // The row is selected and the events are pumped before the snapshot, so the picture includes a
    // selected row.
    list->Table()->selectRow(rowOf["Variable_0"]);
    Pump();
    SaveReviewPicture(Snapshot(*list), "variable_list");
}

TEST_F(VariableListTest, TheTypesOfTheDevices)
{
    TestWatchdog dog("variable type list");
    const FormDef typeForm = ShippedForm("VariableType");
    Host(typeForm);
    // The rows differ in what they leave out: ProductVar_0 has no value range, and only PlcVar_3
    // names a format.
    const struct {
        const char* key;
        Items items;
    } rows[] = {
        {"ProductVar_0",
         {{"VariableTypeDevice", "Product_0"},
          {"VariableTypeType", "P"},
          {"VariableTypeName", "P"},
          {"VariableTypeGroup", "System"},
          {"VariableTypeFirstIndex", "0"},
          {"VariableTypeLastIndex", "34"},
          {"VariableTypeAccess", "R"}}},
        {"ProductVar_2",
         {{"VariableTypeDevice", "Product_0"},
          {"VariableTypeType", "I"},
          {"VariableTypeName", "I"},
          {"VariableTypeGroup", "Inputs"},
          {"VariableTypeFirstIndex", "0"},
          {"VariableTypeLastIndex", "3"},
          {"VariableTypeAccess", "R"},
          {"VariableTypeFirstValue", "0"},
          {"VariableTypeLastValue", "1"}}},
        {"PlcVar_3",
         {{"VariableTypeDevice", "Plc_0"},
          {"VariableTypeType", "Plc.MarkerWord"},
          {"VariableTypeName", "MW"},
          {"VariableTypeGroup", "Markers"},
          {"VariableTypeFirstIndex", "1"},
          {"VariableTypeLastIndex", "96"},
          {"VariableTypeAccess", "RW"},
          {"VariableTypeFormats", "F"},
          {"VariableTypeFirstValue", "0"},
          {"VariableTypeLastValue", "65535"}}},
    };
    for (const auto& row : rows) {
        auto e = Record(typeForm, row.key, row.items);
        e->SetValue("VariableTypePath", "/Process/MB");
        list->AddRow(std::move(e), false);
    }
    list->SetColumnValueNames("VariableTypeDevice", {{"Product_0", "DA-200"}, {"Plc_0", "Station 1"}});
    Pump();
    // Only the row count is asserted; the cell texts of this list are left to the picture.
    ASSERT_EQ(list->RowCount(), 3);
    SaveReviewPicture(Snapshot(*list), "variable_type_list");
}

}  // namespace
