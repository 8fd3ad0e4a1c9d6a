// The table of module classes the program knows: class name -> create
// function.  Each modules library adds its classes with its own registration
// function (RegisterProjectModules and so on: factory.Register<T>("Class"));
// the application fills one table and hands it to the module manager, which
// registers from it.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "framework/modulemanagerif.h"
#include "framework/modulethread.h"

class ModuleClassFactory {
public:
    using Entry = std::pair<std::string, ModuleCreateFn>;

    // Adds a class; a second registration of the same name is ignored.
    // false when the name was known already or the function is null.
    bool Register(const std::string& className, ModuleCreateFn create);
    // Adds T under that class name; the module manager creates it with its
    // default constructor and gives it the module id as thread id.
    template <class T>
    bool Register(const std::string& className)
    {
        return Register(className, &CreateModuleOf<T>);
    }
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
