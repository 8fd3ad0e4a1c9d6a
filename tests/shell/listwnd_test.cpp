// The entity list: columns, cell texts, value maps and references, the
// row order, selection reports, double-click and context menu, invalid
// counts and the list's end.
#include "shell/listwnd.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QTableView>
#include <QTest>

#include <algorithm>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/imagelib.h"
#include "framework/book.h"
#include "framework/entity.h"
#include "framework/formdef.h"
#include "framework/taskdef.h"
#include "platform/guithread.h"
#include "tests/shell/modulefakes.h"
#include "tests/support/guipictures.h"
#include "tests/support/watchdog.h"

namespace {

using namespace windowtest;

// Drives a real ListWnd and checks it from both sides: the rows the list holds, and what its Qt
// table shows for them. Most tests share a fixture that creates the window and gives it one form;
// rows then come from single records or from a Book handed over through RunAsModule. Clicks and
// keys are sent as Qt events, and recording users write the list's reports as strings, which a
// test takes out in order. Pump stands between a change and reading the table. Actions that wait
// for the module go on only after RunPendingAction, and the last tests cover the list's
// destruction and a picture of it.
FormItem Item(const std::string& id, int type = FormItem::TypeString)
{
    FormItem item;
    item.Id = id;
    item.Name = MLString(std::string(), id);
    item.Type = type;
    return item;
}

// Key "Id", an obligatory "Name", a number "Amount", a selection "Kind", a
// reference "Variable", two variants of "Station", and fields the list
// leaves out.
FormDef MakeForm()
{
    FormGroup group;
    FormItem id = Item("Id");
    id.Key = true;
    group.Items.push_back(id);
    FormItem name = Item("Name");
    // This is what makes a record with an empty name invalid, and the tests on validity and counts
    // rely on it.
    name.Obligatory = true;
    group.Items.push_back(name);
    FormItem amount = Item("Amount");
    amount.Align = FormItem::AlignRight;
    group.Items.push_back(amount);
    FormItem kind = Item("Kind", FormItem::TypeSelection);
    // A record stores the second text and the list shows the first: the value "2" appears as
    // "Message".
    kind.Selections = {FormSelection{"Alarm", "1", false}, FormSelection{"Message", "2", false}};
    group.Items.push_back(kind);
    FormItem variable = Item("Variable");
    // The prefix of the text shown for a reference that is not found, here
    // "VariableName.RefNotFound". An item without it, such as "Amount", uses ".RefNotFound".
    variable.Translate = "VariableName";
    group.Items.push_back(variable);
    for (const char* v : {"Station|1", "Station|7"}) {
        FormItem station = Item(v);
        station.Dynamic = true;
        group.Items.push_back(station);
    }
    FormItem hidden = Item("Remark");
    hidden.HideInList = true;
    group.Items.push_back(hidden);
    FormItem invisible = Item("Internal");
    invisible.Invisible = true;
    group.Items.push_back(invisible);
    // This item is neither hidden nor invisible; its type alone keeps it out of the columns.
    group.Items.push_back(Item("When", FormItem::TypeDateTime));
    FormDef form;
    form.Id = "Rules";
    form.AddGroup(group);
    return form;
}

class ListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UsePictures();
        form = MakeForm();
        list = std::make_unique<ListWnd>();
        // Create answers 1 on success. A failed assertion here keeps the test body from running,
        // so no test works on a list that has no window.
        ASSERT_EQ(list->Create(FrameWndParams::WithColour(0xFFFFFFFF), FrameWnd::StyleChild | FrameWnd::StyleVisible,
                               QRect(0, 0, 640, 420), nullptr),
                  1);
        list->show();
        list->SetForm(&user, &form);
        Pump();
        // The tests use Table() without a check of their own, so it is settled here, after the
        // form has been set.
        ASSERT_NE(list->Table(), nullptr);
    }
    // The list goes while the users and the form it was given still exist, as it reports its own
    // end to the user. A test that has destroyed the list itself leaves nothing to do here.
    void TearDown() override { list.reset(); }

    // The name is set first, so an entry for "Name" among the values would replace it. The caller
    // owns the record: AddRow and UpdateRow take the pointer over, while a Book is given it with
    // release().
    std::unique_ptr<Entity> Record(const std::string& key, const std::string& name,
                                   std::vector<std::pair<std::string, std::string>> values = {})
    {
        auto e = std::make_unique<Entity>(key, &form);
        e->SetValue("Name", name);
        for (const auto& [id, value] : values)
            e->SetValue(id, value);
        return e;
    }
    std::string Cell(int row, const std::string& itemId)
    {
        // ColumnOf gives -1 for an item without a column, so this may be asked only for items that
        // have one. The copy lets a test keep a text beyond the next change of the list.
        return std::string(list->Row(row).Cell(list->ColumnOf(itemId)));
    }
    std::vector<std::string> Column(const std::string& itemId)
    {
        std::vector<std::string> out;
        // The texts come in the present row order, so comparing a whole column also checks the
        // sorting.
        for (int r = 0; r < list->RowCount(); ++r)
            out.push_back(Cell(r, itemId));
        return out;
    }
    std::vector<std::string> Keys()
    {
        std::vector<std::string> out;
        for (int r = 0; r < list->RowCount(); ++r)
            out.push_back(std::string(list->Row(r).Key()));
        return out;
    }
    QPoint CellCentre(int row, int column = 0)
    {
        // The point is in viewport coordinates and depends on the present layout and scrolling, so
        // it has to be taken again after rows or widths change.
        return list->Table()->visualRect(list->Table()->model()->index(row, column)).center();
    }
    // What the table shows: the text of a cell, the picture of a row, a
    // column's header.
    std::string Shown(int row, int column)
    {
        // Goes through the table's model, unlike Cell, which asks the list's row. Comparing the
        // two shows whether the table follows the rows.
        return list->Table()->model()->index(row, column).data().toString().toStdString();
    }
    QIcon RowPicture(int row)
    {
        // The picture belongs to the first column. Tests compare its cacheKey, since QIcon has no
        // comparison of its own.
        return qvariant_cast<QIcon>(list->Table()->model()->index(row, 0).data(Qt::DecorationRole));
    }
    QVariant Header(int column, int role = Qt::DisplayRole)
    {
        return list->Table()->model()->headerData(column, Qt::Horizontal, role);
    }

    // Members are destroyed in reverse order, so the list, declared last, goes before the form and
    // the users whose addresses it was given.
    FormDef form;
    RecordingListUser user;
    RecordingTaskUser tasks;
    std::unique_ptr<ListWnd> list;
};

TEST_F(ListTest, ColumnsComeFromTheListableItemsAndVariantsShareOne)
{
    std::vector<std::string> headers;
    for (int c = 0; c < list->Table()->model()->columnCount(); ++c)
        headers.push_back(Header(c).toString().toStdString());
    // Ten items give six columns: the two stations share one, and "Remark", "Internal" and "When"
    // have none. At first the shared column bears the name of the first variant.
    EXPECT_EQ(headers, (std::vector<std::string>{"Id", "Name", "Amount", "Kind", "Variable", "Station|1"}));
    EXPECT_EQ(list->ColumnOf("Station|1"), 5);
    // Either variant leads to the same column, so a caller need not know which of them made it.
    EXPECT_EQ(list->ColumnOf("Station|7"), 5);
    EXPECT_EQ(list->ColumnOf("Remark"), -1);
    EXPECT_EQ(list->ColumnOf("When"), -1);
    EXPECT_TRUE(Header(2, Qt::TextAlignmentRole).toInt() & Qt::AlignRight);

    // New headers come from the items in form order: the last variant wins.
    list->UpdateColumnHeaders();
    Pump();
    EXPECT_EQ(Header(5).toString().toStdString(), "Station|7");
}

TEST_F(ListTest, CellsShowDisplayTextsOnOneLine)
{
    auto e = Record("r1", "two\r\nlines", {{"Kind", "2"}, {"Amount", "12"}});
    // Only the second variant is present in this record, yet its value is read below through
    // "Station|1", as both share the column.
    e->SetPresent("Station|7", true, false);
    e->SetValue("Station|7", "S7");
    list->AddRow(std::move(e), false);
    Pump();
    ASSERT_EQ(list->RowCount(), 1);
    // The pair of carriage return and line feed becomes one space, not two.
    EXPECT_EQ(Cell(0, "Name"), "two lines");
    EXPECT_EQ(Cell(0, "Kind"), "Message");
    EXPECT_EQ(Cell(0, "Station|1"), "S7");
    EXPECT_EQ(Shown(0, 3), "Message");
    // The alignment of the item holds for its cells as well as for the header.
    EXPECT_TRUE(list->Table()->model()->index(0, 2).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight);
    EXPECT_TRUE(list->Row(0).Valid());
}

// The order of the rows by a clicked column, as the rows hold it.
TEST_F(ListTest, ALanguageChangeReachesTheCellsAndACutCellShowsItsWholeTextWherethePointerRests)
{
    MLStringTable::LoadGlobal(ImageLib::GetXmlText("languages.xml"));
    FormItem* kind = nullptr;
    for (const FormGroup& group : form.GetGroups())
        for (const FormItem& item : group.Items)
            if (item.Id == "Kind")
                kind = const_cast<FormItem*>(&item);
    // The fixture's form is changed in place, as the list was given its address, and before any
    // row is made from it.
    ASSERT_NE(kind, nullptr);
    // A selection whose name is a text of the language table.
    kind->Translate = "TemplateFile";
    // The stored value "3" leads to the name "NewProject", which together with the item's
    // Translate is looked up in the language table.
    kind->Selections = {FormSelection{"NewProject", "3", false}};
    const std::string longName = "COM20: modem without product, found on the last scan of the serial ports";
    list->AddRow(Record("r1", longName, {{"Kind", "3"}}), false);
    list->AddRow(Record("r2", "x", {{"Kind", "3"}}), false);
    // The language is global to the process, so the one found here is put back for the tests that
    // follow.
    const std::string language = MLString::GetLanguage();
    MLString::SetLanguage("en");
    // Rows already in the list get their texts in the new language by this call; no row is added
    // or updated after a language change.
    list->UpdateColumnHeaders();
    Pump();
    EXPECT_EQ(Cell(0, "Kind"), "(Empty Project)");
    MLString::SetLanguage("de");
    list->UpdateColumnHeaders();
    Pump();
    const std::string german = Cell(0, "Kind");
    const std::string shownGerman = Shown(0, list->ColumnOf("Kind"));
    // The German texts were copied before this line, so the language can go back before they are
    // compared.
    MLString::SetLanguage(language);
    EXPECT_EQ(german, "(Leeres Projekt)");
    EXPECT_EQ(shownGerman, "(Leeres Projekt)");

    const int nameColumn = list->ColumnOf("Name");
    // 80 pixels cut the long name but leave room for "x", so each of the two rows stands for one
    // outcome.
    list->Table()->setColumnWidth(nameColumn, 80);
    Pump();
    int longRow = 0;
    // The row is looked for by key rather than taken as the first, so the check does not depend on
    // the sort order.
    while (longRow < list->RowCount() && list->Row(longRow).Key() != "r1")
        ++longRow;
    ASSERT_LT(longRow, list->RowCount());
    EXPECT_EQ(list->CutCellTextAt(CellCentre(longRow, nameColumn)), longName);
    // With two rows, 1 - longRow is the other one: 0 gives 1 and 1 gives 0. A cell that fits gives
    // an empty text.
    EXPECT_EQ(list->CutCellTextAt(CellCentre(1 - longRow, nameColumn)), "");
}

TEST_F(ListTest, HeaderClicksSortNumbersFromTheLargestAndAgainTheOtherWay)
{
    // The rows are added as one update; the table is read only after EndUpdate.
    list->BeginUpdate();
    const std::vector<std::string> amounts = {"-1.5", "10", "2", ""};
    for (size_t i = 0; i < amounts.size(); ++i)
        list->AddRow(Record("k" + std::to_string(i), "n", {{"Amount", amounts[i]}}), false);
    list->EndUpdate();
    Pump();
    ASSERT_EQ(list->SortColumn(), 0);

    list->OnHeaderClicked(list->ColumnOf("Amount"));
    // An empty cell counts as 0, so it stands between 2 and -1.5.
    EXPECT_EQ(Column("Amount"), (std::vector<std::string>{"10", "2", "", "-1.5"}));
    EXPECT_EQ(Shown(0, list->ColumnOf("Amount")), "10");
    list->OnHeaderClicked(list->ColumnOf("Amount"));
    EXPECT_EQ(Column("Amount"), (std::vector<std::string>{"-1.5", "", "2", "10"}));
    EXPECT_FALSE(list->SortFlag());

    // Texts that look like ranges are texts.
    list->UpdateRow("k0", Record("k0", "n", {{"Amount", "1-2"}}));
    list->UpdateRow("k3", Record("k3", "n", {{"Amount", "1.2.3"}}));
    Pump();
    // A click on another column comes between, so the next click on "Amount" is a first click
    // again and sorts with the flag set.
    list->OnHeaderClicked(list->ColumnOf("Name"));
    list->OnHeaderClicked(list->ColumnOf("Amount"));
    // A pair with a text in it is compared as text, ascending: "-" comes before "." and "." before
    // "0". The two numbers between themselves still run from the largest, so 10 stands before 2.
    EXPECT_EQ(Column("Amount"), (std::vector<std::string>{"1-2", "1.2.3", "10", "2"}));
}

// The smallest list that can be out of order: each click sorts its two rows
// again, and the table shows them so.
TEST_F(ListTest, TwoRowsAreSortedAgainAtEachHeaderClick)
{
    list->AddRow(Record("small", "b", {{"Amount", "1"}}), false);
    list->AddRow(Record("large", "a", {{"Amount", "2"}}), false);
    Pump();
    const int amount = list->ColumnOf("Amount");
    // The amounts and the names order the two rows alike on a first click: 2 before 1, as numbers
    // fall, and "a" before "b", as texts rise. Each second click turns them round.
    const struct {
        const char* header;
        std::vector<std::string> keys;
    } clicks[] = {
        {"Amount", {"large", "small"}},  // numbers from the largest
        {"Amount", {"small", "large"}},
        {"Name", {"large", "small"}},
        {"Name", {"small", "large"}},
    };
    for (const auto& click : clicks) {
        list->OnHeaderClicked(list->ColumnOf(click.header));
        Pump();
        EXPECT_EQ(Keys(), click.keys) << click.header;
        // Reads the amount in the top row from the table itself, so a list that sorted its rows
        // without telling the table would fail here.
        EXPECT_EQ(Shown(0, amount), click.keys[0] == "large" ? "2" : "1") << click.header;
    }
}

// Every column is wide enough for its header text beside the sort arrow,
// also a column whose cells are narrower than its header ("Kennung" over
// short numbers): the style's own size of each header fits its section.
TEST(ListColumns, EachHeaderHasRoomForItsTextAndTheSortArrow)
{
    UsePictures();
    FormGroup group;
    FormItem id = Item("Kennung");
    id.Key = true;
    group.Items.push_back(id);
    group.Items.push_back(Item("Name"));
    group.Items.push_back(Item("Auftr\xe4ge"));
    FormDef form;
    form.Id = "Events";
    form.AddGroup(group);
    RecordingListUser user;
    // The narrower window leaves half the width for the same three columns, and the headers must
    // still fit.
    for (int width : {640, 320}) {
        auto list = std::make_unique<ListWnd>();
        ASSERT_EQ(list->Create(FrameWndParams::WithColour(0xFFFFFFFF), FrameWnd::StyleChild | FrameWnd::StyleVisible,
                               QRect(0, 0, width, 200), nullptr),
                  1);
        list->show();
        list->SetForm(&user, &form);
        Pump();
        for (const char* key : {"1", "2", "12"}) {
            // The entity is made directly, because Record would tie it to the fixture's form.
            auto e = std::make_unique<Entity>(key, &form);
            e->SetValue("Name", std::string("Ereignis ") + key);
            e->SetValue("Auftr\xe4ge", "SMS");
            list->AddRow(std::move(e), false);
        }
        Pump();
        QHeaderView* header = list->Table()->horizontalHeader();
        // Qt adds room for the arrow to a section's size hint only while the indicator is shown;
        // without it the comparison below would ask for too little.
        ASSERT_TRUE(header->isSortIndicatorShown());
        for (int c = 0; c < header->count(); ++c)
            EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c))
                << width << ": " << header->model()->headerData(c, Qt::Horizontal).toString().toStdString();
        SaveReviewPicture(Snapshot(*list), "list_headers_" + std::to_string(width));
    }
}

// A row is found by its key wherever sorting, renaming, adding and
// removing have put it.
TEST_F(ListTest, EachRowIsFoundByItsKeyWhereverItStands)
{
    const std::vector<std::string> amounts = {"5", "1", "4", "2", "3"};
    for (size_t i = 0; i < amounts.size(); ++i)
        list->AddRow(Record("k" + std::to_string(i), "n", {{"Amount", amounts[i]}}), false);
    Pump();
    // Looks up the key of each row and expects that row's own position, then checks that keys no
    // longer in the list give -1.
    auto expectEachFound = [&](const std::vector<std::string>& absent) {
        for (int r = 0; r < list->RowCount(); ++r)
            EXPECT_EQ(list->FindRow(std::string(list->Row(r).Key())), r) << std::string(list->Row(r).Key());
        for (const std::string& key : absent)
            EXPECT_EQ(list->FindRow(key), -1) << key;
    };
    expectEachFound({"k9"});
    list->OnHeaderClicked(list->ColumnOf("Amount"));
    ASSERT_EQ(Keys(), (std::vector<std::string>{"k0", "k2", "k4", "k3", "k1"}));
    expectEachFound({});
    // The first key names the row to replace and the record brings a new one, so this renames the
    // row. Its amount stays 4, so it keeps position 1.
    list->UpdateRow("k2", Record("k9", "n", {{"Amount", "4"}}));
    Pump();
    expectEachFound({"k2"});
    EXPECT_EQ(list->FindRow("k9"), 1);
    list->RemoveRow("k0");
    list->AddRow(Record("k7", "n", {{"Amount", "0"}}), false);
    Pump();
    expectEachFound({"k0", "k2"});
    // The list is still sorted with the largest amount first, so the new row with 0 goes to the
    // end.
    EXPECT_EQ(list->FindRow("k7"), list->RowCount() - 1);
}

TEST_F(ListTest, ABookFillsTheRowsInTheCurrentOrderWithoutHiddenEntities)
{
    Book book("Rules", "R", 1);
    book.SetFormDef(form);
    for (const auto& [key, amount] :
         std::vector<std::pair<std::string, std::string>>{{"a", "3"}, {"b", "30"}, {"c", "7"}})
        book.AddEntity(Record(key, "n", {{"Amount", amount}}).release());
    // With the amount 7 this entity would stand between "b" and "a", so its absence from the
    // middle is checked too.
    book.FindEntity("c")->SetHidden(1);
    // The order is chosen while the list is empty; the fill that follows has to respect it.
    list->OnHeaderClicked(list->ColumnOf("Amount"));
    int result = -1;
    // The result starts at -1, so the 0 expected below can come only from the call itself.
    ASSERT_TRUE(RunAsModule([&] { result = list->SetBook(book); }));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Keys(), (std::vector<std::string>{"b", "a"}));
    // A fill reports its count even when nothing is invalid, and then an empty selection.
    EXPECT_EQ(user.log.Take(), (std::vector<std::string>{"InvalidCount 0", "Selected "}));
}

// Rows of one fill that share a value show the text of their own value.
TEST_F(ListTest, ABookShowsEachRowsSelectionByItsOwnValue)
{
    Book book("Rules", "R", 1);
    book.SetFormDef(form);
    // "a" and "c" share a value with "b" between them, which would show a text carried over from
    // the row before. "9" is no selection of the item and is shown as it stands.
    const std::vector<std::pair<std::string, std::string>> kinds = {{"a", "1"}, {"b", "2"}, {"c", "1"}, {"d", "9"}};
    for (const auto& [key, kind] : kinds)
        book.AddEntity(Record(key, "n", {{"Kind", kind}}).release());
    ASSERT_TRUE(RunAsModule([&] { list->SetBook(book); }));
    EXPECT_EQ(Keys(), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(Column("Kind"), (std::vector<std::string>{"Alarm", "Message", "Alarm", "9"}));
}

// A book given again: the table shows the rows as a fill from nothing
// would, in the new order, with the pictures of their validity, and the
// invalid count is reported as it rises row by row.
TEST_F(ListTest, ABookGivenAgainIsShownAsIfFilledAfresh)
{
    Book book("Rules", "R", 1);
    book.SetFormDef(form);
    for (const auto& [key, amount] :
         std::vector<std::pair<std::string, std::string>>{{"a", "3"}, {"b", "30"}, {"c", "7"}, {"d", "1"}})
        book.AddEntity(Record(key, key == "d" ? "" : "n" + key, {{"Amount", amount}}).release());
    list->OnHeaderClicked(list->ColumnOf("Amount"));
    // Compares each cell of the table with the row behind it and asks for a picture in every row.
    // The row counts are compared first, as the loops use the list's count for both.
    auto shownAsRows = [&] {
        ASSERT_EQ(list->Table()->model()->rowCount(), list->RowCount());
        for (int r = 0; r < list->RowCount(); ++r) {
            for (int c = 0; c < list->ColumnCount(); ++c)
                EXPECT_EQ(Shown(r, c), std::string(list->Row(r).Cell(size_t(c)))) << r << "/" << c;
            EXPECT_FALSE(RowPicture(r).isNull());
        }
    };
    ASSERT_TRUE(RunAsModule([&] { list->SetBook(book); }));
    EXPECT_EQ(Keys(), (std::vector<std::string>{"b", "c", "a", "d"}));
    shownAsRows();
    // Row 0 is "b" with a name and row 3 is "d" without one, so these two keys stand for valid and
    // invalid in the comparison after the second fill.
    const qint64 validIcon = RowPicture(0).cacheKey();
    const qint64 invalidIcon = RowPicture(3).cacheKey();
    ASSERT_NE(validIcon, invalidIcon);
    // A row is selected so that the second fill has a selection to deal with. The reports so far
    // are then dropped.
    list->Table()->selectRow(1);  // "c"
    user.log.Take();

    // "a" moves to the top, "b" turns invalid, "d" valid, "c" leaves, "e" comes.
    book.FindEntity("a")->SetValue("Amount", "50");
    book.FindEntity("b")->SetValue("Name", "");
    book.FindEntity("d")->SetValue("Name", "nd");
    book.RemoveEntity(book.Find("c"));
    book.AddEntity(Record("e", "", {{"Amount", "2"}}).release());
    ASSERT_TRUE(RunAsModule([&] { list->SetBook(book); }));
    // The new amounts are 50, 30, 2 and 1, so both the moved row and the new one must take their
    // places in the falling order.
    EXPECT_EQ(Keys(), (std::vector<std::string>{"a", "b", "e", "d"}));
    EXPECT_EQ(Column("Amount"), (std::vector<std::string>{"50", "30", "2", "1"}));
    shownAsRows();
    const std::vector<qint64> icons = {validIcon, invalidIcon, invalidIcon, validIcon};
    for (int r = 0; r < list->RowCount(); ++r)
        EXPECT_EQ(RowPicture(r).cacheKey(), icons[size_t(r)]) << r;
    EXPECT_EQ(list->SelectedKey(), "");
    // The count starts again at 0 and rises once for each of the two invalid rows, "b" and "e".
    // The selection report comes last and names the row selected before the fill, although no row
    // is selected any more.
    EXPECT_EQ(user.log.Take(),
              (std::vector<std::string>{"InvalidCount 0", "InvalidCount 1", "InvalidCount 2", "Selected c"}));
}

// ---------------------------------------------------------------- references and validity

TEST_F(ListTest, AMissingReferenceMarksTheRowInvalidAndAMatchingBookMakesItValid)
{
    Book variables("Variables", "V", 1);
    FormDef variableForm;
    {
        FormGroup g;
        FormItem key = Item("Key");
        key.Key = true;
        g.Items.push_back(key);
        FormItem shown = Item("Label");
        // The reference is found by the key "V1", but the cell shows this item's value,
        // "Temperature" further down.
        shown.VisualKey = true;
        g.Items.push_back(shown);
        variableForm.AddGroup(g);
    }
    variables.SetFormDef(variableForm);

    list->AddRow(Record("ok", "valid", {{"Variable", "V1"}}), false);
    list->AddRow(Record("bad", "", {{"Variable", "V1"}}), false);  // fails validation: Name is obligatory
    list->AddRow(Record("none", "no reference"), false);           // refers to nothing: not "not found"
    // The book is still empty, so "V1" cannot be found and both rows that refer to it become
    // invalid.
    ASSERT_TRUE(RunAsModule([&] { list->SetColumnReferenceBook("Variable", &variables); }));
    Pump();
    // These positions are used again after the second book. That holds because the new texts fall
    // in a column the list is not sorted by.
    const int ok = list->FindRow("ok");
    const int bad = list->FindRow("bad");
    const int none = list->FindRow("none");
    // The text of the key made of the item's Translate prefix.
    EXPECT_EQ(Cell(ok, "Variable"), MLString("VariableName.RefNotFound").ToString());
    EXPECT_FALSE(list->Row(ok).Valid());
    EXPECT_FALSE(list->Row(bad).Valid());
    EXPECT_EQ(Cell(none, "Variable"), "");
    EXPECT_EQ(Shown(none, list->ColumnOf("Variable")), "");
    EXPECT_TRUE(list->Row(none).Valid());
    const std::vector<std::string> counts = user.log.Take();
    ASSERT_FALSE(counts.empty());
    EXPECT_EQ(counts.back(), "InvalidCount 2") << "the row without a reference is not counted";
    // Looks through every report, so that the row without a reference is not counted even for a
    // moment.
    EXPECT_EQ(std::count(counts.begin(), counts.end(), "InvalidCount 3"), 0);

    // The window keeps what it needs: the module may change its book as
    // soon as the call has returned.
    ASSERT_TRUE(RunAsModule([&] {
        auto v = std::make_unique<Entity>("V1", variables.GetFormDef());
        v->SetValue("Label", "Temperature");
        variables.AddEntity(v.release());
        list->SetColumnReferenceBook("Variable", &variables);
        // The book is emptied before the module's call ends. The texts checked below can therefore
        // come only from what the list took over during SetColumnReferenceBook.
        variables.Clear();
    }));
    Pump();
    EXPECT_EQ(Cell(ok, "Variable"), "Temperature");
    EXPECT_TRUE(list->Row(ok).Valid());
    EXPECT_EQ(Cell(bad, "Variable"), "Temperature");
    EXPECT_FALSE(list->Row(bad).Valid()) << "a found reference cannot make an invalid entity valid";
    EXPECT_EQ(Cell(none, "Variable"), "");
    EXPECT_TRUE(list->Row(none).Valid());
    // A row without a reference added while the list knows the book.
    list->AddRow(Record("later", "added later", {{"Variable", ""}}), false);
    Pump();
    // The row is found by its key, since adding it may have shifted the positions taken earlier.
    EXPECT_EQ(Shown(list->FindRow("later"), list->ColumnOf("Variable")), "");
    EXPECT_TRUE(list->Row(list->FindRow("later")).Valid());
    // "ok" became valid, which lowers the count from 2 to 1. The row added later is valid and
    // changes nothing, so there is one report.
    EXPECT_EQ(user.log.Take(), (std::vector<std::string>{"InvalidCount 1"}));
}

TEST_F(ListTest, ValueNamesAndValueListsMapTheCells)
{
    list->AddRow(Record("a", "n", {{"Amount", "5"}}), false);
    list->AddRow(Record("b", "n", {{"Amount", "6"}}), false);
    list->AddRow(Record("c", "n"), false);
    // The map leads from stored values to shown names. "c" has no amount and stays empty rather
    // than being marked as missing.
    list->SetColumnValueNames("Amount", {{"5", "five"}, {"6", "six"}});
    Pump();
    EXPECT_EQ(Column("Amount"), (std::vector<std::string>{"five", "six", ""}));
    // The list of values replaces the names set before: "5" is allowed and shown as itself, while
    // "6" is now missing and makes its row invalid.
    list->SetColumnValueList("Amount", {"5"});
    Pump();
    const std::string notFound = MLString(".RefNotFound").ToString();
    EXPECT_EQ(Column("Amount"), (std::vector<std::string>{"5", notFound, ""}));
    EXPECT_FALSE(list->Row(1).Valid());
    EXPECT_TRUE(list->Row(2).Valid());

    // A map for an item without column, or of an unknown item, changes nothing.
    list->SetColumnValueNames("Remark", {{"5", "x"}});
    list->SetColumnValueList("Nothing", {});
    Pump();
    EXPECT_EQ(Column("Amount"), (std::vector<std::string>{"5", notFound, ""}));
}

// Each value finds its own name among many, wherever it stands in the
// order of the map's values; a value the map lacks is shown missing.
TEST_F(ListTest, EachValueFindsItsNameAmongManyAndOnlyItsOwn)
{
    std::map<std::string, std::string> names;
    // The values include ones that begin others, such as "V", "V1" and "V10", one that ends in a
    // space, and one that begins with a byte above 127, which std::string orders after all plain
    // letters.
    for (const char* value : {"V1", "V10", "V2", "b", "\xC4rger", "Z", "V", "V1 "})
        names[value] = std::string("name of ") + value;
    // The first eight values are in the map and the other twelve are not. Those fall before its
    // first value ("A"), behind its last ("\xFF") and between neighbours ("V0" between "V" and
    // "V1"), where a search that stops one place off would give a wrong name.
    const std::vector<std::string> values
        = {"V1",   "V10", "V2", "b", "\xC4rger", "Z",    "V",    "V1 ",  "A",     "V0",
           "V100", "V11", "V3", "a", "c",        "\xC4", "\xFF", "V1\t", "Z\xC4", "z"};
    for (size_t i = 0; i < values.size(); ++i)
        list->AddRow(Record("r" + std::to_string(i), "n", {{"Amount", values[i]}}), false);
    list->SetColumnValueNames("Amount", names);
    Pump();
    const std::string notFound = MLString(".RefNotFound").ToString();
    for (size_t i = 0; i < values.size(); ++i) {
        // The row's number in its key ties it to the value, whatever place sorting has given it.
        const int row = list->FindRow("r" + std::to_string(i));
        const auto it = names.find(values[i]);
        EXPECT_EQ(Cell(row, "Amount"), it == names.end() ? notFound : it->second) << values[i];
        EXPECT_EQ(list->Row(row).Valid(), it != names.end()) << values[i];
    }
}

TEST_F(ListTest, TheInvalidCountIsReportedOnlyWhenItChanges)
{
    list->AddRow(Record("a", ""), false);
    list->AddRow(Record("b", ""), false);
    // The row was invalid and stays so; the count remains 2 and no report follows.
    list->UpdateRow("b", Record("b", ""));
    list->UpdateRow("a", Record("a", "fixed"));
    list->RemoveAllRows();
    list->RemoveAllRows();  // an empty list reports nothing
    Pump();
    // Traced through the calls: "a" gives 1, "b" gives 2, the update of "b" nothing, the mended
    // "a" gives 1 again, and emptying the list gives 0 with an empty selection.
    EXPECT_EQ(user.log.Take(),
              (std::vector<std::string>{"InvalidCount 1", "InvalidCount 2", "InvalidCount 1", "InvalidCount 0",
                                        "Selected "}));
    // A key that is not in the list leaves the count alone, but the selection is still reported.
    list->RemoveRow("none");
    Pump();
    EXPECT_EQ(user.log.Take(), (std::vector<std::string>{"Selected "}));
}

// ---------------------------------------------------------------- selection and actions

TEST_F(ListTest, OnlyClicksAndKeysReportTheSelection)
{
    list->AddRow(Record("a", "n"), false);
    list->AddRow(Record("b", "n"), false);
    Pump();
    EXPECT_EQ(list->SelectedKey(), "b") << "a new row is selected";
    // The first row reports the count even though it is 0; the second leaves it at 0 and adds no
    // report. Neither addition reports the selection, as the second argument was false.
    EXPECT_EQ(user.log.Take(), (std::vector<std::string>{"InvalidCount 0"}));
    // With true the new row's selection is reported; the count is still 0 and is not sent again.
    list->AddRow(Record("c", "n"), true);
    Pump();
    EXPECT_EQ(user.log.Take(), (std::vector<std::string>{"Selected c"}));

    Click(*list->Table()->viewport(), CellCentre(0));
    EXPECT_EQ(user.log.Take(), (std::vector<std::string>{"Selected a"}));
    // A key needs both its press and its release here, and the pair leads to one report.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(list->Table(), &down);
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(list->Table(), &up);
    EXPECT_EQ(user.log.Take(), (std::vector<std::string>{"Selected b"}));
}

TEST_F(ListTest, ADoubleClickRunsTheDefaultTaskOnlyWhenItIsEnabled)
{
    TaskGroup group;
    auto edit = std::make_unique<TaskItem>();
    edit->TaskId = "Edit";
    edit->Name = MLString(std::string(), "Edit");
    edit->ContextMenu = true;
    edit->Default = true;
    group.AppendItem(std::move(edit));
    // The default task is known to the list before any row exists, so the double-click below finds
    // it ready.
    list->SetContextMenu(&tasks, &group);
    list->AddRow(Record("a", "n"), false);
    Pump();
    user.log.Take();

    // Sends what Qt sends for a double-click up to its second press: a press, a release and the
    // double-click event. The task does not run from these events alone; it waits until
    // RunPendingAction brings the answer.
    auto doubleClick = [&](QPoint p) {
        Mouse(*list->Table()->viewport(), QEvent::MouseButtonPress, p);
        Mouse(*list->Table()->viewport(), QEvent::MouseButtonRelease, p);
        Mouse(*list->Table()->viewport(), QEvent::MouseButtonDblClick, p);
        list->RunPendingAction("");  // what the module answers
        Pump();
    };
    doubleClick(CellCentre(0));
    EXPECT_EQ(tasks.log.Take(), (std::vector<std::string>{"OnTask Edit()"}));
    // The selection is reported twice, once for the first click and once for the double-click. The
    // same two reports come when the task is disabled, so disabling stops only the task.
    EXPECT_EQ(user.log.Take(), (std::vector<std::string>{"Selected a", "Selected a"}));

    list->EnableContextTask("Edit", false);
    doubleClick(CellCentre(0));
    EXPECT_TRUE(tasks.log.Take().empty());
    EXPECT_EQ(user.log.Take(), (std::vector<std::string>{"Selected a", "Selected a"}));

    // On empty space no row is selected: nothing pends.
    list->EnableContextTask("Edit", true);
    list->Table()->clearSelection();
    // The window is 420 pixels high and holds a single row, so this point lies well below it.
    doubleClick(QPoint(300, 380));
    EXPECT_TRUE(tasks.log.Take().empty());
}

TEST_F(ListTest, ContextMenuCommandsBecomeTasks)
{
    TaskDef def;
    for (const char* id : {"Edit", "Delete"}) {
        // Each task gets a group of its own, and the menu puts a separator between groups. This is
        // why two tasks make three actions and "Delete" has the index 2.
        auto g = std::make_unique<TaskGroup>();
        auto item = std::make_unique<TaskItem>();
        item->TaskId = id;
        item->Name = MLString(std::string(), id);
        item->ContextMenu = true;
        g->AppendItem(std::move(item));
        def.AppendGroup(std::move(g));
    }
    list->SetTaskDef(&tasks, &def);
    list->AddRow(Record("a", "n"), false);
    Pump();
    QContextMenuEvent menu(QContextMenuEvent::Mouse, CellCentre(0),
                           list->Table()->viewport()->mapToGlobal(CellCentre(0)));
    QApplication::sendEvent(list->Table()->viewport(), &menu);
    // The right click only leaves an action waiting; the menu is checked after the module's
    // answer, here with the key of the clicked row.
    list->RunPendingAction("a");
    Pump();
    QMenu* shown = list->ContextMenu().GetContextMenu();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isVisible());
    ASSERT_EQ(shown->actions().size(), 3);  // Edit, separator, Delete
    shown->actions()[2]->trigger();
    shown->hide();
    EXPECT_EQ(tasks.log.Take(), (std::vector<std::string>{"OnTask Delete()"}));
}

// Home and End, Enter, Delete, Shift+F10 and the Menu key, as a user works
// from the keyboard; each task waits for the module's answer as a
// double-click does.
TEST_F(ListTest, KeysMoveToTheEndsRunTheEditAndDeleteTasksAndOpenTheMenuAtTheRow)
{
    TaskDef def;
    auto group = std::make_unique<TaskGroup>();
    // The form's Id is "Rules". "DeleteOther" comes before "DeleteRules", so taking the first task
    // whose name starts with "Delete" would run the wrong one.
    for (const char* id : {"NewRules", "EditRules", "DeleteOther", "DeleteRules"}) {
        auto item = std::make_unique<TaskItem>();
        item->TaskId = id;
        item->Name = MLString(std::string(), id);
        item->ContextMenu = true;
        item->Default = std::string(id) == "EditRules";
        group->AppendItem(std::move(item));
    }
    def.AppendGroup(std::move(group));
    list->SetTaskDef(&tasks, &def);
    for (const char* key : {"a", "b", "c"})
        list->AddRow(Record(key, "n"), false);
    Pump();
    user.log.Take();
    QTableView* table = list->Table();
    // keyClick sends the press and the release. The answer is given after every key, also after
    // those that only move the selection, so that a task started by mistake would show in the log.
    auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(table, key, modifiers);
        list->RunPendingAction("");  // what the module answers
        Pump();
    };

    press(Qt::Key_Home);
    EXPECT_EQ(list->SelectedKey(), "a");
    EXPECT_EQ(user.log.Take(), (std::vector<std::string>{"Selected a"}));
    press(Qt::Key_End);
    EXPECT_EQ(list->SelectedKey(), "c");
    EXPECT_EQ(user.log.Take(), (std::vector<std::string>{"Selected c"}));
    EXPECT_TRUE(tasks.log.Take().empty());

    press(Qt::Key_Return);
    EXPECT_EQ(tasks.log.Take(), (std::vector<std::string>{"OnTask EditRules()"}));
    // Enter on the number pad is a key of its own in Qt and arrives with the keypad modifier, so
    // it is tried apart from Return.
    press(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(tasks.log.Take(), (std::vector<std::string>{"OnTask EditRules()"}));
    // The list's own delete task, which asks its question itself.
    press(Qt::Key_Delete);
    EXPECT_EQ(tasks.log.Take(), (std::vector<std::string>{"OnTask DeleteRules()"}));
    list->EnableContextTask("DeleteRules", false);
    press(Qt::Key_Delete);
    EXPECT_TRUE(tasks.log.Take().empty()) << "a disabled task does not run";
    list->Table()->clearSelection();
    press(Qt::Key_Return);
    press(Qt::Key_Delete);
    EXPECT_TRUE(tasks.log.Take().empty()) << "no row, no task";
    user.log.Take();

    // Shift+F10 and the Menu key open the menu at the selected row.
    press(Qt::Key_Home);
    user.log.Take();
    // The expected place is worked out from the table as the centre of the row's first cell, in
    // screen coordinates, because a menu's position is given in them.
    const QPoint row = table->viewport()->mapToGlobal(table->visualRect(table->model()->index(0, 0)).center());
    // The menu is fetched once and used for both ways of opening it, so both must show the same
    // object.
    QMenu* shown = list->ContextMenu().GetContextMenu();
    ASSERT_NE(shown, nullptr);
    press(Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->pos(), row);
    shown->hide();
    // The event carries the screen point (5, 5), far from the row. A menu opened from the keyboard
    // has to go to the selected row and not to that point.
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(), QPoint(5, 5));
    QApplication::sendEvent(table, &menuKey);
    list->RunPendingAction("a");
    Pump();
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->pos(), row);
    shown->hide();
    // The number of reports is left open; what matters is that there is one at least and that each
    // names the row "a".
    const std::vector<std::string> reports = user.log.Take();
    EXPECT_FALSE(reports.empty());
    for (const std::string& report : reports)
        EXPECT_EQ(report, "Selected a") << "the selection stays";
    EXPECT_TRUE(tasks.log.Take().empty());
}

// ---------------------------------------------------------------- the list's end

TEST_F(ListTest, AWaitingCallIsRefusedWhileTheListGoes)
{
    // The test joins a thread that waits for this one, so a failure could hang; the watchdog is
    // set before anything can wait.
    TestWatchdog watchdog("list destruction");
    Book book("Rules", "R", 1);
    book.SetFormDef(form);
    list->AddRow(Record("a", ""), false);
    Pump();
    user.log.Take();

    std::promise<int> queued;
    // Read before the thread starts. Were it read afterwards, the module's call could already be
    // counted and the wait below would never see a change.
    const uint64_t seen = platform::GuiActivityCount();
    // This thread stays in SetBook until the GUI thread handles the call, which the test does not
    // do until the list is being destroyed.
    std::thread module([&] { queued.set_value(list->SetBook(book)); });
    ASSERT_TRUE(WaitUntil([&] { return platform::GuiActivityCount() != seen; }));
    // Runs the waiting call from within the list's destruction, at the moment the user is told of
    // it. That is when the call has to be refused.
    user.onDestroyed = [] { platform::RunPendingGuiCalls(); };
    list.reset();
    // The join must come after the reset: the module's call ends only once the GUI thread has run
    // it, so joining earlier would wait for ever.
    module.join();
    // 1 is the refusal; a book that is taken gives 0, as in the test that fills the list.
    EXPECT_EQ(queued.get_future().get(), 1);
    // The invalid row is taken off the count before the end is reported. The refused book leaves
    // no report of its own.
    EXPECT_EQ(user.log.Take(), (std::vector<std::string>{"InvalidCount 0", "OnListDestroyed"}));
}

// ---------------------------------------------------------------- review picture

TEST_F(ListTest, ReviewPicture)
{
    MLStringTable::LoadGlobal(ImageLib::GetXmlText("languages.xml"));
    // Gives the missing reference a readable text in both languages under the key built from the
    // "Variable" item's Translate.
    MLStringTable::LoadGlobal(R"XML(<MLStringTable><MLString Name="VariableName.RefNotFound">
        <String Lang="de" Value="(Variable fehlt)"/><String Lang="en" Value="(no such variable)"/>
        </MLString></MLStringTable>)XML");
    const char* names[]
        = {"Boiler room", "Pump 1",     "Pump 2",     "Door contact", "Smoke detector", "Window hall", "Freezer",
           "Generator",   "Tank level", "Pressure",   "Heating",      "Gate",           "Alarm siren", "Garage",
           "Main power",  "Backup UPS", "Cold store", "Lift",         "Roof hatch",     "Server rack"};
    list->BeginUpdate();
    for (int i = 0; i < 20; ++i) {
        char key[8];
        // Two digits with a leading zero make the keys sort as texts in the order of their
        // numbers, "R02" before "R10". "R20" with its end mark fits the eight bytes easily.
        std::snprintf(key, sizeof key, "R%02d", i + 1);
        // The seventh row, "R07", gets no name and so shows the picture of an invalid entity. The
        // amounts are spread by the remainder: i = 3 gives 111 % 101 = 10.
        list->AddRow(Record(key, i == 6 ? "" : names[i],
                            {{"Amount", std::to_string((i * 37) % 101)},
                             {"Kind", i % 3 ? "1" : "2"},
                             {"Variable", "V" + std::to_string(i % 4)}}),
                     false);
    }
    list->EndUpdate();
    // The rows use "V0" to "V3", but "V3" has no name here, so every fourth row, five in all,
    // shows the text for a missing variable.
    list->SetColumnValueNames("Variable", {{"V0", "Temperature"}, {"V1", "Level"}, {"V2", "Pressure"}});
    Pump();
    // One row is selected so that the picture also shows how a selection looks.
    list->Table()->selectRow(2);
    Pump();
    SaveReviewPicture(Snapshot(*list), "entitylist");
    EXPECT_EQ(list->RowCount(), 20);
}

}  // namespace
