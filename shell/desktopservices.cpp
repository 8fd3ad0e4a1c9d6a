/*
 * Carries out requests to the desktop by running modal dialogs or by handing an address to the
 * desktop, and reduces the outcome to plain ints, bools and strings. The dialogs built here live
 * only for the call. The file and value dialogs give their result back through the caller's string
 * and report by bool whether there is one. ShellOpen sends its text through UrlOf, which decides
 * between an address and a local file.
 */
#include "shell/desktopservices.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QUrl>

#include "console/zuvoconsoleif.h"
#include "framework/msgboxflags.h"
#include "platform/files.h"
#include "shell/messageboxext.h"
#include "shell/mldialog.h"

// The scheme is compared without regard to case. Text without one of these schemes, even a bare
// host name, counts as a file and is made absolute against the working directory: "docs/a.pdf"
// with /opt/app as working directory gives /opt/app/docs/a.pdf.
QUrl DesktopServices::UrlOf(const std::string& pathOrAddress)
{
    const QString text = QString::fromLatin1(pathOrAddress);
    for (const char* scheme : {"http://", "https://", "mailto:", "file:", "ftp://"})
        if (text.startsWith(QLatin1String(scheme), Qt::CaseInsensitive))
            return QUrl(text);
    return QUrl::fromLocalFile(QFileInfo(text).absoluteFilePath());
}

int DesktopServices::MessageBox(QWidget* owner, const std::string& key, unsigned flags, int defaultAnswer)
{
    return static_cast<int>(RunMessageBoxExt(owner, key, flags, static_cast<unsigned>(defaultAnswer)));
}

int DesktopServices::MessageBoxWithInsert(QWidget* owner, const std::string& key, const std::string& insert,
                                          unsigned flags, int defaultAnswer)
{
    // The box is built here because the insert has to be set before Run shows it.
    CMessageBoxExt box(key, flags, static_cast<unsigned>(defaultAnswer), owner);
    box.SetInsert(insert);
    return static_cast<int>(box.Run());
}

int DesktopServices::MessageBoxWithCaption(QWidget* owner, const std::string& key, const std::string& buttonKey,
                                           unsigned flags)
{
    return static_cast<int>(RunMessageBoxExtWithButton(owner, key, buttonKey, flags));
}

namespace {

// The file dialog's list with the sizes and dates in the locale of the
// program's language (Qt's file list writes them in the system's).
class FileListInLanguage : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        // Null when the source is some other model; the cells then keep the text that model gives.
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (files && role == Qt::DisplayRole && index.isValid()) {
            const QModelIndex file = mapToSource(index);
            // Folders are left out here, so their size cell stays as Qt fills it.
            if (index.column() == kSizeColumn && !files->isDir(file))
                return QLocale().formattedDataSize(files->size(file));
            if (index.column() == kDateColumn)
                return QLocale().toString(files->lastModified(file), QLocale::ShortFormat);
        }
        return QIdentityProxyModel::data(index, role);
    }

private:
    static constexpr int kSizeColumn = 1;
    static constexpr int kDateColumn = 3;
};

}  // namespace

bool DesktopServices::FileDialog(QWidget* owner, bool save, const std::string& defaultExtension,
                                 const std::string& filter, std::string& path)
{
    UseQtTranslationsOfTable();
    QFileDialog dialog(owner);
    // Qt uses a proxy model only in its own dialog, so a native one would show the list without
    // the texts of FileListInLanguage.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    // The dialog is the proxy's parent and deletes it when this call ends.
    dialog.setProxyModel(new FileListInLanguage(&dialog));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    std::string suffix = defaultExtension;
    // The extension may come with or without its dot: ".xml" and "xml" both become "xml".
    if (!suffix.empty() && suffix.front() == '.')
        suffix.erase(0, 1);
    dialog.setDefaultSuffix(QString::fromLatin1(suffix));
    const std::string qtFilter = NaloMainView::FilterToQt(filter);
    if (!qtFilter.empty())
        dialog.setNameFilter(QString::fromLatin1(qtFilter));
    // A path ending in a slash is the folder the dialog opens in.
    const QString native = QFile::decodeName(QByteArray::fromStdString(platform::ToNativePath(path)));
    if (!path.empty() && path.back() == '/')
        dialog.setDirectory(native);
    else if (!path.empty())
        dialog.selectFile(native);
    for (;;) {
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return false;
        // Paths are single-byte text inside: one that is not cannot be
        // opened or saved later, so it is refused here and the dialog asked
        // again.
        if (platform::NativePathToText(dialog.selectedFiles().first().toStdString(), path))
            return true;
        MessageBox(owner, "PathNotSingleByte", MsgBoxIconError, MsgBoxOkResult);
    }
}

bool DesktopServices::EditValue(QWidget* owner, long long minimum, long long maximum, std::string& value)
{
    EditValueDlg dialog(owner, minimum, maximum, value);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Reached only after acceptance, so cancelling never copies a result back.
    value = dialog.GetResult();
    return true;
}

bool DesktopServices::Options(QWidget* owner, bool firstStart, Registry& settings, ZuvoConsoleIf* console)
{
    OptionsDlg dialog(owner, firstStart, &settings, console);
    dialog.exec();
    // The answer is whether the language changed, not whether the dialog was accepted; the result
    // of exec is ignored.
    return OptionsDlg::LanguageChanged();
}

bool DesktopServices::ShellOpen(const std::string& pathOrAddress)
{
    if (pathOrAddress.empty())
        return false;
    // True means that the desktop took the request, not that the document really opened.
    return QDesktopServices::openUrl(UrlOf(pathOrAddress));
}
