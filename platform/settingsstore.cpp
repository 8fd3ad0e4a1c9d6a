/*
 * Keeps settings in a QSettings INI file under keys of the form "section/name". Key builds these
 * for reads and writes, while ValueNames enters the section as a group to list it. Names and texts
 * are converted as Latin-1 in both directions, and Flush has QSettings write pending changes out.
 */
#include "platform/settingsstore.h"

#include <QSettings>
#include <QString>
#include <QVariant>

#include <charconv>

namespace platform {
namespace {

QString Key(const std::string& section, const std::string& name)
{
    return QString::fromLatin1(section.data(), static_cast<qsizetype>(section.size())) + '/'
        + QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

QString Text(const std::string& s) { return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

IniSettingsStore::IniSettingsStore()
    : settings_(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, "Nalo", "Nalo"))
{
}

// The file path uses the local 8-bit encoding, unlike the Latin-1 values; FilePath converts it
// back the same way.
IniSettingsStore::IniSettingsStore(const std::string& filePath)
    : settings_(std::make_unique<QSettings>(QString::fromLocal8Bit(filePath.c_str()), QSettings::IniFormat))
{
}

IniSettingsStore::~IniSettingsStore() = default;

bool IniSettingsStore::ReadInt(const std::string& section, const std::string& name, int& value)
{
    QVariant v = settings_->value(Key(section, name));
    if (!v.isValid())
        return false;
    QByteArray text = v.toString().trimmed().toLatin1();
    int parsed = 0;
    auto [end, ec] = std::from_chars(text.constData(), text.constData() + text.size(), parsed);
    // The whole trimmed text must be a number: " 12 " gives 12, while "12x" and an empty text fail
    // and leave value untouched.
    if (ec != std::errc() || end != text.constData() + text.size() || text.isEmpty())
        return false;
    value = parsed;
    return true;
}

bool IniSettingsStore::ReadString(const std::string& section, const std::string& name, std::string& value)
{
    QVariant v = settings_->value(Key(section, name));
    if (!v.isValid())
        return false;
    value = v.toString().toLatin1().toStdString();
    return true;
}

void IniSettingsStore::WriteInt(const std::string& section, const std::string& name, int value)
{
    settings_->setValue(Key(section, name), value);
}

void IniSettingsStore::WriteString(const std::string& section, const std::string& name, const std::string& value)
{
    settings_->setValue(Key(section, name), Text(value));
}

std::vector<std::string> IniSettingsStore::ValueNames(const std::string& section)
{
    std::vector<std::string> names;
    settings_->beginGroup(Text(section));
    // childKeys leaves out keys in nested groups.
    for (const QString& key : settings_->childKeys())
        names.push_back(key.toLatin1().toStdString());
    // Must match beginGroup, or later keys would be looked up inside this section.
    settings_->endGroup();
    return names;
}

void IniSettingsStore::Flush() { settings_->sync(); }

std::string IniSettingsStore::FilePath() const { return settings_->fileName().toLocal8Bit().toStdString(); }

SettingsStoreIf& UserSettingsStore()
{
    // Construction is thread-safe by the language; the calls made on the store afterwards are not.
    static IniSettingsStore store;
    return store;
}

}  // namespace platform
