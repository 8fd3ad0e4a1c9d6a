#include "framework/modulethread.h"

#include <cstdlib>

#include "core/messages.h"
#include "core/xml.h"

ModuleThread::ModuleThread() = default;

ModuleThread::~ModuleThread() = default;

int ModuleThread::Dispatch(MsgBase* msg)
{
    switch (msg->GetId()) {
    case IdRequestQuit: {
        auto* m = static_cast<Msg1v<int>*>(msg);
        OnQuitRequest(m->Arg<1>());
        return 0;
    }
    case IdAnnouncePublicObject: {
        auto* m = static_cast<Msg2v<std::string, PublicObject*>*>(msg);
        OnPublicObject(m->Arg<1>(), m->Arg<2>());
        return 0;
    }
    default:
        return MsgThread::Dispatch(msg);
    }
}

int ModuleThread::ReadModuleDef(xmlistream& reader)
{
    xmltag* element = reader.GetCursor();
    if (element == nullptr)
        return 0;
    auto range = element->ChildrenByName().equal_range("Link");
    for (auto it = range.first; it != range.second; ++it) {
        const xmltag* link = it->second;
        if (link == nullptr || link->GetKind() != xmltag_def::KindElem)
            continue;
        const xmltag* iface = link->FindChild("Interface");
        const xmltag* id = link->FindChild("ModuleId");
        links.emplace(iface ? iface->text : std::string(),
                      id ? std::atoi(id->text.c_str()) : 0);
    }
    return 0;
}

void ModuleThread::OnQuitRequest(int number)
{
    if (manager != nullptr)
        manager->QuitAnswer(true, number);
}

void ModuleThread::OnPublicObject(const std::string& /*name*/, PublicObject* /*object*/)
{
}

int ModuleThread::RequestQuit(int number)
{
    Msg1v<int>* m = nullptr;
    if (Msg1v<int>::Create(m, IdRequestQuit, number))
        return 1;
    return Post(m);
}

int ModuleThread::AnnouncePublicObject(const std::string& name, PublicObject* object)
{
    Msg2v<std::string, PublicObject*>* m = nullptr;
    if (Msg2v<std::string, PublicObject*>::Create(m, IdAnnouncePublicObject, name, object))
        return 1;
    return Post(m);
}

int ModuleThread::GetLinkedModuleId(const std::string& interfaceName, int n) const
{
    if (n < 0)
        return -1;
    auto range = links.equal_range(interfaceName);
    for (auto it = range.first; it != range.second; ++it) {
        if (n-- == 0)
            return it->second;
    }
    return -1;
}

ModuleThread* ModuleThread::GetLinkedModule(const std::string& interfaceName, int n)
{
    int id = GetLinkedModuleId(interfaceName, n);
    if (id < 0 || manager == nullptr)
        return nullptr;
    ModuleThread* module = nullptr;
    manager->GetModule(id, module);
    return module;
}
