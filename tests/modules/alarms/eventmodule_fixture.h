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
#include "tests/support/windowsview.h"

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

using Box = moduletest::ShownBox;

class EventView : public moduletest::WindowsView<EventList> { };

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
