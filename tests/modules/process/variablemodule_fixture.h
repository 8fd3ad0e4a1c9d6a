// The variable module started on recording windows, with recording partners
// behind its links: the two variable-type libraries (modules 5 and 8) and
// the four users of its book (modules 6, 3, 4 and 10). Every call the
// module makes of a window or a partner goes into one journal, in order.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/mlstring.h"
#include "core/xml.h"
#include "framework/book.h"
#include "framework/moduledef.h"
#include "framework/settingsfile.h"
#include "modules/process/variablemodule.h"
#include "tests/modules/process/variabletest.h"
#include "tests/support/moduleharness.h"
#include "tests/support/nullmanager.h"
#include "tests/support/uifakes.h"
#include "tests/support/watchdog.h"

namespace variablemoduletest {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

// The module's thread adds lines while the test's thread takes them, so both go through the mutex.
// Taking empties the journal: a check sees what came since the last take, and tests take once
// before a step to drop the lines of the start.
class Journal {
public:
    void Add(const std::string& line)
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_lines.push_back(line);
    }
    Lines Take()
    {
        std::lock_guard<std::mutex> g(m_mutex);
        Lines out;
        // The swap empties the journal under the same lock that reads it, so a line added
        // meanwhile lands in this batch or in the next and is not lost.
        out.swap(m_lines);
        return out;
    }
    // The lines that begin with the head, taken with the others.
    Lines Take(const std::string& head)
    {
        Lines out;
        // The lines without the head are dropped here, so a second call for another head finds
        // nothing from the same step. To check two heads, take once and search the result.
        for (std::string& line : Take())
            if (line.rfind(head, 0) == 0)
                out.push_back(line);
        return out;
    }

private:
    std::mutex m_mutex;
    Lines m_lines;
};

// The keys follow the map's sorted order, so an expected line does not depend on the order of
// insertion. An empty map gives an empty string, which shows in the journal as two spaces in a
// row.
inline std::string Keys(const std::map<std::string, std::string>& map)
{
    std::string out;
    for (const auto& [key, value] : map)
        out += (out.empty() ? "" : ",") + key;
    return out;
}

class RecordingForm : public FormIf {
public:
    explicit RecordingForm(Journal& j) : m_journal(j) { }
    int SetForm(FormUserIf*, const FormDef* form) override
    {
        // The id becomes the prefix of this window's journal lines, as in
        // "Form.Variable.UpdateLayout". The form is kept as a bare pointer for the item check in
        // Log, so it has to outlive the window.
        m_id = form ? form->Id : "?";
        m_form = form;
        return 0;
    }
    int SetEntity(std::unique_ptr<Entity> entity, bool) override
    {
        // The key is read before the move on the next line empties the pointer. The entity must
        // not be null.
        m_journal.Add("Form." + m_id + ".SetEntity " + entity->GetKeyProperty().GetValue());
        shown = std::move(entity);
        return 0;
    }
    int GetEntity(Entity& entity) override
    {
        // Gives the module what the window shows, put on the form definition the caller's entity
        // came with. With nothing shown the caller's entity stays as it was.
        if (shown)
            entity = Entity(*shown, entity.GetFormDef());
        return 0;
    }
    int SetTaskUser(TaskUserIf*) override { return 0; }
    int UpdateLayout() override { return Log("UpdateLayout"), 0; }
    int FocusFirstItem() override { return 0; }
    int SetItemText(const std::string& id, const std::string& text) override
    {
        return Log("SetItemText " + id + "=" + text), 0;
    }
    int SetItemSelection(const std::string& id, std::unique_ptr<ChoiceMap> choices, const std::string& value) override
    {
        // Only the keys of the choices reach the journal; the map itself is destroyed on return.
        // It is dereferenced unchecked, so a caller has to pass one even when it is empty.
        return Log("SetItemSelection " + id + " " + Keys(*choices) + " '" + value + "'"), 0;
    }
    int SetItemPresent(const std::string& id, bool present) override
    {
        return Log("SetItemPresent " + id + (present ? " 1" : " 0")), 0;
    }
    int EnableItem(const std::string& id, bool enable) override
    {
        return Log("EnableItem " + id + (enable ? " 1" : " 0")), 0;
    }
    int SetItemProperty(const std::string& id, const Property& p) override
    {
        return Log("SetItemProperty " + id + "=" + p.GetValue()), 0;
    }

    // Null until the first SetEntity. Tests set values on it in place of a user typing, and
    // GetEntity hands them to the module. It changes on the module's thread, so tests reach it
    // inside Run.
    std::unique_ptr<Entity> shown;

private:
    // A misspelt item id would change nothing in the real form.
    void Log(const std::string& line)
    {
        // The item id is what stands between the first space and the next space or equals sign:
        // "SetItemText VariablePath=/Process" gives "VariablePath", and "SetItemPresent
        // VariableAccess|RW 1" gives "VariableAccess|RW". "UpdateLayout" has no space and is not
        // checked.
        const size_t space = line.find(' ');
        if (space != std::string::npos && m_form) {
            const std::string id = line.substr(space + 1, line.find_first_of(" =", space + 1) - space - 1);
            // A failure that does not stop the test: the line is still journaled below, so the
            // order checks keep their meaning.
            if (m_form->FindItem(id) == nullptr)
                ADD_FAILURE() << "form " << m_id << " has no item " << id;
        }
        m_journal.Add("Form." + m_id + "." + line);
    }
    Journal& m_journal;
    std::string m_id;
    const FormDef* m_form = nullptr;
};

// The form and the book are passed on to the base, which keeps its own behaviour for them. The two
// column calls are journaled and go no further.
class RecordingList : public FakeList {
public:
    RecordingList(Recorder& r, Journal& j) : FakeList(r), m_journal(j) { }
    int SetForm(ListUserIf* user, const FormDef* form) override
    {
        m_id = form ? form->Id : "?";
        return FakeList::SetForm(user, form);
    }
    int SetBook(const Book& book) override
    {
        m_journal.Add("List." + m_id + ".SetBook " + std::to_string(book.size()));
        return FakeList::SetBook(book);
    }
    int SetColumnValueNames(const std::string& id, std::map<std::string, std::string> names) override
    {
        return m_journal.Add("List." + m_id + ".SetColumnValueNames " + id + " " + Keys(names)), 0;
    }
    int SetColumnReferenceBook(const std::string& id, const Book* book) override
    {
        // A null book is allowed and leaves the line ending in a space after the column id.
        return m_journal.Add("List." + m_id + ".SetColumnReferenceBook " + id + " " + (book ? book->GetName() : "")), 0;
    }

private:
    Journal& m_journal;
    std::string m_id;
};

// The main view: a window per form and list, the menu states, the module's
// visibility, the message boxes with their flags (answered from a queue).
class VariableView : public FakeView {
public:
    int CreateFormWnd(FormIf*& out, ZuvoConsoleIf*) override
    {
        // The module gets a bare pointer while the view owns the window. Each window has its own
        // allocation, so earlier pointers stay valid when the vector grows.
        forms.push_back(std::make_unique<RecordingForm>(journal));
        out = forms.back().get();
        return 0;
    }
    int CreateListWnd(ListIf*& out) override
    {
        lists.push_back(std::make_unique<RecordingList>(rec, journal));
        out = lists.back().get();
        return 0;
    }
    int EnableMenuTask(const std::string& task, bool enable) override
    {
        std::lock_guard<std::mutex> g(m_menuMutex);
        m_menu[task] = enable;
        return 0;
    }
    bool MenuEnabled(const std::string& task)
    {
        std::lock_guard<std::mutex> g(m_menuMutex);
        // The count comes first because the index operator would insert a missing task. A task the
        // module has not set yet counts as disabled.
        return m_menu.count(task) && m_menu[task];
    }
    int ShowModule(UIModuleIf*, bool show) override
    {
        return journal.Add(show ? "View.ShowModule 1" : "View.ShowModule 0"), 0;
    }
    int ActivateModule(UIModuleIf* module) override
    {
        return journal.Add(module ? "View.ActivateModule self" : "View.ActivateModule none"), 0;
    }
    int MessageBox(const std::string& key, unsigned flags, int defaultAnswer, int& result) override
    {
        char hex[16];
        // The flags appear in hex with their prefix, so 3 becomes "0x3" in the expected lines.
        std::snprintf(hex, sizeof hex, "%#x", flags);
        journal.Add("View.MessageBox " + key + " " + hex + " " + std::to_string(defaultAnswer));
        return FakeView::MessageBox(key, flags, defaultAnswer, result);
    }

    // The value dialog: the range it was given, answered with editOk and
    // editValue.
    int EditValueDialog(bool& ok, long long minimum, long long maximum, std::string& value) override
    {
        journal.Add("View.EditValueDialog " + std::to_string(minimum) + " " + std::to_string(maximum));
        // Runs before the lock is taken, so the callback may itself call AnswerEdit or
        // MenuEnabled, which lock the same mutex and would otherwise block for good. An answer it
        // sets counts for this very dialog.
        if (duringEdit)
            duringEdit();
        std::lock_guard<std::mutex> g(m_menuMutex);
        ok = editOk;
        // On a cancelled dialog the caller's value is left untouched.
        if (editOk)
            value = editValue;
        return 0;
    }
    void AnswerEdit(bool ok, const std::string& value)
    {
        std::lock_guard<std::mutex> g(m_menuMutex);
        editOk = ok;
        editValue = value;
    }

    // Runs while the value dialog is open (set before the task).
    std::function<void()> duringEdit;
    // Declared before the windows, which hold references to it: members are destroyed in reverse
    // order, so the journal outlives them.
    Journal journal;
    std::vector<std::unique_ptr<RecordingForm>> forms;
    std::vector<std::unique_ptr<RecordingList>> lists;

private:
    std::mutex m_menuMutex;
    std::map<std::string, bool> m_menu;
    // Until AnswerEdit is called the dialog behaves as cancelled.
    bool editOk = false;
    std::string editValue;
};

// A library behind a "VariableTypeLibIf" link: keeps the form it is given.
class TypeLibraryModule : public ModuleThread, public VariableTypeLibIf {
public:
    explicit TypeLibraryModule(Journal& j, std::string name) : m_journal(j), m_name(std::move(name)) { }
    int SetTypeForm(const FormDef* form) override
    {
        // The parameter hides the member of the same name, hence the explicit this.
        this->form = form;
        return m_journal.Add(m_name + ".SetTypeForm " + (form ? form->Id : "")), 0;
    }
    const FormDef* form = nullptr;

private:
    Journal& m_journal;
    std::string m_name;
};

// A user of the variable book: what each publication brings.
class BookUserModule : public ModuleThread, public VariableBookUserIf {
public:
    BookUserModule(Journal& j, std::string name) : m_journal(j), m_name(std::move(name)) { }
    int OnVariableBook(const Book* variables, int free) override
    {
        // The book is read during the call and not kept, so a line shows its keys at the moment of
        // publication. An empty book leaves the line ending in a space.
        std::string keys;
        for (const auto& [key, variable] : *variables)
            keys += (keys.empty() ? "" : ",") + key;
        return m_journal.Add(m_name + ".OnVariableBook " + std::to_string(free) + " " + keys), 0;
    }

private:
    Journal& m_journal;
    std::string m_name;
};

// Module 9 of the shipped bundle, its placeholders filled; without its
// options when asked. The shipped language table in English.
inline ModuleDef VariableDefinition(bool withOptions = true)
{
    // The language table is global to the process, so it is loaded for the first harness and
    // shared by the later ones.
    static std::once_flag texts;
    std::call_once(texts, [] {
        const SettingsFile settings(moduletest::SourceFile("resources/programdir/nalo.ini"));
        MLStringTable::LoadGlobal(settings.Substitute(moduletest::SourceFile("resources/builtin/languages.xml")));
        MLString::SetLanguage("en");
    });
    std::string bundle = moduletest::BundleText();
    if (!withOptions) {
        // Cuts from the start of the element up to and including its closing "/>", which the 2
        // accounts for. The search text fixes the element's first attribute. If it is not found,
        // erase throws std::out_of_range instead of running the test with the options still in
        // place.
        const size_t at = bundle.find("<Options Process=\"/Process\"");
        bundle.erase(at, bundle.find("/>", at) + 2 - at);
    }
    return moduletest::ModuleDefOf(bundle, 9);
}

// The started module with its partners, on the module harness.
class VariableHarness {
public:
    explicit VariableHarness(bool withOptions = true)
        : products(view.journal, "Lib5"),
          plc(view.journal, "Lib8"),
          messages(view.journal, "User6"),
          alarms(view.journal, "User3"),
          events(view.journal, "User4"),
          switching(view.journal, "User10")
    {
        // The keys are the module numbers the links resolve to. The map is filled before Start
        // because the module already calls these partners while it starts.
        manager.modules = {{5, &products}, {8, &plc}, {6, &messages}, {3, &alarms}, {4, &events}, {10, &switching}};
        m_harness.Start(new VariableModule(), VariableDefinition(withOptions), view, &manager);
        module = m_harness.module;
        // Waits until the start has run through, so a test finds its journal lines complete.
        Run();
    }
    // Runs fn on the module's thread after everything posted before, and
    // what that posted.
    void Run(const std::function<void()>& fn = std::function<void()>()) { m_harness.Run(fn); }
    // A library's publication of these types.
    void Publish(const std::string& prefix, const std::vector<std::map<std::string, std::string>>& types)
    {
        // The types take their keys from the prefix and their place in the list: the second one
        // under "PlcVar_" is "PlcVar_1". The prefix also picks the sender below, and anything but
        // "PlcVar_" comes from the product library.
        auto book = variabletest::TypeBook(prefix);
        for (const auto& items : types)
            book->AddEntity(variabletest::MakeType(items).release());
        module->OnVariableTypes(prefix == "PlcVar_" ? static_cast<VariableTypeLibIf*>(&plc) : &products,
                                std::move(book));
        Run();
    }
    void Task(const std::string& id)
    {
        module->OnTask(id, "");
        Run();
    }

    // Must stay the first member: the partners below are built with a reference to its journal,
    // and members are initialised in the order of declaration.
    VariableView view;
    TypeLibraryModule products;
    TypeLibraryModule plc;
    BookUserModule messages;
    BookUserModule alarms;
    BookUserModule events;
    BookUserModule switching;
    LinkedModulesManager manager;
    VariableModule* module = nullptr;

private:
    // Declared last and so destroyed first, while the view, the partners and the manager its
    // module was started on still exist.
    moduletest::ModuleHarness<VariableModule> m_harness;
};

}  // namespace variablemoduletest
