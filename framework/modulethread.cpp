/*
 * Carries requests from other threads to a module's own thread: the posting calls pack their
 * arguments into a message, and Dispatch unpacks it into the matching handler, leaving other ids
 * to MsgThread. ReadModuleDef fills the link table, which the lookups turn into a module id and,
 * through the manager, a module.
 */
#include "framework/modulethread.h"

#include <cstdlib>
#include <utility>

#include "core/messages.h"
#include "core/xml.h"

namespace {

using RequestQuitCall = Call<ModuleThread::IdRequestQuit, int>;
using AnnounceCall = Call<ModuleThread::IdAnnouncePublicObject, std::string, PublicObject*>;
using RunOnThreadCall = Call<ModuleThread::IdRunOnThread, std::function<void()>>;

}  // namespace

ModuleThread::ModuleThread() = default;

ModuleThread::~ModuleThread() = default;

int ModuleThread::Release()
{
    delete this;
    return 0;
}

int ModuleThread::Dispatch(MsgBase* msg)
{
    switch (msg->GetId()) {
    case RequestQuitCall::Id:
        return RequestQuitCall::Forward(msg, this, &ModuleThread::HandleQuitRequest);
    case AnnounceCall::Id:
        return AnnounceCall::Forward(msg, this, &ModuleThread::HandlePublicObject);
    case RunOnThreadCall::Id:
        return RunOnThreadCall::Unpack(msg, [](std::function<void()>& fn) {
            if (fn)
                fn();
        });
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
        // Equal names keep their insertion order in a multimap, which is what lets the n-th link
        // be counted later. A missing ModuleId, or text that doesn't start with a number, is
        // stored as id 0.
        m_links.emplace(iface ? iface->text : std::string(), id ? std::atoi(id->text.c_str()) : 0);
    }
    return 0;
}

void ModuleThread::HandleQuitRequest(int number)
{
    // The number goes back unchanged to tell the manager which request is answered; without a
    // manager no answer is sent.
    if (m_manager != nullptr)
        m_manager->QuitAnswer(true, number);
}

void ModuleThread::HandlePublicObject(const std::string& /*name*/, PublicObject* /*object*/) { }

int ModuleThread::RequestQuit(int number) { return RequestQuitCall::Post(this, number); }

int ModuleThread::AnnouncePublicObject(const std::string& name, PublicObject* object)
{
    return AnnounceCall::Post(this, name, object);
}

int ModuleThread::RunOnThread(std::function<void()> fn) { return RunOnThreadCall::Post(this, std::move(fn)); }

int ModuleThread::GetLinkedModuleId(const std::string& interfaceName, int n) const
{
    if (n < 0)
        return -1;
    auto range = m_links.equal_range(interfaceName);
    for (auto it = range.first; it != range.second; ++it) {
        // With ids 5 and 7 under one name, n = 1 skips 5 and returns 7, while n = 2 runs off the
        // end and gives -1.
        if (n-- == 0)
            return it->second;
    }
    return -1;
}

ModuleThread* ModuleThread::GetLinkedModule(const std::string& interfaceName, int n)
{
    int id = GetLinkedModuleId(interfaceName, n);
    if (id < 0 || m_manager == nullptr)
        return nullptr;
    // GetModule leaves its argument untouched for an unknown id, so this null becomes the result.
    ModuleThread* module = nullptr;
    m_manager->GetModule(id, module);
    return module;
}
