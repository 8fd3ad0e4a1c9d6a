// The main view as the module that keeps the project document sees it, with
// its XML view and form windows, writing what it was asked into one journal
// in call order.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "core/mlstring.h"
#include "framework/formdef.h"
#include "framework/xmlviewif.h"
#include "tests/support/journal.h"
#include "tests/support/uifakes.h"

namespace moduletest {

// The XML view: the text it shows, and "XmlView.Show" in the journal.
class DocumentXmlView : public XmlViewIf {
public:
    explicit DocumentXmlView(Journal& journal) : m_journal(journal) { }
    int Show(const std::string& text) override
    {
        std::lock_guard<std::mutex> g(mutex);
        shown = text;
        m_journal.Add("XmlView.Show");
        return 0;
    }
    std::mutex mutex;
    std::string shown;

private:
    Journal& m_journal;
};

// A form window: the choices of its template list, and
// "Form.SetItemSelection" in the journal.
class StartPageForm : public FakeForm {
public:
    StartPageForm(Recorder& r, Journal& journal) : FakeForm(r), m_journal(journal) { }
    int SetForm(FormUserIf* user, const FormDef* form) override
    {
        m_def = form;
        return FakeForm::SetForm(user, form);
    }
    int SetItemSelection(const std::string& id, std::unique_ptr<ChoiceMap> choices, const std::string&) override
    {
        // A misspelt id would change nothing in the real form.
        if (m_def && m_def->FindItem(id) == nullptr) {
            ADD_FAILURE() << "form " << m_def->Id << " has no item " << id;
        }
        std::lock_guard<std::mutex> g(mutex);
        if (id == "TemplateList" && choices)
            templates = *choices;
        m_journal.Add("Form.SetItemSelection " + id);
        return 0;
    }
    std::map<std::string, std::string> Templates()
    {
        std::lock_guard<std::mutex> g(mutex);
        return templates;
    }
    std::mutex mutex;
    std::map<std::string, std::string> templates;

private:
    Journal& m_journal;
    const FormDef* m_def = nullptr;
};

// The main view of a module that keeps the document, writing into the
// journal: message boxes ("Box key", answered per key, else Cancel), the
// file dialogs (answered with the path set, cancelled when it is empty), the
// document's name, shell opens, module switches and the windows shown.
class DocumentView : public FakeView {
public:
    explicit DocumentView(Journal& journal) : xmlView(journal), m_journal(journal) { }
    int MessageBox(const std::string& key, unsigned flags, int defaultAnswer, int& result) override
    {
        m_journal.Add("Box " + key);
        std::lock_guard<std::mutex> g(m_boxMutex);
        boxFlags[key] = flags;
        boxDefaults[key] = defaultAnswer;
        auto it = keyAnswers.find(key);
        if (it != keyAnswers.end() && !it->second.empty()) {
            result = it->second.front();
            it->second.pop_front();
        } else {
            result = 2;
        }
        return 0;
    }
    // Journalled as "Box key: insert".
    int MessageBoxWithInsert(const std::string& key, const std::string& insert, unsigned flags, int defaultAnswer,
                             int& result) override
    {
        m_journal.Add("Box " + key + ": " + insert);
        std::lock_guard<std::mutex> g(m_boxMutex);
        boxFlags[key] = flags;
        boxDefaults[key] = defaultAnswer;
        result = defaultAnswer;
        return 0;
    }
    void AnswerBox(const std::string& key, int answer)
    {
        std::lock_guard<std::mutex> g(m_boxMutex);
        keyAnswers[key].push_back(answer);
    }
    unsigned FlagsOf(const std::string& key)
    {
        std::lock_guard<std::mutex> g(m_boxMutex);
        return boxFlags[key];
    }
    int DefaultOf(const std::string& key)
    {
        std::lock_guard<std::mutex> g(m_boxMutex);
        return boxDefaults[key];
    }
    int FileOpenDialog(const std::string&, const MLString&, bool& ok, std::string& path) override
    {
        m_journal.Add("FileOpenDialog");
        std::lock_guard<std::mutex> g(m_boxMutex);
        openInitial = path;
        ok = !openPath.empty();
        path = openPath;
        return 0;
    }
    int FileSaveDialog(const std::string&, const MLString&, bool& ok, std::string& path) override
    {
        m_journal.Add("FileSaveDialog");
        std::lock_guard<std::mutex> g(m_boxMutex);
        ok = !savePath.empty();
        path = savePath;
        return 0;
    }
    int CreateFormWnd(FormIf*& out, ZuvoConsoleIf*) override
    {
        startPage = std::make_unique<StartPageForm>(rec, m_journal);
        out = startPage.get();
        return 0;
    }
    int CreateXmlViewWnd(XmlViewIf*& out) override
    {
        out = &xmlView;
        return 0;
    }
    int SetDocument(const std::string& path, const std::string& title, bool recent) override
    {
        return m_journal.Add("SetDocument " + path + "|" + title + (recent ? "|recent" : "")), 0;
    }
    int EnableMenuTask(const std::string& id, bool enable) override
    {
        std::lock_guard<std::mutex> g(m_boxMutex);
        menuEnabled[id] = enable;
        return 0;
    }
    bool MenuEnabled(const std::string& id)
    {
        std::lock_guard<std::mutex> g(m_boxMutex);
        return menuEnabled[id];
    }
    int ShellOpen(const std::string& path) override { return m_journal.Add("ShellOpen " + path), 0; }
    int SwitchToModule(int id) override { return m_journal.Add("SwitchToModule " + std::to_string(id)), 0; }
    int ShowXmlView(int, XmlViewIf*) override { return m_journal.Add("ShowXmlView"), 0; }
    int ShowOptions(ZuvoConsoleIf*, int value, TaskUserIf*) override
    {
        return m_journal.Add("ShowOptions " + std::to_string(value)), 0;
    }

    std::mutex m_boxMutex;
    std::map<std::string, std::deque<int>> keyAnswers;
    std::map<std::string, unsigned> boxFlags;
    std::map<std::string, int> boxDefaults;
    std::map<std::string, bool> menuEnabled;
    std::string openPath;
    std::string openInitial;  // the path the last open dialog was given
    std::string savePath;
    std::unique_ptr<StartPageForm> startPage;
    DocumentXmlView xmlView;

private:
    Journal& m_journal;
};

}  // namespace moduletest
