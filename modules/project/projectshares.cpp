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

void WriteChain::HandOver(const std::shared_ptr<WriteChain>& chain, size_t from)
{
    for (size_t i = from; i < chain->steps.size(); ++i) {
        const Step& step = chain->steps[i];
        auto write = [chain, i] {
            const Step& own = chain->steps[i];
            if (chain->over.load() || !chain->gate->Enter(chain->generation)) {
                ModuleManagerThread::Log("project write: module " + std::to_string(own.id)
                                         + " wrote after its collection was given up; dropped");
                return;
            }
            own.user->WriteProject(*chain->document);
            chain->gate->Leave();
            own.done->Set();
            HandOver(chain, i + 1);
        };
        if (step.thread->RunOnThread(std::move(write)) == 0)
            return;
        step.done->Set();  // a thread that has ended has nothing to write
    }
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
                log(id, "run its queued work");
            return 1;
        }
    }

    // The writes, in module-id order as ever (what one module adds to the
    // document comes before what the next one adds, whichever thread is
    // quicker): each is posted behind the work the rounds let in, and the
    // next is handed over as soon as it is written. A user that does not
    // write holds the chain: it alone is outstanding, and the users after
    // it were not asked, so none of them writes after the collection.
    auto chain = std::make_shared<WriteChain>();
    chain->gate = m_gate;
    chain->generation = m_generation;
    chain->document = &m_document;
    for (const auto& [id, user] : users) {
        auto* thread = dynamic_cast<ModuleThread*>(user);
        if (thread == caller)
            continue;
        if (thread == nullptr) {
            user->WriteProject(m_document);
            continue;
        }
        chain->steps.push_back({id, user, thread, std::make_shared<Event>()});
    }
    WriteChain::HandOver(chain, 0);
    for (const WriteChain::Step& step : chain->steps)
        if (m_clock.WaitUntil(*step.done, m_deadlineMs) != 0) {
            m_outstanding.push_back(step.id);
            break;
        }
    // What is still queued of this collection is dropped; a write under
    // way (also one that began just as the deadline passed) ends on its
    // own, into this document, and a replacement of the document waits for
    // it.
    chain->over.store(true);
    for (int id : m_outstanding)
        log(id, "answer its write");
    return m_outstanding.empty() ? 0 : 1;
}
