// What the switching module's tests share: the module's forms from the
// shipped bundle, a variable book of the shape the variable module
// publishes, an event module that records the calls it gets, and the module
// on the harness with a view that records its windows.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/mlstring.h"
#include "core/xml.h"
#include "framework/book.h"
#include "framework/forms.h"
#include "framework/modulethread.h"
#include "framework/settingsfile.h"
#include "framework/zuxmlproject.h"
#include "modules/alarms/switchingmodule.h"
#include "modules/interfaces/eventbookif.h"
#include "tests/support/moduleharness.h"
#include "tests/support/nullmanager.h"
#include "tests/support/uifakes.h"
#include "tests/support/windowsview.h"
#include "tests/support/xmltext.h"

namespace switchtest {

// One raw byte, built from a count and a char so that the encoding of the source file cannot turn
// it into several. The expected job texts compare byte for byte.
const std::string R(1, '\xae');  // the reference mark

// The element of module 10 in the shipped bundle.
inline std::string SwitchingModuleElement()
{
    // Cuts the element out of the bundle as text, so the rule tests can read the shipped forms
    // without starting a module.
    const std::string bundle = moduletest::SourceFile("resources/builtin/bundle.xml");
    const size_t start = bundle.find("<ModuleDef ModuleId=\"10\"");
    // The search for the end begins at the start tag, so the end tag of an earlier module cannot
    // match. If the start was not found, this search begins at npos and fails as well.
    const size_t end = bundle.find("</ModuleDef>", start);
    if (start == std::string::npos || end == std::string::npos)
        return std::string();
    // 12 is the length of "</ModuleDef>", so the end tag is part of the result.
    return bundle.substr(start, end + 12 - start);
}

// Returns void because the ASSERT macros leave a function with a plain return. A failed ASSERT
// ends this function but not its caller, so a caller must check for itself that the form it needs
// is there.
inline void ReadSwitchForms(Forms& forms)
{
    xmlistream doc(SwitchingModuleElement());
    doc >> XmlHead("ModuleDef");
    auto it = doc.Find("Forms");
    ASSERT_NE(it, doc.ChildrenEnd());
    doc >> XmlChild(&it);
    forms.ReadXml(doc);
    doc >> XmlFoot();
}

inline void LoadLanguages(const char* language)
{
    // The values of the ini file are put into the language text before the table is loaded. The
    // table is global, so whoever loads it also has to clear it. Tests that compare visible texts,
    // such as "(Don't use)", depend on the language chosen here.
    const std::string ini = moduletest::SourceFile("resources/programdir/nalo.ini");
    ASSERT_EQ(MLStringTable::LoadGlobal(
                  SettingsFile(ini).Substitute(moduletest::SourceFile("resources/builtin/languages.xml"))),
              0);
    ASSERT_TRUE(MLString::SetLanguage(language));
}

// An empty first or last value means that the range is open at that end. The defaults let a test
// give just the leading fields: {"Boiler", "", "R"} is a variable without a path, a bit or a
// range.
struct TestVariable {
    std::string key;
    std::string path;
    std::string access;  // "R", "RW", ...
    bool bit = false;
    std::string first{};
    std::string last{};
};

// A variable book with the items the switching module reads.
inline Book Variables(const std::vector<TestVariable>& variables)
{
    Book book("VariableBook", "Var_", 0);
    {
        // The access item has two alternatives, split by the part after "|". Both are Dynamic, and
        // Variables sets one of them for each entity.
        const std::string text = Quoted("<FormDef Id='Variable'><FormGroup Id='Variable'>"
                                        " <FormItem Id='VariableId' Key='1' Path='/D/ProcessVars/*'/>"
                                        " <FormItem Id='VariableName' VisualKey='1'/>"
                                        " <FormItem Id='VariablePath'/>"
                                        " <FormItem Id='VariableAccess|R' Dynamic='1' Default='R'/>"
                                        " <FormItem Id='VariableAccess|RW' Dynamic='1' Default='RW'/>"
                                        " <FormItem Id='VariableBit' Type='Check'/>"
                                        " <FormItem Id='VariableFirstValue' Type='Signed'/>"
                                        " <FormItem Id='VariableLastValue' Type='Signed'/>"
                                        "</FormGroup></FormDef>");
        xmlistream doc(text);
        FormDef form;
        for (auto it = doc.ChildrenBegin(); it != doc.ChildrenEnd(); ++it)
            form.ReadXml(doc, it);
        // The definition has to be in the book before the loop below, because each entity is
        // created on book.GetFormDef().
        book.SetFormDef(form);
    }
    for (const TestVariable& v : variables) {
        auto* e = new Entity(v.key, book.GetFormDef());
        // The name is derived from the key, so a test can tell the two apart: a choice list maps
        // "Level" to "Name of Level".
        e->SetValue("VariableName", "Name of " + v.key);
        e->SetValue("VariablePath", v.path);
        // Any access other than "R" goes to the RW alternative with its own text. "RWA", for
        // example, is stored as "RWA" under "VariableAccess|RW".
        e->SetValue(v.access == "R" ? "VariableAccess|R" : "VariableAccess|RW", v.access);
        e->SetValue("VariableBit", v.bit ? "1" : "0");
        e->SetValue("VariableFirstValue", v.first);
        e->SetValue("VariableLastValue", v.last);
        book.AddEntity(e);
    }
    return book;
}

// The variables of most tests: a bit output, a level of 0 to 100 and a
// value the device does not let anybody write.
inline Book StandardVariables()
{
    // Three of the four can be written, and "RWA" counts as writable too. Speed adds a range that
    // begins below zero. Temp is there to be filtered out of the choices.
    return Variables({{"Pump", "/Process/IO/DO/P1", "RW", true, "0", "1"},
                      {"Level", "/Process/P/Level", "RW", false, "0", "100"},
                      {"Speed", "/Process/P/Speed", "RWA", false, "-50", "50"},
                      {"Temp", "/Process/P/Temp", "R", false, "-40", "80"}});
}

// The calls an event module gets, one line each ("|" between arguments).
class RecordingEvents : public ModuleThread, public EventBookIf {
public:
    // The job text is logged unchanged, so the line break a job ends with shows up in the expected
    // strings as "\r\n".
    int AppendEventHandlerJobs(std::string h, std::string j) override { return Log("Append|" + h + "|" + j); }
    int SetEventHandlerName(std::string h, std::string n) override { return Log("Name|" + h + "|" + n); }
    int SetEventState(std::string s, std::string v, std::string e, std::string on) override
    {
        return Log("State|" + s + "|" + v + "|" + e + "|" + on);
    }
    int SetMessageJobTemplate(std::string k, std::string d, std::string t, std::string m) override
    {
        return Log("SetTemplate|" + k + "|" + d + "|" + t + "|" + m);
    }
    int AddIncomingCallTrigger(std::string c, std::string h) override { return Log("AddTrigger|" + c + "|" + h); }
    int DeleteEventHandler(std::string h) override { return Log("DeleteHandler|" + h); }
    int DeleteEventState(std::string s) override { return Log("DeleteState|" + s); }
    int DeleteMessageJobTemplate(std::string k) override { return Log("DeleteTemplate|" + k); }
    int DeleteIncomingCallTriggerByCallerId(std::string c) override { return Log("DeleteTriggerOf|" + c); }
    int DeleteIncomingCallTriggerByHandler(std::string h) override { return Log("DeleteTriggers|" + h); }
    int ClearEventHandlerJobs(std::string h) override { return Log("Clear|" + h); }
    int SetSmsMode(SmsMode mode) override { return Log("SmsMode|" + std::to_string(mode)); }

    // Hands over the calls since the last Take and leaves the record empty. A test calls it once
    // before the step it checks, to drop what the preparation caused.
    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> g(m);
        std::vector<std::string> out;
        out.swap(calls);
        return out;
    }

private:
    // Each recorded call reports 0 through this method. The lock is needed because the module and
    // the test can reach the record from different threads.
    int Log(const std::string& line)
    {
        std::lock_guard<std::mutex> g(m);
        calls.push_back(line);
        return 0;
    }
    std::mutex m;
    std::vector<std::string> calls;
};

// A list that keeps the names of its columns' values.
class SwitchList : public FakeList {
public:
    explicit SwitchList(Recorder& r) : FakeList(r) { }
    // Replaces the whole map of a column, so names from an earlier call for the same column do not
    // linger.
    int SetColumnValueNames(const std::string& id, std::map<std::string, std::string> names) override
    {
        std::lock_guard<std::mutex> g(m);
        columns[id] = std::move(names);
        return 0;
    }
    // Returns a copy, so the caller can look at it after the lock is gone. A column that was never
    // named gives an empty map, on which at("None") throws and fails the test.
    std::map<std::string, std::string> Column(const std::string& id)
    {
        std::lock_guard<std::mutex> g(m);
        return columns[id];
    }

private:
    std::mutex m;
    std::map<std::string, std::map<std::string, std::string>> columns;
};

using Box = moduletest::ShownBox;

// One recording form and list per form; the menu's task states, the message
// boxes and the module's visibility.
class SwitchView : public moduletest::WindowsView<SwitchList> { };

// The module on its bundle definition, with the recording event module
// (or the one given) behind its "EventBookIf" link.
class SwitchingModuleFixture {
public:
    explicit SwitchingModuleFixture(ModuleThread* eventModule = nullptr)
    {
        // The event module must be in its slot before Start, which gets the manager along with the
        // module.
        manager.modules[4] = eventModule ? eventModule : &events;
        harness.Start(new SwitchingModule(), moduletest::ModuleDefOf(moduletest::BundleText(), 10), view, &manager);
        module = harness.module;
        // The forms belong to the module, so their windows and lists are collected inside Run. The
        // casts give null where a window or list is of another type, and Form reports such a
        // window by its id.
        harness.Run([&] {
            for (FormEntry& entry : module->GetForms().GetEntries()) {
                forms[entry.form.Id] = dynamic_cast<moduletest::RecordingForm*>(entry.window);
                lists[entry.form.Id] = dynamic_cast<SwitchList*>(entry.list);
            }
        });
    }

    // Called without a function it serves as a point to wait at: the methods below call the
    // module, then Run, and then the test reads the outcome.
    void Run(const std::function<void()>& fn = std::function<void()>()) { harness.Run(fn); }
    void Task(const std::string& id)
    {
        module->OnTask(id, std::string());
        Run();
    }
    void Select(const std::string& key)
    {
        // Goes to the "Switch" form first, so that a selection also works after a test had the
        // incoming settings open.
        Task("Switch");
        module->OnSelectionChanged(key);
        Run();
    }
    moduletest::RecordingForm& Form(const std::string& formId = "Switch")
    {
        // A function that returns a reference cannot use ASSERT, so this EXPECT prints the id of
        // the form that was not found.
        EXPECT_TRUE(forms[formId] != nullptr) << formId;
        return *forms[formId];
    }
    SwitchList& List(const std::string& formId = "Switch") { return *lists[formId]; }
    // The user sets an item of the open form and the module answers.
    void UserSets(const std::string& id, const std::string& value, const std::string& formId = "Switch")
    {
        Form(formId).UserSets(id, value);
        Run();
    }
    void Publish(const Book& variables)
    {
        // The module gets a pointer to the caller's book, which may be a temporary. Run comes
        // before the return, while that book still exists.
        module->OnVariableBook(&variables, 10);
        Run();
    }
    // The project the module reads, given as the content of "Settings".
    void ReadProject(const std::string& settings)
    {
        ZuXMLProject project;
        project.LoadText(Quoted("<ZUVO><NALO><Settings>" + settings + "</Settings></NALO></ZUVO>"));
        module->ReadProject(project);
        Run();
    }
    // What the form window holds for an item now.
    std::string FormValue(const std::string& itemId, const std::string& formId = "Switch")
    {
        // Reads what the window shows, including values not yet accepted. Stored, in contrast,
        // reads the rule in the module's book, so comparing both tells an open edit from an
        // accepted one.
        std::string value;
        Run([&] {
            FormEntry* entry = module->GetForms().Find(formId);
            Entity shown(&entry->form);
            entry->window->GetEntity(shown);
            value = shown.GetProperty(itemId).GetValue();
        });
        return value;
    }
    bool Editing()
    {
        bool editing = false;
        Run([&] { editing = module->GetForms().IsEditing(); });
        return editing;
    }
    std::string Stored(const std::string& key, const std::string& id)
    {
        std::string value;
        Run([&] {
            const Entity* rule = module->GetSwitchBook().FindEntity(key);
            // A missing rule gives a text such as "<no Switch_1>", so a deleted rule cannot be
            // mistaken for one whose item is empty.
            value = rule ? rule->GetProperty(id).GetValue() : "<no " + key + ">";
        });
        return value;
    }

    // Members are destroyed in reverse order, so the harness goes before the events, the manager
    // and the view that its module works with. Keep these declared ahead of it.
    RecordingEvents events;
    LinkedModulesManager manager;
    SwitchView view;
    moduletest::ModuleHarness<SwitchingModule> harness;
    // Set by the constructor from the harness after Start. The fixture does not delete it.
    SwitchingModule* module = nullptr;
    std::map<std::string, moduletest::RecordingForm*> forms;
    std::map<std::string, SwitchList*> lists;
};

}  // namespace switchtest
