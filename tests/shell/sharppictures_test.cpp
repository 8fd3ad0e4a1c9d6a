// Pictures on a screen of twice the pixels (a desktop at a scale factor of
// 2): every painted window of the shell shows a picture's copy drawn at
// twice the size, pixel for pixel, where a plain screen shows the picture,
// so a one-pixel detail of the copy stays one device pixel; what a window
// lays out from the picture keeps its logical size.
#include <gtest/gtest.h>

#include <QIcon>
#include <QPixmap>
#include <QTableView>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/imagelib.h"
#include "framework/entity.h"
#include "framework/formdef.h"
#include "framework/taskdef.h"
#include "shell/headbars.h"
#include "shell/listwnd.h"
#include "shell/logwindow.h"
#include "shell/mainframe.h"
#include "shell/messageboxext.h"
#include "shell/moduleswitchwnd.h"
#include "shell/sharppicture.h"
#include "shell/taskwnd.h"
#include "tests/shell/modulefakes.h"
#include "tests/shell/shell_test_util.h"
#include "tests/support/guipictures.h"
#include "tests/support/watchdog.h"

namespace {

using namespace windowtest;

constexpr QRgb kDark = 0xFF203040u;
constexpr QRgb kLight = 0xFFE0C040u;

// A picture of one-pixel checks and its copy at twice the size of
// one-device-pixel stripes: scaled up, the picture never gives the copy.
void RegisterCheckedPicture(const std::string& name, QSize size)
{
    QImage once(size, QImage::Format_ARGB32);
    for (int y = 0; y < once.height(); ++y)
        for (int x = 0; x < once.width(); ++x)
            once.setPixel(x, y, (x + y) % 2 ? kDark : kLight);
    QImage twice(size * 2, QImage::Format_ARGB32);
    for (int y = 0; y < twice.height(); ++y)
        for (int x = 0; x < twice.width(); ++x)
            twice.setPixel(x, y, x % 2 ? kDark : kLight);
    ImageLib::AddImage(once, name);
    ImageLib::AddImage(twice, ImageLib::TwiceName(name));
}

// A task pane of one group, whose entry shows Help.png.
std::unique_ptr<QWidget> TaskPane()
{
    static RecordingTaskUser user;
    static const std::unique_ptr<TaskDef> def = [] {
        auto tasks = std::make_unique<TaskDef>();
        auto group = std::make_unique<TaskGroup>(false);
        group->Id = "G";
        group->Name = MLString(std::string(), "Tasks");
        auto item = std::make_unique<TaskItem>(TaskItem::TypeCommand);
        item->TaskId = "Help";
        item->Name = MLString(std::string(), "Help");
        item->Image = "Help.png";
        group->AppendItem(std::move(item));
        tasks->AppendGroup(std::move(group));
        return tasks;
    }();
    auto pane = std::make_unique<TaskWnd>();
    const Argb text = 0xFFFFFFFFu;
    const Argb border = 0xFF3A6EA5u;
    pane->Create(FrameWndParams::WithColour(0xFFFFFFFFu), &text, &border, FrameWnd::StyleChild | FrameWnd::StyleVisible,
                 QRect(0, 0, 200, 120), nullptr);
    pane->SetTasks(&user, def.get());
    pane->UpdateLayout();
    Pump();
    return pane;
}

// One place that draws a picture: the window, made anew, the picture (with
// its copy) it draws in its own size and, where it has one, the colour the
// picture lies on.
struct Place {
    const char* name;
    std::function<std::unique_ptr<QWidget>()> make;
    const char* picture;
    std::optional<QRgb> background = std::nullopt;
};

TEST(SharpPictures, EveryPlaceOfTheShellShowsTheCopyAtTwiceThePixelsWhereThePictureStands)
{
    TestWatchdog dog("sharp pictures of the shell");
    UsePictures();
    RegisterCheckedPicture("SharpTestModule.png", QSize(48, 48));
    RegisterCheckedPicture("SharpTestLogo.png", QSize(20, 40));
    const Place places[] = {
        {"task pane entry", TaskPane, "Help.png", 0xFFFFFFFFu},
        {"task pane group button", TaskPane, "TaskControlUp.png"},
        {"information bar LED",
         [] {
             static shelltest::ManualClock clock;
             auto bar = std::make_unique<InfoWnd>(&clock);
             bar->Create(FrameWndParams::WithColour(0xFFE6E6E6u), 0xFF000000u, 0xFF0066CCu, FrameWnd::StyleChild,
                         QRect(0, 0, 210, 50), nullptr, false);
             bar->SetStatus(MLString("Status", "Ready"), false, true, false);
             shelltest::Deliver();
             return std::unique_ptr<QWidget>(std::move(bar));
         },
         "LedConnected.png"},
        {"icon bar logo",
         [] {
             auto strip = std::make_unique<IconWnd>();
             strip->Create(ImageLib::GetImage("Project.png"), FrameWndParams::WithColour(0xFF003366u),
                           ImageLib::GetImage("SharpTestLogo.png"), FrameWnd::StyleChild, QRect(0, 0, 90, 50), nullptr);
             return std::unique_ptr<QWidget>(std::move(strip));
         },
         "SharpTestLogo.png"},
        {"tiled window background",
         [] {
             auto bar = std::make_unique<ModuleSwitchWnd>();
             bar->Create(FrameWndParams::WithImage(ImageLib::GetImage("Welle.png")), FrameWnd::StyleChild,
                         QRect(0, 0, 300, 88), nullptr);
             return std::unique_ptr<QWidget>(std::move(bar));
         },
         "Welle.png"},
        {"switch bar module",
         [] {
             auto bar = std::make_unique<ModuleSwitchWnd>();
             bar->Create(FrameWndParams::WithColour(0xFFFFFFFFu), FrameWnd::StyleChild, QRect(0, 0, 210, 88), nullptr);
             bar->AddEntry(1, MLString(std::string(), "Module"), ImageLib::GetImage("SharpTestModule.png"));
             bar->SelectModule(1);
             Pump();
             return std::unique_ptr<QWidget>(std::move(bar));
         },
         "SharpTestModule.png"},
        {"switch bar scroll button",
         [] {
             auto bar = std::make_unique<ModuleSwitchWnd>();
             bar->Create(FrameWndParams::WithColour(0xFFFFFFFFu), FrameWnd::StyleChild, QRect(0, 0, 150, 88), nullptr);
             // Cells without pictures: the button lies on the bar's colour.
             for (int i = 1; i <= 6; ++i)
                 bar->AddEntry(i, MLString(std::string(), "M"), Picture());
             return std::unique_ptr<QWidget>(std::move(bar));
         },
         "scroll_right.png", 0xFFFFFFFFu},
        {"communication log run toggle",
         [] {
             auto log = std::make_unique<LogWindow>();
             log->Create(FrameWndParams::WithColour(0xFFFFFFFFu), FrameWnd::StyleChild, QRect(0, 0, 240, 80), nullptr);
             log->AddLine("LOG", "Connecting\r\nPort opened\r\nDevice answers\r\n");
             shelltest::Deliver();
             return std::unique_ptr<QWidget>(std::move(log));
         },
         "LogCollapsed.png", 0xFFFFFFFFu},
    };
    for (const Place& p : places) {
        SCOPED_TRACE(p.name);
        const Picture picture = ImageLib::GetImage(p.picture);
        const Picture twice = ImageLib::GetTwice(picture);
        ASSERT_FALSE(twice.isNull());
        std::unique_ptr<QWidget> window = p.make();
        const QSize size = window->size();
        const QPoint once = FindPicture(SnapshotAt(*window, 1.0), picture, p.background);
        ASSERT_NE(once, QPoint(-1, -1)) << "the picture is not drawn in its own size";
        EXPECT_EQ(FindPicture(SnapshotAt(*window, 2.0), twice, p.background), once)
            << "not the copy, or not in the same place";
        EXPECT_EQ(window->size(), size);
    }
}

// Pictures the program makes from a picture or paints itself come at twice
// the size too: the faded module picture of the switch bar, the cell of a
// list row's state, the message box icons and the start-up picture.
TEST(SharpPictures, PicturesMadeByTheProgramHaveTheirCopyForTwiceThePixels)
{
    TestWatchdog dog("made pictures at twice the size");
    UsePictures();
    RegisterCheckedPicture("SharpTestModule.png", QSize(48, 48));

    // The faded copy: the copy's pixels with a third of their alpha.
    const Picture module = ImageLib::GetImage("SharpTestModule.png");
    const Picture faded = ImageLib::GetTwice(ModuleSwitchEntry::MakeFaded(module, 0.333));
    ASSERT_FALSE(faded.isNull());
    EXPECT_EQ(faded.size(), QSize(96, 96));
    EXPECT_EQ(faded.pixel(1, 0), qRgba(qRed(kDark), qGreen(kDark), qBlue(kDark), 255 / 3));
    EXPECT_EQ(faded.pixel(2, 0), qRgba(qRed(kLight), qGreen(kLight), qBlue(kLight), 255 / 3));

    // A list row's state: its cell at twice the size is the copy on white.
    FormGroup group;
    FormItem id;
    id.Id = "Id";
    id.Key = true;
    id.Name = MLString(std::string(), "Id");
    group.Items.push_back(id);
    FormDef form;
    form.Id = "Rows";
    form.AddGroup(group);
    RecordingListUser user;
    ListWnd list;
    ASSERT_EQ(
        list.Create(FrameWndParams::WithColour(0xFFFFFFFFu), FrameWnd::StyleChild, QRect(0, 0, 300, 200), nullptr), 1);
    list.SetForm(&user, &form);
    Pump();
    list.AddRow(std::make_unique<Entity>("r1", &form), false);
    Pump();
    ASSERT_NE(list.Table(), nullptr);
    ASSERT_GE(list.Table()->model()->rowCount(), 1);
    const QIcon icon = qvariant_cast<QIcon>(list.Table()->model()->index(0, 0).data(Qt::DecorationRole));
    const QImage cell = icon.pixmap(QSize(16, 16), 2.0).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(cell.size(), QSize(32, 32));
    const QImage valid
        = ImageLib::GetTwice(ImageLib::GetImage("ListRowValid.png")).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(valid.size(), QSize(32, 32));
    EXPECT_NE(FindPicture(cell, valid), QPoint(-1, -1));
    EXPECT_EQ(icon.pixmap(QSize(16, 16), 1.0).size(), QSize(16, 16));

    // Painted pictures: as many logical pixels at either ratio, twice the
    // device pixels at 2, and not the plain one scaled up.
    const Picture splash = MakeSplashPicture("Nalo", "1.2.3.4");
    struct Painted {
        const char* name;
        QImage once, twice;
    };
    const Painted painted[] = {
        {"error icon", CMessageBoxExt::Icon("Probe", MsgBoxIconError, 1.0).toImage(),
         CMessageBoxExt::Icon("Probe", MsgBoxIconError, 2.0).toImage()},
        {"warning icon", CMessageBoxExt::Icon("Probe", MsgBoxIconWarning, 1.0).toImage(),
         CMessageBoxExt::Icon("Probe", MsgBoxIconWarning, 2.0).toImage()},
        {"disconnect icon", CMessageBoxExt::Icon("Disconnect", 0, 1.0).toImage(),
         CMessageBoxExt::Icon("Disconnect", 0, 2.0).toImage()},
        {"start-up picture", splash, ImageLib::GetTwice(splash)},
    };
    for (const Painted& p : painted) {
        SCOPED_TRACE(p.name);
        ASSERT_FALSE(p.once.isNull());
        ASSERT_FALSE(p.twice.isNull());
        EXPECT_EQ(p.twice.deviceIndependentSize(), QSizeF(p.once.size()));
        EXPECT_EQ(p.twice.size(), p.once.size() * 2);
        const QImage scaled = p.once.scaled(p.once.size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                  .convertToFormat(QImage::Format_ARGB32);
        const QImage sharp = p.twice.convertToFormat(QImage::Format_ARGB32);
        int differ = 0;
        for (int y = 0; y < sharp.height(); ++y)
            for (int x = 0; x < sharp.width(); ++x)
                differ += std::abs(qGray(sharp.pixel(x, y)) - qGray(scaled.pixel(x, y))) > 24;
        EXPECT_GT(differ, 20) << "the same as the plain picture scaled up";
    }
}

}  // namespace
