// The table of module classes the program knows: class name -> create
// function.  Each modules library adds its classes with its own registration
// function (RegisterProjectModules and so on); the application fills one
// table and hands it to the module manager, which registers from it.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "framework/modulemanagerif.h"

class ModuleClassFactory {
public:
    using Entry = std::pair<std::string, ModuleCreateFn>;

    // Adds a class; a second registration of the same name is ignored.
    // false when the name was known already or the function is null.
    bool Register(const std::string& className, ModuleCreateFn create);
    // The create function of a class, or null.
    ModuleCreateFn Find(const std::string& className) const;
    // Every class in registration order.
    const std::vector<Entry>& Entries() const { return entries; }
    bool Empty() const { return entries.empty(); }

    // The program-wide table, filled by the application at start-up.
    static ModuleClassFactory& Instance();

private:
    std::vector<Entry> entries;
};
