#include "shell/desktopservices.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QUrl>

QUrl DesktopServices::UrlOf(const std::string& pathOrAddress)
{
    const QString text = QString::fromLatin1(pathOrAddress);
    for (const char* scheme : {"http://", "https://", "mailto:", "file:", "ftp://"})
        if (text.startsWith(QLatin1String(scheme), Qt::CaseInsensitive))
            return QUrl(text);
    return QUrl::fromLocalFile(QFileInfo(text).absoluteFilePath());
}

int DesktopServices::MessageBox(QWidget*, const std::string&, unsigned, int defaultAnswer) { return defaultAnswer; }

int DesktopServices::MessageBoxWithCaption(QWidget*, const std::string&, const std::string&, unsigned) { return 1; }

bool DesktopServices::FileDialog(QWidget* owner, bool save, const std::string& defaultExtension,
                                 const std::string& filter, std::string& path)
{
    QFileDialog dialog(owner);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    std::string suffix = defaultExtension;
    if (!suffix.empty() && suffix.front() == '.')
        suffix.erase(0, 1);
    dialog.setDefaultSuffix(QString::fromLatin1(suffix));
    const std::string qtFilter = NaloMainView::FilterToQt(filter);
    if (!qtFilter.empty())
        dialog.setNameFilter(QString::fromLatin1(qtFilter));
    if (!path.empty())
        dialog.selectFile(QString::fromLatin1(path));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    path = dialog.selectedFiles().first().toLatin1().toStdString();
    return true;
}

bool DesktopServices::EditValue(QWidget*, long long, long long, std::string&) { return false; }

bool DesktopServices::Options(QWidget*, bool, Registry&, ZuvoConsoleIf*) { return false; }

bool DesktopServices::ShellOpen(const std::string& pathOrAddress)
{
    if (pathOrAddress.empty())
        return false;
    return QDesktopServices::openUrl(UrlOf(pathOrAddress));
}
