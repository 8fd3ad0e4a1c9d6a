// Registration of the module classes of this library.
#pragma once

class ModuleClassFactory;

// Adds "ProjectModule", "ConnectionsModule", "MonitorModule" to the table.
void RegisterProjectModules(ModuleClassFactory& factory);
