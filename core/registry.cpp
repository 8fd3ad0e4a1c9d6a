/*
 * Holds the user's settings in memory between a Load from the settings store and a Save back to
 * it. Getters and setters work on the members alone, addressed by the same names as the stored
 * entries, and a change reaches the store only through Save. One lock covers the members, so a
 * reader on another thread sees the values from before or after a Load, not a mixture. Calls that
 * reach into the string table or the console are made on copies, after the lock is released.
 */
#include "core/registry.h"

#include "core/consoledelaysif.h"
#include "core/mlstring.h"
#include "platform/portlist.h"
#include "platform/settingsstore.h"

namespace {

const char kSection[] = "NaloSettings";
const int kDefaultOpenPortDelay = 5000;
const int kDefaultRemoteConnectDelay = 3500;

// Both ends count as valid: 0 and 60000 pass, -1 and 60001 do not.
bool InDelayRange(int ms) { return ms >= 0 && ms <= Registry::MaxDelay; }

}  // namespace

Registry::Registry() : store_(&platform::UserSettingsStore()) { }

Registry::Registry(platform::SettingsStoreIf& store) : store_(&store) { }

Registry::~Registry() = default;

bool Registry::Load()
{
    // Copied out under the lock so that the string table is called without it.
    std::string language;
    {
        Lock guard(lock_);
        auto readInt = [this](const char* name, int fallback) {
            int v = 0;
            return store_->ReadInt(kSection, name, v) ? v : fallback;
        };
        // A stored 70000 for "OpenPortDelay" is read but refused, giving 5000; the next Save then
        // writes 5000 over it.
        auto readDelay = [&](const char* name, int fallback) {
            int v = readInt(name, fallback);
            return InDelayRange(v) ? v : fallback;
        };
        firstStartup_ = readInt("FirstStartup", 1);
        dontShowConnectDlg_ = readInt("DontShowConnectDlg", 1);
        if (!store_->ReadString(kSection, "Language", language_))
            language_ = "en";
        useOpenPortDelay_ = readInt("UseOpenPortDelay", 1);
        openPortDelay_ = readDelay("OpenPortDelay", kDefaultOpenPortDelay);
        useRemoteConnectDelay_ = readInt("UseRemoteConnectDelay", 1);
        remoteConnectDelay_ = readDelay("RemoteConnectDelay", kDefaultRemoteConnectDelay);
        language = language_;
        // The user's assignment of COM names to serial devices.
        SerialPortMap::Instance().LoadSettings(*store_);
    }
    // Accepts only the table's languages; another code is kept here and
    // saved again, the table keeps its language.
    MLString::SetLanguage(language);
    return true;
}

bool Registry::Save()
{
    Lock guard(lock_);
    // Only the stored value becomes 0. The member is left as it was, so GetInt goes on reporting a
    // first start until the next Load.
    store_->WriteInt(kSection, "FirstStartup", 0);
    store_->WriteInt(kSection, "DontShowConnectDlg", dontShowConnectDlg_);
    store_->WriteString(kSection, "Language", language_);
    store_->WriteInt(kSection, "UseOpenPortDelay", useOpenPortDelay_);
    store_->WriteInt(kSection, "OpenPortDelay", openPortDelay_);
    store_->WriteInt(kSection, "UseRemoteConnectDelay", useRemoteConnectDelay_);
    store_->WriteInt(kSection, "RemoteConnectDelay", remoteConnectDelay_);
    store_->Flush();
    return true;
}

// An unknown name and a stored 0 give the same answer; GetDelay tells them apart by its return
// value.
int Registry::GetInt(const std::string& name)
{
    Lock guard(lock_);
    if (name == "FirstStartup")
        return firstStartup_;
    if (name == "DontShowConnectDlg")
        return dontShowConnectDlg_;
    return 0;
}

void Registry::SetInt(const std::string& name, int value)
{
    Lock guard(lock_);
    if (name == "FirstStartup")
        firstStartup_ = value;
    else if (name == "DontShowConnectDlg")
        dontShowConnectDlg_ = value;
}

bool Registry::GetDelay(const std::string& name, int& value)
{
    Lock guard(lock_);
    if (name == "UseOpenPortDelay")
        value = useOpenPortDelay_;
    else if (name == "OpenPortDelay")
        value = openPortDelay_;
    else if (name == "UseRemoteConnectDelay")
        value = useRemoteConnectDelay_;
    else if (name == "RemoteConnectDelay")
        value = remoteConnectDelay_;
    else
        return false;
    return true;
}

// A refused delay matches no later branch either, so SetDelay("OpenPortDelay", 60001) keeps the
// old value and tells the caller nothing. The two "Use" flags are stored unchecked, as any
// non-zero value means on.
void Registry::SetDelay(const std::string& name, int value)
{
    Lock guard(lock_);
    if (name == "UseOpenPortDelay")
        useOpenPortDelay_ = value;
    else if (name == "OpenPortDelay" && InDelayRange(value))
        openPortDelay_ = value;
    else if (name == "UseRemoteConnectDelay")
        useRemoteConnectDelay_ = value;
    else if (name == "RemoteConnectDelay" && InDelayRange(value))
        remoteConnectDelay_ = value;
}

std::string Registry::GetString(const std::string& name)
{
    Lock guard(lock_);
    return name == "Language" ? language_ : std::string();
}

void Registry::SetString(const std::string& name, const std::string& value)
{
    Lock guard(lock_);
    if (name == "Language")
        language_ = value;
}

// Takes all four values in one locked step, so the console gets settings that belong together even
// if another thread changes them meanwhile.
void Registry::ApplyDelays(ConsoleDelaysIf& console)
{
    bool useOpen, useRemote;
    int open, remote;
    {
        Lock guard(lock_);
        useOpen = useOpenPortDelay_ != 0;
        open = openPortDelay_;
        useRemote = useRemoteConnectDelay_ != 0;
        remote = remoteConnectDelay_;
    }
    // Both calls wait for the console thread: no lock is held meanwhile.
    console.SetOpenPortDelay(useOpen, static_cast<unsigned long>(open));
    // The cast cannot meet a negative number: defaults, Load and SetDelay all keep the delays
    // within 0..MaxDelay.
    console.SetRemoteConnectDelay(useRemote, static_cast<unsigned long>(remote));
}
