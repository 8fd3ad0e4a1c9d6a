// Language texts shared by the form definition tests.
#pragma once

#include <mutex>

#include "core/mlstring.h"

// Loads the keys the form tests rely on into the program-wide table (once;
// loading only adds keys, so other tests' keys are left alone).
inline void LoadFormTestTexts()
{
    static std::once_flag once;
    std::call_once(once, [] {
        MLStringTable::LoadGlobal(
            "<MLStringTable>"
            "<MLString Name=\"FormItem.Helped.FormatHelp\">"
            "<String Lang=\"de\" Value=\"Hilfe\"/><String Lang=\"en\" Value=\"Help\"/></MLString>"
            "<MLString Name=\"FormItem..FormatHelp\">"
            "<String Lang=\"de\" Value=\"nie\"/><String Lang=\"en\" Value=\"never\"/></MLString>"
            "<MLString Name=\"Custom.Help\">"
            "<String Lang=\"de\" Value=\"Eigene\"/><String Lang=\"en\" Value=\"Own\"/></MLString>"
            "<MLString Name=\"Access.R\">"
            "<String Lang=\"de\" Value=\"Lesen\"/><String Lang=\"en\" Value=\"Read\"/></MLString>"
            "<MLString Name=\"Radix.Dec\">"
            "<String Lang=\"de\" Value=\"Dezimal\"/><String Lang=\"en\" Value=\"Decimal\"/></MLString>"
            "</MLStringTable>");
    });
}
