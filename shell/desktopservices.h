// What the main view runs on the desktop: the extended message box, the
// file, value and options dialogs, and the opening of documents and web
// pages by the desktop's own programs.
#pragma once

#include "shell/mainview.h"

class DesktopServices : public ViewServicesIf {
public:
    int MessageBox(QWidget* owner, const std::string& key, unsigned flags, int defaultAnswer) override;
    int MessageBoxWithInsert(QWidget* owner, const std::string& key, const std::string& insert, unsigned flags,
                             int defaultAnswer) override;
    int MessageBoxWithCaption(QWidget* owner, const std::string& key, const std::string& buttonKey,
                              unsigned flags) override;
    bool FileDialog(QWidget* owner, bool save, const std::string& defaultExtension, const std::string& filter,
                    std::string& path) override;
    bool EditValue(QWidget* owner, long long minimum, long long maximum, std::string& value) override;
    bool Options(QWidget* owner, bool firstStart, Registry& settings, ZuvoConsoleIf* console) override;
    bool ShellOpen(const std::string& pathOrAddress) override;

    // The address the desktop is asked to open: a web, mail or file
    // address as it is, anything else as a local file.
    static QUrl UrlOf(const std::string& pathOrAddress);
};
