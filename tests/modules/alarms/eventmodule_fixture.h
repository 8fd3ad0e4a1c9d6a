// The event module on its own thread with its definition from the shipped
// bundle, on a view that records what the module asks of its windows: one
// recording form and list per form, the task states, the message boxes
// (answered from a queue) and the module's visibility.
//
// Start and Run follow the module test harness of tests/support: Run(fn)
// runs fn on the module's thread after everything posted before it and
// returns after what that posted has run too.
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
#include "tests/support/uifakes.h"

namespace eventtest {

// A form window that keeps the entity it shows (the user's values) and
// records what the module set.
class EventForm : public FormIf {
public:
    int SetForm(FormUserIf* u, const FormDef* definition) override
    {
        std::lock_guard<std::mutex> g(m);
        user = u;
        def = definition;
        return 0;
    }
    int SetTaskUser(TaskUserIf*) override { return 0; }
    int SetEntity(std::unique_ptr<Entity> e, bool) override
    {
        std::lock_guard<std::mutex> g(m);
        entity = std::move(e);
        return 0;
    }
    int GetEntity(Entity& e) override
    {
        std::lock_guard<std::mutex> g(m);
        if (entity)
            e = Entity(*entity, e.GetFormDef());
        return 0;
    }
    int UpdateLayout() override { return 0; }
    int FocusFirstItem() override { return 0; }
    int SetItemText(const std::string& id, const std::string& text) override
    {
        std::lock_guard<std::mutex> g(m);
        texts[id] = text;
        if (entity)
            entity->SetValue(id, text);
        return 0;
    }
    int SetItemSelection(const std::string& id, std::unique_ptr<ChoiceMap> c, const std::string&) override
    {
        std::lock_guard<std::mutex> g(m);
        choices[id] = *c;
        return 0;
    }
    int SetItemProperty(const std::string& id, const Property& p) override
    {
        std::lock_guard<std::mutex> g(m);
        if (entity) {
            if (p.IsPresent())
                entity->SetValue(id, p.GetValue());
            else
                entity->SetPresent(id, false, false);
        }
        return 0;
    }
    int EnableItem(const std::string& id, bool on) override
    {
        std::lock_guard<std::mutex> g(m);
        enabled[id] = on;
        return 0;
    }

    // The user types into an item (the form reports the change).
    void UserSets(const std::string& id, const std::string& value)
    {
        std::unique_ptr<Entity> copy;
        const FormItem* item = nullptr;
        FormUserIf* u = nullptr;
        {
            std::lock_guard<std::mutex> g(m);
            ASSERT_TRUE(entity) << "the module gave the form no entity";
            entity->SetValue(id, value);
            item = entity->GetFormDef()->FindItem(id);
            ASSERT_NE(item, nullptr) << id;
            copy = std::make_unique<Entity>(*entity);
            u = user;
        }
        u->OnEntityChanged(std::move(copy), item);
    }
    std::string Shown(const std::string& id)
    {
        std::lock_guard<std::mutex> g(m);
        return entity ? entity->GetProperty(id).GetValue() : std::string("<no entity>");
    }
    bool Enabled(const std::string& id)
    {
        std::lock_guard<std::mutex> g(m);
        auto it = enabled.find(id);
        return it == enabled.end() || it->second;
    }
    std::string Text(const std::string& id)
    {
        std::lock_guard<std::mutex> g(m);
        return texts[id];
    }
    ChoiceMap Choices(const std::string& id)
    {
        std::lock_guard<std::mutex> g(m);
        return choices[id];
    }
    std::string FormId()
    {
        std::lock_guard<std::mutex> g(m);
        return def ? def->Id : std::string();
    }

private:
    std::mutex m;
    FormUserIf* user = nullptr;
    const FormDef* def = nullptr;
    std::unique_ptr<Entity> entity;
    std::map<std::string, bool> enabled;
    std::map<std::string, std::string> texts;
    std::map<std::string, ChoiceMap> choices;
};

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
        forms.push_back(std::make_unique<EventForm>());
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

    EventForm& Form(const std::string& id)
    {
        std::lock_guard<std::mutex> g(windows);
        for (auto& f : forms)
            if (f->FormId() == id)
                return *f;
        ADD_FAILURE() << "no form " << id;
        return *forms.front();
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
    std::vector<std::unique_ptr<EventForm>> forms;
    std::vector<std::unique_ptr<EventList>> lists;
    std::map<std::string, bool> menu;
    std::vector<Box> boxes;
    std::vector<bool> shown;
};

// The definition of module 4 in the shipped bundle.
inline ModuleDef EventModuleDef()
{
    xmlistream doc("<BundleDef>" + EventModuleElement() + "</BundleDef>");
    doc >> XmlHead("BundleDef");
    ModuleDef def;
    for (auto it = doc.ChildrenBegin(); it != doc.ChildrenEnd(); ++it)
        if (it->first == "ModuleDef")
            def.Read(doc, it);
    return def;
}

class EventModuleFixture {
public:
    EventModuleFixture()
    {
        def = EventModuleDef();
        module = new EventModule();
        module->SetId(static_cast<uint16_t>(def.GetModuleId()));
        std::unique_ptr<xmlistream> reader(def.GetXml());
        EXPECT_TRUE(reader != nullptr);
        EXPECT_EQ(module->ReadModuleDef(*reader), 0);
        EXPECT_EQ(module->Start(), 0);
        module->Init(&def, &view);
        EXPECT_EQ(view.ready.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    }
    ~EventModuleFixture() { Stop(); }
    void Stop()
    {
        if (module == nullptr)
            return;
        module->Stop(true);
        module->Release();
        module = nullptr;
    }

    void Run(const std::function<void()>& fn = std::function<void()>())
    {
        for (int round = 0; round < 2; ++round) {
            auto done = std::make_shared<std::promise<void>>();
            std::future<void> ran = done->get_future();
            std::function<void()> body = round == 0 ? fn : std::function<void()>();
            ASSERT_EQ(module->RunOnThread([body, done] {
                if (body)
                    body();
                done->set_value();
            }),
                      0);
            ASSERT_EQ(ran.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        }
    }
    void Task(const std::string& id)
    {
        module->OnTask(id, std::string());
        Run();
    }
    // Makes the form current with its selected key (as a click in its list).
    void Select(const std::string& formId, const std::string& key)
    {
        Task(formId);
        module->OnSelectionChanged(key);
        Run();
    }

    ModuleDef def;
    EventView view;
    EventModule* module = nullptr;
};

}  // namespace eventtest
