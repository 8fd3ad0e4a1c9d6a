#include "shell/fonts.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QString>
#include <QStringList>

namespace {

const char* const kTahomaFolders[] = {
    "/usr/share/wine/fonts",
    "/usr/share/fonts/truetype/wine",
    "/usr/lib/wine/fonts",
};

bool RegisterTahoma()
{
    static bool registered = false;
    if (registered)
        return true;
    for (const char* folder : kTahomaFolders) {
        bool any = false;
        for (const char* file : {"tahoma.ttf", "tahomabd.ttf"}) {
            QString path = QString::fromLatin1(folder) + QLatin1Char('/') + QLatin1String(file);
            if (QFile::exists(path) && QFontDatabase::addApplicationFont(path) >= 0)
                any = true;
        }
        if (any) {
            registered = true;
            return true;
        }
    }
    return false;
}

}  // namespace

std::string FontSearchPath()
{
    std::string path;
    for (const char* folder : kTahomaFolders) {
        if (!path.empty())
            path += ':';
        path += folder;
    }
    return path;
}

bool SetUpShellFonts()
{
    bool found = RegisterTahoma();
    QFont::insertSubstitutions(QString::fromLatin1(kUiFontFamily),
                               {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
    QFont::insertSubstitutions(QString::fromLatin1(kFixedFontFamily),
                               {QStringLiteral("Liberation Mono"), QStringLiteral("DejaVu Sans Mono")});
    return found;
}

QFont UiFont(int pixelSize, bool bold)
{
    QFont font(QString::fromLatin1(kUiFontFamily));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}
