// The device settings module's definition as the program reads it: module 5
// of the built-in bundle with the placeholders of the shipped settings file
// filled, its forms by id and its options.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/xml.h"
#include "framework/formdef.h"
#include "tests/support/moduleharness.h"

namespace devicetest {

using moduletest::SourceFile;

// Parses the built-in bundle once and serves the module's element, forms and items to the tests.
// The constructor picks the module out of the tree and returns early if the bundle or module is
// absent, which leaves a null module and no forms. Form and Item then record a failure and hand
// back an empty static object, while Module can return null and has to be checked by the caller.
class ShippedModule {
public:
    ShippedModule()
    {
        m_bundle = xmlistream(moduletest::BundleText());
        const xmltag* root = m_bundle.GetRoot();
        const xmltag* bundle = root ? root->FindChild("BundleDef") : nullptr;
        if (bundle == nullptr)
            return;
        for (const xmltag* child : bundle->Children()) {
            const xmltag* id = child->FindChild("ModuleId");
            // The loop does not stop at a match, so the last matching element would win.
            if (child->GetName() == "ModuleDef" && id && id->text == "5")
                m_module = child;
        }
        if (m_module == nullptr)
            return;
        xmlistream forms(m_module->FindChild("Forms"));
        for (auto it = forms.ChildrenBegin(); it != forms.ChildrenEnd(); ++it) {
            FormDef form;
            form.ReadXml(forms, it);
            if (!form.Id.empty())
                m_forms.emplace(form.Id, form);
        }
    }

    const xmltag* Module() const { return m_module; }
    const FormDef& Form(const std::string& id) const
    {
        static const FormDef none;
        const auto it = m_forms.find(id);
        // EXPECT_NE records the failure but carries on, so the end iterator must still be kept
        // from being dereferenced below.
        EXPECT_NE(it, m_forms.end()) << id;
        return it == m_forms.end() ? none : it->second;
    }
    const FormItem& Item(const std::string& form, const std::string& item) const
    {
        static const FormItem none;
        const FormItem* found = Form(form).FindItem(item);
        EXPECT_NE(found, nullptr) << form << "/" << item;
        return found ? *found : none;
    }
    const std::map<std::string, FormDef>& Forms() const { return m_forms; }

private:
    // Must outlive m_module, which points to an element reached through this stream's root.
    xmlistream m_bundle;
    const xmltag* m_module = nullptr;
    std::map<std::string, FormDef> m_forms;
};

inline const ShippedModule& Shipped()
{
    static const ShippedModule module;
    return module;
}

}  // namespace devicetest
