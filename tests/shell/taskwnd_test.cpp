// The task pane: group heights and rows, clicks, keys, the Details hover,
// Validate pictures, badges, scrolling and the pane's end.
#include "shell/taskwnd.h"

#include <gtest/gtest.h>

#include <QKeyEvent>

#include <cmath>
#include <future>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/guithread.h"
#include "shell/fonts.h"
#include "tests/shell/modulefakes.h"
#include "tests/support/guipictures.h"
#include "tests/support/textink.h"
#include "tests/support/watchdog.h"

namespace {

using namespace windowtest;
using namespace taskpane;

// Both colours have the same type, and the two places that take them want them in opposite order:
// TaskWnd::Create takes text before border, TaskBarControl takes border before text. The compiler
// does not notice a swap.
constexpr Argb kBorder = 0xFF3A6EA5;
constexpr Argb kText = 0xFFFFFFFF;

// Describes one entry so that a whole group fits into a braces list. The constructor is not
// explicit and only the id is required, so {"a"} means an enabled, visible command of one line
// without a picture.
struct ItemSpec {
    ItemSpec(std::string i, int t = TaskItem::TypeCommand, int l = 1, std::string img = "", bool on = true,
             bool hidden = false, std::string n = "")
        : id(std::move(i)), type(t), lines(l), image(std::move(img)), enabled(on), invisible(hidden), name(std::move(n))
    {
    }
    std::string id;
    int type;
    int lines;
    std::string image;
    bool enabled;
    bool invisible;
    std::string name;  // the id when empty
};

// Builds a group from the specs. The id doubles as the group's title, and each entry gets the help
// text "<id> help", which the hover tests expect to find in the Details. A fixed group is one with
// DontHide set: it stays visible when empty and cannot be collapsed by a click.
std::unique_ptr<TaskGroup> Group(const std::string& id, std::vector<ItemSpec> items, bool collapsed = false,
                                 bool fixed = false)
{
    auto group = std::make_unique<TaskGroup>(collapsed);
    group->Id = id;
    group->Name = MLString(std::string(), id);
    group->DontHide = fixed;
    for (const ItemSpec& s : items) {
        auto item = std::make_unique<TaskItem>(s.type);
        item->TaskId = s.id;
        item->Name = MLString(std::string(), s.name.empty() ? s.id : s.name);
        item->Help = MLString(std::string(), s.id + " help");
        item->Lines = s.lines;
        item->Image = s.image;
        item->Enabled = s.enabled;
        item->Invisible = s.invisible;
        group->AppendItem(std::move(item));
    }
    return group;
}

// A 32 pixel high picture for entries.
void RegisterTallPicture()
{
    // Taller than the 20 pixels of a plain row, so an entry with this picture shows whether the
    // row grows. Entries refer to it by the name it is registered under.
    QImage tall(16, 32, QImage::Format_ARGB32);
    tall.fill(0xFF208040u);
    ImageLib::AddImage(tall, "TestTall.png");
}

class TaskPaneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Pictures have to be in the library before a pane is made that draws them.
        UsePictures();
        RegisterTallPicture();
    }

    // A pane of width x height, shown, with the definition set from the GUI
    // thread and laid out.
    void Make(int height = 500, int width = 200)
    {
        // A second call replaces the pane, and the old one reports its end to the same user.
        // Groups have to be in the definition before Make is called, since it is handed over and
        // laid out here.
        pane = std::make_unique<TaskWnd>();
        const Argb text = kText;
        const Argb border = kBorder;
        ASSERT_TRUE(pane->Create(FrameWndParams::WithColour(0xFFFFFFFF), &text, &border,
                                 FrameWnd::StyleChild | FrameWnd::StyleVisible, QRect(0, 0, width, height), nullptr));
        pane->show();
        pane->SetTasks(&user, &def);
        pane->UpdateLayout();
        Pump();
    }
    // Throws on a wrong index instead of reading past the end. The pointer belongs to the current
    // pane and is not valid after the next Make.
    TaskBarControl* G(int i) { return pane->Groups().at(static_cast<size_t>(i)); }

    // The pane uses both the definition and the user, and reports its end to the user while it is
    // destroyed. Declared last, it is destroyed first, while both still exist.
    TaskDef def;
    RecordingTaskUser user;
    std::unique_ptr<TaskWnd> pane;
};

// ---------------------------------------------------------------- heights

TEST_F(TaskPaneTest, GroupHeights)
{
    struct Case {
        const char* name;
        std::vector<ItemSpec> items;
        bool collapsed;
        bool fixed;
        int height;
    };
    // A header is 20 high, a plain row 20, a line of text 16, and there are 4 above and below the
    // rows. Three lines give 20 + 4 + 48 + 4 = 76; the tall picture makes its row 32 instead of
    // 20. Without a shown row a normal group has height 0, but a fixed one keeps 40. Disabled and
    // invisible entries both count as not shown.
    const Case cases[] = {
        {"empty", {}, false, false, 0},
        {"empty fixed keeps twice the header", {}, false, true, 40},
        {"all hidden", {{"a", 1, 1, "", false}, {"b", 1, 1, "", true, true}}, false, false, 0},
        {"collapsed", {{"a"}, {"b"}}, true, false, 20},
        {"one row", {{"a"}}, false, false, 20 + 4 + 20 + 4},
        {"three lines", {{"a", TaskItem::TypeText, 3}}, false, false, 20 + 4 + 48 + 4},
        {"picture taller than the text", {{"a", 1, 1, "TestTall.png"}, {"b"}}, false, false, 20 + 4 + 32 + 20 + 4},
        {"fixed with rows", {{"a"}}, false, true, 48},
    };
    for (const Case& c : cases) {
        auto group = Group("G", c.items, c.collapsed, c.fixed);
        // The control is made without a pane: its height follows from the group alone, before it
        // has a size.
        TaskBarControl control(*group, kBorder, kText);
        EXPECT_EQ(control.ComputeHeight(), c.height) << c.name;
    }
}

TEST_F(TaskPaneTest, RowsFollowEachOtherAndDisabledRowsTakeNoRoom)
{
    auto group = Group(
        "G", {{"a"}, {"hidden", 1, 1, "", false}, {"b", TaskItem::TypeText, 2}, {"c", 1, 1, "TestTall.png"}, {"d"}});
    TaskBarControl control(*group, kBorder, kText);
    // Hit testing needs a real size. With a width of 170, the point at x = 250 below lies outside.
    control.resize(170, control.ComputeHeight());
    // The first row starts below header and indent, at 20 + 4 = 24. "hidden" has no row, so its
    // top is -1 and b follows a at 44. Two lines of text take 32, so c starts at 76, and its
    // picture of 32 puts d at 108.
    const std::vector<std::pair<std::string, int>> tops = {{"a", 24}, {"hidden", -1}, {"b", 44}, {"c", 76}, {"d", 108}};
    for (const auto& [id, top] : tops)
        EXPECT_EQ(control.RowTop(control.Group().FindItem(id)), top) << id;
    EXPECT_EQ(control.Height(), 20 + 4 + 20 + 32 + 32 + 20 + 4);

    // Only plain tasks are hit; both edges of a row count.
    EXPECT_EQ(control.ItemAt(QPoint(50, 24))->TaskId, "a");
    // 44 is the bottom edge of a and the top edge of b; the point still belongs to a.
    EXPECT_EQ(control.ItemAt(QPoint(50, 44))->TaskId, "a");
    EXPECT_EQ(control.ItemAt(QPoint(50, 60)), nullptr);  // the text entry
    EXPECT_EQ(control.ItemAt(QPoint(50, 100))->TaskId, "c");
    EXPECT_EQ(control.ItemAt(QPoint(50, 10)), nullptr);   // the header
    EXPECT_EQ(control.ItemAt(QPoint(250, 30)), nullptr);  // outside
}

TEST_F(TaskPaneTest, GroupsStackWithGapsAndEmptyGroupsLoseTheirTabStop)
{
    def.AppendGroup(Group("Tasks", {{"New"}, {"Open"}}));
    def.AppendGroup(Group("Empty", {{"x", 1, 1, "", false}}));
    def.AppendGroup(Group("Links", {{"Web"}}, true));
    def.AppendGroup(Group("Details", {{"Name", TaskItem::TypeBoldText, 1, "", false}}, false, true));
    Make();
    ASSERT_EQ(pane->Groups().size(), 4u);
    // The first group has two rows: 20 + 4 + 40 + 4 = 68. It ends at 78, and a gap of 10 puts the
    // next shown group at 88. The empty group takes neither height nor gap.
    EXPECT_EQ(G(0)->geometry(), QRect(10, 10, 170, 68));
    EXPECT_EQ(G(1)->height(), 0);
    EXPECT_EQ(G(1)->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(G(2)->geometry(), QRect(10, 88, 170, 20));
    EXPECT_EQ(G(2)->focusPolicy(), Qt::TabFocus);
    EXPECT_EQ(G(3)->geometry(), QRect(10, 118, 170, 40));
    // 20 for the margins at top and bottom, then each shown group with its gap: 68 + 10, 20 + 10
    // and 40 + 10.
    EXPECT_EQ(pane->ContentHeight(), 20 + 78 + 30 + 50);

    // Expanding a group moves the ones below it.
    G(2)->ToggleCollapsed();
    // One row makes the expanded group 48 high, 28 more than its header, so the group below moves
    // from 118 to 146.
    EXPECT_EQ(G(2)->height(), 48);
    EXPECT_EQ(G(3)->y(), 146);
}

// A Validate entry of negative state takes no row: the entry after it is
// drawn where layout and clicks expect it, inside the group.
TEST_F(TaskPaneTest, ARowlessValidateEntryMovesNothingWhenDrawn)
{
    def.AppendGroup(
        Group("Check", {{"Validate", TaskItem::TypeValidate}, {"Open", 1, 1, "", true, false, "WWWWWWWW"}}));
    Make();
    TaskBarControl* group = G(0);
    // The state is written straight into the entry, past the pane's own calls, so the pane has to
    // be laid out again by hand. -1 is none of the named states; the cast is what lets the test
    // set it.
    group->Group().FindItem("Validate")->ValidateState = static_cast<FormItem::EValideState>(-1);
    group->Group().FindItem("Validate")->Enabled = true;
    pane->Layout();
    // Header, indents and one row: the Validate entry is enabled but adds nothing.
    ASSERT_EQ(group->height(), 48);
    EXPECT_EQ(group->ItemAt(QPoint(20, 34))->TaskId, "Open");

    const QImage image = Snapshot(*group);
    int dark = 0;
    // Scans the inside of the row from 24 to 44. If drawing gave the Validate entry a row that
    // layout does not know of, the wide text would be painted 20 pixels lower, outside this area,
    // and the count would stay near zero.
    for (int y = 25; y < 44; ++y)
        for (int x = 5; x < 100; ++x)
            dark += qGray(image.pixel(x, y)) < 128;
    EXPECT_GT(dark, 20) << "the text of the entry below must be drawn in its row";
}

// ---------------------------------------------------------------- mouse and keys

TEST_F(TaskPaneTest, APlainClickReportsTheTaskAndOtherRowsDoNothing)
{
    def.AppendGroup(Group("Tasks", {{"Bold", TaskItem::TypeBoldText}, {"Open"}, {"Save"}}));
    def.AppendGroup(Group("Details", {{"Name"}, {"Help"}}, false, true));
    Make();
    // The rows start at 24, 44 and 64, so 54 is the middle of the second one.
    Click(*G(0), QPoint(40, 24 + 20 + 10));  // Open
    Click(*G(0), QPoint(40, 24 + 5));        // the bold text
    Click(*G(1), QPoint(40, 24 + 5));        // a fixed group ignores clicks
    EXPECT_EQ(user.log.Take(), (std::vector<std::string>{"OnTask Open()"}));
    // A click on a task also moves the keyboard focus to it; clicks on the text and on the fixed
    // group moved nothing.
    EXPECT_EQ(G(0)->FocusedItem()->TaskId, "Open");
    EXPECT_EQ(G(1)->FocusedItem(), nullptr);

    // The header's button collapses the group; a fixed group has none.
    Click(*G(0), QPoint(160, 10));
    EXPECT_TRUE(G(0)->IsCollapsed());
    EXPECT_EQ(G(0)->FocusedItem(), nullptr);
    // Collapsed, the first group is just its header, so the second moves up to 10 + 20 + 10 = 40.
    EXPECT_EQ(G(1)->y(), 10 + 20 + 10);
    Click(*G(1), QPoint(160, 10));
    EXPECT_FALSE(G(1)->IsCollapsed());

    // Enter on an entry of the Details group invokes nothing.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    // The key goes straight to the control, so the test does not depend on which window is active.
    // Down first puts the focus on an entry; otherwise Enter would have nothing to invoke and the
    // check would prove nothing.
    QApplication::sendEvent(G(1), &down);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(G(1), &enter);
    EXPECT_TRUE(user.log.Take().empty());
}

TEST_F(TaskPaneTest, UpAndDownWrapOverTheShownRows)
{
    // "Off" is disabled and has no row, so the keys step over A, B and C.
    def.AppendGroup(Group("Tasks", {{"A"}, {"Off", 1, 1, "", false}, {"B", TaskItem::TypeText}, {"C"}}));
    Make();
    TaskBarControl* g = G(0);
    // Sends one key and returns the id of the entry focused afterwards, or "-" for none, so each
    // check below reads as one step of a walk. The steps build on each other: removing one changes
    // the result of those after it.
    auto key = [&](int k) {
        QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(g, &e);
        return g->FocusedItem() ? g->FocusedItem()->TaskId : std::string("-");
    };
    EXPECT_EQ(key(Qt::Key_Up), "C");  // nothing focused: the last
    EXPECT_EQ(key(Qt::Key_Down), "A");
    EXPECT_EQ(key(Qt::Key_Down), "B");  // every shown kind is stepped on
    EXPECT_EQ(key(Qt::Key_Down), "C");
    EXPECT_EQ(key(Qt::Key_Down), "A");
    EXPECT_EQ(key(Qt::Key_Up), "C");
    key(Qt::Key_Up);
    EXPECT_EQ(key(Qt::Key_Return), "B");  // a text entry cannot be invoked
    EXPECT_TRUE(user.log.Take().empty());
    // The step down from B lands on C, a command, which Space invokes just as Enter would.
    key(Qt::Key_Down);
    key(Qt::Key_Space);
    EXPECT_EQ(user.log.Take(), (std::vector<std::string>{"OnTask C()"}));

    // Nothing focused: Enter toggles the group.
    TaskBarControl other(*def.GetGroups()[0], kBorder, kText);
    // This control was made anew on the same group and has no focused entry, unlike the pane's own
    // control.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(&other, &enter);
    EXPECT_TRUE(other.IsCollapsed());
}

// The module fills the Details lines from its own thread; hovering a task
// shows that task's texts, and leaving restores what the module set.
TEST_F(TaskPaneTest, HoverShowsTheTaskAndRestoresWhatTheModuleSet)
{
    def.AppendGroup(Group("Tasks", {{"Open"}, {"Save"}}));
    def.AppendGroup(Group("Details",
                          {{"Name", TaskItem::TypeBoldText},
                           {"Help", TaskItem::TypeText},
                           {"FormatHelp", TaskItem::TypeText},
                           {"Example", TaskItem::TypeText}},
                          false, true));
    Make();
    // The calls come from a thread that plays the module, and Pump lets the GUI thread take over
    // what they left. Reading the group before that could still show the old lines.
    ASSERT_TRUE(RunAsModule([&] {
        pane->SetDetail("Name", MLString(std::string(), "Phone"), true);
        pane->SetDetail("Help", MLString(std::string(), "The number to dial"), true);
        pane->SetDetail("FormatHelp", MLString(std::string(), "digits"), true);
        pane->SetDetail("Example", MLString(std::string(), "0123"), false);
        pane->UpdateLayout();
    }));
    Pump();
    TaskGroup& details = G(1)->Group();
    // Joins the two things a hover changes: "+" or "-" for shown or not, then the text. A hidden
    // line keeps its text, so "-0123" differs from an empty line.
    auto shown = [&](const char* id) {
        const TaskItem* item = details.FindItem(id);
        return std::string(item->Enabled ? "+" : "-") + item->Name.ToString();
    };
    const std::vector<std::string> set = {"+Phone", "+The number to dial", "+digits", "-0123"};
    EXPECT_EQ((std::vector<std::string>{shown("Name"), shown("Help"), shown("FormatHelp"), shown("Example")}), set);

    // With rows at 24 and 44, y = 30 lies on Open and y = 50 on Save.
    Mouse(*G(0), QEvent::MouseMove, QPoint(40, 30));
    EXPECT_TRUE(pane->HoverActive());
    // The task's name and help replace the first two lines. FormatHelp is hidden but keeps its
    // text "digits", and Example was hidden already.
    EXPECT_EQ((std::vector<std::string>{shown("Name"), shown("Help"), shown("FormatHelp"), shown("Example")}),
              (std::vector<std::string>{"+Open", "+Open help", "-digits", "-0123"}));
    // The pointer goes from one task straight to the next. What is restored later must still be
    // the module's lines, not those of Open that were shown in between.
    Mouse(*G(0), QEvent::MouseMove, QPoint(40, 50));
    EXPECT_EQ(shown("Name"), "+Save");
    EXPECT_EQ(G(0)->HoveredItem()->TaskId, "Save");

    Mouse(*G(0), QEvent::MouseMove, QPoint(160, 5));  // the header's button: no task
    EXPECT_FALSE(pane->HoverActive());
    EXPECT_EQ((std::vector<std::string>{shown("Name"), shown("Help"), shown("FormatHelp"), shown("Example")}), set);
    EXPECT_TRUE(G(0)->HeaderHovered());
    // The last position was on the header, so the highlight ends only when the pointer leaves the
    // control.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(G(0), &leave);
    EXPECT_FALSE(G(0)->HeaderHovered());
}

TEST_F(TaskPaneTest, AClickedTaskBecomesWhatTheDetailsShowAfterTheHover)
{
    def.AppendGroup(Group("Tasks", {{"Open"}}));
    def.AppendGroup(Group(
        "Details", {{"Name", TaskItem::TypeBoldText}, {"Help", TaskItem::TypeText}, {"FormatHelp", TaskItem::TypeText}},
        false, true));
    Make();
    // Gives the Details a line of the module that the click has to displace, so that the last
    // check can tell a restored line from a replaced one.
    pane->SetDetail("FormatHelp", MLString(std::string(), "digits"), true);
    Pump();
    Mouse(*G(0), QEvent::MouseMove, QPoint(40, 30));
    Click(*G(0), QPoint(40, 30));
    // The header is no task, so the hover ends here. Without the click this would bring back
    // "digits"; the click has made Open and its help the lines to return to.
    Mouse(*G(0), QEvent::MouseMove, QPoint(40, 5));
    TaskGroup& details = G(1)->Group();
    EXPECT_EQ(details.FindItem("Name")->Name.ToString(), "Open");
    EXPECT_EQ(details.FindItem("Help")->Name.ToString(), "Open help");
    EXPECT_FALSE(details.FindItem("FormatHelp")->Enabled);
    EXPECT_EQ(user.log.Take(), (std::vector<std::string>{"OnTask Open()"}));
}

// ---------------------------------------------------------------- pictures

TEST_F(TaskPaneTest, ValidateStatesShowTheirPicturesAndTexts)
{
    def.AppendGroup(
        Group("Details", {{"Name", TaskItem::TypeBoldText}, {"Validate", TaskItem::TypeValidate}}, false, true));
    Make();
    MLStringTable::LoadGlobal(ImageLib::GetXmlText("languages.xml"));
    // The language is shared by the whole process, so it is kept here and put back at the end.
    const std::string language = MLString::GetLanguage();
    MLString::SetLanguage("en");
    struct Case {
        FormItem::EValideState state;
        const char* picture;
        const char* text;
    };
    // The good state has neither picture nor text. The other three each need their own picture,
    // with the texts taken from the language table loaded above.
    const Case cases[] = {{FormItem::ValideGood, nullptr, ""},
                          {FormItem::ValideEmptyObligatory, "FieldEmpty.PNG", "This field must be filled in."},
                          {FormItem::ValideWrongFormat, "FieldBad.PNG", "The entry does not have the expected format."},
                          {FormItem::ValideNoMatch, "NoMatch.PNG", "The entry matches none of the allowed values."}};
    for (const Case& c : cases) {
        ASSERT_TRUE(RunAsModule([&] {
            pane->SetValidState(c.state);
            pane->UpdateLayout();
        }));
        Pump();
        const TaskItem* validate = G(0)->Group().FindItem("Validate");
        EXPECT_EQ(TaskBarControl::ShownText(*validate), c.text) << c.state;
        // In the good state the Validate entry is disabled and takes no row. What remains is 20 +
        // 4 + 20 + 4 = 48 for the name line.
        if (!c.picture) {
            EXPECT_FALSE(validate->Enabled);
            EXPECT_EQ(G(0)->height(), 48) << "the good state shows no line";
            continue;
        }
        // The warning's row grows to its text where one line is too short.
        ASSERT_GE(G(0)->ItemHeight(*validate), HeaderHeight);
        // The second HeaderHeight stands for the row of the name line, which is as high as the
        // header. The warning's own height is asked from the control, since it depends on how the
        // text wraps.
        ASSERT_EQ(G(0)->height(), HeaderHeight + Indent + HeaderHeight + G(0)->ItemHeight(*validate) + Indent)
            << c.state;
        const Picture expected = ImageLib::GetImage(c.picture);
        ASSERT_FALSE(expected.isNull()) << c.picture;
        const QImage image = Snapshot(*G(0));
        const int top = G(0)->RowTop(validate);
        // The picture starts at x = 4 and at the top of its row, in its own size, so its pixel (8,
        // 11) is found at (12, top + 11). The mask drops the alpha value, and just the colours are
        // compared.
        EXPECT_EQ(RgbAt(image, 4 + 8, top + 11), expected.pixel(8, 11) & 0xFFFFFFu) << c.picture;
    }
    MLString::SetLanguage(language);
}

TEST_F(TaskPaneTest, BadgesShowTheInvalidCountUpTo99)
{
    def.AppendGroup(Group("Forms", {{"Contacts"}, {"Messages"}, {"Alarms"}}));
    Make();
    // The three entries cover three cases: a count above 99, a count of 0, and "Alarms", for which
    // no count is given at all.
    ASSERT_TRUE(RunAsModule([&] { pane->SetInvalidCounts({{"Contacts", 150}, {"Messages", 0}}); }));
    Pump();
    const QImage image = Snapshot(*G(0));
    // A column that runs through the badge near the right edge. The rows start at 24, 44 and 64,
    // and the probe lies 4 pixels below each top, above the number written on the badge.
    const int right = G(0)->width() - 8;
    auto red = [&](int y) {
        const QColor c = QColor::fromRgb(image.pixel(right, y));
        return c.red() > 150 && c.green() < 90;
    };
    EXPECT_TRUE(red(24 + 4)) << "a badge on the first row";
    EXPECT_FALSE(red(44 + 4)) << "a count of 0 shows none";
    EXPECT_FALSE(red(64 + 4)) << "no entry shows none";
    // The number is written on the badge: white inside it.
    int white = 0;
    // Covers the middle of the first badge, within the row from 24 to 44. Bright pixels there come
    // from the number.
    for (int y = 26; y < 40; ++y)
        for (int x = right - 6; x < right + 6; ++x)
            white += qGray(image.pixel(x, y)) > 200;
    EXPECT_GT(white, 4);
}

// ---------------------------------------------------------------- scrolling

TEST_F(TaskPaneTest, ContentSmallerThanThePaneNeverScrolls)
{
    def.AppendGroup(Group("Tasks", {{"Open"}}));
    // The content is 20 for the margins and 48 + 10 for the group, 78 in all, far below the 400 of
    // the pane.
    Make(400);
    // Scrolling down by a line, by a page and to the end must all be held at 0, and so must
    // scrolling up from the start.
    for (int code : {ScrollLineDown, ScrollPageDown, ScrollBottom, ScrollLineUp}) {
        pane->Aligner().OnVScroll(code, 0);
        EXPECT_EQ(G(0)->pos(), QPoint(10, 10)) << code;
        EXPECT_EQ(pane->Aligner().VerticalOffset(), 0) << code;
        EXPECT_EQ(pane->Aligner().HorizontalOffset(), 0) << code;
    }
}

TEST_F(TaskPaneTest, ATallContentScrollsThroughTheAligner)
{
    def.AppendGroup(Group("A", {{"1"}, {"2"}, {"3"}, {"4"}, {"5"}}));
    def.AppendGroup(Group("B", {{"6"}, {"7"}, {"8"}}));
    Make(120);
    // The groups are 128 and 88 high, so the content is 20 + 138 + 98 = 256 and can scroll by 136.
    ASSERT_GT(pane->ContentHeight(), 120);
    pane->Aligner().OnVScroll(ScrollLineDown, 0);
    // A line is 10 pixels: the first group moves from 10 to 0 and the second from 148 to 138.
    EXPECT_EQ(G(0)->y(), 0);
    EXPECT_EQ(G(1)->y(), 10 + 128 + 10 - 10);
    pane->Aligner().OnVScroll(ScrollBottom, 0);
    // Scrolled by 136, the second group stands at 12 and ends at 100; the gap and the margin of 10
    // each fill the rest of the 120.
    EXPECT_EQ(G(1)->y() + G(1)->height() + GroupGap + Margin, 120);  // the content ends at the bottom edge
}

// ---------------------------------------------------------------- the pane's end

// The module is told while the pane goes; a call it makes meanwhile, or had
// queued before, is refused instead of running on the dying pane.
TEST_F(TaskPaneTest, CallsWhileThePaneGoesAreRefused)
{
    // Two threads wait for each other in this test, so a mistake in the order would show as a hang
    // and not as a failed check.
    TestWatchdog watchdog("task pane destruction");
    def.AppendGroup(Group("Tasks", {{"Open"}}));
    Make();

    // One call queued before the pane goes, one made while the module is told.
    const TaskDef* queuedOut = &def;
    // The result of the waiting call travels through the promise, because that call returns on its
    // own thread while the pane is already going.
    std::promise<int> queued;
    // Read before the thread starts. If it were read afterwards, the call might already be counted
    // and the wait below would not see a change.
    const uint64_t seen = platform::GuiActivityCount();
    std::thread caller([&] { queued.set_value(pane->GetTaskDef(queuedOut)); });
    ASSERT_TRUE(WaitUntil([&] { return platform::GuiActivityCount() != seen; }));

    // Neither 0 nor 1, so it also shows when the call made during destruction never came back.
    int during = -1;
    // unique_ptr::reset clears its pointer before it deletes the object, so the callback cannot
    // reach the pane through the fixture's member and needs this plain pointer.
    TaskWnd* dying = pane.get();
    user.onDestroyed = [&] {
        // The module's thread, waiting in a call into the GUI, is served
        // while the GUI thread waits for the module.
        std::future<int> f = std::async(std::launch::async, [&] {
            const TaskDef* out = nullptr;
            return dying->GetTaskDef(out);
        });
        // The call from the other thread needs the GUI thread, which is busy right here in the
        // destruction. Serving the pending calls by hand lets it be answered; without this both
        // would wait for each other.
        platform::RunPendingGuiCalls();
        if (f.wait_for(std::chrono::seconds(2)) == std::future_status::ready)
            during = f.get();
    };
    pane.reset();
    // The thread must have ended before its output variable is read.
    caller.join();
    // 1 means refused, where a living pane answers 0. The output started out pointing at the
    // definition, so null shows that a refused call clears it.
    EXPECT_EQ(queued.get_future().get(), 1);
    EXPECT_EQ(queuedOut, nullptr);
    EXPECT_EQ(during, 1);
    EXPECT_EQ(user.log.Take(), (std::vector<std::string>{"OnTaskWindowDestroyed"}));
}

TEST_F(TaskPaneTest, TheDefinitionComesBackToAWaitingModule)
{
    def.AppendGroup(Group("Tasks", {{"Open"}}));
    Make();
    const TaskDef* out = nullptr;
    // A start value that the call never returns, so 0 proves that it ran and its answer arrived.
    int result = -1;
    ASSERT_TRUE(RunAsModule([&] { result = pane->GetTaskDef(out); }));
    EXPECT_EQ(result, 0);
    // The module gets back the very object that was set, not a copy.
    EXPECT_EQ(out, &def);
}

// ---------------------------------------------------------------- review picture

TEST_F(TaskPaneTest, TheDetailsGrowToTheirTextAndCutTextsShowWholeWhereThePointerRests)
{
    const std::string longHelp = "The number of the SIM card's own line, with the country code and the area code, "
                                 "in the international format the device expects for its sender numbers.";
    // The first title and the entry "Long" are too wide for a pane of 200, while "Open" fits. This
    // gives a cut and an uncut text in the same group.
    def.AppendGroup(Group("A group title far too long for the pane to show it whole",
                          {{"Short", 1, 1, "", true, false, "Open"},
                           {"Long", 1, 1, "", true, false, "Incoming calls and messages of the device log books"}}));
    def.AppendGroup(Group("Details", {{"Name", TaskItem::TypeBoldText}, {"Help", TaskItem::TypeText, 2}}, false, true));
    Make(600);
    // Header, the name's row and the two lines the help entry asks for, with an indent above and
    // below: 20 + 4 + 20 + 32 + 4 = 80.
    const int declared = HeaderHeight + Indent + HeaderHeight + 2 * LineHeight + Indent;
    ASSERT_TRUE(RunAsModule([&] {
        pane->SetDetail("Name", MLString(std::string(), "Phone number"), true);
        pane->SetDetail("Help", MLString(std::string(), "Short help."), true);
        pane->UpdateLayout();
    }));
    Pump();
    // The short help needs one line but keeps the two declared ones: the declared count is the
    // least height, and a longer text can exceed it.
    EXPECT_EQ(G(1)->Height(), declared);
    ASSERT_TRUE(RunAsModule([&] {
        pane->SetDetail("Help", MLString(std::string(), longHelp), true);
        pane->UpdateLayout();
    }));
    Pump();
    // The whole help takes more than its two declared lines: the group
    // grows, the next groups move down, and nothing of it is cut.
    TaskBarControl* details = G(1);
    const TaskItem* help = details->Group().FindItem("Help");
    ASSERT_NE(help, nullptr);
    EXPECT_GT(details->Height(), declared);
    // The widget on screen must have taken the new height, not just the calculation.
    EXPECT_EQ(details->geometry().height(), details->Height());
    const int top = details->RowTop(help);
    ASSERT_GT(top, 0);
    // An empty answer means that the text at this point is shown whole.
    EXPECT_EQ(details->CutTextAt(QPoint(20, top + 2)), "");
    EXPECT_GE(details->Height(), top + details->ItemHeight(*help) + Indent);
    // Where the pointer rests on a cut title or entry, its whole text.
    TaskBarControl* tasks = G(0);
    EXPECT_EQ(tasks->CutTextAt(QPoint(20, 10)), "A group title far too long for the pane to show it whole");
    const int shortTop = tasks->RowTop(tasks->Group().FindItem("Short"));
    const int longTop = tasks->RowTop(tasks->Group().FindItem("Long"));
    EXPECT_EQ(tasks->CutTextAt(QPoint(20, shortTop + 5)), "");
    EXPECT_EQ(tasks->CutTextAt(QPoint(20, longTop + 5)), "Incoming calls and messages of the device log books");
    SaveReviewPicture(Snapshot(*pane), "taskpane-long-details");
}

// A task's line too long for the pane is drawn ending after its last whole
// word, without the comma after it, with an ellipsis: its ink ends where
// that text ends, not where a cut inside a word or one keeping the comma
// would, in a narrow pane and a wide one.
TEST_F(TaskPaneTest, ACutTaskLineIsDrawnEndingAfterItsLastWholeWord)
{
    const QString list = QStringLiteral("Alpha, Beta, Gamma, Delta, Epsilon, Zeta, Eta, Theta, Iota, Kappa, Lambda");
    def.AppendGroup(Group("Tasks", {{"List", 1, 1, "", true, false, list.toStdString()}}));
    TextStyle plain;
    // Has to be the font the pane draws its entries with, since the expected widths are measured
    // with it and compared with painted pixels.
    plain.SetFont(kUiFontFamily, 8, TextStyle::StyleRegular);
    const QFont& font = *plain.Font();
    const QFontMetricsF metrics(font);
    for (int width : {200, 260}) {
        // Makes a new pane of the other width from the same definition, so pointers from the
        // previous round are no longer valid.
        Make(300, width);
        TaskBarControl* tasks = G(0);
        const TaskItem* item = tasks->Group().FindItem("List");
        ASSERT_NE(item, nullptr);
        const int top = tasks->RowTop(item);
        ASSERT_GT(top, 0);
        const QRectF room = tasks->TextRect(*item, top);
        // The expected text is worked out from the room the control itself reports, so the test
        // follows the layout when margins change.
        const QString shown = ListCutAtWord(list, metrics, room.width());
        ASSERT_FALSE(shown.isEmpty()) << width;
        const int expected = TextInkWidth(shown, font);
        // The case tells the mistakes apart: each would draw a line at
        // least two pixels longer.
        ASSERT_GE(TextInkWidth(ListCutAtWord(list, metrics, room.width(), true), font) - expected, 2);
        // Qt's own elision cuts after a character, possibly inside a word. The lead of two pixels
        // is needed because the comparison below allows one.
        ASSERT_GE(TextInkWidth(metrics.elidedText(list, Qt::ElideRight, room.width()), font) - expected, 2);
        const QImage picture = Snapshot(*tasks);
        // Gives the first and last column with ink, looked for just inside the entry's text area,
        // so the header and the border do not count.
        const auto [first, last]
            = InkColumns(picture,
                         QRect(static_cast<int>(room.left()), top, static_cast<int>(std::ceil(room.width())),
                               tasks->ItemHeight(*item)));
        ASSERT_GE(first, 0) << width;
        // Both columns belong to the ink, hence the + 1. One pixel either way is allowed for
        // differences in how the glyphs fall on the grid.
        EXPECT_NEAR(last - first + 1, expected, 1) << width << ": drawn is not \"" << shown.toStdString() << "\"";
        EXPECT_EQ(tasks->CutTextAt(QPoint(20, top + 5)), list.toStdString());
        SaveReviewPicture(picture, "taskpane-cut-list-" + std::to_string(width));
    }
}

// The Details' lines are shown whole in both languages: the name line and
// the warning line wrap at a word and grow, as the help does; a task's line
// too long for the pane ends at a word and shows whole where the pointer
// rests.
TEST_F(TaskPaneTest, TheDetailsNameAndWarningWrapInBothLanguages)
{
    MLStringTable::LoadGlobal(ImageLib::GetXmlText("languages.xml"));
    const std::string language = MLString::GetLanguage();
    def.AppendGroup(Group(
        "Modem", {{"Download", 1, 1, "", true, false, "Read project from the modem and show it in every module"}}));
    def.AppendGroup(
        Group("Details",
              {{"Name", TaskItem::TypeBoldText}, {"Help", TaskItem::TypeText, 3}, {"Validate", TaskItem::TypeValidate}},
              false, true));
    Make(600);
    for (const char* lang : {"en", "de"}) {
        ASSERT_TRUE(MLString::SetLanguage(lang));
        // Two languages with two warnings each make four layouts, as the length of the warning
        // depends on both.
        for (FormItem::EValideState state : {FormItem::ValideEmptyObligatory, FormItem::ValideWrongFormat}) {
            ASSERT_TRUE(RunAsModule([&] {
                pane->SetDetail("Name", MLString(std::string(), "Read project from the modem into the program"), true);
                // A path without a single space: the help must show it whole too, although there
                // is no gap between words to wrap at.
                pane->SetDetail("Help", MLString(std::string(), "/home/installer/Projekte/Pumpstation-Nord.ZuXML"),
                                true);
                pane->SetValidState(state);
                pane->UpdateLayout();
            }));
            Pump();
            TaskBarControl* details = G(1);
            // Adds up the rows as the control reports them, so that the height check below finds a
            // group that grew by less than its entries.
            int rows = 0;
            for (const char* id : {"Name", "Help", "Validate"}) {
                const TaskItem* item = details->Group().FindItem(id);
                ASSERT_NE(item, nullptr);
                const int top = details->RowTop(item);
                ASSERT_GT(top, 0) << id;
                const int height = details->ItemHeight(*item);
                rows += height;
                // Probes the row at every fourth pixel from top to bottom, since a cut could show
                // in a later line of the wrapped text and not in the first.
                for (int y = top + 1; y < top + height; y += 4)
                    EXPECT_EQ(details->CutTextAt(QPoint(40, y)), "") << lang << " " << id << " cut at " << y;
            }
            EXPECT_GT(details->ItemHeight(*details->Group().FindItem("Name")), HeaderHeight) << "one cut line";
            EXPECT_EQ(details->Height(), HeaderHeight + Indent + rows + Indent) << lang;
            EXPECT_EQ(details->geometry().height(), details->Height());
            SaveReviewPicture(Snapshot(*pane), std::string("taskpane-details-") + lang + "-" + std::to_string(state));
        }
        // The task's line ends at a word: its whole text shows at the pointer.
        TaskBarControl* tasks = G(0);
        const int top = tasks->RowTop(tasks->Group().FindItem("Download"));
        EXPECT_EQ(tasks->CutTextAt(QPoint(40, top + 8)), "Read project from the modem and show it in every module");
    }
    // Puts back the language that was set before the test, as the whole process shares it.
    MLString::SetLanguage(language);
}

// A group title longer than the header ends after its last whole word
// that fits, with an ellipsis, left of the collapse button; a single word
// longer than the room is cut with an ellipsis. The pointer shows either
// whole.
TEST_F(TaskPaneTest, ALongTitleEndsAtAWordLeftOfTheCollapseButton)
{
    // The first title is split into two literals because a hex escape takes in all hex digits that
    // follow: "\xfc" directly before "cher" would swallow the c. The byte is the Latin-1 code of
    // the letter. The second title also shows that the comma before the cut is dropped.
    const struct {
        const char* title;
        const char* shown;  // before the ellipsis; null: a character cut
    } cases[] = {
        {"Logb\xfc"
         "cher und Kommunikationsprotokoll",
         "Logb\xfc"
         "cher und"},
        {"Befehlskonsole, Kommunikationsprotokoll", "Befehlskonsole"},
        {"Kommunikationsprotokoll", nullptr},
    };
    for (const auto& c : cases)
        def.AppendGroup(Group(c.title, {{"Show", 1, 1, "", true, false, "Show"}}));
    Make(600);
    const QString ellipsis(QChar(0x2026));
    for (size_t i = 0; i < std::size(cases); ++i) {
        TaskBarControl* group = G(static_cast<int>(i));
        const QString shown = group->ShownTitle();
        // The expected text is Latin-1 and has to be converted as such. Both sides are then
        // compared as UTF-8, which keeps a failure readable.
        if (cases[i].shown)
            EXPECT_EQ(shown.toStdString(), (QString::fromLatin1(cases[i].shown) + ellipsis).toStdString());
        else
            EXPECT_TRUE(shown.endsWith(ellipsis) && shown.size() > 4) << shown.toStdString();
        // The whole title comes back in the bytes it was given, so this comparison needs no
        // conversion.
        EXPECT_EQ(group->CutTextAt(QPoint(20, 10)), cases[i].title);
        // Nothing of the title right of its room: the header there is its
        // background (as in its top row, above the title) up to the button.
        const QImage picture = Snapshot(*group);
        const int from = static_cast<int>(std::ceil(group->TitleRoom().right())) + 1;
        const int to = static_cast<int>(group->ToggleRect().m_left);
        // An empty range would make the scan below pass without looking at a single pixel.
        ASSERT_LT(from, to);
        int ink = 0;
        // Each pixel is compared with row 1 of its own column, so a background that changes from
        // left to right does not count as ink.
        for (int y = 2; y < HeaderHeight - 2; ++y)
            for (int x = from; x < to; ++x)
                ink += std::abs(qGray(picture.pixel(x, y)) - qGray(picture.pixel(x, 1))) > 40 ? 1 : 0;
        EXPECT_EQ(ink, 0) << cases[i].title;
    }
    SaveReviewPicture(Snapshot(*pane), "taskpane-long-titles");
}

TEST_F(TaskPaneTest, ReviewPicture)
{
    MLStringTable::LoadGlobal(ImageLib::GetXmlText("languages.xml"));
    def.AppendGroup(Group("Project",
                          {{"NewProject", 1, 1, "", true, false, "New project"},
                           {"LoadProject", 1, 1, "", true, false, "Open project..."},
                           {"SaveProject", 1, 1, "", true, false, "Save project"},
                           {"Contacts", 1, 1, "", true, false, "Address book"}}));
    // The last argument makes this group collapsed, so the picture shows both kinds of header.
    def.AppendGroup(Group("Device",
                          {{"Download", 1, 1, "", true, false, "Read from device"},
                           {"Upload", 1, 1, "", true, false, "Write into device"}},
                          true));
    def.AppendGroup(Group(
        "Details",
        {{"Name", TaskItem::TypeBoldText}, {"Help", TaskItem::TypeText, 3}, {"Validate", TaskItem::TypeValidate, 2}},
        false, true));
    Make(420);
    // The values are set the way a module does it, from its own thread, and Pump brings them onto
    // the pane before the pictures are taken.
    ASSERT_TRUE(RunAsModule([&] {
        pane->SetDetail("Name", MLString(std::string(), "Phone number"), true);
        pane->SetDetail("Help", MLString(std::string(), "The number the device dials for alarms, with area code."),
                        true);
        pane->SetValidState(FormItem::ValideWrongFormat);
        pane->SetInvalidCounts({{"Contacts", 3}});
        pane->UpdateLayout();
    }));
    Pump();
    SaveReviewPicture(Snapshot(*pane), "taskpane");
    // The same pane is saved once more at twice the scale, to compare the sharpness of texts and
    // pictures by eye.
    SaveReviewPictureAtScale2(*pane, "taskpane");
    EXPECT_EQ(G(2)->Group().FindItem("Name")->Name.ToString(), "Phone number");
}

}  // namespace
