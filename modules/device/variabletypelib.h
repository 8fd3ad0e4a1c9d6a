// The two sides of a device library. VariableTypeLib is the provider mix-in
// of the modules that own devices (the device settings module, the PLC
// module): their VariableType entities in a local book and their device
// list. DeviceLibUser is the consumer mix-in that keeps every provider's
// device list. Nothing is shared between threads: device lists go by a
// waiting call that the consumer copies, and each consumer of variable
// types gets its own copy of the local book.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "framework/book.h"
#include "modules/interfaces/devicelibif.h"
#include "modules/interfaces/variabletypelibif.h"

class ModuleThread;
class xmlostream;
class xmltag;

class VariableTypeLib : public VariableTypeLibIf {
public:
    // The local book "LocalVariableTypeBook" with that key prefix, keys
    // counted from 0.
    explicit VariableTypeLib(const std::string& keyPrefix);
    ~VariableTypeLib() override;

    // Every link "VariableTypeLibUserIf" and "DeviceLibUserIf" of the owner,
    // in link order, into the two user lists (links to modules without the
    // interface are passed over). Run once when the owner's user interface
    // starts.
    void ResolveUsers(ModuleThread& owner);
    void AddTypeUser(VariableTypeLibUserIf* user) { m_typeUsers.push_back(user); }
    void AddDeviceUser(DeviceLibUserIf* user) { m_deviceUsers.push_back(user); }

    // Device key (the entity's key) to display name for every entity of the
    // owner's device book; with withPath a non-empty "ProductPath" follows
    // the name after "-".
    void BuildDeviceMap(const Book& devices, bool withPath);

    // Asks every consumer of variable types, in list order, to write or
    // read its variables of that device (sent calls).
    void WriteDeviceVariables(const std::string& deviceKey, xmlostream& out);
    void ReadDeviceVariables(const std::string& deviceKey, const std::string& basePath, const xmltag* element);

    Book& GetLocalBook() { return m_localBook; }
    const Book& GetLocalBook() const { return m_localBook; }
    const DeviceMap& GetDeviceMap() const { return m_deviceMap; }

protected:
    // The publication, run by the owner on its own thread: the device map
    // to every device-list consumer (each call waits until the consumer has
    // copied it), then a new copy of the local book to every consumer of
    // variable types (posted).  With handOver the owner needs its local
    // book no more: the last consumer gets the entries themselves and the
    // local book is left empty (Book::TakeAll).
    void Publish(bool handOver = false);

    std::vector<VariableTypeLibUserIf*> m_typeUsers;  // not owned
    std::vector<DeviceLibUserIf*> m_deviceUsers;      // not owned
    Book m_localBook;
    DeviceMap m_deviceMap;
};

class DeviceLibUser : public DeviceLibUserIf {
public:
    ~DeviceLibUser() override;

    // Replaces the copy of that provider's list. Pure: the owning module's
    // stub brings the call into its own thread, whose handler then calls
    // DeviceLibUser::SetDevices.
    int SetDevices(const VariableTypeLibIf* provider, const DeviceMap& devices) override = 0;

    // The display name of a device key from the first provider that lists
    // it; empty when none does.
    std::string DeviceName(const std::string& deviceKey) const;

private:
    std::map<const VariableTypeLibIf*, DeviceMap> m_providers;
};
