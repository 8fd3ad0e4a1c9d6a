// The modules' shares of the project: how the project module collects them
// into its document, and how a write it has stopped waiting for is kept out
// of every later document.
//
// A share is what a project user writes into the document (WriteProject).
// Before it writes, every user runs what was posted to it before the
// collection (a form's OK or Cancel) and what that work handed on to another
// user (the alarm module's accept posts to the event module): the writes
// are posted behind that work, never sent past it. A user that has not run
// all of it, or not written, by the collection's one deadline is
// outstanding: the document lacks its share, and what the project module
// does with it (save, upload, the question about unsaved changes) knows so.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class Event;
class ModuleThread;
class ProjectUserIf;
class WaitClock;
class ZuXMLProject;

// The load generation of the project document and the writes under way in
// it. The generation changes whenever the project module replaces its
// document (a new project, a file opened, a project text merged, a
// download): a write asked for an earlier generation that arrives later is
// dropped, so a given-up write never lands in another project.
class ShareGate {
public:
    uint64_t Generation() const;
    // On the writing user's thread: true, and the write counts as under way
    // until Leave, when the document is still of that generation.
    bool Enter(uint64_t generation);
    void Leave();
    // Before the document is replaced: a new generation, so that writes not
    // yet begun are dropped; waits until the writes under way have ended.
    void Retire();

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_idle;
    uint64_t m_generation = 1;
    int m_underWay = 0;
};

// The writes of one collection, handed over one after the other in
// module-id order, each on its user's own thread.
struct WriteChain {
    struct Step {
        int id;
        ProjectUserIf* user;
        ModuleThread* thread;
        std::shared_ptr<Event> done;
    };
    // Posts the write of the step (and of the later ones whose thread has
    // ended); each write that runs hands the next one over.
    static void HandOver(const std::shared_ptr<WriteChain>& chain, size_t from);

    std::vector<Step> steps;
    std::shared_ptr<ShareGate> gate;
    uint64_t generation = 0;
    ZuXMLProject* document = nullptr;
    std::atomic<bool> over{false};  // the collection has ended: what is queued is dropped
};

// One collection of the shares into the document, for the generation the
// document has when it is made.
class ShareCollection {
public:
    // How many times every user runs what was posted to it before it
    // writes: each round takes in one more step of work handed on, and the
    // writes are posted behind what the last round's work handed on. So
    // two take in work handed on twice (what was posted to one user posts
    // work to a second, whose work posts work to a third), whatever the
    // users' module ids; work handed on a third time gets in only when it
    // goes to a user later in module-id order than the one handing it on.
    static constexpr int kRounds = 2;

    ShareCollection(ZuXMLProject& document, std::shared_ptr<ShareGate> gate, WaitClock& clock, int waitMs);

    // Runs the collection with the users by module id (the caller's own
    // thread, when it is one of them, is left out): posts a round to every
    // user and waits for them all, as often as kRounds, then hands the
    // writes over in module-id order (WriteChain), each wait until the one
    // deadline. 0 when every share is in the document; 1 when some user did
    // not answer in time (Outstanding): the users that have not run their
    // rounds, else the one whose write holds the chain; no user is asked to
    // write before every round has run.
    int Run(const std::map<int, ProjectUserIf*>& users, const ModuleThread* caller);

    // The users that did not answer in time, by module id.
    const std::vector<int>& Outstanding() const { return m_outstanding; }

private:
    ZuXMLProject& m_document;
    std::shared_ptr<ShareGate> m_gate;
    uint64_t m_generation;
    WaitClock& m_clock;
    int64_t m_deadlineMs;
    int m_waitMs;
    std::vector<int> m_outstanding;
};
