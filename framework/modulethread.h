// The root of every module class: a message thread tied to the module
// manager, with links to the other modules, quit requests and published
// objects.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <new>
#include <string>

#include "core/threads.h"
#include "framework/modulemanagerif.h"

class xmlistream;

class ModuleThread : public MsgThread {
public:
    enum MsgId {
        IdRequestQuit = 46,
        IdAnnouncePublicObject = 47,
        IdRunOnThread = 48,
    };

    using LinkMap = std::multimap<std::string, int>;

    ModuleThread();
    ~ModuleThread() override;

    // Deletes the module (module classes have nothing else to free).
    int Release() override;

    int Dispatch(MsgBase* msg) override;

    // Reads the "Link" children of the definition element the reader stands
    // on (run on the manager's thread before this thread starts).  Module
    // classes read their own parts and call this for the links.  0.
    virtual int ReadModuleDef(xmlistream& reader);
    // Default: agree at once (ModuleManagerIf::QuitAnswer(true, number)).
    virtual void HandleQuitRequest(int number);
    // Default: ignore.
    virtual void HandlePublicObject(const std::string& name, PublicObject* object);
    // Called on the manager's thread; posts to this module's own thread.
    virtual int RequestQuit(int number);
    virtual int AnnouncePublicObject(const std::string& name, PublicObject* object);
    // Posts fn to run on this module's thread, after everything posted
    // before (tests use it to look at the module's state in its own thread).
    int RunOnThread(std::function<void()> fn);

    // Module id of the n-th link (from 0, document order) of that interface
    // name, or -1 when there are fewer than n + 1.
    int GetLinkedModuleId(const std::string& interfaceName, int n) const;
    // The module behind the n-th link of that name, or null.
    ModuleThread* GetLinkedModule(const std::string& interfaceName, int n);
    // The module behind the n-th link converted to the interface; null when
    // the link, the module or the interface is missing.
    template <class If>
    If* ResolveLink(const std::string& interfaceName, int n = 0)
    {
        return dynamic_cast<If*>(GetLinkedModule(interfaceName, n));
    }
    // The same for the link name the interface carries (If::LinkName).
    template <class If>
    If* ResolveLink(int n = 0)
    {
        return ResolveLink<If>(If::LinkName, n);
    }

    void SetManager(ModuleManagerIf* m) { m_manager = m; }
    ModuleManagerIf* GetManager() const { return m_manager; }
    const LinkMap& GetLinks() const { return m_links; }

protected:
    ModuleManagerIf* m_manager = nullptr;
    LinkMap m_links;
};

// The create function of a module class: allocates T with its default
// constructor and gives it the module id as thread id.
template <class T>
int CreateModuleOf(ModuleThread*& out, int moduleId)
{
    out = nullptr;
    T* module = new (std::nothrow) T();
    if (module == nullptr)
        return 1;
    module->SetId(static_cast<uint16_t>(moduleId));
    out = module;
    return 0;
}
