// What a form with edit items paints: captions, edits, state pictures of
// invalid rows, group headers. With NALO_SCREENSHOTS=DIR the picture is
// also saved for review.
#include <gtest/gtest.h>

#include <QTest>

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
