// The desktop's file dialogs as the view runs them: Qt's own texts in the
// interface language, and the folder a dialog starts in.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/mlstring.h"
#include "shell/desktopservices.h"
#include "shell/mldialog.h"
#include "tests/support/guipictures.h"
#include "tests/support/tempdir.h"
#include "tests/support/watchdog.h"

namespace {

bool QtHasGermanTexts()
{
    return QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_de.qm"));
}

// What the file dialog shows while it is open: its Cancel button's text and
// the folder it lists; the dialog is then cancelled.
struct OpenDialog {
    QString cancel;
    QString folder;
    // The size and the date the list shows for the file named (or empty).
    QString size;
    QString date;
};

// The texts of the detail list's row of that file, once the list has it.
void ReadRow(QFileDialog& dialog, const QString& name, OpenDialog& seen)
{
    auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (list == nullptr || list->model() == nullptr) {
        ADD_FAILURE() << "no detail list";
        return;
    }
    for (int round = 0; round < 500 && seen.date.isEmpty(); ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        const QAbstractItemModel& files = *list->model();
        for (int row = 0; row < files.rowCount(list->rootIndex()); ++row) {
            if (files.index(row, 0, list->rootIndex()).data().toString() != name)
                continue;
            seen.size = files.index(row, 1, list->rootIndex()).data().toString();
            seen.date = files.index(row, 3, list->rootIndex()).data().toString();
        }
    }
}

OpenDialog RunFileDialog(bool save, const std::string& path, const QString& rowOf = {})
{
    TestWatchdog dog("file dialog");
    OpenDialog seen;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            ADD_FAILURE() << "no file dialog";
            return;
        }
        if (auto* buttons = dialog->findChild<QDialogButtonBox*>())
            if (QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel))
                seen.cancel = cancel->text();
        seen.folder = dialog->directory().absolutePath();
        if (!rowOf.isEmpty())
            ReadRow(*dialog, rowOf, seen);
        SaveReviewPicture(Snapshot(*dialog), "filedialog-" + MLString::GetLanguage() + (save ? "-save" : "-open"));
        dialog->reject();
    });
    DesktopServices services;
    std::string chosen = path;
    EXPECT_FALSE(services.FileDialog(nullptr, save, ".ZuXML", "Projects (*.ZuXML)|*.ZuXML||", chosen));
    EXPECT_EQ(chosen, path);  // cancelled: unchanged
    return seen;
}

class FileDialogTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        MLString::SetLanguage("de");
        UseQtTranslations("en");
    }
};

// Qt's own texts follow the language of the language table, both ways.
TEST_F(FileDialogTest, QtsOwnTextsFollowTheInterfaceLanguage)
{
    if (!QtHasGermanTexts())
        GTEST_SKIP() << "Qt's German translations are not installed (qt6-translations-l10n)";
    MLString::SetLanguage("de");
    EXPECT_TRUE(RunFileDialog(true, "").cancel.contains(QStringLiteral("Abbrechen")));
    {
        QDialogButtonBox buttons(QDialogButtonBox::Cancel);
        EXPECT_TRUE(buttons.button(QDialogButtonBox::Cancel)->text().contains(QStringLiteral("Abbrechen")));
    }
    MLString::SetLanguage("en");
    EXPECT_TRUE(RunFileDialog(false, "").cancel.contains(QStringLiteral("Cancel")));
    EXPECT_TRUE(UseQtTranslations("de"));
    EXPECT_TRUE(UseQtTranslations("de"));  // the one in use: nothing changes
    {
        QDialogButtonBox buttons(QDialogButtonBox::Cancel);
        EXPECT_TRUE(buttons.button(QDialogButtonBox::Cancel)->text().contains(QStringLiteral("Abbrechen")));
    }
    EXPECT_TRUE(UseQtTranslations("en"));
    QDialogButtonBox buttons(QDialogButtonBox::Cancel);
    EXPECT_FALSE(buttons.button(QDialogButtonBox::Cancel)->text().contains(QStringLiteral("Abbrechen")));
}

// A path that ends in a slash is the folder the dialog lists; a file's path
// lists the file's folder.
TEST_F(FileDialogTest, TheDialogListsTheFolderItIsGiven)
{
    TempDir folder("nalo-dialogs");
    const std::string path = folder.Path().string();
    EXPECT_EQ(RunFileDialog(true, path + "/").folder.toStdString(), path);
    EXPECT_EQ(RunFileDialog(false, path + "/project.ZuXML").folder.toStdString(), path);
}

// The list's sizes and dates are written as the interface language writes
// them (not as the system's locale does), after a switch too; the names of
// the month in Qt's calendars likewise.
TEST_F(FileDialogTest, TheListsSizesAndDatesFollowTheInterfaceLanguage)
{
    TempDir folder("nalo-dialogs");
    const std::string file = folder.Path().string() + "/project.ZuXML";
    std::ofstream(file) << std::string(1536, 'x');
    const QDateTime changed(QDate(2026, 12, 17), QTime(14, 7));
    const timespec times[2] = {{changed.toSecsSinceEpoch(), 0}, {changed.toSecsSinceEpoch(), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    struct Case {
        const char* language;
        std::vector<const char*> date;  // parts of the date's text
        const char* size;
        const char* month;
    };
    const Case cases[] = {
        {"de", {"17.12.", "14:07"}, "1,5", "Dezember"},
        {"en", {"12/17/", "2:07"}, "1.5", "December"},
        {"de", {"17.12.", "14:07"}, "1,5", "Dezember"},
    };
    QCalendarWidget before;  // a calendar of a window that is there already
    before.setSelectedDate(QDate(2026, 12, 17));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        MLString::SetLanguage(c.language);
        const OpenDialog seen = RunFileDialog(false, file, QStringLiteral("project.ZuXML"));
        for (const char* part : c.date)
            EXPECT_TRUE(seen.date.contains(QString::fromLatin1(part))) << seen.date.toStdString();
        EXPECT_FALSE(seen.date.contains(QStringLiteral("Dec"))) << seen.date.toStdString();
        EXPECT_TRUE(seen.size.startsWith(QString::fromLatin1(c.size))) << seen.size.toStdString();
        auto* month = before.findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
        ASSERT_NE(month, nullptr);
        EXPECT_EQ(month->text().toStdString(), c.month);
    }
}

}  // namespace
