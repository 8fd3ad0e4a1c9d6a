// Main and context menus built from task definitions.
#include "shell/taskmenu.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <filesystem>
#include <string>
#include <vector>

#include "core/mlstring.h"
#include "framework/moduledef.h"
#include "framework/taskdef.h"
#include "framework/uiif.h"
#include "shell/taskwnd.h"
#include "tests/shell/modulefakes.h"
#include "tests/support/guipictures.h"

namespace {

// Texts for the retranslate test, which loads them into the global table. German and English
// differ in each of the three names, so a text left over from the previous language cannot pass
// for a renewed one.
const char* kTexts = R"XML(<?xml version="1.0" encoding="iso-8859-1"?>
<MLStringTable>
 <MLString Name="MenuTest.File"><String Lang="de" Value="Datei"/><String Lang="en" Value="File"/></MLString>
 <MLString Name="MenuTest.New"><String Lang="de" Value="Neu"/><String Lang="en" Value="New"/></MLString>
 <MLString Name="MenuTest.Recent"><String Lang="de" Value="Zuletzt"/><String Lang="en" Value="Recent"/></MLString>
</MLStringTable>
)XML";

// Builds a menu entry in one of two ways. Without a name, the text is the task id itself, under an
// empty table name, so tests can compare ids directly. With a name, the name is handed to MLString
// alone and is looked up in the table: "MenuTest.New" shows as "Neu" in German. An empty task id
// gives a separator.
MenuItem Entry(const std::string& taskId, const std::string& name = std::string())
{
    MenuItem item;
    item.taskId = taskId;
    item.name = name.empty() ? MLString(std::string(), taskId) : MLString(name);
    return item;
}

// Makes a task whose text is its id, so that menu texts and task ids read the same in the expected
// lists. Without the two flags the task gets no entry in a context menu and is not its group's
// default. The caller hands the result over to a group with AppendItem.
std::unique_ptr<TaskItem> Task(const std::string& id, bool context = false, bool isDefault = false)
{
    auto item = std::make_unique<TaskItem>();
    item->TaskId = id;
    item->Name = MLString(std::string(), id);
    item->ContextMenu = context;
    item->Default = isDefault;
    return item;
}

// The entries of a menu as "text", "-" for a separator.
std::vector<std::string> Entries(const QMenu* menu)
{
    std::vector<std::string> out;
    for (const QAction* a : menu->actions())
        out.push_back(a->isSeparator() ? "-" : a->text().toStdString());
    return out;
}

// Gives the action behind a command id, or null when no command has that id. The tests use the
// result without a check, so they must pass ids that the built menu really holds.
QAction* ActionOf(const CTaskMenu& menu, int id)
{
    const MenuCommand* c = menu.GetCommand(id);
    return c ? c->action : nullptr;
}

using windowtest::FakePaneWithDef;

// Builds a main menu of two popups before each test. Of the seven items in them, one is a
// separator and one is hidden, which leaves five commands, 101 to 105. No module is registered
// here: each test registers what it needs, so it can also look at the unbound state.
class MainMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MenuPopup file;
        file.name = MLString(std::string(), "File");
        file.items = {Entry("NewProject"), Entry(""),        Entry("LoadProject"),
                      Entry("Secret"),     Entry("ShowLog"), Entry("RecentFiles")};
        // Indexes count all items, the separator at 1 included: 3 is "Secret" and 4 is "ShowLog".
        // A new entry placed in front of them shifts both indexes.
        file.items[3].invisible = true;
        file.items[4].type = MenuItem::Check;
        file.items[4].value = true;
        MenuPopup help;
        help.name = MLString(std::string(), "Help");
        help.items = {Entry("About")};
        // The popups are copied into the definition here, so flags must be set on their items
        // before this line.
        def.popups = {file, help};

        // The project offers three of the five commands. "About" and "RecentFiles" are left out on
        // purpose: tests rely on them staying without a module.
        auto group = std::make_unique<TaskGroup>();
        group->AppendItem(Task("NewProject"));
        group->AppendItem(Task("LoadProject", false, true));
        group->AppendItem(Task("ShowLog"));
        project.AppendGroup(std::move(group));

        // The bar has to be attached first, because BuildMainMenu refuses with 1 when there is
        // none. A failed assertion in SetUp also keeps the test body from running on a half-built
        // menu.
        menu.AttachMenuBar(&bar);
        ASSERT_EQ(menu.BuildMainMenu(def), 0);
    }

    // Members are destroyed in reverse order, so the menu goes first, while the bar, the project
    // and the definition it was built from still exist. Keep the menu last.
    MenuDef def;
    TaskDef project;
    QMenuBar bar;
    CTaskMenu menu{CTaskMenu::MainFirstId};
};

TEST_F(MainMenuTest, EntriesTakeIdsInOrderAndSeparatorsAndHiddenEntriesTakeNone)
{
    ASSERT_EQ(menu.GetPopups().size(), 2u);
    EXPECT_EQ(menu.GetPopups()[0]->title().toStdString(), "File");
    EXPECT_EQ(Entries(menu.GetPopups()[0]),
              (std::vector<std::string>{"NewProject", "-", "LoadProject", "ShowLog", "RecentFiles"}));
    // Ids run on through both popups: NewProject takes 101, the separator none, LoadProject 102,
    // the hidden Secret none, ShowLog 103 and RecentFiles 104. About, in the second popup, goes on
    // with 105, so the next free id is 106.
    const std::vector<std::pair<int, std::string>> ids
        = {{101, "NewProject"}, {102, "LoadProject"}, {103, "ShowLog"}, {104, "RecentFiles"}, {105, "About"}};
    for (const auto& [id, task] : ids) {
        const MenuCommand* c = menu.GetCommand(id);
        ASSERT_NE(c, nullptr) << id;
        EXPECT_EQ(c->menuItem->GetTaskId(), task);
        // The action carries its own command id as data. Other tests read ids back this way for
        // entries whose number they do not know beforehand.
        EXPECT_EQ(c->action->data().toInt(), id);
    }
    EXPECT_EQ(menu.GetNextCommandId(), 106);
    // Ids that belong to no command are answered, not treated as an error: a null command and
    // module -1.
    EXPECT_EQ(menu.GetCommand(100), nullptr);
    EXPECT_EQ(menu.GetCommandModule(999), -1);

    QAction* log = ActionOf(menu, 103);
    EXPECT_TRUE(log->isCheckable());
    // The check mark comes from the item's value in the definition, before a module is bound.
    EXPECT_TRUE(log->isChecked());
    EXPECT_FALSE(ActionOf(menu, 101)->isCheckable());
}

TEST_F(MainMenuTest, UnboundEntriesAreGreyedUntilAPaneOffersTheirTask)
{
    for (int id = 101; id <= 105; ++id)
        EXPECT_FALSE(ActionOf(menu, id)->isEnabled()) << id;

    // This registers through a pane that hands out the definition; other tests pass the definition
    // directly. Both ways bind entries by task id and enable the bound ones at once, without
    // ApplyStates.
    FakePaneWithDef pane(&project);
    ASSERT_EQ(menu.RegisterTaskDef(1, &pane), 0);
    EXPECT_TRUE(ActionOf(menu, 101)->isEnabled());
    EXPECT_TRUE(ActionOf(menu, 102)->isEnabled());
    EXPECT_FALSE(ActionOf(menu, 105)->isEnabled());  // no module offers "About"
    EXPECT_EQ(menu.GetCommandModule(101), 1);
    EXPECT_EQ(menu.GetCommandTaskItem(102), project.FindItem("LoadProject"));

    // The default task is the bold default entry of its popup.
    EXPECT_EQ(menu.GetPopups()[0]->defaultAction(), ActionOf(menu, 102));
    EXPECT_TRUE(ActionOf(menu, 102)->font().bold());
    EXPECT_FALSE(ActionOf(menu, 101)->font().bold());

    // States change the commands; the entries follow when applied.
    menu.EnableTask("NewProject", false);
    menu.CheckTask("ShowLog", false);
    // EnableTask has changed the command, which IsTaskEnabled already reports, but the action on
    // screen keeps its old state until ApplyStates copies it over.
    EXPECT_TRUE(ActionOf(menu, 101)->isEnabled());
    EXPECT_FALSE(menu.IsTaskEnabled("NewProject"));
    menu.ApplyStates();
    EXPECT_FALSE(ActionOf(menu, 101)->isEnabled());
    EXPECT_FALSE(ActionOf(menu, 103)->isChecked());

    // Switching off a module greys its entries although none of them was disabled by itself.
    // LoadProject shows this: its own state was never touched, so it comes back with the module.
    menu.SetModuleEnabled(1, false);
    menu.ApplyStates();
    EXPECT_FALSE(ActionOf(menu, 102)->isEnabled());
    EXPECT_FALSE(menu.IsTaskEnabled("LoadProject"));
    menu.SetModuleEnabled(1, true);
    menu.ApplyStates();
    EXPECT_TRUE(ActionOf(menu, 102)->isEnabled());
}

TEST_F(MainMenuTest, ALaterModuleOfferingTheTaskWinsAndAKeepsItsFirstDefinition)
{
    // The second definition offers just LoadProject. Registered under key 7, it takes over command
    // 102, while 101 stays with module 1.
    TaskDef other;
    auto group = std::make_unique<TaskGroup>();
    group->AppendItem(Task("LoadProject"));
    other.AppendGroup(std::move(group));

    ASSERT_EQ(menu.RegisterTaskDef(1, &project), 0);
    ASSERT_EQ(menu.RegisterTaskDef(7, &other), 0);
    EXPECT_EQ(menu.GetCommandModule(101), 1);
    EXPECT_EQ(menu.GetCommandModule(102), 7);
    EXPECT_EQ(menu.GetCommandTaskItem(102), other.FindItem("LoadProject"));

    // Registering key 1 again reports success but changes nothing. If the empty definition
    // replaced the first, command 101 would lose its module.
    TaskDef empty;
    ASSERT_EQ(menu.RegisterTaskDef(1, &empty), 0);  // key 1 keeps its first definition
    EXPECT_EQ(menu.GetCommandModule(101), 1);

    // A pane that has no definition yet is answered with 1, and so is a null pane. The cast is
    // needed to choose the overload for panes, since a bare nullptr would fit the one for
    // definitions too.
    FakePaneWithDef none(nullptr);
    EXPECT_EQ(menu.RegisterTaskDef(3, &none), 1);
    EXPECT_EQ(menu.RegisterTaskDef(3, static_cast<TaskIf*>(nullptr)), 1);
}

TEST_F(MainMenuTest, ChosenEntriesReportTheirCommandId)
{
    std::vector<int> chosen;
    menu.SetCommandHandler([&](int id) { chosen.push_back(id); });
    ASSERT_EQ(menu.RegisterTaskDef(1, &project), 0);
    // The entries are triggered out of id order, so the expected list {102, 101} shows that the
    // handler is called in the order of choice. Qt ignores trigger() on a disabled action, which
    // is why 105 reports nothing.
    ActionOf(menu, 102)->trigger();
    ActionOf(menu, 105)->trigger();  // greyed: nothing
    ActionOf(menu, 101)->trigger();
    EXPECT_EQ(chosen, (std::vector<int>{102, 101}));
}

TEST_F(MainMenuTest, RecentFilesShowAtMostTheMaximumWithTheirPathAsParameter)
{
    namespace fs = std::filesystem;
    // Files below the current directory are shown relative to it: cwd + "/projects/p1.ZuXML"
    // becomes "projects/p1.ZuXML". A path elsewhere keeps its full form, as checked at the end.
    const std::string cwd = fs::current_path().string();
    std::vector<std::string> files;
    for (int i = 1; i <= 8; ++i)
        files.push_back(cwd + "/projects/p" + std::to_string(i) + ".ZuXML");
    files.insert(files.begin() + 1, "/elsewhere/dir/");  // names no file: left out

    // Nine paths go in with a maximum of 4. The directory in second place is skipped without using
    // up a place, so p1 to p4 are shown, not p1 to p3.
    ASSERT_EQ(menu.UpdateRecentFiles(&files, 1, 4, "RecentFiles"), 0);
    QMenu* recent = menu.GetRecentFilesMenu();
    ASSERT_NE(recent, nullptr);
    // The recent files hang as a submenu on the existing entry 104 and take their title from it.
    EXPECT_EQ(ActionOf(menu, 104)->menu(), recent);
    EXPECT_EQ(recent->title().toStdString(), "RecentFiles");
    EXPECT_EQ(
        Entries(recent),
        (std::vector<std::string>{"projects/p1.ZuXML", "projects/p2.ZuXML", "projects/p3.ZuXML", "projects/p4.ZuXML"}));
    const int first = recent->actions()[0]->data().toInt();
    const MenuCommand* c = menu.GetCommand(first);
    ASSERT_NE(c, nullptr);
    // The parameter holds the full path, not the shortened text of the entry, so the receiver can
    // open the file. There is no task item behind such a command; its module is the key passed to
    // UpdateRecentFiles.
    EXPECT_EQ(c->parameter, files[0]);
    EXPECT_EQ(c->moduleKey, 1);
    EXPECT_EQ(c->taskItem, nullptr);
    menu.ApplyStates();
    EXPECT_TRUE(recent->actions()[0]->isEnabled());  // a recent file is always enabled
    // Entry 104 is enabled too, although no module is registered in this test.
    EXPECT_TRUE(ActionOf(menu, 104)->isEnabled());

    EXPECT_EQ(menu.UpdateRecentFiles(nullptr, 1, 4, "RecentFiles"), 1);
    EXPECT_EQ(CTaskMenu::RecentFileDisplayName("/elsewhere/a.ZuXML"), "/elsewhere/a.ZuXML");
    EXPECT_EQ(CTaskMenu::RecentFileDisplayName(""), "");
}

TEST_F(MainMenuTest, RefillingRecentFilesKeepsTheirIdsInsideTheRoutedRange)
{
    std::vector<std::string> files = {"/a/one.ZuXML", "/a/two.ZuXML"};
    std::vector<int> chosen;
    menu.SetCommandHandler([&](int id) { chosen.push_back(id); });
    std::vector<int> firstIds;
    // Two files a round over 600 rounds would use up 1200 ids if each refill took new ones.
    // Starting from 106 they would run past 1001, where the context menu's ids begin. The ids of
    // round 0 must therefore come back each time.
    for (int round = 0; round < 600; ++round) {
        files[0] = "/a/one" + std::to_string(round) + ".ZuXML";
        ASSERT_EQ(menu.UpdateRecentFiles(&files, 1, 4, "RecentFiles"), 0);
        std::vector<int> ids;
        for (const QAction* a : menu.GetRecentFilesMenu()->actions())
            ids.push_back(a->data().toInt());
        if (round == 0)
            firstIds = ids;
        ASSERT_EQ(ids, firstIds) << "round " << round;
    }
    ASSERT_EQ(firstIds.size(), 2u);
    EXPECT_LE(firstIds[1], CTaskMenu::MainLastId);
    // The id stayed the same through all rounds, but its command must carry the newest path: the
    // last round is 599.
    menu.GetRecentFilesMenu()->actions()[0]->trigger();
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(menu.GetCommand(chosen[0])->parameter, "/a/one599.ZuXML");

    // A shorter list leaves no command behind for the entries that went.
    files.pop_back();
    ASSERT_EQ(menu.UpdateRecentFiles(&files, 1, 4, "RecentFiles"), 0);
    EXPECT_EQ(menu.GetRecentFilesMenu()->actions().size(), 1);
    EXPECT_EQ(menu.GetCommand(firstIds[1]), nullptr);
}

TEST(TaskMenuTexts, RetranslateRenewsPopupAndEntryTexts)
{
    ASSERT_EQ(MLStringTable::LoadGlobal(kTexts), 0);
    ASSERT_TRUE(MLString::SetLanguage("de"));
    MenuPopup file;
    file.name = MLString("MenuTest.File");
    // Here the names are table names, so the shown texts depend on the language; the task ids
    // still identify the entries.
    file.items = {Entry("NewProject", "MenuTest.New"), Entry("RecentFiles", "MenuTest.Recent")};
    MenuDef def;
    def.popups = {file};
    QMenuBar bar;
    CTaskMenu menu(CTaskMenu::MainFirstId);
    menu.AttachMenuBar(&bar);
    ASSERT_EQ(menu.BuildMainMenu(def), 0);
    std::vector<std::string> files = {"/x/a.ZuXML"};
    menu.UpdateRecentFiles(&files, 1, 4, "RecentFiles");
    EXPECT_EQ(Entries(menu.GetPopups()[0]), (std::vector<std::string>{"Neu", "Zuletzt"}));

    ASSERT_TRUE(MLString::SetLanguage("en"));
    // Renews the texts in place: popup titles, entries and the submenu of recent files change,
    // while the command ids stay as they were.
    menu.Retranslate();
    EXPECT_EQ(menu.GetPopups()[0]->title().toStdString(), "File");
    EXPECT_EQ(Entries(menu.GetPopups()[0]), (std::vector<std::string>{"New", "Recent"}));
    EXPECT_EQ(menu.GetRecentFilesMenu()->title().toStdString(), "Recent");
    EXPECT_EQ(menu.GetCommand(101)->action->text().toStdString(), "New");  // ids unchanged
    // The language is shared by the whole process, so the test does not leave it at English for
    // those that run after it.
    MLString::SetLanguage("de");
}

TEST(TaskMenuContext, WithoutABarTheMainMenuIsRefused)
{
    CTaskMenu menu(CTaskMenu::MainFirstId);
    EXPECT_EQ(menu.BuildMainMenu(MenuDef()), 1);
}

// Context menus: one entry per context item, one separator between groups.
struct ContextCase {
    // Also becomes the last part of the test's name, so it may hold letters, digits and
    // underscores but no spaces.
    const char* name;
    std::vector<std::vector<std::pair<std::string, bool>>> groups;  // (task, context)
    // In the form that Entries() gives, with "-" for a separator.
    std::vector<std::string> entries;
    std::vector<int> ids;  // ids of the entries that are no separator
};

class ContextMenuTest : public ::testing::TestWithParam<ContextCase> { };

// Builds one group for each inner list, makes the context menu from the whole definition and
// compares texts and ids separately. Separators are skipped when ids are collected, but the gaps
// they leave in the numbers remain visible.
TEST_P(ContextMenuTest, EntriesAndSeparators)
{
    const ContextCase& c = GetParam();
    TaskDef def;
    for (const auto& g : c.groups) {
        auto group = std::make_unique<TaskGroup>();
        for (const auto& [id, context] : g)
            group->AppendItem(Task(id, context));
        def.AppendGroup(std::move(group));
    }
    CTaskMenu menu(CTaskMenu::ContextFirstId);
    ASSERT_EQ(menu.BuildContextMenuOfTaskDef(def), 0);
    EXPECT_EQ(Entries(menu.GetContextMenu()), c.entries);
    std::vector<int> ids;
    for (const QAction* a : menu.GetContextMenu()->actions())
        if (!a->isSeparator())
            ids.push_back(a->data().toInt());
    EXPECT_EQ(ids, c.ids);
}

// Unlike in the main menu, a separator uses up an id here. In BothGroups, Edit is 1001, Delete
// 1002, the separator 1003 and New 1004; Print, no context item, takes none. OnlySecond starts
// with the separator, so New is 1002. An empty group in the middle adds no second separator.
INSTANTIATE_TEST_SUITE_P(
    Groups, ContextMenuTest,
    ::testing::Values(
        ContextCase{"BothGroups",
                    {{{"Edit", true}, {"Print", false}, {"Delete", true}}, {{"New", true}}},
                    {"Edit", "Delete", "-", "New"},
                    {1001, 1002, 1004}},
        ContextCase{"OnlySecond",
                    {{{"Print", false}}, {{"New", true}, {"Copy", true}}},
                    {"-", "New", "Copy"},
                    {1002, 1003}},
        ContextCase{"EmptyMiddle", {{{"Edit", true}}, {}, {{"New", true}}}, {"Edit", "-", "New"}, {1001, 1003}},
        ContextCase{"NoContextItems", {{{"Print", false}}}, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TaskMenuContext, OneGroupGivesDefaultTaskAndRunTimeStates)
{
    TaskGroup group;
    group.AppendItem(Task("Edit", true, true));
    group.AppendItem(Task("Delete", true));
    group.AppendItem(Task("Print"));
    // Set before the menu is built, so the command must take its first state from the item.
    group.FindItem("Delete")->Enabled = false;

    CTaskMenu menu(CTaskMenu::ContextFirstId);
    ASSERT_EQ(menu.BuildContextMenu(group), 0);
    EXPECT_EQ(Entries(menu.GetContextMenu()), (std::vector<std::string>{"Edit", "Delete"}));
    EXPECT_EQ(menu.GetDefaultTask(), "Edit");
    EXPECT_TRUE(menu.IsTaskEnabled("Edit"));
    EXPECT_FALSE(menu.IsTaskEnabled("Delete"));
    // Print has no entry in this menu, and a task the menu does not know counts as not enabled.
    EXPECT_FALSE(menu.IsTaskEnabled("Print"));
    EXPECT_EQ(menu.GetCommandTaskItem(1002), group.FindItem("Delete"));

    // Track applies the states and the default entry to the actions before it shows the menu, so
    // no ApplyStates is needed here. It returns while the menu may still be open, hence the hide()
    // below.
    menu.Track(QPoint(10, 10));
    EXPECT_FALSE(ActionOf(menu, 1002)->isEnabled());
    EXPECT_EQ(menu.GetContextMenu()->defaultAction(), ActionOf(menu, 1001));
    menu.GetContextMenu()->hide();

    menu.EnableTask("Delete", true);
    EXPECT_TRUE(menu.IsTaskEnabled("Delete"));
}

// The main view binds the menu to the definition a module gave its pane
// from the module's own thread.
TEST_F(MainMenuTest, BindsToTheDefinitionARealPaneWasGiven)
{
    windowtest::UsePictures();
    windowtest::RecordingTaskUser module;  // outlives the pane, which reports its end to it
    TaskWnd pane;
    const Argb black = 0xFF000000u;
    ASSERT_TRUE(pane.Create(FrameWndParams::WithColour(0xFFFFFFFF), &black, &black, FrameWnd::StyleChild,
                            QRect(0, 0, 200, 300), nullptr));
    // The definition is set from outside the GUI thread. Pump lets it arrive in the pane before
    // the menu asks for it; a pane without a definition would be refused with 1.
    ASSERT_TRUE(windowtest::RunAsModule([&] { pane.SetTasks(&module, &project); }));
    windowtest::Pump();
    ASSERT_EQ(menu.RegisterTaskDef(1, &pane), 0);
    EXPECT_EQ(menu.GetCommandTaskItem(101), project.FindItem("NewProject"));
    EXPECT_TRUE(ActionOf(menu, 101)->isEnabled());
}

TEST(TaskMenuReview, ReviewPicture)
{
    MenuPopup file;
    file.name = MLString(std::string(), "File");
    file.items = {Entry("NewProject", "New project"),    Entry("LoadProject", "Open project..."), Entry(""),
                  Entry("SaveProject", "Save project"),  Entry("PrintProject", "Print..."),       Entry(""),
                  Entry("ShowLog", "Communication log"), Entry("RecentFiles", "Recent projects")};
    // Index 6 is "ShowLog", counting the two separators at 2 and 5.
    file.items[6].type = MenuItem::Check;
    file.items[6].value = true;
    MenuDef def;
    def.popups = {file};
    TaskDef project;
    auto group = std::make_unique<TaskGroup>();
    // "PrintProject" is missing from this list, so its entry, command 104, stays greyed in the
    // picture.
    for (const char* id : {"NewProject", "LoadProject", "SaveProject", "ShowLog"})
        group->AppendItem(Task(id, false, std::string(id) == "LoadProject"));
    project.AppendGroup(std::move(group));

    QMenuBar bar;
    CTaskMenu menu(CTaskMenu::MainFirstId);
    menu.AttachMenuBar(&bar);
    ASSERT_EQ(menu.BuildMainMenu(def), 0);
    ASSERT_EQ(menu.RegisterTaskDef(1, &project), 0);
    menu.EnableTask("SaveProject", false);
    std::vector<std::string> files
        = {"/home/user/Projects/Boiler house.ZuXML", "/home/user/Projects/Pump station.ZuXML"};
    menu.UpdateRecentFiles(&files, 1, 4, "RecentFiles");
    // Runs after the last change of state, so that the greyed Save project is already on the
    // action when the popup is painted.
    menu.ApplyStates();
    bar.resize(300, 24);
    bar.show();
    QMenu* popup = menu.GetPopups()[0];
    popup->popup(QPoint(0, 24));
    windowtest::Pump();
    SaveReviewPicture(Snapshot(*popup), "mainmenu");
    EXPECT_TRUE(popup->isVisible());
    EXPECT_FALSE(menu.GetCommand(104)->action->isEnabled());  // Print...: no module offers it
    popup->hide();
}

}  // namespace
