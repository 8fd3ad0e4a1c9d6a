#include "shell/fonts.h"

#include <QByteArray>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QRawFont>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

const char* const kTahomaFolders[] = {
    "/usr/share/wine/fonts",
    "/usr/share/fonts/truetype/wine",
    "/usr/lib/wine/fonts",
};

uint32_t ReadUint(const QByteArray& data, qsizetype at, int bytes)
{
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | static_cast<uint8_t>(data.at(at + i));
    return value;
}

// Where the table of that tag lies in a TrueType file; -1 when it has none
// (or the file is too short for its table directory).
qsizetype TableOffset(const QByteArray& face, const char* tag)
{
    if (face.size() < 12)
        return -1;
    const int tables = static_cast<int>(ReadUint(face, 4, 2));
    for (int i = 0; i < tables; ++i) {
        const qsizetype record = 12 + 16 * static_cast<qsizetype>(i);
        if (record + 16 > face.size())
            return -1;
        if (face.mid(record, 4) == QByteArray(tag, 4)) {
            const qsizetype offset = ReadUint(face, record + 8, 4);
            return offset < face.size() ? offset : -1;
        }
    }
    return -1;
}

// The bold face of the program's font folder gives its slash and backslash
// about twice the room after the ink that its letters and digits have, so
// that a bold "TCP/IP" reads "TCP/ IP". Both get the room the letters and
// digits have after their ink (the median); their ink stays where it is. A
// face whose marks have no more room than that comes back as it was.
QByteArray WithEvenBreakMarks(QByteArray face)
{
    QRawFont raw(face, 12, QFont::PreferNoHinting);
    if (!raw.isValid())
        return face;
    raw.setPixelSize(raw.unitsPerEm());  // metrics in font units
    const qsizetype hhea = TableOffset(face, "hhea");
    const qsizetype hmtx = TableOffset(face, "hmtx");
    if (hhea < 0 || hmtx < 0 || hhea + 36 > face.size())
        return face;
    const uint32_t metrics = ReadUint(face, hhea + 34, 2);  // glyphs with an advance of their own
    const auto roomAfter = [&raw](quint32 glyph) {
        const QList<QPointF> advance = raw.advancesForGlyphIndexes(QList<quint32>{glyph}, QRawFont::UseDesignMetrics);
        return advance.isEmpty() ? 0.0 : advance.front().x() - raw.boundingRect(glyph).right();
    };
    std::vector<double> rooms;
    for (const quint32 glyph :
         raw.glyphIndexesForString(QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")))
        if (glyph != 0)
            rooms.push_back(roomAfter(glyph));
    if (rooms.empty())
        return face;
    std::nth_element(rooms.begin(), rooms.begin() + static_cast<std::ptrdiff_t>(rooms.size() / 2), rooms.end());
    const double usual = rooms[rooms.size() / 2];
    for (const quint32 glyph : raw.glyphIndexesForString(QStringLiteral("/\\"))) {
        const qsizetype at = hmtx + 4 * static_cast<qsizetype>(glyph);
        if (glyph == 0 || glyph >= metrics || at + 2 > face.size() || roomAfter(glyph) <= usual)
            continue;
        const long advance = std::lround(raw.boundingRect(glyph).right() + usual);
        if (advance <= 0 || advance >= static_cast<long>(ReadUint(face, at, 2)))
            continue;
        face[at] = static_cast<char>((advance >> 8) & 0xFF);
        face[at + 1] = static_cast<char>(advance & 0xFF);
    }
    return face;
}

bool RegisterTahoma()
{
    static bool registered = false;
    if (registered)
        return true;
    for (const char* folder : kTahomaFolders) {
        bool any = false;
        for (const char* file : {"tahoma.ttf", "tahomabd.ttf"}) {
            QFile path(QString::fromLatin1(folder) + QLatin1Char('/') + QLatin1String(file));
            if (!path.open(QIODevice::ReadOnly))
                continue;
            const QByteArray face = path.readAll();
            const bool bold = QLatin1String(file) == QLatin1String("tahomabd.ttf");
            if (QFontDatabase::addApplicationFontFromData(bold ? WithEvenBreakMarks(face) : face) >= 0)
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
