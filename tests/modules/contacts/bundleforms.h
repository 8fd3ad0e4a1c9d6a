// The forms of the built-in bundle, read as the modules read them, so that
// the tests run against the definitions the program ships.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "core/xml.h"
#include "framework/book.h"
#include "framework/formdef.h"
#include "framework/forms.h"
#include "tests/support/sourcedir/sourcedir.h"

namespace contactstest {

inline std::string ReadSourceFile(const std::string& relative)
{
    std::ifstream in(std::string(NALO_SOURCE_DIR) + "/" + relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The form of that Id in the module definition of that id; an empty form
// (and a test failure) when there is none.
inline FormDef BundleForm(const std::string& moduleId, const std::string& formId)
{
    xmlistream bundle(ReadSourceFile("resources/builtin/bundle.xml"));
    const xmltag* def = bundle.GetRoot()->FindChild("BundleDef");
    if (def != nullptr) {
        for (const xmltag* module : def->Children()) {
            if (module->GetName() != "ModuleDef")
                continue;
            const xmltag* id = module->FindChild("ModuleId");
            if (id == nullptr || id->text != moduleId)
                continue;
            const xmltag* formsElement = module->FindChild("Forms");
            if (formsElement == nullptr)
                break;
            xmlistream reader(formsElement);
            Forms forms;
            forms.ReadXml(reader);
            if (FormEntry* entry = forms.Find(formId))
                return entry->form;
        }
    }
    ADD_FAILURE() << "no form " << formId << " in module " << moduleId;
    return FormDef();
}

// The options module's provider book and the address book, bound to their
// shipped forms.
inline Book ProviderBook()
{
    Book book("SmsProviderBook", "SmsProvider_", 0);
    book.SetFormDef(BundleForm("11", "SmsOutGateways"));
    return book;
}

inline Book AddressBook()
{
    Book book("AddressBook", "Contact_", 0);
    book.SetFormDef(BundleForm("2", "Contact"));
    return book;
}

// Adds a provider; the key is its Id.
inline void AddProvider(Book& book, const std::string& key, const std::string& name, const std::string& line,
                        const std::string& editable = "1")
{
    auto* e = new Entity(key, book.GetFormDef());
    e->SetValue("SmsProviderName", name);
    e->SetValue("SmsProviderLine", line);
    e->SetValue("SmsProviderEditable", editable);
    book.AddEntity(e);
}

}  // namespace contactstest
