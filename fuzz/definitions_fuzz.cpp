// The loading of definition files: the bundle with its module definitions
// and main menu, and the task and form definitions a module reads from its
// own definition.  Any byte string is either read or raises xmlexception,
// the one error the loaders report; anything else escaping is a fault.
#include <cstdint>
#include <memory>
#include <string>

#include "core/xml.h"
#include "framework/formdef.h"
#include "framework/forms.h"
#include "framework/moduledef.h"
#include "framework/taskdef.h"

namespace {

bool IsElement(const xmlchild_iterator& it, const char* name)
{
    return it->second != nullptr && it->first == name && it->second->GetKind() == xmltag_def::KindElem;
}

// What a module reads from its definition: task groups, then forms.
void ReadModuleParts(xmlistream& reader)
{
    for (auto it = reader.ChildrenBegin(); it != reader.ChildrenEnd(); ++it) {
        if (IsElement(it, "TaskDef")) {
            TaskDef tasks;
            tasks.ReadXml(reader, it);
        } else if (IsElement(it, "Forms")) {
            reader >> XmlHead("Forms");
            Forms forms;
            forms.ReadXml(reader);
            reader >> XmlFoot();
        } else if (IsElement(it, "FormDef")) {
            FormDef form;
            form.ReadXml(reader, it);
            FormDef copy(form);
            (void)copy.Id;
        }
    }
}

void ReadBundle(xmlistream& doc)
{
    for (auto it = doc.ChildrenBegin(); it != doc.ChildrenEnd(); ++it) {
        if (IsElement(it, "ModuleDef")) {
            ModuleDef def;
            def.Read(doc, it);
            std::unique_ptr<xmlistream> own(def.GetXml());
            if (own && own->GetRoot()->Children().size() == 1) {
                *own >> XmlHead("ModuleDef");
                ReadModuleParts(*own);
                *own >> XmlFoot();
            }
        } else if (IsElement(it, "MenuDef")) {
            MenuDef menu;
            menu.Read(doc, it);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    try {
        xmlistream doc(input);
        for (const xmltag* top : doc.GetRoot()->Children()) {
            if (top->GetKind() != xmltag_def::KindElem || top->markup)
                continue;
            const std::string name = top->GetName();
            doc >> XmlHead(name);
            if (name == "BundleDef")
                ReadBundle(doc);
            else
                ReadModuleParts(doc);
            doc >> XmlFoot();
            break;
        }
    } catch (const xmlexception&) {
    }
    return 0;
}
