// Fakes of the windows that write every call into one journal, in call
// order, each line naming the window ("View.", "Log.", "Info.", "Xml.",
// "Form."): for tests that check the order of what a module asked of all its
// windows together.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/mlstring.h"
#include "framework/entity.h"
#include "framework/formdef.h"
#include "framework/infoif.h"
#include "framework/logif.h"
#include "framework/xmlviewif.h"
#include "tests/support/journal.h"
#include "tests/support/uifakes.h"

namespace moduletest {

// Turns calls on the window interfaces into lines of one shared Journal, so a test can compare
// their order across windows. JournalView owns that journal and the window objects; each window
// keeps a reference to the journal and adds its own lines. A module gets the windows through the
// view's Create and Get calls, which hand out plain pointers that stay owned by the view. Some
// calls, such as setting a form or enabling a menu task, leave no line and only change state that
// later calls use.
class RecordingLog : public LogIf {
public:
    explicit RecordingLog(Journal& j) : m_journal(j) { }
    int SetMaxLines(int count) override { return Add("Log.SetMaxLines " + std::to_string(count)); }
    int SetLevel(int level) override { return Add("Log.SetLevel " + std::to_string(level)); }
    int AddLine(const std::string& source, const std::string& text) override
    {
        {
            // The lock covers only the entry list and is released before the journal is called.
            // Because the entry is stored first, whoever sees the journal line can already find
            // the text with TextOf.
            std::lock_guard<std::mutex> g(m_mutex);
            m_entries.emplace_back(source, text);
        }
        return Add("Log.AddLine " + source + "|" + text);
    }
    int Clear() override
    {
        {
            std::lock_guard<std::mutex> g(m_mutex);
            // Only the stored texts go; lines already in the journal stay, so the order of earlier
            // calls can still be checked.
            m_entries.clear();
        }
        return Add("Log.Clear");
    }
    int SetSourceColors(const std::string& source, int level, int r, int g, int b, int br, int bg, int bb) override
    {
        return Add("Log.SetSourceColors " + source + " " + Numbers({level, r, g, b, br, bg, bb}));
    }
    int SetSourceColor(const std::string& source, int level, int r, int g, int b) override
    {
        return Add("Log.SetSourceColor " + source + " " + Numbers({level, r, g, b}));
    }
    // What the window writes: one line per text handed over.
    int Save(std::ostream& out) override
    {
        std::lock_guard<std::mutex> g(m_mutex);
        // The time stamp is a constant, so the same entries give the same output on every run.
        for (const auto& [source, text] : m_entries)
            out << "12:00:00, 01/01/2026\t" << source << "\t" << text << "\n";
        m_journal.Add("Log.Save");
        return 0;
    }
    int Load(std::istream& in) override
    {
        // Reads the stream to its end into the journal line; the stored entries are not changed.
        // The extra parentheses keep this from being parsed as a function declaration.
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return Add("Log.Load " + all);
    }
    int OpenLogFile(const std::string& path) override { return Add("Log.OpenLogFile " + path); }
    int CloseLogFile() override { return Add("Log.CloseLogFile"); }

    // Every text of a source joined, as the log shows it.
    std::string TextOf(const std::string& source)
    {
        std::lock_guard<std::mutex> g(m_mutex);
        std::string all;
        // Sources must match exactly, and texts are joined without a separator: "ab" then "c"
        // gives "abc". An unknown source gives an empty string.
        for (const auto& [s, text] : m_entries)
            if (s == source)
                all += text;
        return all;
    }

private:
    int Add(const std::string& line)
    {
        m_journal.Add(line);
        return 0;
    }
    static std::string Numbers(std::initializer_list<int> values)
    {
        std::string out;
        // The space goes in front of every value but the first: {1, 255, 0} becomes "1 255 0".
        for (int v : values)
            out += (out.empty() ? "" : " ") + std::to_string(v);
        return out;
    }
    Journal& m_journal;
    std::mutex m_mutex;
    std::vector<std::pair<std::string, std::string>> m_entries;
};

class RecordingInfo : public InfoIf {
public:
    explicit RecordingInfo(Journal& j) : m_journal(j) { }
    int SetStatus(const MLString& text, bool busy, bool connected, bool remote) override
    {
        // The three flags stand together in the order busy, connected, remote: busy and remote
        // without connected end the line with "101".
        m_journal.Add("Info.SetStatus " + text.GetKey() + " " + Flag(busy) + Flag(connected) + Flag(remote));
        return 0;
    }
    int StepProgress(int ms) override
    {
        m_journal.Add("Info.StepProgress " + std::to_string(ms));
        return 0;
    }
    int StopProgress() override
    {
        m_journal.Add("Info.StopProgress");
        return 0;
    }

private:
    static std::string Flag(bool on) { return on ? "1" : "0"; }
    Journal& m_journal;
};

class JournalXmlView : public XmlViewIf {
public:
    explicit JournalXmlView(Journal& j) : m_journal(j) { }
    int Show(const std::string& text) override
    {
        m_journal.Add("Xml.Show " + text);
        return 0;
    }

private:
    Journal& m_journal;
};

class JournalForm : public FormIf {
public:
    explicit JournalForm(Journal& j) : m_journal(j) { }
    int SetForm(FormUserIf*, const FormDef* form) override
    {
        // A null form clears the id, so later lines carry an empty one, and SetItemText then skips
        // its item check.
        m_id = form ? form->Id : std::string();
        // Only the pointer is kept, so the definition must outlive the calls to SetItemText.
        m_def = form;
        return 0;
    }
    // The entity is freed on return, and GetEntity leaves the caller's entity as it was.
    int SetEntity(std::unique_ptr<Entity>, bool) override { return 0; }
    int GetEntity(Entity&) override { return 0; }
    int SetTaskUser(TaskUserIf*) override { return 0; }
    int UpdateLayout() override
    {
        m_journal.Add("Form.UpdateLayout " + m_id);
        return 0;
    }
    int FocusFirstItem() override
    {
        m_journal.Add("Form.FocusFirstItem " + m_id);
        return 0;
    }
    int SetItemText(const std::string& item, const std::string& text) override
    {
        // A misspelt id would change nothing in the real form.
        if (m_def && m_def->FindItem(item) == nullptr) {
            // This failure does not end the call, so the line below is still written and the order
            // stays complete.
            ADD_FAILURE() << "form " << m_id << " has no item " << item;
        }
        m_journal.Add("Form.SetItemText " + m_id + " " + item + "=" + text);
        return 0;
    }
    const std::string& Id() const { return m_id; }

private:
    Journal& m_journal;
    std::string m_id;
    const FormDef* m_def = nullptr;
};

// The main view: creates the journal's windows (one log, information bar and
// XML view, a form per form window), answers the file dialogs with a path and
// message boxes from the queue of FakeView (2 when it is empty).
class JournalView : public FakeView {
public:
    JournalView() : m_log(journal), m_info(journal), m_xml(journal) { }
    int CreateLogWindow(LogIf*& out) override
    {
        journal.Add("View.CreateLogWindow");
        // Every call hands out the same log, which the caller must not delete.
        out = &m_log;
        return 0;
    }
    int CreateXmlViewWnd(XmlViewIf*& out) override
    {
        journal.Add("View.CreateXmlViewWnd");
        out = &m_xml;
        return 0;
    }
    int GetInfoBar(InfoIf*& out) override
    {
        out = &m_info;
        return 0;
    }
    int CreateFormWnd(FormIf*& out, ZuvoConsoleIf*) override
    {
        // Each form is allocated on its own, so pointers handed out earlier stay valid when the
        // vector grows. Forms are kept until the view is destroyed.
        m_forms.push_back(std::make_unique<JournalForm>(journal));
        out = m_forms.back().get();
        return 0;
    }
    int ShowForm(FormIf* form) override
    {
        // The cast gives null both for a null form and for one of another type; either is written
        // as "none".
        auto* f = dynamic_cast<JournalForm*>(form);
        journal.Add("View.ShowForm " + (f ? f->Id() : std::string("none")));
        return 0;
    }
    int ShowLog(int, LogIf* log) override
    {
        journal.Add(log == &m_log ? "View.ShowLog" : "View.ShowLog other");
        return 0;
    }
    int ShowXmlView(int, XmlViewIf* v) override
    {
        journal.Add(v == &m_xml ? "View.ShowXmlView" : "View.ShowXmlView other");
        return 0;
    }
    int EnableMenuTask(const std::string& taskId, bool enable) override
    {
        // Menu states go into a map under their own lock instead of the journal, so only the last
        // state per task can be read.
        std::lock_guard<std::mutex> g(m_menuMutex);
        m_menu[taskId] = enable;
        return 0;
    }
    bool MenuEnabled(const std::string& taskId)
    {
        std::lock_guard<std::mutex> g(m_menuMutex);
        auto it = m_menu.find(taskId);
        // A task that was never set counts as disabled, and looking it up adds no entry.
        return it != m_menu.end() && it->second;
    }
    int MessageBox(const std::string& key, unsigned flags, int defaultAnswer, int& result) override
    {
        std::ostringstream line;
        // Flags are in hex and the default answer in decimal again: flags 36 and default 1 end the
        // line with "0x24 1".
        line << "View.MessageBox " << key << " 0x" << std::hex << flags << std::dec << " " << defaultAnswer;
        journal.Add(line.str());
        std::lock_guard<std::mutex> g(mutex);
        // The default answer is only journaled, never used as the result. With 6 and 7 queued,
        // three boxes get 6, 7 and 2.
        result = answers.empty() ? 2 : answers.front();
        if (!answers.empty())
            answers.pop_front();
        return 0;
    }
    int PostMessageBox(const std::string& key, unsigned, int) override
    {
        // A posted box takes nothing from the answer queue, so queued answers are left for
        // MessageBox.
        journal.Add("View.PostMessageBox " + key);
        return 0;
    }
    int FileSaveDialog(const std::string& extension, const MLString& filter, bool& ok, std::string& path) override
    {
        journal.Add("View.FileSaveDialog " + extension + " " + filter.GetKey());
        // The call is journaled whether or not it is cancelled; on cancel the caller's path is
        // overwritten with an empty string.
        ok = !dialogPath.empty();
        path = dialogPath;
        return 0;
    }
    int FileOpenDialog(const std::string& extension, const MLString& filter, bool& ok, std::string& path) override
    {
        journal.Add("View.FileOpenDialog " + extension + " " + filter.GetKey());
        ok = !dialogPath.empty();
        path = dialogPath;
        return 0;
    }
    int ActivateModule(UIModuleIf* module) override
    {
        journal.Add(module ? "View.ActivateModule self" : "View.ActivateModule none");
        return 0;
    }

    // Declared before the windows, so it is built before them and destroyed after them; they hold
    // references to it.
    Journal journal;
    std::string dialogPath;  // empty: the dialogs are cancelled
    RecordingLog& Log() { return m_log; }

private:
    RecordingLog m_log;
    RecordingInfo m_info;
    JournalXmlView m_xml;
    std::vector<std::unique_ptr<JournalForm>> m_forms;
    std::mutex m_menuMutex;
    std::map<std::string, bool> m_menu;
};

}  // namespace moduletest
