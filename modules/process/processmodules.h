// Registration of the module classes of this library.
#pragma once

class ModuleClassFactory;

// Adds "VariableModule", "PlcModule" to the table.
void RegisterProcessModules(ModuleClassFactory& factory);
