// What a form with edit items paints: captions, edits, state pictures of
// invalid rows, group headers. With NALO_SCREENSHOTS=DIR the picture is
// also saved for review.
#include <gtest/gtest.h>

#include <QTest>

#include <optional>

#include "core/imagelib.h"
#include "forms/formitemlabel.h"
#include "tests/forms/formtest_util.h"
#include "tests/support/guipictures.h"
#include "tests/support/watchdog.h"

namespace {

using formtest::Flush;
using formtest::HostedForm;

const char* const kDevice = "<FormDef Id='DeviceAccess'>"
                            "<FormGroup Id='Station' Name='Station' Help='Name and location of the modem as the device "
                            "reports them.' Height='fixed'>"
                            " <FormItem Id='StationName' Name='Station name' Obligatory='1' MaxLength='32'/>"
                            " <FormItem Id='Location' Name='Location' Lines='3' Columns='40'/>"
                            " <FormItem Id='Phone' Name='Phone number' Type='Phone'/>"
                            " <FormItem Id='Address' Name='IP address' Type='IP'/>"
                            "</FormGroup>"
                            "<FormGroup Id='Access' Name='Access' Help='Passwords for the local and the remote login.'>"
                            " <FormItem Id='LocalPassword' Name='Local password' Type='Password' MaxLength='16'/>"
                            " <FormItem Id='RemotePassword' Name='Remote password' Type='Password' MaxLength='16'/>"
                            " <FormItem Id='Mail' Name='Alarm e-mail' Type='Email' Obligatory='1'/>"
                            "</FormGroup></FormDef>";

TEST(FormPicture, EditItemsWithTheirStates)
{
    TestWatchdog dog("form picture");
    ImageLib::Create(std::string(), ImageLib::BuiltinOnly);  // the state pictures built into the program
    HostedForm f(kDevice, QSize(760, 560));
    auto e = f.NewEntity();
    e->SetValue("StationName", "Pump station 3");
    e->SetValue("Location", "Waterworks North\r\nBuilding B, basement");
    e->SetValue("Phone", "030-1234");  // wrong format
    e->SetValue("Address", "192.168.10.20");
    e->SetValue("LocalPassword", "secret");
    e->SetValue("RemotePassword", "remote");
    f.Show(std::move(e));
    QTest::keyClicks(f.Edit("RemotePassword", 1).LineEditor(), "X");  // the confirmation differs
    f.form->UpdateLayout();
    Flush();
    EXPECT_EQ(f.form->InvalidCount(), 3);  // phone, remote password, empty obligatory mail

    const QImage picture = Snapshot(f.host);
    SaveReviewPicture(picture, "form_edit_items");
    SaveReviewPictureAtScale2(f.host, "form_edit_items");

    // Inside the round pictures, beside their white signs.
    auto stateCentre = [&](const std::string& id) {
        const QPoint p = static_cast<QWidget*>(f.Row(id).State())->mapTo(&f.host, QPoint(3, 8));
        return RgbAt(picture, p.x(), p.y());
    };
    EXPECT_EQ(stateCentre("StationName"), 0xFFFFFFu);  // good: the white square
    EXPECT_EQ(stateCentre("Address"), 0xFFFFFFu);
    for (const char* invalid : {"Phone", "RemotePassword", "Mail"})
        EXPECT_NE(stateCentre(invalid), 0xFFFFFFu) << invalid;
    // Each state has its own picture.
    EXPECT_NE(stateCentre("Phone"), stateCentre("Mail"));
    EXPECT_NE(stateCentre("Phone"), stateCentre("RemotePassword"));

    // The caption ends left of the edit, with dark text in it.
    QWidget* label = static_cast<QWidget*>(f.Row("StationName").Label());
    bool dark = false;
    for (int x = 0; x < label->width(); ++x) {
        const QPoint p = label->mapTo(&f.host, QPoint(x, 9));
        if (qGray(picture.pixel(p)) < 128)
            dark = true;
    }
    EXPECT_TRUE(dark);
    // The masked passwords show no clear text.
    EXPECT_NE(f.Edit("LocalPassword").LineEditor()->displayText(), QString("secret"));
}

}  // namespace

// On a screen of twice the pixels each picture of a form is its copy drawn
// at twice the size, pixel for pixel, in the place the picture has on a
// plain screen: the group header's, a row's state and a check box.
TEST(FormPicture, AtTwiceThePixelsEveryPictureIsItsCopyWhereThePictureStands)
{
    TestWatchdog dog("form pictures at twice the size");
    ImageLib::Create(std::string(), ImageLib::BuiltinOnly);
    // The header's picture: one-pixel checks; its copy one-device-pixel
    // stripes, which no scaling of the checks gives.
    QImage checks(24, 24, QImage::Format_ARGB32);
    for (int y = 0; y < checks.height(); ++y)
        for (int x = 0; x < checks.width(); ++x)
            checks.setPixel(x, y, (x + y) % 2 ? 0xFF203040u : 0xFFE0C040u);
    QImage stripes(48, 48, QImage::Format_ARGB32);
    for (int y = 0; y < stripes.height(); ++y)
        for (int x = 0; x < stripes.width(); ++x)
            stripes.setPixel(x, y, x % 2 ? 0xFF203040u : 0xFFE0C040u);
    ImageLib::AddImage(checks, "FormPictureSharp.png");
    ImageLib::AddImage(stripes, "FormPictureSharp@2x.png");
    HostedForm f("<FormDef Id='Sharp'><FormGroup Id='G' Name='Pictures' Help='At twice the pixels.' "
                 "Image='FormPictureSharp.png'>"
                 " <FormItem Id='Name' Name='Name' Obligatory='1'/>"
                 " <FormItem Id='Phone' Name='Phone number' Type='Phone'/>"
                 " <FormItem Id='On' Name='On' Type='Check'><FormSelection Name='Checked' Value='1'/>"
                 "<FormSelection Name='Unchecked' Value='0'/></FormItem>"
                 "</FormGroup></FormDef>");
    auto e = f.NewEntity();
    e->SetValue("Phone", "030-1234");  // wrong format
    e->SetValue("On", "1");
    f.Show(std::move(e));
    f.form->UpdateLayout();
    Flush();
    struct Case {
        const char* place;
        QWidget* window;
        const char* picture;
        std::optional<QRgb> background;
    };
    const Case cases[] = {
        {"group header", f.form->Groups().at(0).get(), "FormPictureSharp.png", std::nullopt},
        {"state of an empty obligatory row", static_cast<QWidget*>(f.Row("Name").State()), "FieldEmpty.PNG",
         0xFFFFFFFFu},
        {"state of a wrong value", static_cast<QWidget*>(f.Row("Phone").State()), "FieldBad.PNG", 0xFFFFFFFFu},
        {"check box", dynamic_cast<QWidget*>(f.Row("On").Windows().at(0)), "Checked.png", 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.place);
        ASSERT_NE(c.window, nullptr);
        const Picture picture = ImageLib::GetImage(c.picture);
        const Picture twice = ImageLib::GetTwice(picture);
        ASSERT_FALSE(twice.isNull());
        const QSize size = c.window->size();
        const QPoint once = FindPicture(SnapshotAt(*c.window, 1.0), picture, c.background);
        ASSERT_NE(once, QPoint(-1, -1)) << "the picture is not drawn in its own size";
        EXPECT_EQ(FindPicture(SnapshotAt(*c.window, 2.0), twice, c.background), once)
            << "not the copy, or not in the same place";
        EXPECT_EQ(c.window->size(), size);
    }
}
