// The PLC module started on its shipped definition, on forms that behave
// like the form window where the form logic depends on it (a new entity,
// NotifyChange and an edit are reported back; a list keeps a value that is
// among its choices), with a recording variable module behind its
// "VariableTypeLibUserIf" and "DeviceLibUserIf" links.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/mlstring.h"
#include "core/xml.h"
#include "framework/book.h"
#include "framework/forms.h"
#include "framework/moduledef.h"
#include "framework/settingsfile.h"
#include "framework/zuxmlproject.h"
#include "modules/interfaces/devicelibif.h"
#include "modules/interfaces/variabletypelibif.h"
#include "modules/process/plcmodule.h"
#include "tests/modules/device/definitiontests.h"
#include "tests/support/moduleharness.h"
#include "tests/support/nullmanager.h"
#include "tests/support/uifakes.h"
#include "tests/support/xmltext.h"

namespace plctest {

using Lines = std::vector<std::string>;

// A form window as far as the module's logic can tell.
class PlcForm : public FormIf {
public:
    int SetForm(FormUserIf* u, const FormDef* definition) override
    {
        std::lock_guard<std::mutex> g(m);
        user = u;
        def = definition;
        return 0;
    }
    int SetTaskUser(TaskUserIf*) override { return 0; }
    // The form keeps its own copy of the entity, so later changes by the module reach the shown
    // state only through the setters. The entity must not be null.
    int SetEntity(std::unique_ptr<Entity> e, bool notify) override
    {
        {
            std::lock_guard<std::mutex> g(m);
            shown = std::make_unique<Entity>(*e);
        }
        // The lock ends with the inner block above because Report takes the same mutex, which is
        // not recursive; reporting from inside the block would hang.
        if (notify)
            Report(nullptr);
        return 0;
    }
    int GetEntity(Entity& e) override
    {
        std::lock_guard<std::mutex> g(m);
        // The caller's entity keeps its own form definition when it has one and takes the form's
        // otherwise. Without a shown entity it is left as it came, and the call still returns 0.
        if (shown)
            e = Entity(*shown, e.GetFormDef() ? e.GetFormDef() : def);
        return 0;
    }
    int NotifyChange(const std::string& id) override
    {
        // An id the definition lacks is reported with a null item, which the user cannot tell from
        // the report of a whole new entity.
        Report(def ? def->FindItem(id) : nullptr);
        return 0;
    }
    int UpdateLayout() override { return 0; }
    int FocusFirstItem() override { return 0; }
    int SetItemText(const std::string& id, const std::string& text) override { return Put(id, text), 0; }
    int SetItemInt(const std::string& id, int value) override { return Put(id, std::to_string(value)), 0; }
    int SetItemList(const std::string& id, std::unique_ptr<std::vector<std::string>> list,
                    const std::string& value) override
    {
        ChoiceMap choices;
        for (const std::string& s : *list)
            choices[s] = s;
        return Choose(id, choices, value), 0;
    }
    int SetItemSelection(const std::string& id, std::unique_ptr<ChoiceMap> choices, const std::string& value) override
    {
        return Choose(id, *choices, value), 0;
    }
    int SetItemPresent(const std::string& id, bool on) override
    {
        std::lock_guard<std::mutex> g(m);
        Check(id);
        // Presence is recorded even before an entity is set, so Present answers from what the
        // module asked for, not from the entity.
        present[id] = on;
        if (shown)
            shown->SetPresent(id, on, false);
        // A button row reads back its caption, as in the form window.
        const FormItem* item = def ? def->FindItem(id) : nullptr;
        if (shown && on && item && item->Type == FormItem::TypeButtons)
            shown->SetValue(id, "caption of " + id);
        return 0;
    }
    int ShowItem(const std::string& id, bool on) override
    {
        std::lock_guard<std::mutex> g(m);
        Check(id);
        // Visibility is kept apart from presence and leaves the entity as it is.
        visible[id] = on;
        return 0;
    }

    // The user changes one item.
    void UserSets(const std::string& id, const std::string& value)
    {
        {
            std::lock_guard<std::mutex> g(m);
            // A fatal assertion returns from this function, so nothing is set or reported without
            // an entity; the caller's test goes on.
            ASSERT_TRUE(shown) << "the form has no entity";
            shown->SetValue(id, value);
        }
        Report(def->FindItem(id));
    }
    std::string Value(const std::string& id)
    {
        std::lock_guard<std::mutex> g(m);
        // An empty result means either an empty value or no entity yet.
        return shown ? shown->GetProperty(id).GetValue() : std::string();
    }
    ChoiceMap Choices(const std::string& id)
    {
        std::lock_guard<std::mutex> g(m);
        return choices[id];
    }
    bool Present(const std::string& id)
    {
        std::lock_guard<std::mutex> g(m);
        return present.count(id) && present[id];
    }
    bool Visible(const std::string& id)
    {
        std::lock_guard<std::mutex> g(m);
        return visible.count(id) && visible[id];
    }
    const FormDef* Definition() const { return def; }

private:
    // Copies the entity and picks up the user under the lock, then calls out with the lock
    // released. The module may answer a report by setting items on this same form, and those
    // setters need the mutex.
    void Report(const FormItem* item)
    {
        std::unique_ptr<Entity> copy;
        FormUserIf* u = nullptr;
        {
            std::lock_guard<std::mutex> g(m);
            // Reports before both SetForm and an entity have arrived are dropped, not queued.
            if (!shown || !user)
                return;
            copy = std::make_unique<Entity>(*shown);
            u = user;
        }
        u->OnEntityChanged(std::move(copy), item);
    }
    // Sets a value on the module's behalf without reporting it; a module that wants the change
    // handled has to call NotifyChange. UserSets is the road that reports.
    void Put(const std::string& id, const std::string& text)
    {
        std::lock_guard<std::mutex> g(m);
        Check(id);
        if (shown)
            shown->SetValue(id, text);
    }
    // A value among the choices stays, else the fallback when it is one.
    void Choose(const std::string& id, const ChoiceMap& c, const std::string& fallback)
    {
        std::lock_guard<std::mutex> g(m);
        Check(id);
        // The new choices replace the old set entirely, and are kept even while no entity is
        // shown.
        choices[id] = c;
        if (!shown)
            return;
        const std::string current = shown->GetProperty(id).GetValue();
        if (c.count(current))
            return;
        // With choices {COM1}, a current COM2 and the fallback COM1, the value becomes COM1. With
        // an empty fallback, or one outside the choices, COM2 stays although it is not on offer.
        if (!fallback.empty() && c.count(fallback))
            shown->SetValue(id, fallback);
    }
    // Called with the mutex held, so it must not lock. The failure it adds does not stop the
    // caller, and before SetForm every id passes.
    void Check(const std::string& id) const
    {
        if (def && def->FindItem(id) == nullptr)
            ADD_FAILURE() << "form " << def->Id << " has no item " << id;
    }

    // Guards the entity and the recorded state, which the module's thread changes while the test
    // reads them.
    std::mutex m;
    FormUserIf* user = nullptr;
    const FormDef* def = nullptr;
    std::unique_ptr<Entity> shown;
    std::map<std::string, ChoiceMap> choices;
    std::map<std::string, bool> present, visible;
};

// The main view: one PlcForm per form, the message boxes answered from a
// queue (Cancel when it is empty), the module's visibility.
class PlcView : public FakeView {
public:
    int CreateFormWnd(FormIf*& out, ZuvoConsoleIf*) override
    {
        // The view owns the forms. Holding them by pointer keeps the addresses handed to the
        // module valid when the vector grows.
        forms.push_back(std::make_unique<PlcForm>());
        out = forms.back().get();
        return 0;
    }
    int ShowModule(UIModuleIf*, bool show) override { return rec.Log(show ? "View.Show 1" : "View.Show 0"), 0; }
    int EnableMenuTask(const std::string& task, bool enable) override
    {
        std::lock_guard<std::mutex> g(menuMutex);
        menu[task] = enable;
        return 0;
    }
    bool MenuEnabled(const std::string& task)
    {
        std::lock_guard<std::mutex> g(menuMutex);
        return menu.count(task) && menu[task];
    }
    PlcForm* Form(const std::string& id)
    {
        // A form is known by its definition's id, so one created but not yet given its definition
        // is passed over.
        for (auto& f : forms)
            if (f->Definition() && f->Definition()->Id == id)
                return f.get();
        ADD_FAILURE() << "no form " << id;
        return nullptr;
    }
    // The message-box lines of the log.
    Lines Boxes()
    {
        Lines out;
        // Taking the log also empties it, so a second call returns only the boxes shown since.
        // PostMessageBox lines do not match the prefix and are lost here.
        for (std::string& line : rec.Take())
            if (line.rfind("View.MessageBox", 0) == 0)
                out.push_back(line.substr(sizeof("View.MessageBox")));
        return out;
    }

    std::vector<std::unique_ptr<PlcForm>> forms;
    std::mutex menuMutex;
    std::map<std::string, bool> menu;
};

// The variable module as the PLC module sees it: what it is told and asked.
class VariableUser : public ModuleThread, public VariableTypeLibUserIf, public DeviceLibUserIf {
public:
    // The types as "device:identifier:path" lines, taken on the caller's
    // thread (a book stays with the thread that made it).
    int OnVariableTypes(const VariableTypeLibIf*, std::unique_ptr<Book> types) override
    {
        Lines lines;
        for (const auto& [key, type] : *types)
            lines.push_back(type->GetProperty("VariableTypeDevice").GetValue() + ":"
                            + type->GetProperty("VariableTypeName").GetValue() + ":"
                            + type->GetProperty("VariableTypePath").GetValue());
        std::lock_guard<std::mutex> g(m);
        // Each publication replaces the one before it, so the lines show the latest state only.
        typeLines = lines;
        ++publications;
        return 0;
    }
    int SetDevices(const VariableTypeLibIf*, const DeviceMap& map) override
    {
        std::lock_guard<std::mutex> g(m);
        devices = map;
        return 0;
    }
    // Each station's variables as one element per name.
    int WriteDeviceVariables(const std::string& key, xmlostream& out) override
    {
        std::lock_guard<std::mutex> g(m);
        // A station the test gave no variables writes nothing. The access is a fixed "RW", so a
        // variable read with acc='R' comes back as RW.
        for (const std::string& name : variables[key])
            out << XmlHead(name) << XmlAttr("acc") << "RW" << XmlFoot();
        return 0;
    }
    int ReadDeviceVariables(const std::string& key, const std::string& basePath, const xmltag* element) override
    {
        std::lock_guard<std::mutex> g(m);
        std::string names;
        for (const xmltag* child : element->Children())
            if (child->GetKind() == xmltag_def::KindElem)
                names += (names.empty() ? "" : ",") + child->GetName();
        // Gives lines such as "Device_0 /Process/Bus1/Device_0 V1,V2"; a station without variables
        // leaves a trailing blank. The names are not put into the variables map, so a test that
        // expects them written back must fill it.
        read.push_back(key + " " + basePath + " " + names);
        return 0;
    }
    int RemoveDeviceVariables(const std::string& key) override
    {
        std::lock_guard<std::mutex> g(m);
        // The removal is only recorded. A test that writes afterwards has to erase the key from
        // the variables map itself.
        removed.push_back(key);
        return 0;
    }
    Lines TypeLines()
    {
        std::lock_guard<std::mutex> g(m);
        return typeLines;
    }

    // Tests lock this directly to reach the members below. They must let go before calling Written
    // or anything else that makes the module call back here, since those methods lock it again.
    std::mutex m;
    Lines typeLines;
    int publications = 0;
    DeviceMap devices;
    std::map<std::string, Lines> variables;
    Lines read;
    Lines removed;
};

// The module with its partners; the language table in English.
class PlcHarness {
public:
    PlcHarness()
    {
        // The string table is global to the process, so it is loaded once however many harnesses
        // the tests create.
        static std::once_flag texts;
        std::call_once(texts, [] {
            const SettingsFile settings(moduletest::SourceFile("resources/programdir/nalo.ini"));
            MLStringTable::LoadGlobal(settings.Substitute(moduletest::SourceFile("resources/builtin/languages.xml")));
            MLString::SetLanguage("en");
        });
        // The built-in definition files through the resource library.
        deftest::ProgramDir();
        // The links are filled in before Start, which is handed the manager.
        manager.modules = {{9, &variables}, {6, &messages}};
        harness.Start(new PlcModule(), moduletest::ModuleDefOf(moduletest::BundleText(), 8), view, &manager);
        module = harness.module;
        // The variable module hands over its type form, as at start.
        typeDefinition = moduletest::ModuleDefOf(moduletest::BundleText(), 9);
        ReadTypeForm();
        Settle();
    }
    // Runs fn on the module's thread, then lets the form reports settle.
    void Run(const std::function<void()>& fn = std::function<void()>()) { harness.Run(fn); }
    void Settle()
    {
        // One round is not enough: a report can make the module change further items, which report
        // in turn. The six rounds are a fixed number, with no test for work left over.
        for (int i = 0; i < 6; ++i)
            harness.Run();
    }
    void Task(const std::string& id)
    {
        module->OnTask(id, "");
        Settle();
    }
    PlcForm& Bus() { return *view.Form("Bus"); }
    PlcForm& Station() { return *view.Form("Plc"); }
    // The bus form reports its invalid count.
    void BusValid(int count)
    {
        // PlcForm does not count invalid items, so the test has to play this part: 0 lets the bus
        // become complete, 1 makes it incomplete and disables the "Plc" task.
        module->OnInvalidCountChanged(&Bus(), count);
        Settle();
    }
    // The user chooses family and product in the bus form.
    void ChooseBus(const std::string& family, const std::string& product)
    {
        // The family must be handled before the product is set, because it decides the products on
        // offer. Pass an empty product for a family whose only bus is chosen at once.
        Bus().UserSets("BusFamily", family);
        Settle();
        if (!product.empty()) {
            Bus().UserSets("BusProduct", product);
            Settle();
        }
        BusValid(0);
    }
    std::unique_ptr<ZuXMLProject> Project(const std::string& settings)
    {
        auto project = std::make_unique<ZuXMLProject>();
        project->Parse(Quoted("<ZUVO><NALO><Settings>" + settings + "</Settings></NALO></ZUVO>"));
        return project;
    }
    void Read(const ZuXMLProject& project)
    {
        // A test that needs the state before the form has counted calls ReadProject directly
        // instead.
        module->ReadProject(project);
        Settle();
        BusValid(0);
    }
    // The External section after a write, with double quotes.
    std::string Written()
    {
        // Writing into an empty project shows what the module itself holds, including elements it
        // kept unread.
        ZuXMLProject project;
        project.Parse("<ZUVO><NALO><Settings/></NALO></ZUVO>");
        module->WriteProject(project);
        xmlistream copy;
        project.CopyElementContent("/D/External", copy);
        xmlostream out("", "");
        for (const xmltag* child : copy.GetRoot()->Children())
            xmlistream::WriteTag(out, child);
        return out.GetText(false);
    }
    std::vector<std::string> Keys(Book& book)
    {
        std::vector<std::string> keys;
        // The book is walked on the module's thread, and the keys come in the book's order:
        // "Bus2/Device_0" before "Device_0".
        Run([&] {
            for (const auto& [key, e] : book)
                keys.push_back(key);
        });
        return keys;
    }
    std::string ValueOf(Book& book, const std::string& key, const std::string& id)
    {
        std::string value;
        Run([&] {
            // A missing key gives an empty string, the same as an empty value; use Keys to tell
            // them apart.
            if (const Entity* e = book.FindEntity(key))
                value = e->GetProperty(id).GetValue();
        });
        return value;
    }

    // The view, the partners and the manager stand before the harness because members are
    // destroyed in reverse order, so the harness goes while they still exist.
    PlcView view;
    VariableUser variables;
    VariableUser messages;
    LinkedModulesManager manager;
    PlcModule* module = nullptr;
    moduletest::ModuleHarness<PlcModule> harness;

private:
    void ReadTypeForm()
    {
        std::unique_ptr<xmlistream> reader(typeDefinition.GetXml());
        auto formsIt = reader->Find("Forms");
        // Fatal assertions need a function returning void, which is why this is not done in the
        // constructor itself.
        ASSERT_NE(formsIt, reader->ChildrenEnd());
        *reader >> XmlChild(&formsIt);
        Forms forms;
        forms.ReadXml(*reader);
        FormEntry* entry = forms.Find("VariableType");
        ASSERT_NE(entry, nullptr);
        // The form is copied into a member because the local Forms ends with this function, while
        // the module is given a pointer.
        typeForm = entry->form;
        module->SetTypeForm(&typeForm);
    }
    ModuleDef typeDefinition;
    FormDef typeForm;
};

}  // namespace plctest
