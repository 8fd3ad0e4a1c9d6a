// The options and address book modules on their threads, started with their
// definitions from the shipped bundle on a view that records what they ask
// of their windows: one recording form per form, the rows of each list, the
// message boxes (answered from a queue), the file dialogs (answered with a
// path) and the module's visibility. Linked modules come from a manager that
// hands out the modules the test gives it.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/book.h"
#include "framework/modulethread.h"
#include "tests/support/moduleharness.h"
#include "tests/support/nullmanager.h"
#include "tests/support/uifakes.h"

namespace contactstest {

// A list that keeps the keys of the rows it was given.
class KeyList : public FakeList {
public:
    explicit KeyList(Recorder& r) : FakeList(r) { }
    int SetBook(const Book& book) override
    {
        std::lock_guard<std::mutex> g(m);
        keys.clear();
        for (const auto& [key, e] : book)
            keys.push_back(key);
        return 0;
    }
    std::vector<std::string> Keys()
    {
        std::lock_guard<std::mutex> g(m);
        return keys;
    }

private:
    std::mutex m;
    std::vector<std::string> keys;
};

class ContactsView : public FakeView {
public:
    int CreateFormWnd(FormIf*& out, ZuvoConsoleIf*) override
    {
        std::lock_guard<std::mutex> g(m);
        forms.push_back(std::make_unique<moduletest::RecordingForm>());
        out = forms.back().get();
        return 0;
    }
    int CreateListWnd(ListIf*& out) override
    {
        std::lock_guard<std::mutex> g(m);
        lists.push_back(std::make_unique<KeyList>(rec));
        out = lists.back().get();
        return 0;
    }
    int MessageBox(const std::string& key, unsigned, int defaultAnswer, int& result) override
    {
        std::lock_guard<std::mutex> g(m);
        boxes.push_back(key);
        result = defaultAnswer;
        if (!queued.empty()) {
            result = queued.front();
            queued.pop_front();
        }
        return 0;
    }
    int PostMessageBox(const std::string& key, unsigned, int) override
    {
        std::lock_guard<std::mutex> g(m);
        boxes.push_back(key);
        return 0;
    }
    int FileOpenDialog(const std::string&, const MLString&, bool& ok, std::string& path) override
    {
        std::lock_guard<std::mutex> g(m);
        ok = !dialogPath.empty();
        path = dialogPath;
        return 0;
    }
    int FileSaveDialog(const std::string& extension, const MLString& filter, bool& ok, std::string& path) override
    {
        return FileOpenDialog(extension, filter, ok, path);
    }
    int ShowModule(UIModuleIf*, bool show) override
    {
        std::lock_guard<std::mutex> g(m);
        shown = show;
        return 0;
    }

    // The form windows in the order of the module's forms.
    moduletest::RecordingForm& Form(size_t n)
    {
        std::lock_guard<std::mutex> g(m);
        return *forms.at(n);
    }
    KeyList& List(size_t n)
    {
        std::lock_guard<std::mutex> g(m);
        return *lists.at(n);
    }
    std::vector<std::string> Boxes()
    {
        std::lock_guard<std::mutex> g(m);
        return boxes;
    }
    void AnswerNext(int answer)
    {
        std::lock_guard<std::mutex> g(m);
        queued.push_back(answer);
    }
    void AnswerDialogs(const std::string& path)
    {
        std::lock_guard<std::mutex> g(m);
        dialogPath = path;
    }
    bool Shown()
    {
        std::lock_guard<std::mutex> g(m);
        return shown;
    }

private:
    std::mutex m;
    std::vector<std::unique_ptr<moduletest::RecordingForm>> forms;
    std::vector<std::unique_ptr<KeyList>> lists;
    std::vector<std::string> boxes;
    std::deque<int> queued;
    std::string dialogPath;
    bool shown = true;
};

// Hands out the modules given to it by id.
class LinkManager : public NullManager {
public:
    int GetModule(int id, ModuleThread*& out) override
    {
        auto it = modules.find(id);
        if (it == modules.end())
            return 1;
        out = it->second;
        return 0;
    }
    std::map<int, ModuleThread*> modules;
};

}  // namespace contactstest
