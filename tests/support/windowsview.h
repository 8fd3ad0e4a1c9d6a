// A recording view for a module with forms and lists: one recording form and
// one list of the test's kind per window the module asks for, the menu's task
// states, the message boxes shown or posted (with their default answer),
// and the module's visibility.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/moduleharness.h"
#include "tests/support/uifakes.h"

namespace moduletest {

// List is built from the view's recorder.
template <class List>
class WindowsView : public FakeView {
public:
    int CreateFormWnd(FormIf*& out, ZuvoConsoleIf*) override
    {
        std::lock_guard<std::mutex> g(windows);
        forms.push_back(std::make_unique<RecordingForm>());
        out = forms.back().get();
        return 0;
    }
    int CreateListWnd(ListIf*& out) override
    {
        std::lock_guard<std::mutex> g(windows);
        lists.push_back(std::make_unique<List>(rec));
        out = lists.back().get();
        return 0;
    }
    int EnableMenuTask(const std::string& task, bool on) override
    {
        std::lock_guard<std::mutex> g(windows);
        menu[task] = on;
        return 0;
    }
    int MessageBox(const std::string& key, unsigned flags, int defaultAnswer, int& result) override
    {
        Record(key, flags, defaultAnswer);
        return FakeView::MessageBox(key, flags, defaultAnswer, result);
    }
    int PostMessageBox(const std::string& key, unsigned flags, int defaultAnswer) override
    {
        Record(key, flags, defaultAnswer);
        return FakeView::PostMessageBox(key, flags, defaultAnswer);
    }
    int ShowModule(UIModuleIf*, bool show) override
    {
        std::lock_guard<std::mutex> g(windows);
        shown.push_back(show);
        return 0;
    }

    bool Menu(const std::string& task)
    {
        std::lock_guard<std::mutex> g(windows);
        return menu[task];
    }
    std::vector<ShownBox> Boxes()
    {
        std::lock_guard<std::mutex> g(windows);
        return boxes;
    }
    std::vector<ShownBox> TakeBoxes()
    {
        std::lock_guard<std::mutex> g(windows);
        std::vector<ShownBox> out;
        out.swap(boxes);
        return out;
    }
    std::vector<std::string> BoxKeys()
    {
        std::vector<std::string> keys;
        for (const ShownBox& b : Boxes())
            keys.push_back(b.key);
        return keys;
    }
    std::vector<bool> Shown()
    {
        std::lock_guard<std::mutex> g(windows);
        return shown;
    }

private:
    void Record(const std::string& key, unsigned flags, int defaultAnswer)
    {
        std::lock_guard<std::mutex> g(windows);
        boxes.push_back({key, flags, std::string(), defaultAnswer});
    }

    std::mutex windows;
    std::vector<std::unique_ptr<RecordingForm>> forms;
    std::vector<std::unique_ptr<List>> lists;
    std::map<std::string, bool> menu;
    std::vector<ShownBox> boxes;
    std::vector<bool> shown;
};

}  // namespace moduletest
