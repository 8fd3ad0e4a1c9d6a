// The about box: the program's version and where the bundle and the
// language table were loaded from (a file's path, "INTERN" for the built-in
// copy, or "NOT FOUND").
#pragma once

#include <string>

#include "shell/mldialog.h"

class CAboutDlg : public MLDialog {
public:
    static constexpr int DialogIdValue = 100;
    static constexpr int IdPicture = 1001;
    static constexpr int IdVersion = 1003;
    static constexpr int IdBundleSource = 1007;
    static constexpr int IdLanguageSource = 1010;
    static constexpr int IdVersionLabel = 169;
    static constexpr int IdBundleLabel = 170;
    static constexpr int IdLanguageLabel = 171;
    static constexpr int IdOk = 1;

    // version: the program's four version numbers, "a.b.c.d".
    CAboutDlg(QWidget* owner, const std::string& version);

    // The translation of the texts, then the version and the sources.
    bool OnInitDialog() override;

    // "Version a.b.c.d" from the text "a.b.c.d" (missing numbers 0).
    static std::string VersionText(const std::string& version);

private:
    std::string m_version;
};
