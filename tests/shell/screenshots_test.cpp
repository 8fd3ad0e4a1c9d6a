// Review pictures: with NALO_SCREENSHOTS=DIR every window of the kit is
// rendered with sample content into DIR as PNG files, for a person to look
// at. Without it the same windows are painted and only checked to paint.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <string>
#include <utility>
#include <vector>

#include "core/imagelib.h"
#include "shell/headbars.h"
#include "shell/logwindow.h"
#include "shell/moduleswitchwnd.h"
#include "shell/windowaligner.h"
#include "tests/shell/memorystore.h"
#include "tests/shell/shell_test_util.h"
#include "tests/support/guipictures.h"

namespace {

using shelltest::Deliver;
using shelltest::ManualClock;

// The order matters: FillSwitchBar numbers the modules from 1 by their position here, and the
// counts and the hovered cell below rely on those numbers.
const std::vector<std::pair<const char*, const char*>> kModules = {
    {"Project", "Project.png"},         {"Device", "FormGroupModem.png"}, {"PLC", "PLC.png"},
    {"Variables", "Variable.png"},      {"Contacts", "contact.png"},      {"Messages", "message.png"},
    {"Alarms", "ModuleIcon.Alarm.png"}, {"Switching", "Switch.png"},      {"Events", "EventModule.png"},
    {"Options", "Options.png"},
};

// Gives the bar one selected module and two with badges. Ids 7 and 5 are Alarms and Contacts by
// their place in kModules; the count of 120 is above the 99 a badge shows at most. Inserting a
// module before them would move the badges to others.
void FillSwitchBar(ModuleSwitchWnd& bar)
{
    int id = 1;
    for (const auto& [name, picture] : kModules)
        bar.AddEntry(id++, MLString(std::string("Review.") + name, name), ImageLib::GetImage(picture));
    bar.SelectModule(1);
    bar.SetInvalidCount(7, 3);
    bar.SetInvalidCount(5, 120);
}

// Sends the move straight to the widget, so the result does not depend on where the real mouse
// pointer is. No button is held.
void Hover(QWidget& w, QPoint p)
{
    QMouseEvent move(QEvent::MouseMove, p, w.mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &move);
}

void FillLog(LogWindow& log)
{
    int second = 0;
    log.SetTimeSource([&second] {
        _datetime_t t;
        t.Set(14, 2, second++ % 60, 15, 12, 2026);
        return t;
    });
    // Each source used below gets its colours before its first line: green for OUT, blue for IN,
    // grey for LOG, and a pair of white and red for ERR.
    log.SetSourceColor("OUT", 5, 0, 90, 0);
    log.SetSourceColor("IN", 5, 0, 0, 170);
    log.SetSourceColors("ERR", 5, 255, 255, 255, 190, 30, 30);
    log.SetSourceColor("LOG", 0, 90, 90, 90);
    // One call may carry several lines, here three, and the GetConfig answer below has a line
    // break in its middle. The samples thus cover entries of one line and of several.
    log.AddLine("LOG", "Connecting on COM1 with 115200 baud\r\nPort opened\r\nDevice answers in modem mode\r\n");
    log.AddLine("OUT", "AT\r\n");
    log.AddLine("IN", "OK\r\n");
    log.AddLine("OUT", "[<GetConfig Path=\"USER/Advanced/Settings\"/>]\r\n");
    log.AddLine("IN", "[<GetConfig><Settings Language=\"de\" Modem=\"GSM\"/>\r\n</GetConfig>]\r\n");
    log.AddLine("OUT", "[<GetConfig Path=\"USER/AddressBook\"/>]\r\n");
    log.AddLine("ERR", "-10006 time-out: the device did not answer within 5000 ms\r\n");
    log.AddLine("LOG", "Transaction ended\r\n");
    Deliver();
}

// Builds a small main view, stretches it through the aligner, and renders it whole and in parts.
// Two windows without a parent follow, for states the main view does not show: a scrolling switch
// bar and a larger log. The child windows are local objects declared after the view, so they are
// destroyed before it and the view never deletes them as its children.
TEST(ReviewPictures, EveryWindowWithSampleContent)
{
    MemoryStore store;
    QWidget view;
    // The starting rectangles tile this size exactly: 60 + 100 + 210 = 370 across the top, 200 +
    // 170 = 370 across the middle, and 50 + 101 + 88 = 239 down.
    view.resize(370, 239);
    CWindowAligner aligner(store);
    aligner.Attach(&view);

    // The icon sits in the top left corner and is not added to the aligner below.
    IconWnd icon;
    icon.Create(Picture(), FrameWndParams::WithColour(ParseRgbColour("0,51,102")), Picture(),
                FrameWnd::StyleChild | FrameWnd::StyleVisible, QRect(0, 0, 60, 50), &view);
    icon.SetPicture(ImageLib::GetImage("Project.png"));
    TitleWnd title;
    title.Create(ParseRgbColour("0,51,102"), ParseRgbColour("255,255,255"),
                 FrameWnd::StyleChild | FrameWnd::StyleVisible, QRect(60, 0, 100, 50), &view);
    title.SetTexts(MLString("Review.Title", "Project"),
                   MLString("Review.File", "/home/installer/projects/customers/water-works/pump-station-north.ZuXML"));
    // Declared before the info bar, which gets a pointer to it, so that it outlives the bar. Time
    // passes only through Advance, which keeps the picture with the remaining time the same from
    // run to run.
    ManualClock clock;
    InfoWnd info(&clock);
    info.Create(FrameWndParams::WithColour(ParseRgbColour("230,230,230")), ParseRgbColour("0,0,0"),
                ParseRgbColour("0,102,204"), FrameWnd::StyleChild | FrameWnd::StyleVisible, QRect(160, 0, 210, 50),
                &view, false);
    info.SetStatus(MLString("Transaction.Download", "Reading the configuration of the device"), true, true, false);
    for (int i = 0; i < 6; ++i)
        info.StepProgress(5000);
    ControlWnd tasks;
    tasks.Create(FrameWndParams::WithColour(0xFFFFFFFFu), false, FrameWnd::StyleChild | FrameWnd::StyleVisible,
                 QRect(0, 50, 200, 101), &view);
    LogWindow log;
    log.Create(FrameWndParams::WithColour(0xFFFFFFFFu), FrameWnd::StyleChild | FrameWnd::StyleVisible,
               QRect(200, 50, 170, 101), &view);
    ModuleSwitchWnd bar;
    bar.Create(FrameWndParams::WithImage(ImageLib::GetImage("Welle.png")),
               FrameWnd::StyleChild | FrameWnd::StyleVisible, QRect(0, 151, 370, 88), &view);
    FillSwitchBar(bar);
    // The windows are added while the view still has its starting size. The resize after that
    // leaves 610 pixels more in width and 181 in height for the anchors to hand out.
    aligner.AddWindow(&title, AnchorStretchX);
    aligner.AddWindow(&info, AnchorRight);
    aligner.AddWindow(&tasks, AnchorStretchY);
    aligner.AddWindow(&log, AnchorStretchX | AnchorStretchY);
    aligner.AddWindow(&bar, AnchorBottom | AnchorStretchX);
    view.resize(980, 420);
    aligner.Layout();
    Deliver();
    FillLog(log);
    // Cells are hit where they were last drawn, so the bar is drawn once at its new width before
    // the mouse moves over it.
    Snapshot(bar);
    // The middle of the fifth cell, 4 * 70 + 35 = 315, which belongs to Contacts, the module with
    // the count of 120. At 980 pixels all ten modules fit, so cell and id still match.
    Hover(bar, QPoint(4 * 70 + 35, 40));
    Deliver();

    QImage whole = Snapshot(view);
    ASSERT_EQ(whole.size(), QSize(980, 420));
    SaveReviewPicture(whole, "main_view_bars");
    SaveReviewPictureAtScale2(view, "main_view_bars");
    SaveReviewPicture(Snapshot(info), "info_bar_download");

    // The same info bar is used again with the last flag set. The clock moves on after the
    // progress step, so the picture shows the bar 3000 later on that clock.
    info.SetStatus(MLString("Transaction.GetConfig", "Checking the project status"), true, true, true);
    info.StepProgress(5000);
    Deliver();
    clock.Advance(3000);
    SaveReviewPicture(Snapshot(info), "info_bar_remote_time");

    // Room for six cells with ten modules, so the bar has to scroll. The right button has no
    // rectangle until the bar has been drawn, hence the Snapshot before the hover.
    ModuleSwitchWnd narrow;
    narrow.Create(FrameWndParams::WithImage(ImageLib::GetImage("Welle.png")), FrameWnd::StyleChild,
                  QRect(0, 0, 6 * 70, 88), nullptr);
    FillSwitchBar(narrow);
    Deliver();
    Snapshot(narrow);
    Hover(narrow, narrow.RightButton().m_rect.center());
    SaveReviewPicture(Snapshot(narrow), "switch_bar_scrolling");

    // A log on its own with more room than the 170 x 101 it starts with in the main view, filled
    // with the same lines.
    LogWindow big;
    big.Create(FrameWndParams::WithColour(0xFFFFFFFFu), FrameWnd::StyleChild, QRect(0, 0, 640, 260), nullptr);
    FillLog(big);
    SaveReviewPicture(Snapshot(big), "communication_log");
}

}  // namespace
