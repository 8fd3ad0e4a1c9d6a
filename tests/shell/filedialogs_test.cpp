// The desktop's file dialogs as the view runs them: Qt's own texts in the
// interface language, and the folder a dialog starts in.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QPushButton>
#include <QTimer>

#include <string>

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
};

OpenDialog RunFileDialog(bool save, const std::string& path)
{
    TestWatchdog dog("file dialog", std::chrono::seconds(60));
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

}  // namespace
