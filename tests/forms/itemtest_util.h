// Helpers of the selection, check, button, text and shape item tests: their
// language texts, the built-in pictures and a recording task user.
#pragma once

#include <QApplication>
#include <QTest>

#include <mutex>
#include <string>
#include <vector>

#include "core/imagelib.h"
#include "core/mlstring.h"
#include "tests/forms/formtest_util.h"

namespace itemtest {

// A form of one group holding the items (bundle-like text, ' for ").
inline std::string OneGroup(const std::string& items)
{
    return "<FormDef Id='F'><FormGroup Help=''>" + items + "</FormGroup></FormDef>";
}

// The texts these tests translate and sort by; loaded once (loading only
// adds keys).
inline void LoadTexts()
{
    static std::once_flag once;
    std::call_once(once, [] {
        MLStringTable::LoadGlobal("<MLStringTable>"
                                  "<MLString Name=\"Locale\"><String Lang=\"de\" Value=\"german\"/>"
                                  "<String Lang=\"en\" Value=\"english\"/></MLString>"
                                  "<MLString Name=\"Colour.r\"><String Lang=\"de\" Value=\"Rot\"/>"
                                  "<String Lang=\"en\" Value=\"Red\"/></MLString>"
                                  "<MLString Name=\"Colour.g\"><String Lang=\"de\" Value=\"Gr&#xfc;n\"/>"
                                  "<String Lang=\"en\" Value=\"Green\"/></MLString>"
                                  "<MLString Name=\"Colour.b\"><String Lang=\"de\" Value=\"Blau\"/>"
                                  "<String Lang=\"en\" Value=\"Blue\"/></MLString>"
                                  "<MLString Name=\"Colour.y\"><String Lang=\"de\" Value=\"Gelb\"/>"
                                  "<String Lang=\"en\" Value=\"Yellow\"/></MLString>"
                                  "<MLString Name=\"Dial.Test\"><String Lang=\"de\" Value=\"Pr&#xfc;fen\"/>"
                                  "<String Lang=\"en\" Value=\"Test\"/></MLString>"
                                  "</MLStringTable>");
    });
}

// The pictures built into the program (the check box pictures among them).
inline void UseBuiltinPictures() { ImageLib::Create(std::string(), ImageLib::BuiltinOnly); }

// Records the task ids a form sends.
class RecordingTasks : public TaskUserIf {
public:
    int OnTask(const std::string& taskId, const std::string&) override
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_tasks.push_back(taskId);
        return 0;
    }
    int OnTaskWindowDestroyed(TaskIf*) override { return 0; }
    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> g(m_mutex);
        std::vector<std::string> out;
        out.swap(m_tasks);
        return out;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_tasks;
};

// Gives the host window the keyboard focus.
inline bool Activate(formtest::HostedForm& f)
{
    f.host.activateWindow();
    return QTest::qWaitForWindowActive(&f.host);
}

// Forces a new layout of every group (as a shown or hidden row does).
inline void Relayout(formtest::HostedForm& f)
{
    for (const auto& group : f.form->Groups())
        group->Arrange();
    formtest::Flush();
}

}  // namespace itemtest
