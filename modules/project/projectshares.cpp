#include "modules/project/projectshares.h"

#include <string>
#include <utility>

#include "core/sendwait.h"
#include "core/threads.h"
#include "framework/modulemanager.h"
#include "framework/modulethread.h"
#include "framework/projectuser.h"
#include "framework/zuxmlproject.h"

uint64_t ShareGate::Generation() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_generation;
}

bool ShareGate::Enter(uint64_t generation)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (generation != m_generation)
        return false;
    ++m_underWay;
    return true;
}

void ShareGate::Leave()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (--m_underWay == 0)
        m_idle.notify_all();
}

void ShareGate::Retire()
{
    std::unique_lock<std::mutex> guard(m_mutex);
    ++m_generation;
    // A write under way runs on its user's thread and waits for nothing of
    // the caller's: it ends.
    m_idle.wait(guard, [this] { return m_underWay == 0; });
}

ShareCollection::ShareCollection(ZuXMLProject& document, std::shared_ptr<ShareGate> gate, WaitClock& clock, int waitMs)
    : m_document(document),
      m_gate(std::move(gate)),
      m_generation(m_gate->Generation()),
      m_clock(clock),
      m_deadlineMs(clock.NowMs() + waitMs),
      m_waitMs(waitMs)
{
}

int ShareCollection::Run(const std::map<int, ProjectUserIf*>& users, const ModuleThread* caller)
{
    m_outstanding.clear();
    struct Posted {
        int id;
        std::shared_ptr<Event> done;
    };
    // Waits for every posted piece until the deadline; the pieces were all
    // handed over first, so a user that does not answer takes no time from
    // the others.
    auto waitForAll = [&](const std::vector<Posted>& posted) {
        for (const Posted& p : posted)
            if (m_clock.WaitUntil(*p.done, m_deadlineMs) != 0)
                m_outstanding.push_back(p.id);
    };
    auto log = [&](int id, const char* what) {
        ModuleManagerThread::Log("project write: module " + std::to_string(id) + " did not " + what + " in "
                                 + std::to_string(m_waitMs / 1000) + " s; the project lacks its share");
    };

    for (int round = 0; round < kRounds; ++round) {
        std::vector<Posted> posted;
        for (const auto& [id, user] : users) {
            auto* thread = dynamic_cast<ModuleThread*>(user);
            if (thread == nullptr || thread == caller)
                continue;
            auto done = std::make_shared<Event>();
            if (thread->RunOnThread([done] { done->Set(); }) == 0)
                posted.push_back({id, done});
        }
        waitForAll(posted);
        if (!m_outstanding.empty()) {
            for (int id : m_outstanding)
                log(id, "run the work queued before the save");
            return 1;
        }
    }

    std::vector<Posted> posted;
    for (const auto& [id, user] : users) {
        auto* thread = dynamic_cast<ModuleThread*>(user);
        if (thread == caller)
            continue;
        if (thread == nullptr) {
            user->WriteProject(m_document);
            continue;
        }
        auto done = std::make_shared<Event>();
        ZuXMLProject* document = &m_document;
        // Posted behind what the rounds let in; on the user's own thread the
        // sent write runs there and then.
        auto write = [gate = m_gate, generation = m_generation, document, user = user, done, id = id] {
            if (gate->Enter(generation)) {
                user->WriteProject(*document);
                gate->Leave();
            } else {
                ModuleManagerThread::Log("project write: module " + std::to_string(id)
                                         + " wrote too late for the project it was asked for; dropped");
            }
            done->Set();
        };
        if (thread->RunOnThread(std::move(write)) == 0)
            posted.push_back({id, done});
    }
    waitForAll(posted);
    for (int id : m_outstanding)
        log(id, "answer its write");
    return m_outstanding.empty() ? 0 : 1;
}
