// The per-user settings store: named integer and text values in sections.
//
// Threads: a store takes calls from one thread at a time (QSettings is
// reentrant, not thread-safe); the program uses the user store from the
// window (GUI) thread only. Separate stores may be used on separate threads.
#pragma once

#include <memory>
#include <string>
#include <vector>

class QSettings;

namespace platform {

class SettingsStoreIf {
public:
    virtual ~SettingsStoreIf() = default;
    // false when the value is absent or not a whole number.
    virtual bool ReadInt(const std::string& section, const std::string& name, int& value) = 0;
    // false when the value is absent.
    virtual bool ReadString(const std::string& section, const std::string& name, std::string& value) = 0;
    virtual void WriteInt(const std::string& section, const std::string& name, int value) = 0;
    virtual void WriteString(const std::string& section, const std::string& name, const std::string& value) = 0;
    // The names of the values of one section, in the store's own order.
    virtual std::vector<std::string> ValueNames(const std::string& section) = 0;
    // Writes what is pending to the medium.
    virtual void Flush() = 0;
};

// A store over an INI file (QSettings). Texts are single-byte ISO-8859-1.
class IniSettingsStore : public SettingsStoreIf {
public:
    // The user's store in the user's configuration directory.
    IniSettingsStore();
    // A store in the given file (tests use a temporary one).
    explicit IniSettingsStore(const std::string& filePath);
    ~IniSettingsStore() override;

    bool ReadInt(const std::string& section, const std::string& name, int& value) override;
    bool ReadString(const std::string& section, const std::string& name, std::string& value) override;
    void WriteInt(const std::string& section, const std::string& name, int value) override;
    void WriteString(const std::string& section, const std::string& name, const std::string& value) override;
    std::vector<std::string> ValueNames(const std::string& section) override;
    void Flush() override;

    std::string FilePath() const;

private:
    std::unique_ptr<QSettings> settings_;
};

// The process-wide user store, created on first use.
SettingsStoreIf& UserSettingsStore();

}  // namespace platform
