/*
 * Keeps the create functions in a plain vector that Find scans from the front, so Entries shows
 * registration order and a name keeps its first function.
 */
#include "framework/moduleregistry.h"

bool ModuleClassFactory::Register(const std::string& className, ModuleCreateFn create)
{
    if (create == nullptr || Find(className) != nullptr)
        return false;
    entries.emplace_back(className, create);
    return true;
}

ModuleCreateFn ModuleClassFactory::Find(const std::string& className) const
{
    for (const Entry& e : entries) {
        if (e.first == className)
            return e.second;
    }
    return nullptr;
}

ModuleClassFactory& ModuleClassFactory::Instance()
{
    static ModuleClassFactory instance;
    return instance;
}
