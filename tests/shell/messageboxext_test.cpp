#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <string>
#include <vector>

#include "core/imagelib.h"
#include "platform/settingsstore.h"
#include "shell/messageboxext.h"
#include "tests/shell/dialogfixture.h"
#include "tests/support/guipictures.h"
#include "tests/support/hangguard.h"
#include "tests/support/tempdir.h"

namespace {

using dialogtest::DialogTest;
using dialogtest::InModalLoop;
using dialogtest::ListingStore;

const char* const kSection = "NaloMsgBox";

std::vector<int> ShownButtons(const CMessageBoxExt& box)
{
    std::vector<int> ids;
    for (int id : {1, 6, 7, 2})
        if (!box.Button(id)->isHidden())
            ids.push_back(id);
    return ids;
}

int DefaultButton(const CMessageBoxExt& box)
{
    for (int id : {1, 6, 7, 2})
        if (box.Button(id)->isDefault())
            return id;
    return 0;
}

enum class Icon { None, Error, Question, Warning, Information };

// Tells the drawn icons apart by colour: red and yellow badges, a blue one
// with a question mark or with a letter i.
Icon IconOf(const CMessageBoxExt& box, const CMessageBoxExt& question, const CMessageBoxExt& information)
{
    auto* label = static_cast<QLabel*>(box.Control(CMessageBoxExt::IdIcon));
    QPixmap pixmap = label->pixmap();
    if (pixmap.isNull())
        return Icon::None;
    QImage image = pixmap.toImage();
    QColor bottom = image.pixelColor(8, 26);
    QColor top = image.pixelColor(16, 5);
    if (bottom.red() > 200 && bottom.green() > 150 && bottom.blue() < 80)
        return Icon::Warning;
    if (top.red() > 150 && top.blue() < 100)
        return Icon::Error;
    auto same = [&](const CMessageBoxExt& other) {
        return static_cast<QLabel*>(other.Control(CMessageBoxExt::IdIcon))->pixmap().toImage() == image;
    };
    if (same(question))
        return Icon::Question;
    if (same(information))
        return Icon::Information;
    return Icon::None;
}

struct LookCase {
    unsigned flags;
    unsigned defaultResult;
    std::vector<int> buttons;
    int defaultButton;  // 0: none of the shown ones
    Icon icon;
    bool checkShown;
    bool topmost;
};

TEST_F(DialogTest, FlagsChooseButtonsDefaultIconCheckBoxAndTopmost)
{
    const LookCase cases[] = {
        {0x0, 1, {1}, 1, Icon::None, true, false},
        {0x1 | 0x30, 2, {1, 2}, 2, Icon::Warning, true, false},
        {0x3 | 0x20, 6, {6, 7, 2}, 6, Icon::Question, true, false},
        {0x24, 7, {6, 7}, 7, Icon::Question, true, false},
        {0x10000040, 1, {1}, 1, Icon::Information, false, false},
        {0x40010, 1, {1}, 1, Icon::Error, true, true},
        {0x2 | 0x50, 1, {1}, 1, Icon::None, true, false},  // other button and icon values: OK only, no icon
        {0x5, 1, {1}, 1, Icon::None, true, false},
        {0x4, 1, {6, 7}, 0, Icon::None, true, false},         // a default that is not shown
        {0x30000004, 6, {6, 7}, 6, Icon::None, true, false},  // top bits 0011: still a choice
        {0x10000003 | 0x30, 2, {6, 7, 2}, 2, Icon::Warning, false, false},
    };
    MemoryStore store;
    CMessageBoxExt question("Probe", 0x20, 1, nullptr, &store);
    question.OnInitDialog();
    CMessageBoxExt information("Probe", 0x40, 1, nullptr, &store);
    information.OnInitDialog();
    for (const LookCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << c.flags);
        CMessageBoxExt box("SaveChanges", c.flags, c.defaultResult, nullptr, &store);
        box.OnInitDialog();
        EXPECT_EQ(ShownButtons(box), c.buttons);
        EXPECT_EQ(DefaultButton(box), c.defaultButton);
        EXPECT_EQ(IconOf(box, question, information), c.icon);
        EXPECT_EQ(!box.CheckBox()->isHidden(), c.checkShown);
        EXPECT_EQ(box.IsNoChoice(), !c.checkShown);
        if (!c.checkShown)
            EXPECT_TRUE(box.CheckBox()->isChecked());
        else
            EXPECT_FALSE(box.CheckBox()->isChecked());
        EXPECT_EQ(box.windowFlags().testFlag(Qt::WindowStaysOnTopHint), c.topmost);
    }
}

TEST_F(DialogTest, ControlsSitAtTheirPlacesAndHiddenButtonsLeaveGaps)
{
    MemoryStore store;
    CMessageBoxExt box("SaveChanges", 0x24, 7, nullptr, &store);
    box.OnInitDialog();
    // The places of the template in dialog units of the 8-point dialog font
    // (6 by 13 base units): the icon and the text's top left, and a column
    // of a place for each button beside the text, 12 pixels right of it.
    const QRect text = box.Control(CMessageBoxExt::IdText)->geometry();
    EXPECT_EQ(text.topLeft(), QPoint(54, 16));
    const int column = text.right() + 1 + 12;
    EXPECT_EQ(box.Button(1)->geometry(), QRect(column, 10, 75, 23));
    EXPECT_EQ(box.Button(6)->geometry(), QRect(column, 37, 75, 23));
    EXPECT_EQ(box.Button(7)->geometry(), QRect(column, 65, 75, 23));
    EXPECT_EQ(box.Button(2)->geometry(), QRect(column, 93, 75, 23));
    EXPECT_EQ(box.Control(CMessageBoxExt::IdCheck)->x(), 53);
    EXPECT_EQ(box.Control(CMessageBoxExt::IdCheck)->height(), 18);
    EXPECT_EQ(box.Control(CMessageBoxExt::IdIcon)->geometry().topLeft(), QPoint(9, 10));
    // Yes and No keep the second and third places; the first stays empty.
    EXPECT_TRUE(box.Button(1)->isHidden());
    EXPECT_FALSE(box.Button(6)->isHidden());
}

// The box is as large as its text, icon, buttons and check box need, and
// no larger: a short text makes a small box, a long one a box that shows
// every line; nothing is cut and no empty band is left below the lowest
// control or right of the buttons.
TEST_F(DialogTest, TheBoxFitsItsTextAndItsButtons)
{
    MLStringTable::Instance().Clear();
    ASSERT_EQ(MLStringTable::Instance().Load(ImageLib::GetXmlText("languages.xml")), 0);
    MemoryStore store;
    const struct {
        const char* language;
        const char* key;
        unsigned flags;
        bool small;  // smaller than the template's 474 x 179 each way
        const char* insert = nullptr;
    } cases[] = {
        // The load error's detail after its text, naming a long path.
        {"de", "ErrorLoadingProject", 0x10000030, false,
         "Interner Fehlercode: unexpected end of input: not a file but a folder, a device or a pipe: "
         "/home/installer/Projekte/Kl\xe4ranlage-Nord/Pumpwerk-2/Station.ZuXML"},
        {"en", "ZuXMLNotValid", 0x10000031, false},
        {"de", "ZuXMLNotValid", 0x10000031, false},
        {"en", "KeyExists", 0x0, true},
        {"de", "KeyExists", 0x0, true},
        {"en", "Disconnect", 0x10040024, true},
        {"en", "BusChangedForExistingPlc", 0x31, false},
        {"de", "BusChangedForExistingPlc", 0x31, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.key);
        MLString::SetLanguage(c.language);
        CMessageBoxExt box(c.key, c.flags, 1, nullptr, &store);
        if (c.insert)
            box.SetInsert(c.insert);
        box.OnInitDialog();
        auto* text = static_cast<QLabel*>(box.Control(CMessageBoxExt::IdText));
        // Every line of the text shows, within the template's widest text.
        EXPECT_GE(text->height(), text->heightForWidth(text->width()));
        EXPECT_LE(text->width(), 321);
        const QRect needed = text->fontMetrics().boundingRect(QRect(0, 0, text->width(), 10000),
                                                              Qt::TextWordWrap | Qt::AlignLeft, text->text());
        EXPECT_LE(needed.width(), text->width());
        EXPECT_LE(text->height(), needed.height() + 2);
        // The lowest control and the button column end 12 pixels inside.
        int bottom = std::max(text->geometry().bottom(), box.Control(CMessageBoxExt::IdIcon)->geometry().bottom());
        for (int id : ShownButtons(box))
            bottom = std::max(bottom, box.Button(id)->geometry().bottom());
        QWidget* check = box.Control(CMessageBoxExt::IdCheck);
        if (!check->isHidden()) {
            EXPECT_GT(check->y(), bottom);
            EXPECT_GE(check->width(), check->sizeHint().width());
            bottom = check->geometry().bottom();
        }
        EXPECT_EQ(box.height(), bottom + 1 + 12);
        int right = box.Button(1)->geometry().right();
        if (!check->isHidden())
            right = std::max(right, check->geometry().right());
        EXPECT_EQ(box.width(), right + 1 + 12);
        if (c.small) {
            EXPECT_LT(box.width(), 474);
            EXPECT_LT(box.height(), 179);
        }
        SaveReviewPicture(Snapshot(box), std::string("msgbox-fit-") + c.key + "-" + c.language);
    }
}

TEST_F(DialogTest, TextsComeFromTheTableInTheCurrentLanguage)
{
    MemoryStore store;
    {
        CMessageBoxExt box("SaveChanges", 0x3, 6, nullptr, &store);
        box.OnInitDialog();
        EXPECT_EQ(box.Text(), "Das Projekt wurde ge\xe4ndert.\r\nJetzt speichern?");
        EXPECT_EQ(static_cast<QLabel*>(box.Control(CMessageBoxExt::IdText))->text(),
                  QString::fromLatin1("Das Projekt wurde ge\xe4ndert.\nJetzt speichern?"));
        EXPECT_EQ(box.windowTitle(), QStringLiteral("Projekt"));
        EXPECT_EQ(box.Button(6)->text(), QStringLiteral("Ja"));
        EXPECT_EQ(box.Button(7)->text(), QStringLiteral("Nein"));
        EXPECT_EQ(box.Button(2)->text(), QStringLiteral("Abbrechen"));
        EXPECT_EQ(box.CheckBox()->text(), QStringLiteral("Nicht mehr anzeigen"));
    }
    MLString::SetLanguage("en");
    {
        CMessageBoxExt box("SaveChanges", "Retry", 0x24, nullptr, &store);
        box.OnInitDialog();
        EXPECT_EQ(box.Title(), "Project");
        EXPECT_EQ(box.DefaultResult(), 1u);
        EXPECT_EQ(ShownButtons(box), std::vector<int>{1});  // the button text wins over the flags
        EXPECT_EQ(box.Button(1)->text(), QStringLiteral("Retry"));
    }
    {
        // Unknown ids and button keys show their keys.
        CMessageBoxExt box("NoSuchBox", "NoSuchKey", 0, nullptr, &store);
        box.OnInitDialog();
        EXPECT_EQ(box.Text(), "MsgBox.NoSuchBox.Text");
        EXPECT_EQ(box.windowTitle(), QStringLiteral("MsgBox.NoSuchBox.Title"));
        EXPECT_EQ(box.Button(1)->text(), QStringLiteral("MsgBox.NoSuchKey.Button"));
    }
}

// A text with a placeholder shows the caller's insert in its place, as it
// stands; a path too long for the box is broken after its separators, each
// line within the text's width, and reads whole again without the breaks.
TEST_F(DialogTest, AnInsertStandsInThePlaceholderAndALongPathIsBrokenToFit)
{
    MemoryStore store;
    const std::string deep = "/home/installer/Programme/Nalo/Version-2.1/Installation/Documentation/"
                             "Pemto-Manual-en.pdf";
    const struct {
        const char* language;
        std::string insert;
        std::string before;  // the text up to the insert
        std::string after;
    } cases[] = {
        {"de", "/opt/nalo/Documentation/Pemto-Manual-de.pdf", "Die Datei\r\n", "\r\nfehlt."},
        {"en", deep, "The file\r\n", "\r\nis missing."},
        // A percent sign or a second placeholder in the insert stays as it is.
        {"en", "/tmp/100%s/%d/x.pdf", "The file\r\n", "\r\nis missing."},
        // One long piece without a separator is broken where it must be.
        {"en", "/" + std::string(120, 'x') + ".pdf", "The file\r\n", "\r\nis missing."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.insert);
        MLString::SetLanguage(c.language);
        CMessageBoxExt box("NoFile", 0x10000040, 1, nullptr, &store);
        box.SetInsert(c.insert);
        box.OnInitDialog();
        EXPECT_EQ(box.Text(), c.before + c.insert + c.after);
        auto* label = static_cast<QLabel*>(box.Control(CMessageBoxExt::IdText));
        const QStringList lines = label->text().split(QLatin1Char('\n'));
        ASSERT_GE(lines.size(), 3);
        QString joined;
        for (qsizetype i = 1; i + 1 < lines.size(); ++i) {
            EXPECT_LE(label->fontMetrics().horizontalAdvance(lines[i]), label->width()) << lines[i].toStdString();
            joined += lines[i];
        }
        EXPECT_EQ(joined.toStdString(), c.insert);
        if (c.insert == deep) {
            EXPECT_GT(lines.size(), 3);  // broken ...
            for (qsizetype i = 1; i + 2 < lines.size(); ++i)
                EXPECT_TRUE(lines[i].endsWith(QLatin1Char('/'))) << lines[i].toStdString();  // ... after a "/"
        }
    }
    // A text without a placeholder takes the insert after a blank line (an
    // error box's detail), once.
    CMessageBoxExt plain("SaveChanges", 0x3, 6, nullptr, &store);
    plain.SetInsert("/tmp/x.pdf");
    plain.SetInsert("/tmp/y.pdf");
    EXPECT_EQ(plain.Text(), "The project has changed.\r\nSave it now?\r\n\r\n/tmp/x.pdf");
}

TEST_F(DialogTest, TheProgramIconOfAMessageIdReplacesTheSystemIcon)
{
    MemoryStore store;
    auto iconOf = [&](const std::string& id) {
        CMessageBoxExt box(id, 0x20, 1, nullptr, &store);
        box.OnInitDialog();
        return static_cast<QLabel*>(box.Control(CMessageBoxExt::IdIcon))->pixmap().toImage();
    };
    QImage question = iconOf("SaveChanges");
    QImage disconnect = iconOf("Disconnect");
    ASSERT_FALSE(disconnect.isNull());
    EXPECT_EQ(disconnect.size(), QSize(32, 32));
    EXPECT_NE(disconnect, question);
    EXPECT_EQ(iconOf("DISCONNECT"), disconnect);  // resource names ignore case
    CMessageBoxExt plain("Disconnect", 0x0, 1, nullptr, &store);
    plain.OnInitDialog();
    EXPECT_FALSE(static_cast<QLabel*>(plain.Control(CMessageBoxExt::IdIcon))->pixmap().isNull());
}

TEST_F(DialogTest, EnterPressesTheDefaultAndEscapeGivesCancel)
{
    MemoryStore store;
    {
        CMessageBoxExt box("SaveChanges", 0x24, 7, nullptr, &store);
        unsigned result = InModalLoop(
            box, [&] { QTest::keyClick(&box, Qt::Key_Return); }, [&] { return box.Run(); });
        EXPECT_EQ(result, 7u);
    }
    {
        CMessageBoxExt box("SaveChanges", 0x24, 7, nullptr, &store);
        unsigned result = InModalLoop(
            box, [&] { QTest::keyClick(&box, Qt::Key_Escape); }, [&] { return box.Run(); });
        EXPECT_EQ(result, 2u);  // whatever buttons are shown
    }
}

// The shipped texts give the standard buttons their usual letters, and
// Alt with the letter presses the button in either language.
TEST_F(DialogTest, TheStandardButtonsCarryTheirUsualLettersInBothLanguages)
{
    MLStringTable::Instance().Clear();
    ASSERT_EQ(MLStringTable::Instance().Load(ImageLib::GetXmlText("languages.xml")), 0);
    MemoryStore store;
    const struct {
        const char* language;
        unsigned flags;
        Qt::Key letter;
        unsigned result;
        const char* caption;
    } cases[] = {
        {"en", 0x3, Qt::Key_Y, 6, "&Yes"},       {"en", 0x3, Qt::Key_N, 7, "&No"}, {"en", 0x3, Qt::Key_C, 2, "&Cancel"},
        {"en", 0x1, Qt::Key_O, 1, "&OK"},        {"de", 0x3, Qt::Key_J, 6, "&Ja"}, {"de", 0x3, Qt::Key_N, 7, "&Nein"},
        {"de", 0x3, Qt::Key_A, 2, "&Abbrechen"}, {"de", 0x1, Qt::Key_O, 1, "&OK"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.caption);
        MLString::SetLanguage(c.language);
        // The default is a button the letter does not name.
        CMessageBoxExt box("SaveChanges", c.flags | 0x10000000u, c.result == 2 ? 1u : 2u, nullptr, &store);
        const unsigned result = InModalLoop(
            box,
            [&] {
                EXPECT_EQ(box.Button(static_cast<int>(c.result))->text(), QString::fromLatin1(c.caption));
                box.activateWindow();
                EXPECT_TRUE(QTest::qWaitForWindowActive(&box));
                QTest::keyClick(&box, c.letter, Qt::AltModifier);
                // The button presses itself as a click, a moment later.
                if (!QTest::qWaitFor([&] { return !box.isVisible(); }, kHangGuardMs))
                    box.done(0);  // the letter did nothing: end the loop all the same
            },
            [&] { return box.Run(); });
        EXPECT_EQ(result, c.result);
    }
}

// The letter alone, without Alt, presses its button as in the desktop's own
// boxes; a letter no shown button marks, and a letter with Ctrl, press
// nothing.
TEST_F(DialogTest, ALetterAlonePressesTheButtonItMarks)
{
    MLStringTable::Instance().Clear();
    ASSERT_EQ(MLStringTable::Instance().Load(ImageLib::GetXmlText("languages.xml")), 0);
    MemoryStore store;
    constexpr unsigned kNothing = 99;  // the letter did nothing
    const struct {
        const char* language;
        unsigned flags;
        Qt::Key letter;
        Qt::KeyboardModifiers modifiers;
        unsigned result;
    } cases[] = {
        {"en", 0x4, Qt::Key_N, Qt::NoModifier, 7},
        {"en", 0x4, Qt::Key_Y, Qt::NoModifier, 6},
        {"en", 0x3, Qt::Key_C, Qt::NoModifier, 2},
        {"en", 0x1, Qt::Key_O, Qt::NoModifier, 1},
        {"de", 0x4, Qt::Key_N, Qt::NoModifier, 7},
        {"de", 0x3, Qt::Key_J, Qt::NoModifier, 6},
        {"de", 0x3, Qt::Key_A, Qt::NoModifier, 2},
        {"en", 0x4, Qt::Key_C, Qt::NoModifier, kNothing},
        {"en", 0x4, Qt::Key_N, Qt::ControlModifier, kNothing},
        {"en", 0x4, Qt::Key_N, Qt::ShiftModifier, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + QKeySequence(c.letter | c.modifiers).toString().toStdString());
        MLString::SetLanguage(c.language);
        // The default is a button the letter does not name.
        CMessageBoxExt box("SaveChanges", c.flags | 0x10000000u, c.result == 1 ? 2u : 1u, nullptr, &store);
        const unsigned result = InModalLoop(
            box,
            [&] {
                box.activateWindow();
                EXPECT_TRUE(QTest::qWaitForWindowActive(&box));
                QTest::keyClick(QApplication::focusWidget(), c.letter, c.modifiers);
                if (!QTest::qWaitFor([&] { return !box.isVisible(); }, c.result == kNothing ? 300 : kHangGuardMs))
                    box.done(static_cast<int>(kNothing));
            },
            [&] { return box.Run(); });
        EXPECT_EQ(result, c.result);
    }
}

// One closing of a box and what it leaves in the store.
struct AnswerCase {
    const char* what;
    unsigned flags;
    unsigned defaultResult;
    bool tick;
    int press;  // a button id, or 0 for Escape
    unsigned result;
    int stored;
};

TEST_F(DialogTest, TheStoredAnswerSilencesOnlyWhatTheUserWillGetAgain)
{
    const AnswerCase cases[] = {
        {"ticked, default pressed", 0x24, 7, true, 7, 7, 1},
        {"ticked, another button pressed", 0x24, 7, true, 6, 6, 0},
        {"ticked, Escape on a Yes/No box", 0x24, 6, true, 0, 2, 0},
        {"ticked, Escape where Cancel is the default", 0x1, 2, true, 0, 2, 1},
        {"not ticked", 0x3, 6, false, 6, 6, 0},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryStore store;
        {
            CMessageBoxExt box("SaveChanges", c.flags, c.defaultResult, nullptr, &store);
            EXPECT_FALSE(box.IsSuppressed());
            auto press = [&] {
                if (c.tick)
                    box.CheckBox()->click();
                if (c.press)
                    box.Button(c.press)->click();
                else
                    QTest::keyClick(&box, Qt::Key_Escape);
            };
            EXPECT_EQ(InModalLoop(box, press, [&] { return box.Run(); }), c.result);
        }
        ASSERT_TRUE(store.Has(kSection, "SaveChanges"));
        EXPECT_EQ(store.Int(kSection, "SaveChanges"), c.stored);
        CMessageBoxExt again("SaveChanges", c.flags, c.defaultResult, nullptr, &store);
        EXPECT_EQ(again.IsSuppressed(), c.stored == 1);
        if (c.stored == 1) {
            // Answered at once, nothing shown (a shown box would stall here).
            TestWatchdog watchdog("silenced box");
            EXPECT_EQ(RunMessageBoxExt(nullptr, "SaveChanges", c.flags, c.defaultResult, &store), c.defaultResult);
        }
    }
}

TEST_F(DialogTest, ABoxThatCannotBeSilencedNeitherReadsNorWritesAnAnswer)
{
    MemoryStore store;
    store.WriteInt(kSection, "Other", 1);
    store.WriteInt(kSection, "Forced", 1);  // an answer left from an older box
    CMessageBoxExt box("Forced", 0x10000040, 1, nullptr, &store);
    EXPECT_TRUE(box.IsNoChoice());
    EXPECT_FALSE(box.IsSuppressed());
    EXPECT_EQ(InModalLoop(
                  box, [&] { box.Button(1)->click(); }, [&] { return box.Run(); }),
              1u);

    MemoryStore clean;
    {
        CMessageBoxExt fresh("Forced", 0x10000040, 1, nullptr, &clean);
        EXPECT_EQ(InModalLoop(
                      fresh, [&] { fresh.Button(1)->click(); }, [&] { return fresh.Run(); }),
                  1u);
    }
    EXPECT_FALSE(clean.Has(kSection, "Forced"));
}

TEST_F(DialogTest, TheButtonFormAnswersOneWhenSilencedWhateverItsFlags)
{
    MemoryStore store;
    store.WriteInt(kSection, "SaveChanges", 1);
    TestWatchdog watchdog("silenced box");
    EXPECT_EQ(RunMessageBoxExtWithButton(nullptr, "SaveChanges", "Retry", 0x24, &store), 1u);
    EXPECT_EQ(RunMessageBoxExt(nullptr, "SaveChanges", 0x24, 7, &store), 7u);
}

TEST_F(DialogTest, StoredAnswersAreListedFromTheSettingsFile)
{
    TempDir dir;
    platform::IniSettingsStore ini(dir / "user.ini");
    {
        CMessageBoxExt box("SaveChanges", 0x24, 7, nullptr, &ini);
        InModalLoop(
            box,
            [&] {
                box.CheckBox()->click();
                box.Button(7)->click();
            },
            [&] { return box.Run(); });
    }
    ini.WriteInt(kSection, "Disconnect", 0);
    ini.WriteString(kSection, "Broken", "yes");  // not a number: not listed
    ini.WriteInt("NaloSettings", "FirstStartup", 0);
    std::vector<StoredAnswer> answers = ListStoredAnswers(ini);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].messageId, "Disconnect");
    EXPECT_EQ(answers[0].value, 0);
    EXPECT_EQ(answers[1].messageId, "SaveChanges");
    EXPECT_EQ(answers[1].value, 1);

    MemoryStore sorted;  // lists its values by name
    sorted.WriteInt(kSection, "SaveChanges", 1);
    sorted.WriteInt(kSection, "Disconnect", 0);
    answers = ListStoredAnswers(sorted);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].messageId, "Disconnect");
    ListingStore listing;
    listing.WriteInt(kSection, "B", 1);
    listing.WriteInt(kSection, "A", 0);
    answers = ListStoredAnswers(listing);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].messageId, "B");  // the store's own order
}

}  // namespace
