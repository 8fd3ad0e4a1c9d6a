// The event module on the module test harness with its definition from the
// shipped bundle, on a view that records what the module asks of its
// windows: one recording form and list per form, the task states in the
// main menu, the message boxes (answered from a queue) and the module's
// visibility.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/moduledef.h"
#include "modules/alarms/eventmodule.h"
#include "tests/modules/alarms/eventbooks_fixture.h"
#include "tests/support/harnesscalls.h"
#include "tests/support/moduleharness.h"
#include "tests/support/uifakes.h"

namespace eventtest {

// A list that remembers its form and its rows.
class EventList : public FakeList {
public:
    explicit EventList(Recorder& r) : FakeList(r) { }
    int SetForm(ListUserIf*, const FormDef* definition) override
    {
        std::lock_guard<std::mutex> g(m);
        formId = definition ? definition->Id : std::string();
        return 0;
    }
    std::string FormId()
    {
        std::lock_guard<std::mutex> g(m);
        return formId;
    }

private:
    std::mutex m;
    std::string formId;
};

struct Box {
    std::string key;
    unsigned flags = 0;
    int defaultAnswer = 0;
};

class EventView : public FakeView {
public:
    int CreateFormWnd(FormIf*& out, ZuvoConsoleIf*) override
    {
        std::lock_guard<std::mutex> g(windows);
        forms.push_back(std::make_unique<moduletest::RecordingForm>());
        out = forms.back().get();
        return 0;
    }
    int CreateListWnd(ListIf*& out) override
    {
        std::lock_guard<std::mutex> g(windows);
        lists.push_back(std::make_unique<EventList>(rec));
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
        {
            std::lock_guard<std::mutex> g(windows);
            boxes.push_back({key, flags, defaultAnswer});
        }
        return FakeView::MessageBox(key, flags, defaultAnswer, result);
    }
    int PostMessageBox(const std::string& key, unsigned flags, int defaultAnswer) override
    {
        {
            std::lock_guard<std::mutex> g(windows);
            boxes.push_back({key, flags, defaultAnswer});
        }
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
    std::vector<Box> Boxes()
    {
        std::lock_guard<std::mutex> g(windows);
        return boxes;
    }
    std::vector<std::string> BoxKeys()
    {
        std::vector<std::string> keys;
        for (const Box& b : Boxes())
            keys.push_back(b.key);
        return keys;
    }
    std::vector<bool> Shown()
    {
        std::lock_guard<std::mutex> g(windows);
        return shown;
    }

private:
    std::mutex windows;
    std::vector<std::unique_ptr<moduletest::RecordingForm>> forms;
    std::vector<std::unique_ptr<EventList>> lists;
    std::map<std::string, bool> menu;
    std::vector<Box> boxes;
    std::vector<bool> shown;
};

class EventModuleFixture : public moduletest::HarnessCalls<EventModuleFixture> {
public:
    EventModuleFixture()
    {
        harness.Start(new EventModule(), moduletest::ModuleDefOf(moduletest::BundleText(), 4), view);
        module = harness.module;
        // The module's form windows by form id.
        harness.Run([&] {
            for (FormEntry& entry : module->GetForms().GetEntries())
                forms[entry.form.Id] = dynamic_cast<moduletest::RecordingForm*>(entry.window);
        });
    }
    // Makes the form current with its selected key (as a click in its list).
    void Select(const std::string& formId, const std::string& key)
    {
        Task(formId);
        module->OnSelectionChanged(key);
        Run();
    }
    moduletest::RecordingForm& Form(const std::string& formId)
    {
        EXPECT_TRUE(forms[formId] != nullptr) << formId;
        return *forms[formId];
    }
    // What the form window shows for an item now.
    std::string FormValue(const std::string& formId, const std::string& itemId)
    {
        std::string value;
        Run([&] {
            FormEntry* entry = module->GetForms().Find(formId);
            Entity shown(&entry->form);
            entry->window->GetEntity(shown);
            value = shown.GetProperty(itemId).GetValue();
        });
        return value;
    }

    EventView view;
    moduletest::ModuleHarness<EventModule> harness;
    EventModule* module = nullptr;
    std::map<std::string, moduletest::RecordingForm*> forms;
};

}  // namespace eventtest
