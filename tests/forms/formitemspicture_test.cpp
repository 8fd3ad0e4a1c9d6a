// A form with every item kind next to an edit item, as the user sees it: no
// window covers another and each kind paints. With NALO_SCREENSHOTS=DIR the
// picture is saved as "items-review.png" for review.
#include <gtest/gtest.h>

#include "forms/formitemcheck.h"
#include "forms/formitemcombobox.h"
#include "forms/formitemlabel.h"
#include "tests/forms/itemtest_util.h"
#include "tests/support/guipictures.h"
#include "tests/support/watchdog.h"

namespace {

using formtest::Flush;
using formtest::HostedForm;

// Builds a form of two groups, fills it from a record and judges the result by window geometry and
// by pixels. HostedForm reads the definition below, the port choices are added at run time, and
// the record then supplies the values. The saved picture and the colour checks use the same
// snapshot of the host, so layout, activation and focus have to be settled before it is taken.
const char* const kStation
    = "<FormDef Id='Station'>"
      "<FormGroup Id='Line' Name='Line' Help='How the modem reaches the alarm centre.' Image='FormGroupModem.png'>"
      " <FormItem Id='Number' Name='Phone number' Type='Phone' Obligatory='1'/>"
      " <FormItem Id='Mode' Name='Dialling' Type='Selection' Default='tone' Columns='20'>"
      "  <FormSelection Value='tone' Name='Tone'/><FormSelection Value='pulse' Name='Pulse'/></FormItem>"
      " <FormItem Id='Port' Name='Interface' Type='Selection' Obligatory='1'/>"
      " <FormItem Id='Wait' Name='Wait for dial tone' Type='Check' Default='1'>"
      "  <FormSelection Name='Checked' Value='1'/><FormSelection Name='Unchecked' Value='0'/></FormItem>"
      " <FormItem Id='Blind' Name='Blind dialling' Type='Check' Default='0' ReadOnly='1'>"
      "  <FormSelection Name='Checked' Value='1'/><FormSelection Name='Unchecked' Value='0'/></FormItem>"
      " <FormItem Id='Led' Name='Line state' Type='Shape' Image='ReviewLed*.png'/>"
      "</FormGroup>"
      "<FormGroup Id='Check' Name='Test call' Help=''>"
      " <FormItem Id='Hint' Type='Text' Lines='2' Columns='50' Name='A test call dials the number above and "
      "reports the result in the communication log.\\nThe modem hangs up after the first ring.'/>"
      " <FormItem Id='Calls' Type='Buttons' Columns='30'>"
      "  <FormSelection Name='Test call' Value='TestCall'/><FormSelection Name='Hang up' Value='HangUp'/>"
      "  <FormSelection Name='Continue' Value='{NEXT}'/></FormItem>"
      "</FormGroup></FormDef>";

TEST(FormItemsPicture, EveryKindNextToAnEditItem)
{
    TestWatchdog dog("items picture");
    itemtest::UseBuiltinPictures();
    // The Led item asks for ReviewLed*.png. These two names are that pattern with the star left
    // out and with the star replaced by "On", the value the record gives the item further down.
    ImageLib::AddImage(ImageLib::GetImage("LedOff.png"), "ReviewLed.png");
    ImageLib::AddImage(ImageLib::GetImage("LedConnected.png"), "ReviewLedOn.png");
    HostedForm f(kStation, QSize(760, 430));
    // The definition lists no choices for Port, so the map handed over here is its source of
    // choices, with COM1 as the selected one.
    f.form->SetItemSelection("Port",
                             std::make_unique<FormIf::ChoiceMap>(FormIf::ChoiceMap{
                                 {"COM1", "Serial port 1"}, {"COM2", "Serial port 2"}, {"TCP", "Network (TCP/IP)"}}),
                             "COM1");
    auto e = f.NewEntity();
    e->SetValue("Number", "+49-30-1234567");
    e->SetValue("Mode", "pulse");
    e->SetValue("Port", "COM1");
    e->SetValue("Wait", "1");
    // Blind gets the same value as Wait although its Default is 0. The two boxes then differ just
    // in being read-only, which the last colour comparison relies on.
    e->SetValue("Blind", "1");
    e->SetValue("Led", "On");
    f.Show(std::move(e));
    itemtest::Relayout(f);
    ASSERT_TRUE(itemtest::Activate(f));
    f.Row("Mode").SetFocus();
    Flush();

    const QImage picture = Snapshot(f.host);
    SaveReviewPicture(picture, "items-review");
    SaveReviewPictureAtScale2(f.host, "items-review");

    // The windows of different rows never overlap, and all lie inside
    // their group.
    for (const auto& group : f.form->Groups()) {
        // geometry() is relative to the parent window, so rectangles are compared within one group
        // and against that group's own rect(). The list starts empty for the next group.
        std::vector<std::pair<std::string, QRect>> placed;
        for (const auto& row : group->Rows()) {
            for (FormItemWndBase* w : row->Windows())
                placed.emplace_back(row->GetItem().Id, w->GetWnd()->geometry());
            if (row->Label())
                placed.emplace_back(row->GetItem().Id + " caption", static_cast<QWidget*>(row->Label())->geometry());
        }
        // The inner loop starts after i, so three rectangles are compared as 0-1, 0-2 and 1-2.
        // Rectangles that merely touch share no pixel and pass.
        for (size_t i = 0; i < placed.size(); ++i) {
            EXPECT_TRUE(group->rect().contains(placed[i].second)) << placed[i].first;
            for (size_t j = i + 1; j < placed.size(); ++j)
                EXPECT_FALSE(placed[i].second.intersects(placed[j].second))
                    << placed[i].first << " and " << placed[j].first;
        }
    }
    // The checked box shows its picture; the read-only one its disabled
    // picture.
    auto boxCentre = [&](const std::string& id) {
        // The point lies 11 pixels from the left edge at half height. It is mapped to the host
        // because the snapshot has the host's coordinates.
        QWidget* box = f.Row(id).Windows().at(0)->GetWnd();
        const QPoint p = box->mapTo(&f.host, QPoint(11, box->height() / 2));
        return RgbAt(picture, p.x(), p.y());
    };
    // White is the form's background, so another colour here means that something was painted in
    // the box.
    EXPECT_NE(boxCentre("Wait"), 0xFFFFFFu);
    EXPECT_NE(boxCentre("Blind"), boxCentre("Wait"));
    EXPECT_EQ(f.Collect()->GetProperty("Port").GetValue(), "COM1");
}

}  // namespace
