// The start-up's hold: project texts that came before the console (the
// command line's file), and the tasks the user gave meanwhile, kept until
// the console comes so that no task works on the start-up's empty project.
// The hold has an end: Quit is never held, and a hold that outlasts its
// deadline is given up (the owner merges the texts without the console).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class Event;
class WaitClock;

class StartupHold {
public:
    // How long the hold waits for the console at most.
    static constexpr int kHoldWaitMs = 60000;

    using Texts = std::vector<std::pair<std::string, std::string>>;  // path, text
    using Tasks = std::vector<std::pair<std::string, std::string>>;  // id, parameter

    StartupHold();
    ~StartupHold();
    StartupHold(const StartupHold&) = delete;
    StartupHold& operator=(const StartupHold&) = delete;

    // Whether texts are held (the hold is on).
    bool Holding() const { return !m_texts.empty(); }
    // Holds a text; the first one starts the deadline on the clock, and at
    // the deadline expired runs (on a thread of the hold's own; it posts to
    // the owner).
    void HoldText(std::string path, std::string text, WaitClock& clock, std::function<void()> expired);
    // Holds a task while texts are held; false (not held) for Quit.
    bool HoldTask(const std::string& taskId, const std::string& parameter);
    // Whether the deadline has passed on the clock.
    bool Expired(WaitClock& clock) const;
    // Ends the hold: the texts and the tasks, in turn.
    std::pair<Texts, Tasks> Release();

private:
    void StopWaiter();

    Texts m_texts;
    Tasks m_tasks;
    int64_t m_deadlineMs = 0;
    std::shared_ptr<Event> m_ended;
    std::thread m_waiter;
};
