// Module and menu definitions read from bundle elements.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/xml.h"
#include "framework/moduledef.h"

namespace {

// Reads the first child of the document's root with the reader R.
template <class R>
R ReadFirst(const std::string& text)
{
    xmlistream doc(text);
    // No head has been read yet, so the first child is the root element itself, such as ModuleDef.
    auto it = doc.ChildrenBegin();
    // R needs a default constructor and a Read that takes the document and the position of the
    // element.
    R record;
    record.Read(doc, it);
    return record;
}

TEST(ModuleDef, MissingTextsFallBackToKeysOfTheClass)
{
    // With no Name, Help or ToolBarName given, the keys are built from the Class:
    // "ConnectionsModule" and "Name" give "ConnectionsModule.Name".
    ModuleDef def = ReadFirst<ModuleDef>("<ModuleDef ModuleId=\"12\" Class=\"ConnectionsModule\"/>");
    EXPECT_EQ(def.GetModuleId(), 12);
    EXPECT_EQ(def.GetClass(), "ConnectionsModule");
    EXPECT_EQ(def.GetName().GetKey(), "ConnectionsModule.Name");
    EXPECT_EQ(def.GetHelp().GetKey(), "ConnectionsModule.Help");
    EXPECT_EQ(def.GetToolBarName().GetKey(), "ConnectionsModule.ToolBarName");
    EXPECT_FALSE(def.IsInvisible());
    EXPECT_EQ(def.GetImage(), "");
}

TEST(ModuleDef, ReadsGivenAttributesAndKeepsTheWholeElement)
{
    ModuleDef def
        = ReadFirst<ModuleDef>("<ModuleDef ModuleId=\"3\" Class=\"AlarmModule\" Name=\"N.Key\" Help=\"H.Key\" "
                               "ToolBarName=\"T.Key\" Invisible=\"1\" Image=\"a.png\">"
                               "<Link Interface=\"EventBookIf\" ModuleId=\"4\"/><Options X=\"1\"/>"
                               "<Forms><FormDef Id=\"F\"/></Forms><TaskDef/></ModuleDef>");
    EXPECT_EQ(def.GetName().GetKey(), "N.Key");
    EXPECT_EQ(def.GetHelp().GetKey(), "H.Key");
    EXPECT_EQ(def.GetToolBarName().GetKey(), "T.Key");
    EXPECT_TRUE(def.IsInvisible());
    EXPECT_EQ(def.GetImage(), "a.png");

    // GetXml hands over a stream that the caller must delete, hence the unique_ptr.
    std::unique_ptr<xmlistream> xml(def.GetXml());
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->GetRoot()->GetName(), "ModuleDef");
    // Paths start below the ModuleDef element, and their last step may name an attribute: this one
    // reads Interface of the Link child.
    EXPECT_EQ(xml->GetValue("/Link/Interface"), "EventBookIf");
    EXPECT_EQ(xml->GetValue("/Options/X"), "1");
    EXPECT_EQ(xml->GetValue("/Forms/FormDef/Id"), "F");
    // TaskDef has no attribute whose value could be read, so the element itself is looked up.
    EXPECT_NE(xml->FindPath("/TaskDef"), nullptr);

    // A copy owns its own element.
    ModuleDef copy(def);
    // The original is emptied before the copy is read; if both shared one element, the checks
    // below would fail.
    def.Clear();
    EXPECT_EQ(def.GetXml(), nullptr);
    std::unique_ptr<xmlistream> copied(copy.GetXml());
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->GetValue("/Options/X"), "1");
}

TEST(ModuleDef, ElementOfAnotherNameIsNotRead)
{
    // Under the right name ModuleId would give 7, so the 0 below shows that Read left the record
    // at its defaults.
    xmlistream doc("<Other ModuleId=\"7\" Class=\"X\"/>");
    auto it = doc.ChildrenBegin();
    ModuleDef def;
    def.Read(doc, it);
    EXPECT_EQ(def.GetModuleId(), 0);
    EXPECT_EQ(def.GetXml(), nullptr);
}

// One menu item element with the values it must give. The name becomes part of the test's name, so
// it must be unique and made of letters and digits.
struct MenuItemCase {
    const char* name;
    const char* xml;
    const char* taskId;
    const char* nameKey;
    int type;
    bool value;
    // Kept apart from the number because Switch="auto" is a switch with the number 0, the same
    // number an item without a switch reports.
    bool hasSwitch;
    int switchValue;
    bool invisible;
};

// Found by GoogleTest through the argument's type; it prints the case's name where the bytes of
// the struct would appear otherwise.
void PrintTo(const MenuItemCase& c, std::ostream* os) { *os << c.name; }

class MenuItemTable : public ::testing::TestWithParam<MenuItemCase> { };

TEST_P(MenuItemTable, ReadsAttributesWithTheirDefaults)
{
    const MenuItemCase& c = GetParam();
    MenuItem item = ReadFirst<MenuItem>(c.xml);
    EXPECT_EQ(item.GetTaskId(), c.taskId);
    EXPECT_EQ(item.GetName().GetKey(), c.nameKey);
    EXPECT_EQ(item.GetType(), c.type);
    EXPECT_EQ(item.GetValue(), c.value);
    EXPECT_EQ(item.HasSwitch(), c.hasSwitch);
    EXPECT_EQ(item.GetSwitchValue(), c.switchValue);
    EXPECT_EQ(item.IsInvisible(), c.invisible);
}

// Value counts only for items of Type "Check", which is matched with its exact case: "check" gives
// type 0, and Value="1" is then read as false. A missing TaskId leaves an empty middle in the
// fallback key, "MenuItem..Name".
INSTANTIATE_TEST_SUITE_P(
    Items, MenuItemTable,
    ::testing::Values(MenuItemCase{"Plain", "<MenuItem TaskId=\"SaveProject\"/>", "SaveProject",
                                   "MenuItem.SaveProject.Name", 0, false, false, 0, false},
                      MenuItemCase{"Separator", "<MenuItem/>", "", "MenuItem..Name", 0, false, false, 0, false},
                      MenuItemCase{"SwitchAuto", "<MenuItem TaskId=\"T\" Switch=\"auto\"/>", "T", "MenuItem.T.Name", 0,
                                   false, true, 0, false},
                      MenuItemCase{"SwitchNumber", "<MenuItem TaskId=\"T\" Switch=\"9\" Invisible=\"1\"/>", "T",
                                   "MenuItem.T.Name", 0, false, true, 9, true},
                      MenuItemCase{"CheckWithValue", "<MenuItem TaskId=\"T\" Type=\"Check\" Value=\"1\" Name=\"K\"/>",
                                   "T", "K", 1, true, false, 0, false},
                      MenuItemCase{"CheckInOtherCaseIsPlain", "<MenuItem TaskId=\"T\" Type=\"check\" Value=\"1\"/>",
                                   "T", "MenuItem.T.Name", 0, false, false, 0, false},
                      MenuItemCase{"EmptyPlaceholderFlag", "<MenuItem TaskId=\"T\" Invisible=\"\"/>", "T",
                                   "MenuItem.T.Name", 0, false, false, 0, false}),
    [](const ::testing::TestParamInfo<MenuItemCase>& info) { return std::string(info.param.name); });

TEST(MenuDef, ReadsPopupsAndItemsInDocumentOrder)
{
    // Elements of other names are skipped both between popups and inside them. The item without a
    // TaskId stays in its place as a separator, so the first popup has three items.
    MenuDef menu
        = ReadFirst<MenuDef>("<MenuDef Name=\"Main\">"
                             "<MenuPopup Name=\"P1\"><MenuItem TaskId=\"NewProject\"/><MenuItem/>"
                             "<MenuItem TaskId=\"LoadProject\"/><Other/></MenuPopup>"
                             "<Unknown/>"
                             "<MenuPopup Name=\"P2\"><MenuItem TaskId=\"B\"/><MenuItem TaskId=\"A\"/></MenuPopup>"
                             "</MenuDef>");
    EXPECT_EQ(menu.GetName(), "Main");
    ASSERT_EQ(menu.GetPopups().size(), 2u);
    EXPECT_EQ(menu.GetPopups()[0].GetName().GetKey(), "P1");
    const auto& items = menu.GetPopups()[0].GetItems();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].GetTaskId(), "NewProject");
    EXPECT_TRUE(items[1].IsSeparator());
    EXPECT_EQ(items[2].GetTaskId(), "LoadProject");
    const auto& second = menu.GetPopups()[1].GetItems();
    ASSERT_EQ(second.size(), 2u);
    // B before A shows that items keep the order of the document and are not sorted by TaskId.
    EXPECT_EQ(second[0].GetTaskId(), "B");
    EXPECT_EQ(second[1].GetTaskId(), "A");
}

}  // namespace
