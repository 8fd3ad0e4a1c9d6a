// The alarm module on the module test harness with its definition from the
// shipped bundle, its links to the event and variable modules answered by
// modules that write every call into one log (so the order across both is
// seen), and helpers that build alarms and variables from the shipped forms.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/xml.h"
#include "framework/book.h"
#include "framework/entity.h"
#include "framework/formdef.h"
#include "framework/modulethread.h"
#include "framework/zuxmlproject.h"
#include "modules/alarms/alarmmodule.h"
#include "modules/interfaces/eventbookif.h"
#include "modules/interfaces/variablebookif.h"
#include "tests/modules/alarms/eventmodule_fixture.h"
#include "tests/support/harnesscalls.h"
#include "tests/support/moduleharness.h"
#include "tests/support/nullmanager.h"
#include "tests/support/xmltext.h"

namespace alarmtest {

// The form of that id in the shipped definition of the module.
inline FormDef ShippedForm(int moduleId, const std::string& formId)
{
    // Looks up a form by reading the module's definition XML out of the shipped bundle, so the
    // tests break when the shipped form changes instead of running on a copy of it.
    const ModuleDef def = moduletest::ModuleDefOf(moduletest::BundleText(), moduleId);
    std::unique_ptr<xmlistream> doc(def.GetXml());
    EXPECT_TRUE(doc != nullptr);
    FormDef found;
    // The expectation above does not end the function, so without this return the loop would use a
    // null document.
    if (!doc)
        return found;
    *doc >> XmlHead("Forms");
    // The loop runs to the end, so if two forms shared the id, the last one would be returned.
    for (auto it = doc->ChildrenBegin(); it != doc->ChildrenEnd(); ++it) {
        FormDef form;
        form.ReadXml(*doc, it);
        if (form.Id == formId)
            found = form;
    }
    // When no form matched, found is still a default FormDef and its differing Id fails the test
    // here.
    EXPECT_EQ(found.Id, formId);
    return found;
}

// One log is shared by both link modules, which is what lets a test compare the order of calls
// across them. The mutex covers adding and taking from different threads.
class CallLog {
public:
    void Add(std::string line)
    {
        std::lock_guard<std::mutex> g(m);
        calls.push_back(std::move(line));
    }
    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> g(m);
        std::vector<std::string> out;
        // The swap empties the log, so a Take returns just what came in since the Take before it,
        // and calling it without using the result drops earlier calls.
        out.swap(calls);
        return out;
    }

private:
    std::mutex m;
    std::vector<std::string> calls;
};

// Behind the link "EventBookIf": every call as "Name arg|arg|...".
class EventBookModule : public ModuleThread, public EventBookIf {
public:
    explicit EventBookModule(CallLog& l) : log(l) { }
    int AppendEventHandlerJobs(std::string k, std::string j) override { return Add("Jobs", {k, j}); }
    int SetEventHandlerName(std::string k, std::string n) override { return Add("HandlerName", {k, n}); }
    int SetEventState(std::string k, std::string v, std::string e, std::string on) override
    {
        return Add("State", {k, v, e, on});
    }
    int SetMessageJobTemplate(std::string k, std::string d, std::string t, std::string m) override
    {
        return Add("Template", {k, d, t, m});
    }
    int AddIncomingCallTrigger(std::string c, std::string h) override { return Add("AddTrigger", {c, h}); }
    int DeleteEventHandler(std::string k) override { return Add("DeleteHandler", {k}); }
    int DeleteEventState(std::string k) override { return Add("DeleteState", {k}); }
    int DeleteMessageJobTemplate(std::string k) override { return Add("DeleteTemplate", {k}); }
    int DeleteIncomingCallTriggerByCallerId(std::string c) override { return Add("DeleteTriggerOf", {c}); }
    int DeleteIncomingCallTriggerByHandler(std::string h) override { return Add("DeleteTriggersOf", {h}); }
    int ClearEventHandlerJobs(std::string k) override { return Add("ClearJobs", {k}); }
    // The mode is logged as its number, not as a name.
    int SetSmsMode(SmsMode mode) override { return Add("SmsMode", {std::to_string(mode)}); }

private:
    // Writes the name, a space and the arguments joined by "|", so SetEventState gives for example
    // "State Alarm_0|Alarm_0_ProcVar|high|TRUE". It returns 0, so the alarm module sees success
    // from these calls.
    int Add(const std::string& name, const std::vector<std::string>& args)
    {
        std::string line = name;
        for (size_t i = 0; i < args.size(); ++i)
            line += (i == 0 ? " " : "|") + args[i];
        log.Add(line);
        return 0;
    }
    CallLog& log;
};

// Behind the link "VariableBookIf".
class VariableBookModule : public ModuleThread, public VariableBookIf {
public:
    explicit VariableBookModule(CallLog& l) : log(l) { }
    int AddProcessVariable(std::string key, std::string value) override
    {
        // Same layout as the lines of EventBookModule, so expected lists can mix both.
        log.Add("AddProcessVariable " + key + "|" + value);
        return 0;
    }
    int RemoveVariable(std::string key) override
    {
        log.Add("RemoveVariable " + key);
        return 0;
    }

private:
    CallLog& log;
};

// Variables as the variable module publishes them.
class Variables {
public:
    Variables() : form(ShippedForm(9, "Variable")) { book.SetFormDef(form); }
    // A readable variable of the user; bit "1" makes it binary.
    Entity& Add(const std::string& key, const std::string& name, const std::string& path, const std::string& first,
                const std::string& last, const std::string& bit)
    {
        // The entity gets a pointer to the member form, so a Variables object has to stay alive
        // while its book is in use.
        auto v = std::make_unique<Entity>(key, &form);
        v->SetValue("VariableName", name);
        v->SetValue("VariablePath", path);
        v->SetValue("VariableFirstValue", first);
        v->SetValue("VariableLastValue", last);
        v->SetValue("VariableBit", bit);
        // The part after "|" picks a variant of the item; here the readable one is filled.
        v->SetValue("VariableAccess|R", "R");
        v->SetValue("VariableSystem", "0");
        // The reference is taken before release(), because v is null afterwards. It stays usable
        // until the entity is removed from the book.
        Entity& added = *v;
        book.AddEntity(v.release());
        return added;
    }
    // A derived process variable holding its program text.
    void AddDerived(const std::string& key, const std::string& program)
    {
        // Name and key are the same here, and the system flag "1" keeps the variable out of the
        // choices offered to the user.
        auto v = std::make_unique<Entity>(key, &form);
        v->SetValue("VariableName", key);
        v->SetValue("VariableSystem", "1");
        v->SetValue("VariableProcess", program);
        book.AddEntity(v.release());
    }
    // Declared before book, so it is destroyed after the book whose entities were built with its
    // address.
    FormDef form;
    Book book{"VariableBook", "Variable_"};
};

// The integer tank level (first value 0) and the binary door contact.
inline void AddShippedVariables(Variables& v)
{
    v.Add("Variable_0", "Tank", "/Process/IO/AI1", "0", "1000", "0");
    v.Add("Variable_1", "Door", "/Process/IO/DI1", "0", "1", "1");
}

// Puts an AlarmModule on the harness with recording neighbours and gives the tests short calls for
// input and inspection. Reads of module state go through Run, and the helpers that feed the module
// call Run afterwards, so a test can check the effect at once.
class AlarmModuleFixture : public moduletest::HarnessCalls<AlarmModuleFixture> {
public:
    // Started by Start(), on the view given (which outlives the fixture).
    explicit AlarmModuleFixture(eventtest::EventView& v) : view(v)
    {
        // The linked modules are registered under the ids 4 and 9 before Start hands the manager
        // to the harness.
        manager.modules[4] = &events;
        manager.modules[9] = &variableModule;
    }
    void Start()
    {
        harness.Start(new AlarmModule(), moduletest::ModuleDefOf(moduletest::BundleText(), 3), view, &manager);
        module = harness.module;
        // The form window is looked up inside Run like other module state; the cast gives null if
        // the window is not a recording form.
        harness.Run([&] {
            if (FormEntry* entry = module->GetForms().Find("Alarm"))
                form = dynamic_cast<moduletest::RecordingForm*>(entry->window);
        });
        // A failed assertion leaves just this function, but gtest skips the test body when it
        // happens during SetUp.
        ASSERT_NE(form, nullptr);
    }
    void Select(const std::string& key)
    {
        module->OnSelectionChanged(key);
        Run();
    }
    // Reads the project text (single quotes allowed).
    void Read(const std::string& text)
    {
        ZuXMLProject project;
        project.LoadText(Quoted(text));
        ASSERT_EQ(module->ReadProject(project), 0);
        Run();
    }
    // freeCount is the number of process variables still free; at 0 the module stops offering
    // integer variables.
    void Publish(const Book& variables, int freeCount = 50)
    {
        ASSERT_EQ(module->OnVariableBook(&variables, freeCount), 0);
        Run();
    }
    // A stored alarm's item as the book holds it ("" when absent).
    std::string Stored(const std::string& key, const std::string& id)
    {
        // The result "" can mean a missing alarm, an item that is not present or an empty value,
        // so tests that must tell these apart also check Keys or StoredValid.
        std::string value;
        Run([&] {
            const Entity* a = module->GetAlarms().FindEntity(key);
            if (a && a->IsPresent(id))
                value = a->GetProperty(id).GetValue();
        });
        return value;
    }
    bool StoredValid(const std::string& key, const std::string& id)
    {
        // A missing alarm counts as not valid. Presence of the item is not looked at, unlike in
        // Stored.
        bool valid = false;
        Run([&] {
            const Entity* a = module->GetAlarms().FindEntity(key);
            valid = a && a->GetProperty(id).IsValid();
        });
        return valid;
    }
    std::vector<std::string> Keys()
    {
        std::vector<std::string> keys;
        Run([&] {
            for (const auto& [key, a] : module->GetAlarms())
                keys.push_back(key);
        });
        return keys;
    }
    bool Editing()
    {
        bool editing = false;
        Run([&] { editing = module->GetForms().IsEditing(); });
        return editing;
    }
    std::string SelectedKey()
    {
        std::string key;
        Run([&] { key = module->GetForms().GetSelectedKey(); });
        return key;
    }

    // The order of these members matters: the two modules hold references to log, and the harness
    // comes after the modules, the manager and the view reference, so it is destroyed before them.
    CallLog log;
    EventBookModule events{log};
    VariableBookModule variableModule{log};
    LinkedModulesManager manager;
    eventtest::EventView& view;
    moduletest::ModuleHarness<AlarmModule> harness;
    // Both pointers are null until Start has run.
    AlarmModule* module = nullptr;
    moduletest::RecordingForm* form = nullptr;
};

}  // namespace alarmtest
