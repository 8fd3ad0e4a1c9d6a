// The user's own settings, kept in the per-user settings store (section
// "NaloSettings"): first start, connect dialog, user interface language and
// the two connection delays.
#pragma once

#include <string>

#include "core/threads.h"

class ConsoleDelaysIf;
namespace platform {
class SettingsStoreIf;
}

class Registry {
public:
    // Delays are whole milliseconds in this range; stored values outside it
    // read as the defaults.
    static constexpr int MaxDelay = 60000;

    // Over the user's settings store.
    Registry();
    // Over another store (not owned; it must outlive the object).
    explicit Registry(platform::SettingsStoreIf& store);
    virtual ~Registry();

    // Reads every value, an absent or unreadable one taking its default, and
    // makes the language current. Always true.
    bool Load();
    // Writes every value ("FirstStartup" always as 0). Always true.
    bool Save();

    // "FirstStartup", "DontShowConnectDlg"; 0 for other names.
    int GetInt(const std::string& name);
    void SetInt(const std::string& name, int value);
    // "UseOpenPortDelay", "OpenPortDelay", "UseRemoteConnectDelay",
    // "RemoteConnectDelay"; false (value untouched) for other names.
    bool GetDelay(const std::string& name, int& value);
    // A delay outside 0..MaxDelay changes nothing.
    void SetDelay(const std::string& name, int value);
    // "Language"; "" for other names.
    std::string GetString(const std::string& name);
    // Stores the code only; it becomes current at the next Load.
    void SetString(const std::string& name, const std::string& value);

    void ApplyDelays(ConsoleDelaysIf& console);

private:
    CritSec lock_;
    platform::SettingsStoreIf* store_;
    int firstStartup_ = 1;
    int dontShowConnectDlg_ = 1;
    std::string language_ = "de";
    int useOpenPortDelay_ = 1;
    int openPortDelay_ = 5000;
    int useRemoteConnectDelay_ = 1;
    int remoteConnectDelay_ = 3500;
};
