// Review pictures of the message box and the dialogs: with
// NALO_SCREENSHOTS=DIR they are saved into DIR as PNG files with a plain
// caption bar drawn over them (offscreen windows have no frame); without it
// they are only painted and probed.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QTest>

#include <string>

#include "core/imagelib.h"
#include "core/mlstring.h"
#include "core/registry.h"
#include "shell/fonts.h"
#include "shell/messageboxext.h"
#include "shell/mldialog.h"
#include "tests/shell/dialogfixture.h"
#include "tests/support/guipictures.h"

namespace {

// The titles that the settings file fills in at run time.
const char kReviewTexts[] = R"(<?xml version="1.0" encoding="iso-8859-1"?>
<MLStringTable>
 <MLString Name="MsgBox.ProjectModifyQuitApp.Title"><String Lang="de" Value="Nalo"/><String Lang="en" Value="Nalo"/></MLString>
 <MLString Name="MsgBox.Disconnect.Title"><String Lang="de" Value="Verbindung trennen"/><String Lang="en" Value="Disconnect"/></MLString>
 <MLString Name="MsgBox.Disconnect.Text"><String Lang="de" Value="Die Verbindung zum Modem ist noch offen. Verbindung trennen und Nalo beenden?"/><String Lang="en" Value="The link to the modem is still open. Disconnect and quit Nalo?"/></MLString>
 <MLString Name="MsgBox.KeyExists.Title"><String Lang="de" Value="Name bereits vergeben"/><String Lang="en" Value="Name taken"/></MLString>
 <MLString Name="MsgBox.AcceptChangesOrCancel.Title"><String Lang="de" Value="&#xc4;nderungen &#xfc;bernehmen"/><String Lang="en" Value="Accept changes"/></MLString>
</MLStringTable>
)";

// Fills the shared text table from two sources before a test: the short titles above and the
// program's own languages.xml. The language is set to German, and the test switches it for some of
// the pictures.
class DialogReview : public ::testing::Test {
protected:
    void SetUp() override
    {
        MLStringTable::Instance().Clear();
        // There is no Clear between the two loads, so the table is built up from both. A failure
        // in either one ends the set-up before the test body runs.
        ASSERT_EQ(MLStringTable::Instance().Load(kReviewTexts), 0);
        ASSERT_EQ(MLStringTable::Instance().Load(ImageLib::GetXmlText("languages.xml")), 0);
        MLString::SetLanguage("de");
    }
    void TearDown() override { MLStringTable::Instance().Clear(); }
};

// The client area under a caption bar, in a one-pixel frame.
QImage Framed(QWidget& window)
{
    QImage client = window.grab().toImage();
    const int bar = 24;
    // One pixel of frame on the left and right and one below; the bar itself closes the top. A
    // client of 300 x 100 gives a picture of 302 x 125.
    QImage framed(client.width() + 2, client.height() + bar + 1, QImage::Format_ARGB32);
    // The frame is what remains of this fill once the bar and the client are drawn over it, so it
    // has to come first.
    framed.fill(QColor(60, 90, 140));
    QPainter p(&framed);
    QLinearGradient caption(0, 0, 0, bar);
    caption.setColorAt(0, QColor(92, 130, 190));
    caption.setColorAt(1, QColor(60, 95, 155));
    p.fillRect(QRect(0, 0, framed.width(), bar), caption);
    QFont font(QString::fromLatin1(kUiFontFamily));
    font.setPixelSize(12);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(8, 0, framed.width() - 16, bar), Qt::AlignVCenter | Qt::AlignLeft, window.windowTitle());
    p.drawImage(1, bar, client);
    return framed;
}

// A picture that holds more than the background: the dialog painted its
// controls.
bool PaintedSomething(const QImage& image)
{
    // The reference colour comes from near the bottom edge, in the middle. In a picture from
    // Framed this is the client's last row but one, since the last row of the picture is frame.
    QRgb first = image.pixel(image.width() / 2, image.height() - 3);
    // Every third pixel in both directions is compared, so one sample stands for a 3 x 3 patch and
    // the limit of 100 for roughly 900 pixels that differ from the reference.
    int other = 0;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            other += image.pixel(x, y) != first;
    return other > 100;
}

TEST_F(DialogReview, MessageBoxAndDialogs)
{
    dialogtest::ListingStore store;

    CMessageBoxExt box("ProjectModifyQuitApp", 0x23, 6, nullptr, &store);
    // No modal loop runs in this test, so it calls OnInitDialog itself before showing the box.
    box.OnInitDialog();
    box.show();
    // Ticked so that the picture shows the check box in its marked state.
    box.CheckBox()->setChecked(true);
    QImage boxPicture = Framed(box);
    EXPECT_TRUE(PaintedSomething(boxPicture));
    SaveReviewPicture(boxPicture, "msgbox_yes_no_cancel");
    box.hide();

    CMessageBoxExt disconnect("Disconnect", 0x24, 6, nullptr, &store);
    disconnect.OnInitDialog();
    disconnect.show();
    SaveReviewPicture(Framed(disconnect), "msgbox_disconnect");
    disconnect.hide();

    // A document that is not there, and one that nothing could show: each
    // box names the file, its long path broken to fit.
    for (const char* language : {"de", "en"}) {
        MLString::SetLanguage(language);
        const std::string file
            = std::string("/home/installer/Programme/Nalo-2.1/Documentation/Pemto-Manual-") + language + ".pdf";
        for (const char* key : {"DocumentMissing", "ErrorShellExecuteOpen"}) {
            SCOPED_TRACE(std::string(key) + " " + language);
            CMessageBoxExt box(key, 0x10000040, 1, nullptr, &store);
            // The insert is set before the text is read and before OnInitDialog, so the file's
            // name is already in place when the box is set up.
            box.SetInsert(file);
            // The file must stand on a line of its own, between two line breaks.
            EXPECT_NE(box.Text().find("\r\n" + file + "\r\n"), std::string::npos) << box.Text();
            box.OnInitDialog();
            box.show();
            QImage picture = Framed(box);
            EXPECT_TRUE(PaintedSomething(picture));
            SaveReviewPicture(picture,
                              std::string(key[0] == 'D' ? "msgbox_document_missing_" : "msgbox_not_shown_") + language);
            box.hide();
        }
    }
    // The loop ends in English; the remaining pictures are taken in German again.
    MLString::SetLanguage("de");

    EditValueDlg edit(nullptr, -10, 100, "5");
    // An empty handler takes the place of the beep, so typing in the test makes no sound.
    edit.SetBeep([](int, int) {});
    edit.show();
    // The value -7 lies within the range of -10 to 100 and begins with a minus sign, so the field
    // has to take the sign while the number is still incomplete.
    QTest::keyClicks(edit.Edit(), "-7");
    QImage editPicture = Framed(edit);
    EXPECT_TRUE(PaintedSomething(editPicture));
    SaveReviewPicture(editPicture, "dialog_edit_value");
    edit.hide();

    MemoryStore settingsStore;
    Registry settings(settingsStore);
    settings.SetString("Language", "de");
    // These names match titles in the text table, and the values alternate between 0 and 1. The
    // ListingStore hands the names back in this order, whereas the plain MemoryStore below holds
    // the settings.
    store.WriteInt("NaloMsgBox", "ProjectModifyQuitApp", 0);
    store.WriteInt("NaloMsgBox", "Disconnect", 1);
    store.WriteInt("NaloMsgBox", "KeyExists", 0);
    store.WriteInt("NaloMsgBox", "AcceptChangesOrCancel", 1);
    OptionsDlg options(nullptr, false, &settings, nullptr, &store);
    options.show();
    QImage optionsPicture = Framed(options);
    EXPECT_TRUE(PaintedSomething(optionsPicture));
    SaveReviewPicture(optionsPicture, "dialog_options");
    options.hide();

    // Same stores as before; just the second argument differs, which gives the first-start form of
    // the dialog.
    OptionsDlg firstStart(nullptr, true, &settings, nullptr, &store);
    firstStart.show();
    SaveReviewPicture(Framed(firstStart), "dialog_options_first_start");
    firstStart.hide();
}

}  // namespace
