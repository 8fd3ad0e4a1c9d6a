/*
 * Checks how a form item is read from XML and how the resulting object answers questions about its
 * type, texts, variants and default. The fixture's tests, and the one about copies, send a
 * single-quoted fragment through ReadItem, which wraps it in a group element and hands the first
 * child element to FormItem::ReadXml. The others fill the fields of a FormItem by hand or call its
 * static functions. Texts such as "Hilfe" depend on the shared language table and on German being
 * chosen, so the tests that compare them need the fixture's SetUp first.
 */
#include "framework/formitem.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/xml.h"
#include "tests/framework/formtexts.h"
#include "tests/support/xmltext.h"

namespace {

// Reads the first child element of a group made of the fragment (written
// with single quotes for readability; the reader knows only double ones).
FormItem ReadItem(std::string fragment)
{
    fragment = Quoted(std::move(fragment));
    xmlistream doc("<FormGroup>" + fragment + "</FormGroup>");
    // Steps into the group, so that the iteration below runs over the fragment and not over the
    // root element.
    doc >> XmlHead("FormGroup");
    FormItem item;
    for (auto it = doc.ChildrenBegin(); it != doc.ChildrenEnd(); ++it) {
        // Nodes of another kind, such as text before the item, are passed over. A fragment without
        // an element leaves the item with its default values.
        if (it->second->GetKind() == xmltag_def::KindElem) {
            item.ReadXml(doc, it);
            break;
        }
    }
    doc >> XmlFoot();
    return item;
}

// The language is program-wide, so it is set again before each test and does not depend on what an
// earlier test left behind.
class FormItemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LoadFormTestTexts();
        MLString::SetLanguage("de");
    }
};

// One fragment with the fields it must give. Align is 0 for Left, 1 for Center and 2 for Right.
// The key and the shown text of the format help are separate because they differ once the table
// knows the key: "FormItem.Helped.FormatHelp" is shown as "Hilfe", while "12345" has no entry and
// is shown as it is.
struct ItemCase {
    const char* fragment;
    int type;
    int align;
    bool sort;
    const char* nameKey;
    const char* helpKey;
    const char* formatHelpKey;   // the key of the format help
    const char* formatHelpText;  // as shown
};

TEST_F(FormItemTest, FragmentsGiveTheirFields)
{
    // The format help rows go down the chain step by step. 'Helped' has no attribute but a table
    // key, which wins over its Format '1-60'. 'R' has no such key, so Type Oct shows the range
    // itself, and as '^[0-9]$' is no range, Hex falls back to its sample. The key "1F\\n0a" holds
    // a backslash and an n, which become a line break only when shown.
    const ItemCase cases[] = {
        // Type by exact name; fallback keys only with an Id.
        {"<FormItem Id='Foo'/>", 0, 0, true, "FormItem.Foo.Name", "FormItem.Foo.Help", "", ""},
        {"<FormItem/>", 0, 0, true, "", "", "", ""},
        {"<FormItem Id='S' Type='String'/>", 0, 0, true, "FormItem.S.Name", "FormItem.S.Help", "", ""},
        {"<FormItem Id='B' Type='ByteBit'/>", 6, 2, true, "FormItem.B.Name", "FormItem.B.Help", "", ""},
        {"<FormItem Id='B' Type='Byte.Bit'/>", 0, 0, true, "FormItem.B.Name", "FormItem.B.Help", "", ""},
        {"<FormItem Id='B' Type='number'/>", 0, 0, true, "FormItem.B.Name", "FormItem.B.Help", "", ""},
        // Align: exact names only, else the Type's default.
        {"<FormItem Id='N' Type='Number'/>", 2, 2, true, "FormItem.N.Name", "FormItem.N.Help", "12345", "12345"},
        {"<FormItem Id='N' Type='Number' Align='left'/>", 2, 2, true, "FormItem.N.Name", "FormItem.N.Help", "12345",
         "12345"},
        {"<FormItem Id='N' Type='Number' Align='Left'/>", 2, 0, true, "FormItem.N.Name", "FormItem.N.Help", "12345",
         "12345"},
        {"<FormItem Id='T' Type='Text' Align='Right'/>", 20, 2, true, "FormItem.T.Name", "FormItem.T.Help", "", ""},
        // Format help chain: attribute, table key of the Id, range Format,
        // sample of the Type.
        {"<FormItem Id='H' Type='Number' FormatHelp='Custom.Help'/>", 2, 2, true, "FormItem.H.Name", "FormItem.H.Help",
         "Custom.Help", "Eigene"},
        {"<FormItem Id='Helped' Type='Number' Format='1-60'/>", 2, 2, true, "FormItem.Helped.Name",
         "FormItem.Helped.Help", "FormItem.Helped.FormatHelp", "Hilfe"},
        {"<FormItem Id='R' Type='Oct' Format='1-60'/>", 5, 2, true, "FormItem.R.Name", "FormItem.R.Help", "1-60",
         "1-60"},
        {"<FormItem Id='R' Type='Hex' Format='^[0-9]$'/>", 4, 2, true, "FormItem.R.Name", "FormItem.R.Help", "1F\\n0a",
         "1F\n0a"},
        {"<FormItem Id='O' Type='Oct'/>", 5, 2, true, "FormItem.O.Name", "FormItem.O.Help", "", ""},
        {"<FormItem Id='P' Type='Phone'/>", 7, 0, true, "FormItem.P.Name", "FormItem.P.Help",
         "+49-172-123456\n+49-172-123456-789", "+49-172-123456\n+49-172-123456-789"},
        {"<FormItem Id='D' Type='Domain'/>", 11, 0, true, "FormItem.D.Name", "FormItem.D.Help",
         "123.123.123.123\\nwww.example.com", "123.123.123.123\nwww.example.com"},
        {"<FormItem Id='X' Type='TimeSpanPollRate'/>", 17, 0, true, "FormItem.X.Name", "FormItem.X.Help", "1s 1m 1h",
         "1s 1m 1h"},
        // The table has "FormItem..FormatHelp": an item without Id never uses it.
        {"<FormItem Type='IP'/>", 10, 0, true, "", "", "123.123.123.123", "123.123.123.123"},
        // Explicit texts.
        {"<FormItem Id='E' Name='My.Name' Help='My.Help'/>", 0, 0, true, "My.Name", "My.Help", "", ""},
        // Sort: false by default when there are selections; invisible ones
        // are dropped and do not count.
        {"<FormItem Id='C' Type='Check' Align='Center'><FormSelection Value='0'/><FormSelection Value='1'/>"
         "</FormItem>",
         12, 1, false, "FormItem.C.Name", "FormItem.C.Help", "", ""},
        {"<FormItem Id='C' Type='Selection' Sort='1'><FormSelection Value='a'/></FormItem>", 13, 0, true,
         "FormItem.C.Name", "FormItem.C.Help", "", ""},
        {"<FormItem Id='C' Type='Selection'><FormSelection Value='a' Invisible='1'/></FormItem>", 13, 0, true,
         "FormItem.C.Name", "FormItem.C.Help", "", ""},
        {"<FormItem Id='C' Type='Selection' Sort='true'><FormSelection Value='a'/></FormItem>", 13, 0, false,
         "FormItem.C.Name", "FormItem.C.Help", "", ""},
    };
    for (const ItemCase& c : cases) {
        // Adds the fragment to the message of a failed check, as the checks below do not name
        // their row.
        SCOPED_TRACE(c.fragment);
        const FormItem item = ReadItem(c.fragment);
        EXPECT_EQ(item.Type, c.type);
        EXPECT_EQ(item.Align, c.align);
        EXPECT_EQ(item.Sort, c.sort);
        EXPECT_EQ(item.Name.GetKey(), c.nameKey);
        EXPECT_EQ(item.Help.GetKey(), c.helpKey);
        // The key tells which step of the chain gave the help; the text below tells what the user
        // gets to see.
        EXPECT_EQ(item.FormatHelp.GetKey(), c.formatHelpKey);
        EXPECT_EQ(item.FormatHelp.ToString(), c.formatHelpText);
    }
}

TEST_F(FormItemTest, NumbersFlagsAndTextsOfAttributes)
{
    // Flags follow the number at the start of the value: '1x' and '01' give 1, and '2', '7' and
    // '-1' count as set because they are not 0. 'true', 'yes' and the empty value start with no
    // number and give false, as does '00'. The attribute 'Unknown' must not disturb the others.
    const FormItem item = ReadItem(
        "<FormItem Id='F' Key='1' Invisible='2' HideInList='true' Dynamic='0' WriteAlways='1x' VisualKey='01'"
        " Hidden='' ReadOnly='yes' Obligatory='7' Attribute='-1' LTag='00' MaxLength='12abc' Lines='3'"
        " Columns='x' Path='/D/A(/D/B)' Prefix='AddressBook/' Default='d' ZuXMLDefault='z' Font='Arial'"
        " Image='i.png' Translate='Tr' Format='^a$' Unknown='1'/>");
    EXPECT_TRUE(item.Key);
    EXPECT_TRUE(item.Invisible);
    EXPECT_FALSE(item.HideInList);
    EXPECT_FALSE(item.Dynamic);
    EXPECT_TRUE(item.WriteAlways);
    EXPECT_TRUE(item.VisualKey);
    EXPECT_FALSE(item.Hidden);
    EXPECT_FALSE(item.ReadOnly);
    EXPECT_TRUE(item.Obligatory);
    EXPECT_TRUE(item.Attribute);
    EXPECT_FALSE(item.LTag);
    // Reading stops at the first character that is no digit, so '12abc' gives 12.
    EXPECT_EQ(item.MaxLength, 12);
    EXPECT_EQ(item.Lines, 3);
    // A value without leading digits gives 0.
    EXPECT_EQ(item.Columns, 0);
    EXPECT_EQ(item.Path, "/D/A(/D/B)");
    // The base ends before the bracket: '/D/A(/D/B)' gives '/D/A'.
    EXPECT_EQ(item.GetPathBase(), "/D/A");
    EXPECT_EQ(item.Prefix, "AddressBook/");
    EXPECT_EQ(item.Default, "d");
    EXPECT_EQ(item.ZuXMLDefault, "z");
    EXPECT_EQ(item.Font, "Arial");
    EXPECT_EQ(item.GetImage(), "i.png");
    EXPECT_EQ(item.GetTranslate(), "Tr");
    EXPECT_EQ(item.Format, "^a$");

    // An item with nothing but an Id shows the defaults, which differ from the 0 that an
    // unreadable number gives.
    const FormItem plain = ReadItem("<FormItem Id='G'/>");
    EXPECT_EQ(plain.MaxLength, 8192);
    EXPECT_EQ(plain.Lines, 1);
    EXPECT_FALSE(plain.Key || plain.Invisible || plain.Dynamic || plain.Obligatory);
    EXPECT_EQ(plain.GetPathBase(), "");
}

TEST_F(FormItemTest, OnlyAnElementNamedExactlyFormItemIsRead)
{
    // The first name merely begins with FormItem, the second differs in case. Type 'Number' would
    // give 2, so a Type of 0 shows that no attribute was taken over.
    for (const char* fragment : {"<FormItems Id='A' Type='Number'/>", "<formitem Id='A' Type='Number'/>"}) {
        SCOPED_TRACE(fragment);
        const FormItem item = ReadItem(fragment);
        EXPECT_EQ(item.Id, "");
        EXPECT_EQ(item.Type, 0);
    }
}

TEST_F(FormItemTest, SelectionsKeepOrderAndNameDefaultsToValue)
{
    // Of the five children three remain: 'Other' is no selection and 'h' is invisible. A missing
    // Name is filled from the Value, but not the other way round, so the last selection keeps an
    // empty Value beside the Name 'Dec'.
    const FormItem item = ReadItem("<FormItem Id='S' Type='Selection'>"
                                   "<FormSelection Value='b' Name='Bee'/><Other Value='x'/><FormSelection Value='a'/>"
                                   "<FormSelection Value='h' Invisible='1'/><FormSelection Name='Dec'/></FormItem>");
    // Ends the test on a wrong count, since the indexes below would otherwise run past the end.
    ASSERT_EQ(item.Selections.size(), 3u);
    EXPECT_EQ(item.Selections[0].Value, "b");
    EXPECT_EQ(item.Selections[0].Name, "Bee");
    EXPECT_EQ(item.Selections[1].Value, "a");
    EXPECT_EQ(item.Selections[1].Name, "a");
    EXPECT_EQ(item.Selections[2].Value, "");
    EXPECT_EQ(item.Selections[2].Name, "Dec");
}

TEST_F(FormItemTest, DisplayTextsThroughSelectionsAndTranslation)
{
    // Translate gives the first part of a table key, so value 'R' leads to "Access.R", which the
    // shared texts show as "Lesen". There is no "Access.W".
    FormItem access = ReadItem("<FormItem Id='A' Type='Selection' Translate='Access'>"
                               "<FormSelection Value='R'/><FormSelection Value='W' Name='Write'/></FormItem>");
    bool translated = false;
    EXPECT_EQ(access.GetDisplayText("R", &translated), "Lesen");
    EXPECT_TRUE(translated);
    // Set to the opposite of the expected result, so that the check below proves the call writes
    // false.
    translated = true;
    EXPECT_EQ(access.GetDisplayText("W", &translated), "Write");  // selection matched, no key
    EXPECT_FALSE(translated);
    // Neither a selection nor a table key fits, so the value itself comes back.
    EXPECT_EQ(access.GetDisplayText("Q", &translated), "Q");
    EXPECT_FALSE(translated);
    EXPECT_EQ(access.TranslateValue("R").ToString(), "Lesen");
    EXPECT_EQ(access.TranslateValue("W").ToString(), "W");  // selections play no part

    // An empty value shown by the name of its selection.
    const char* radix = "<FormItem Id='R' Type='Selection' Translate='%s'><FormSelection Name='Dec'/></FormItem>";
    // Both texts made from the pattern stay below 100 characters, so snprintf cuts nothing off.
    char fragment[200];
    snprintf(fragment, sizeof fragment, radix, "Radix");
    // The empty value can't form a key, so the name of its selection does: "Radix.Dec" is shown as
    // "Dezimal". With a prefix the table doesn't know, the name itself remains.
    EXPECT_EQ(ReadItem(fragment).GetDisplayText(""), "Dezimal");
    snprintf(fragment, sizeof fragment, radix, "NoSuchPrefix");
    EXPECT_EQ(ReadItem(fragment).GetDisplayText(""), "Dec");
}

TEST(FormItemTypes, NamesWindowsAndLists)
{
    // Each row gives the number of a type, its written name, its window type and whether it can
    // stand in a list. Types with a window of their own use their type number for it; the others
    // share 0.
    struct {
        int type;
        const char* written;
        int window;
        bool listable;
    } const table[] = {
        {0, "String", 0, true},       {1, "Id", 0, true},          {2, "Number", 0, true},
        {3, "Signed", 0, true},       {4, "Hex", 0, true},         {5, "Oct", 0, true},
        {6, "Byte.Bit", 0, true},     {7, "Phone", 0, true},       {8, "Email", 0, true},
        {9, "ExpressEmail", 0, true}, {10, "IP", 0, true},         {11, "Domain", 0, true},
        {12, "Check", 12, true},      {13, "Selection", 13, true}, {14, "Password", 0, true},
        {15, "DateTime", 15, false},  {16, "TimeSpan", 0, true},   {17, "TimeSpanPollRate", 0, true},
        {18, "Buttons", 18, false},   {19, "Shape", 19, false},    {20, "Text", 20, false},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.type);
        EXPECT_EQ(FormItem::TypeName(row.type), row.written);
        // Type 6 is written "Byte.Bit" but read as "ByteBit", so its name does not lead back to
        // its number; the reading is checked after the loop.
        if (row.type != 6) {
            EXPECT_EQ(FormItem::TypeFromName(row.written), row.type);
        }
        FormItem item;
        item.Type = row.type;
        EXPECT_EQ(item.GetWindowType(), row.window);
        EXPECT_EQ(item.IsListable(), row.listable);
        // Being invisible takes an item out of lists whatever its type.
        item.Invisible = true;
        EXPECT_FALSE(item.IsListable());
    }
    EXPECT_EQ(FormItem::TypeFromName("ByteBit"), 6);
    // Numbers outside 0 to 20 get the name of type 0.
    EXPECT_EQ(FormItem::TypeName(21), "String");
    EXPECT_EQ(FormItem::TypeName(-1), "String");
}

TEST(FormItemIds, BaseIdsAndVariants)
{
    FormItem item;
    item.Id = "MessageBody|SMS";
    item.Dynamic = true;
    EXPECT_EQ(item.GetBaseId(), "MessageBody");
    bool exact = false;
    // The result says whether the part before the bar matches, and the last argument whether the
    // variant after it matches too.
    EXPECT_TRUE(item.IsVariantOf("MessageBody", "SMS", exact));
    EXPECT_TRUE(exact);
    EXPECT_TRUE(item.IsVariantOf("MessageBody", "Mail", exact));
    EXPECT_FALSE(exact);
    // True beforehand, so that the check after the call can tell "left alone" from "set to false".
    // "Message" is only the beginning of "MessageBody" and must not match.
    exact = true;
    EXPECT_FALSE(item.IsVariantOf("Message", "SMS", exact));
    EXPECT_TRUE(exact);  // untouched
    item.Dynamic = false;
    // Same ids as in the first call, but an item that is not dynamic reports no exact match.
    EXPECT_TRUE(item.IsVariantOf("MessageBody", "SMS", exact));
    EXPECT_FALSE(exact);
    // Without a bar the whole Id is the base.
    item.Id = "Plain";
    EXPECT_EQ(item.GetBaseId(), "Plain");
}

// Stands in for the program's hook: it replaces one placeholder and returns other texts unchanged.
std::string CountryHook(const std::string& text) { return text == "{DEFAULT_COUNTRY_DIALPREFIX}" ? "49" : text; }

TEST(FormItemDefaults, DefaultPassesThroughTheHook)
{
    FormItem item;
    item.Default = "{DEFAULT_COUNTRY_DIALPREFIX}";
    EXPECT_EQ(item.GetDefault(), "{DEFAULT_COUNTRY_DIALPREFIX}");
    // The item exists already, so this also shows that the hook is asked at each GetDefault and
    // not when the field is set.
    SetDefaultValueHook(&CountryHook);
    EXPECT_EQ(item.GetDefault(), "49");
    // The stored field keeps the placeholder; only the returned value is replaced.
    EXPECT_EQ(item.Default, "{DEFAULT_COUNTRY_DIALPREFIX}");
    item.Default = "7";
    EXPECT_EQ(item.GetDefault(), "7");
    // The hook is program-wide and would otherwise stay in force for later tests.
    SetDefaultValueHook(nullptr);
}

TEST(FormItemCopies, CopyKeepsEveryField)
{
    FormItem item = ReadItem("<FormItem Id='C' Type='Selection' Format='0-9' Obligatory='1'>"
                             "<FormSelection Value='1'/></FormItem>");
    FormItem copy(item);
    FormItem assigned;
    // Assigning to an existing item is a path of its own beside the copy constructor, so both
    // results go through the same checks.
    assigned = item;
    for (const FormItem* f : {&copy, &assigned}) {
        EXPECT_EQ(f->Id, "C");
        EXPECT_EQ(f->Type, 13);
        EXPECT_TRUE(f->Obligatory);
        ASSERT_EQ(f->Selections.size(), 1u);
        // "1" lies in the range '0-9' and is the value of the one selection, so a copy that kept
        // its fields accepts it.
        EXPECT_TRUE(f->IsValid("1"));
    }
}

}  // namespace
