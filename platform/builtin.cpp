/*
 * Serves files compiled into the program as Qt resources. The first call of a public function
 * registers the resources and builds one catalogue, which is only read afterwards. ReadBuiltin
 * finds a file in it by type and name, while ProgramIconPictures needs it just for the
 * registration and then reads the icon folder itself.
 */
#include "platform/builtin.h"

#include <QDirIterator>
#include <QFile>
#include <QString>

#include <algorithm>
#include <map>
#include <mutex>

// Stays outside the namespace because Q_INIT_RESOURCE declares a function and does not work inside
// one.
static void InitBuiltinResources()
{
    // The resource object lives in a static library; naming it here makes
    // the linker keep it in every program that reads built-in copies.
    Q_INIT_RESOURCE(nalo_builtin);
}

namespace platform {
namespace {

const char kRoot[] = ":/nalo/builtin";

std::string Upper(std::string s)
{
    for (char& c : s) {
        unsigned char u = c;
        // Latin-1 small letters lie 0x20 above their capitals, so 0xE4 becomes 0xC4. 0xF7 is the
        // division sign and stays.
        if ((u >= 'a' && u <= 'z') || (u >= 0xE0 && u <= 0xFE && u != 0xF7))
            c = static_cast<char>(u - 0x20);
    }
    return s;
}

std::string TypeOf(const std::string& upperName)
{
    auto endsWith = [&](const char* ext) {
        std::string e = ext;
        return upperName.size() >= e.size() && upperName.compare(upperName.size() - e.size(), e.size(), e) == 0;
    };
    if (endsWith(".PNG"))
        return "PNG";
    if (endsWith(".INI"))
        return "INI";
    // Any other ending, or none, counts as XML.
    return "XML";
}

struct Catalogue {
    std::map<std::string, QString> paths;  // type + "/" + upper-case name -> resource path
    std::vector<std::string> names;
};

const Catalogue& GetCatalogue()
{
    static std::once_flag once;
    static Catalogue cat;
    // Concurrent first callers wait here until the catalogue is complete.
    std::call_once(once, [] {
        InitBuiltinResources();
        QDirIterator it(kRoot, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QString path = it.next();
            std::string name = it.fileName().toLatin1().toStdString();
            std::string upper = Upper(name);
            // If two folders hold the same name, emplace keeps the first path found, while names
            // lists both.
            cat.paths.emplace(TypeOf(upper) + "/" + upper, path);
            cat.names.push_back(name);
        }
    });
    return cat;
}

}  // namespace

bool ReadBuiltin(const std::string& type, const std::string& name, std::string& bytes)
{
    const Catalogue& cat = GetCatalogue();
    // The type is matched as given, so it must be PNG, INI or XML in capitals; the name may come
    // in any case.
    auto it = cat.paths.find(type + "/" + Upper(name));
    if (it == cat.paths.end())
        return false;
    QFile file(it->second);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray data = file.readAll();
    bytes.assign(data.constData(), static_cast<size_t>(data.size()));
    return true;
}

std::vector<std::string> BuiltinNames() { return GetCatalogue().names; }

std::vector<Picture> ProgramIconPictures()
{
    GetCatalogue();  // the resource is registered then
    std::vector<Picture> pictures;
    QDirIterator it(QStringLiteral(":/nalo/icon"), QDir::Files);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray data = file.readAll();
        Picture picture = DecodePicture(std::string(data.constData(), static_cast<size_t>(data.size())));
        if (!picture.isNull())
            pictures.push_back(std::move(picture));
    }
    // The narrowest picture comes first, whatever order the folder was read in.
    std::sort(pictures.begin(), pictures.end(),
              [](const Picture& a, const Picture& b) { return a.width() < b.width(); });
    return pictures;
}

}  // namespace platform
