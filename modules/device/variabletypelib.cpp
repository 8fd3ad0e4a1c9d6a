/*
 * Carries variable types and device lists from the modules that own devices to the modules that
 * use them. The provider half gathers its consumers, turns a device book into a map of key to
 * name, and hands out that map together with its local book. The consumer half keeps one map per
 * provider and searches them all for a name. Users have to be entered and the device map built
 * before a publication, since Publish sends whatever the lists and the map hold at that moment.
 */
#include "modules/device/variabletypelib.h"

#include <memory>

#include "framework/modulethread.h"

VariableTypeLib::VariableTypeLib(const std::string& keyPrefix) : m_localBook("LocalVariableTypeBook", keyPrefix, 0) { }

VariableTypeLib::~VariableTypeLib() = default;

void VariableTypeLib::ResolveUsers(ModuleThread& owner)
{
    // The count ends at the first index without a linked module, not at the first null user. The
    // lists are not cleared, so a second run would enter each user twice.
    for (int n = 0; owner.GetLinkedModuleId(VariableTypeLibUserIf::LinkName, n) != -1; ++n)
        if (auto* user = owner.ResolveLink<VariableTypeLibUserIf>(VariableTypeLibUserIf::LinkName, n))
            m_typeUsers.push_back(user);
    for (int n = 0; owner.GetLinkedModuleId(DeviceLibUserIf::LinkName, n) != -1; ++n)
        if (auto* user = owner.ResolveLink<DeviceLibUserIf>(DeviceLibUserIf::LinkName, n))
            m_deviceUsers.push_back(user);
}

void VariableTypeLib::BuildDeviceMap(const Book& devices, bool withPath)
{
    m_deviceMap.clear();
    for (const auto& [key, entity] : devices) {
        std::string name = entity->GetDisplayName();
        if (withPath) {
            const Property& path = entity->GetProperty("ProductPath");
            if (!path.IsEmpty())
                name += "-" + path.GetValue();
        }
        m_deviceMap[entity->GetKeyProperty().GetValue()] = name;
    }
}

void VariableTypeLib::Publish(bool handOver)
{
    for (DeviceLibUserIf* user : m_deviceUsers)
        user->SetDevices(this, m_deviceMap);
    // Copies go out first because TakeAll empties the book: with three users and handOver, users 0
    // and 1 get copies and user 2 the entries. Without users the book keeps its entries even with
    // handOver.
    for (size_t n = 0; n < m_typeUsers.size(); ++n) {
        const bool last = handOver && n + 1 == m_typeUsers.size();
        m_typeUsers[n]->OnVariableTypes(this, last ? m_localBook.TakeAll() : std::make_unique<Book>(m_localBook));
    }
}

void VariableTypeLib::WriteDeviceVariables(const std::string& deviceKey, xmlostream& out)
{
    for (VariableTypeLibUserIf* user : m_typeUsers)
        user->WriteDeviceVariables(deviceKey, out);
}

void VariableTypeLib::ReadDeviceVariables(const std::string& deviceKey, const std::string& basePath,
                                          const xmltag* element)
{
    for (VariableTypeLibUserIf* user : m_typeUsers)
        user->ReadDeviceVariables(deviceKey, basePath, element);
}

DeviceLibUser::~DeviceLibUser() = default;

int DeviceLibUser::SetDevices(const VariableTypeLibIf* provider, const DeviceMap& devices)
{
    m_providers[provider] = devices;
    return 0;
}

std::string DeviceLibUser::DeviceName(const std::string& deviceKey) const
{
    // The map is ordered by provider address, so the order of publication does not decide which
    // name wins for a key listed twice.
    for (const auto& [provider, devices] : m_providers) {
        auto it = devices.find(deviceKey);
        if (it != devices.end())
            return it->second;
    }
    return std::string();
}
