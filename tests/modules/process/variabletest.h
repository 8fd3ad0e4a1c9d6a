// The forms "Variable" and "VariableType" of the shipped bundle (its
// placeholders filled from the shipped settings file), books bound to them,
// and entities made from them, for the tests of the variable module's parts.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include "core/xml.h"
#include "framework/book.h"
#include "framework/entity.h"
#include "framework/formdef.h"
#include "framework/settingsfile.h"
#include "tests/support/sourcedir/sourcedir.h"

namespace variabletest {

inline std::string ReadSourceFile(const std::string& relative)
{
    std::ifstream in(std::string(NALO_SOURCE_DIR) + "/" + relative, std::ios::binary);
    EXPECT_TRUE(in.good()) << relative;
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The forms of module 9, by id.
inline const std::map<std::string, FormDef>& ShippedForms()
{
    static const std::map<std::string, FormDef> forms = [] {
        std::map<std::string, FormDef> out;
        const SettingsFile ini(ReadSourceFile("resources/programdir/nalo.ini"));
        xmlistream bundle(ini.Substitute(ReadSourceFile("resources/builtin/bundle.xml")));
        const xmltag* root = bundle.FindPathConst("/BundleDef");
        if (root == nullptr)
            return out;
        for (const xmltag* module : root->Children()) {
            if (module->GetName() != "ModuleDef" || !module->FindChild("ModuleId")
                || module->FindChild("ModuleId")->text != "9")
                continue;
            const xmltag* forms = module->FindChild("Forms");
            if (forms == nullptr)
                break;
            // The form reader walks a document of its own.
            xmlistream reader;
            reader.GetRoot()->AddChild(new xmltag(*forms));
            reader >> XmlHead("Forms");
            for (auto it = reader.ChildrenBegin(); it != reader.ChildrenEnd(); ++it) {
                if (it->first != "FormDef")
                    continue;
                FormDef def;
                def.ReadXml(reader, it);
                out[def.Id] = def;
            }
        }
        return out;
    }();
    return forms;
}

inline const FormDef& VariableForm() { return ShippedForms().at("Variable"); }
inline const FormDef& VariableTypeForm() { return ShippedForms().at("VariableType"); }

// A VariableType entity of the shipped form with the given items.
inline std::unique_ptr<Entity> MakeType(const std::map<std::string, std::string>& items)
{
    auto type = std::make_unique<Entity>(&VariableTypeForm());
    for (const auto& [id, value] : items)
        EXPECT_TRUE(type->SetValue(id, value) || type->GetProperty(id).Is(value)) << id;
    return type;
}

// A library's book of types (key prefix as the library gives it).
inline std::unique_ptr<Book> TypeBook(const std::string& prefix)
{
    auto book = std::make_unique<Book>("LocalVariableTypeBook", prefix, 0);
    book->SetFormDef(VariableTypeForm());
    return book;
}

}  // namespace variabletest
