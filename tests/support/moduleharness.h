// The harness of module tests: a module started with its definition from the
// built-in bundle (placeholders filled from the shipped settings file), on a
// recording view of the test's choice, with a manager that hands out the
// modules linked to it; and one way into the module's thread:
//   ModuleHarness<ConnectionsModule> h;
//   h.Start(new ConnectionsModule(), ModuleDefOf(BundleText(), 12), view, &manager);
//   h.Run([&] { EXPECT_EQ(h.module->GetKind(), ConnectionsModule::KindLocal); });
// Run(fn) has one meaning: fn runs on the module's thread after everything
// posted before it, and returns after what that posted has run too.
// The recording form fails the test on an item id its form definition lacks;
// the recording view keeps one such form, the task states and every message
// box (answered per key), and LinkingManager hands out linked modules.
// ShippedModule starts a module of the shipped bundle on a view it owns.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/mlstring.h"
#include "core/xml.h"
#include "framework/entity.h"
#include "framework/formdef.h"
#include "framework/moduledef.h"
#include "framework/modulethread.h"
#include "framework/settingsfile.h"
#include "framework/uiif.h"
#include "framework/uimodulethread.h"
#include "tests/support/hangguard.h"
#include "tests/support/journal.h"
#include "tests/support/nullmanager.h"
#include "tests/support/sourcedir/sourcedir.h"

namespace moduletest {

// A file of the source tree, whole ("" when it cannot be read).
inline std::string SourceFile(const std::string& relativePath)
{
    std::ifstream in(std::string(NALO_SOURCE_DIR) + "/" + relativePath, std::ios::binary);
    EXPECT_TRUE(in.good()) << relativePath;
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A file's whole text ("" when it cannot be read).
inline std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The shipped language table, placeholders filled from the shipped settings
// file, in English.
inline void LoadShippedTexts()
{
    const SettingsFile settings(SourceFile("resources/programdir/nalo.ini"));
    ASSERT_EQ(MLStringTable::LoadGlobal(settings.Substitute(SourceFile("resources/builtin/languages.xml"))), 0);
    MLString::SetLanguage("en");
}

// The built-in bundle with its placeholders filled from the settings text
// (by default the shipped settings file, with extraSettings after it).
inline std::string BundleText(const std::string& extraSettings = std::string())
{
    return SettingsFile(SourceFile("resources/programdir/nalo.ini") + extraSettings)
        .Substitute(SourceFile("resources/builtin/bundle.xml"));
}
inline std::string BundleTextWith(const std::string& settingsText)
{
    return SettingsFile(settingsText).Substitute(SourceFile("resources/builtin/bundle.xml"));
}

// The definition of that module in a bundle text; an empty one (and a test
// failure) when the bundle has none.
inline ModuleDef ModuleDefOf(const std::string& bundleText, int moduleId)
{
    xmlistream doc(bundleText);
    doc >> XmlHead("BundleDef");
    for (auto it = doc.ChildrenBegin(); it != doc.ChildrenEnd(); ++it) {
        if (it->first != "ModuleDef" || it->second->GetKind() != xmltag_def::KindElem)
            continue;
        ModuleDef def;
        def.Read(doc, it);
        if (def.GetModuleId() == moduleId)
            return def;
    }
    ADD_FAILURE() << "the bundle has no module " << moduleId;
    return ModuleDef();
}

// Runs fn on the module's thread after everything posted before it, then
// waits for what that posted (a second round); fails instead of hanging.
inline void RunOn(ModuleThread& module, const std::function<void()>& fn)
{
    for (int round = 0; round < 2; ++round) {
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> ran = done->get_future();
        std::function<void()> body = round == 0 ? fn : std::function<void()>();
        ASSERT_EQ(module.RunOnThread([body, done] {
            if (body)
                body();
            done->set_value();
        }),
                  0);
        ASSERT_EQ(ran.wait_for(kHangGuard), std::future_status::ready);
    }
}

// One module on its thread, started with its definition on a view whose
// `ready` promise is kept when the module reports ready; stopped and freed
// when the harness goes.
template <class Module>
class ModuleHarness {
public:
    ModuleHarness() = default;
    ModuleHarness(const ModuleHarness&) = delete;
    ModuleHarness& operator=(const ModuleHarness&) = delete;
    ~ModuleHarness() { Stop(); }

    // Takes the module over: gives it its id, the manager (may be null) and
    // its definition, starts its thread and its user interface on the view.
    template <class View>
    void Start(Module* created, const ModuleDef& definition, View& view, ModuleManagerIf* manager = nullptr)
    {
        module = created;
        def = definition;
        module->SetId(static_cast<uint16_t>(def.GetModuleId()));
        module->SetManager(manager);
        std::unique_ptr<xmlistream> reader(def.GetXml());
        ASSERT_TRUE(reader != nullptr);
        ASSERT_EQ(module->ReadModuleDef(*reader), 0);
        ASSERT_EQ(module->Start(), 0);
        module->Init(&def, &view);
        ASSERT_EQ(view.ready.get_future().wait_for(kHangGuard), std::future_status::ready);
    }
    void Run(const std::function<void()>& fn = std::function<void()>())
    {
        ASSERT_NE(module, nullptr);
        RunOn(*module, fn);
    }
    // A task of the module, as the task window or the menu sends it.
    void Task(const std::string& id, const std::string& parameter = std::string())
    {
        ASSERT_NE(module, nullptr);
        module->OnTask(id, parameter);
        Run();
    }
    // The user's edit of one item of one of the module's forms, as that form
    // reports it.
    void Edit(const std::string& formId, const std::string& itemId, const std::string& text)
    {
        ASSERT_NE(module, nullptr);
        const FormEntry* entry = module->GetForms().Find(formId);
        ASSERT_NE(entry, nullptr) << formId;
        const FormItem* item = entry->form.FindItem(itemId);
        ASSERT_NE(item, nullptr) << itemId;
        auto entity = std::make_unique<Entity>(&entry->form);
        entity->SetValue(itemId, text);
        module->OnEntityChanged(std::move(entity), item);
        Run();
    }
    void Stop()
    {
        if (module == nullptr)
            return;
        module->Stop(true);
        module->Release();
        module = nullptr;
    }

    Module* module = nullptr;
    ModuleDef def;
};

// What the module did to a form, readable from the test thread. An item id
// the form's definition lacks fails the test: a misspelt id would change
// nothing in the real form.
class RecordingForm : public FormIf {
public:
    int SetForm(FormUserIf* u, const FormDef* definition) override
    {
        std::lock_guard<std::mutex> g(m);
        user = u;
        formDef = definition;
        return 0;
    }
    int SetTaskUser(TaskUserIf*) override { return 0; }
    // Like the form window: a new entity shows new values, which the form
    // reports with no item.
    int SetEntity(std::unique_ptr<Entity> e, bool) override
    {
        FormUserIf* u = nullptr;
        {
            std::lock_guard<std::mutex> g(m);
            entity = std::make_unique<Entity>(*e);
            u = user;
        }
        if (u)
            u->OnEntityChanged(std::move(e), nullptr);
        return 0;
    }
    int GetEntity(Entity& e) override
    {
        std::lock_guard<std::mutex> g(m);
        if (entity)
            e = *entity;
        return 0;
    }
    int UpdateLayout() override { return 0; }
    int FocusFirstItem() override { return 0; }
    int SetItemInt(const std::string& id, int value) override { return Write(id, std::to_string(value)); }
    int SetItemText(const std::string& id, const std::string& text) override { return Write(id, text); }
    int SetItemSelection(const std::string& id, std::unique_ptr<ChoiceMap> c, const std::string& selected) override
    {
        std::lock_guard<std::mutex> g(m);
        Check(id);
        choices[id] = *c;
        log.push_back("select " + id + " " + selected);
        return 0;
    }
    int EnableItem(const std::string& id, bool on) override
    {
        std::lock_guard<std::mutex> g(m);
        Check(id);
        enabled[id] = on;
        log.push_back("enable " + id + (on ? " 1" : " 0"));
        return 0;
    }
    int ShowItem(const std::string& id, bool on) override
    {
        std::lock_guard<std::mutex> g(m);
        Check(id);
        shown[id] = on;
        return 0;
    }
    int SetItemPresent(const std::string& id, bool on) override
    {
        std::lock_guard<std::mutex> g(m);
        Check(id);
        present[id] = on;
        presenceCalls.push_back(id + (on ? " 1" : " 0"));
        return 0;
    }
    int SetItemRange(const std::string& id, const std::string& low, const std::string& high,
                     const std::string&) override
    {
        std::lock_guard<std::mutex> g(m);
        Check(id);
        ranges[id] = low + ".." + high;
        return 0;
    }
    int SetItemChoices(const std::string& id, std::unique_ptr<ChoiceMap> c) override
    {
        std::lock_guard<std::mutex> g(m);
        Check(id);
        menus[id] = c ? *c : ChoiceMap();
        log.push_back("menu " + id);
        return 0;
    }
    int SetItemProperty(const std::string& id, const Property& property) override
    {
        std::lock_guard<std::mutex> g(m);
        Check(id);
        texts[id] = property.GetRawValue();
        log.push_back("property " + id + " " + property.GetRawValue());
        if (entity)
            entity->SetValue(id, property.GetRawValue());
        return 0;
    }
    int SetGroupImageSuffix(const std::string& group, const std::string& suffix) override
    {
        std::lock_guard<std::mutex> g(m);
        Check(group);
        imageSuffix[group] = suffix;
        return 0;
    }

    // The user edits one item: the form reports a new entity with that item.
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

    // The form reports every item at once (as after a new entity), with
    // these values.
    void ReportsAll(const std::vector<std::pair<std::string, std::string>>& values)
    {
        std::unique_ptr<Entity> copy;
        FormUserIf* u = nullptr;
        {
            std::lock_guard<std::mutex> g(m);
            ASSERT_TRUE(entity) << "the module gave the form no entity";
            for (const auto& [id, value] : values)
                entity->SetValue(id, value);
            copy = std::make_unique<Entity>(*entity);
            u = user;
        }
        u->OnEntityChanged(std::move(copy), nullptr);
    }

    bool Shown(const std::string& id)
    {
        std::lock_guard<std::mutex> g(m);
        return shown[id];
    }
    bool Enabled(const std::string& id)
    {
        std::lock_guard<std::mutex> g(m);
        return enabled[id];
    }
    bool Present(const std::string& id)
    {
        std::lock_guard<std::mutex> g(m);
        return present[id];
    }
    std::string Text(const std::string& id)
    {
        std::lock_guard<std::mutex> g(m);
        return texts[id];
    }
    // The insertion menu of a text item.
    ChoiceMap Menu(const std::string& id)
    {
        std::lock_guard<std::mutex> g(m);
        return menus[id];
    }
    ChoiceMap Choices(const std::string& id)
    {
        std::lock_guard<std::mutex> g(m);
        return choices[id];
    }
    std::string ImageSuffix(const std::string& group)
    {
        std::lock_guard<std::mutex> g(m);
        return imageSuffix[group];
    }
    std::vector<std::string> Log()
    {
        std::lock_guard<std::mutex> g(m);
        return log;
    }
    // Every presence call in order ("id 1" present, "id 0" absent), taken.
    std::vector<std::string> TakePresenceCalls()
    {
        std::lock_guard<std::mutex> g(m);
        std::vector<std::string> taken;
        taken.swap(presenceCalls);
        return taken;
    }
    // The validation range last given to an item ("low..high"), empty when none.
    std::string Range(const std::string& id)
    {
        std::lock_guard<std::mutex> g(m);
        return ranges[id];
    }

private:
    // An item (or group) of the form's definition, when it has one.
    void Check(const std::string& id) const
    {
        if (formDef == nullptr || formDef->FindItem(id) != nullptr)
            return;
        for (const FormGroup& group : formDef->GetGroups())
            if (group.Id == id)
                return;
        ADD_FAILURE() << "form " << formDef->Id << " has no item " << id;
    }
    int Write(const std::string& id, const std::string& text)
    {
        std::lock_guard<std::mutex> g(m);
        Check(id);
        texts[id] = text;
        log.push_back("text " + id + " " + text);
        if (entity)
            entity->SetValue(id, text);
        return 0;
    }

    std::mutex m;
    FormUserIf* user = nullptr;
    const FormDef* formDef = nullptr;
    std::unique_ptr<Entity> entity;
    std::map<std::string, bool> shown, enabled, present;
    std::map<std::string, std::string> texts, imageSuffix, ranges;
    std::map<std::string, ChoiceMap> choices, menus;
    std::vector<std::string> log, presenceCalls;
};

// The task window: which tasks the module enabled.
class RecordingTasks : public TaskIf {
public:
    int SetTasks(TaskUserIf*, const TaskDef*) override { return 0; }
    int UpdateLayout() override { return 0; }
    int SetDetail(const std::string&, const MLString&, bool) override { return 0; }
    int EnableTask(const std::string& id, bool on) override
    {
        std::lock_guard<std::mutex> g(m);
        enabled[id] = on;
        return 0;
    }
    int SetValidState(FormItem::EValideState) override { return 0; }
    int SetInvalidCounts(InvalidCountMap) override { return 0; }
    bool Enabled(const std::string& id)
    {
        std::lock_guard<std::mutex> g(m);
        return enabled[id];
    }

private:
    std::mutex m;
    std::map<std::string, bool> enabled;
};

// One message box as the module asked for it.
struct ShownBox {
    std::string key;
    unsigned flags = 0;
    std::string button;  // the single button's key, empty for the standard buttons
    int defaultAnswer = 0;
};

// The main view of a module test: one recording form (the window of every
// form), the task states of the task window and the main menu, every message
// box as asked (answered per key, else with its default), and whether the module
// had its connect delays applied.
class RecordingView : public UserInterfaceIf {
public:
    int ModuleReady(UIModuleIf*) override
    {
        ready.set_value();
        return 0;
    }
    int ApplyConnectDelays(ZuvoConsoleIf* console) override
    {
        delaysApplied = console != nullptr;
        return 0;
    }
    int Redraw() override { return 0; }
    int CreateFormWnd(FormIf*& out, ZuvoConsoleIf*) override
    {
        out = &form;
        return 0;
    }
    int ShowForm(FormIf*) override { return 0; }
    int CreateTaskWnd(TaskIf*& out) override
    {
        out = &tasks;
        return 0;
    }
    int ShowTasks(int, TaskIf*) override { return 0; }
    int CreateListWnd(ListIf*& out) override
    {
        out = nullptr;
        return 0;
    }
    int ShowList(ListIf*) override { return 0; }
    int CreateLogWindow(LogIf*& out) override
    {
        out = nullptr;
        return 0;
    }
    int ShowLog(int, LogIf*) override { return 0; }
    int CreateXmlViewWnd(XmlViewIf*& out) override
    {
        out = nullptr;
        return 0;
    }
    int ShowXmlView(int, XmlViewIf*) override { return 0; }
    int FileOpenDialog(const std::string&, const MLString&, bool& ok, std::string&) override
    {
        ok = false;
        return 0;
    }
    int FileSaveDialog(const std::string&, const MLString&, bool& ok, std::string&) override
    {
        ok = false;
        return 0;
    }
    int EditValueDialog(bool& ok, long long, long long, std::string&) override
    {
        ok = false;
        return 0;
    }
    int UpdateRecentFiles() override { return 0; }
    int EnableMenuTask(const std::string& id, bool on) override
    {
        std::lock_guard<std::mutex> g(m);
        menu[id] = on;
        return 0;
    }
    int CheckMenuTask(const std::string&, bool) override { return 0; }
    int ShowAbout() override { return 0; }
    int ShowOptions(ZuvoConsoleIf*, int, TaskUserIf*) override { return 0; }
    int MessageBoxWithCaption(const std::string& key, const std::string& button, unsigned flags, int& result) override
    {
        result = Show({key, flags, button}, MsgBoxOkResult);
        return 0;
    }
    int MessageBox(const std::string& key, unsigned flags, int defaultAnswer, int& result) override
    {
        result = Show({key, flags, std::string()}, defaultAnswer);
        return 0;
    }
    int PostMessageBox(const std::string& key, unsigned flags, int defaultAnswer) override
    {
        Show({key, flags, std::string()}, defaultAnswer);
        return 0;
    }
    int SetTitle(const MLString&, const MLString&) override { return 0; }
    int SetDocument(const std::string&, const std::string&, bool) override { return 0; }
    int GetInfoBar(InfoIf*& out) override
    {
        out = nullptr;
        return 0;
    }
    int ActivateModule(UIModuleIf*) override { return 0; }
    int ShowModule(UIModuleIf*, bool) override { return 0; }
    int SelectModuleIcon(int) override { return 0; }
    int SwitchToModule(int) override { return 0; }
    int SetInvalidCount(int, int) override { return 0; }
    int BeginWaitCursor() override { return 0; }
    int EndWaitCursor() override { return 0; }
    int ShellOpen(const std::string&) override { return 0; }

    // The answer to the next box of that key (else the box's default).
    void Answer(const std::string& key, int answer)
    {
        std::lock_guard<std::mutex> g(m);
        answers[key].push_back(answer);
    }
    // Runs on the module's thread while the box of that key is up.
    void OnBox(std::function<void(const std::string&)> hook)
    {
        std::lock_guard<std::mutex> g(m);
        boxHook = std::move(hook);
    }
    std::vector<ShownBox> Boxes()
    {
        std::lock_guard<std::mutex> g(m);
        return boxes;
    }
    std::vector<std::string> BoxKeys()
    {
        std::vector<std::string> keys;
        for (const ShownBox& b : Boxes())
            keys.push_back(b.key);
        return keys;
    }
    bool Menu(const std::string& id)
    {
        std::lock_guard<std::mutex> g(m);
        return menu[id];
    }

    RecordingForm form;
    RecordingTasks tasks;
    std::promise<void> ready;
    std::atomic<bool> delaysApplied{false};

private:
    int Show(const ShownBox& box, int defaultAnswer)
    {
        std::function<void(const std::string&)> hook;
        int answer = defaultAnswer;
        {
            std::lock_guard<std::mutex> g(m);
            boxes.push_back(box);
            hook = boxHook;
            auto it = answers.find(box.key);
            if (it != answers.end() && !it->second.empty()) {
                answer = it->second.front();
                it->second.pop_front();
            }
        }
        if (hook)
            hook(box.key);
        return answer;
    }

    std::mutex m;
    std::vector<ShownBox> boxes;
    std::map<std::string, std::deque<int>> answers;
    std::function<void(const std::string&)> boxHook;
    std::map<std::string, bool> menu;
};

// The manager as a module under test sees it: the linked modules by id, and
// a broadcast that reaches every one of them (its names recorded).
class LinkingManager : public LinkedModulesManager {
public:
    int Broadcast(std::string name, PublicObject* object) override
    {
        broadcasts.push_back(name);
        for (auto& [id, module] : modules)
            module->AnnouncePublicObject(name, object);
        return 0;
    }
    int QuitAnswer(bool, int) override { return 0; }

    std::vector<std::string> broadcasts;
};

// A manager that hands out the modules linked into it and the definitions
// put into defs (none by default), the quit request and the quit answers in
// the journal ("Quit", "QuitAnswer yes 3").
class JournalManager : public LinkedModulesManager {
public:
    explicit JournalManager(Journal& journal) : m_journal(journal) { }
    int GetModuleDef(int moduleId, const ModuleDef*& out) override
    {
        auto it = defs.find(moduleId);
        if (it == defs.end())
            return 1;
        out = &it->second;
        return 0;
    }
    int QuitAnswer(bool agree, int number) override
    {
        return m_journal.Add("QuitAnswer " + std::string(agree ? "yes " : "no ") + std::to_string(number)), 0;
    }
    int Quit(ModuleManagerQuitUserIf*) override { return m_journal.Add("Quit"), 0; }

    std::map<int, ModuleDef> defs;  // put in before the module under test starts

private:
    Journal& m_journal;
};

// A module of the shipped bundle (the shipped texts loaded unless a table
// is, the placeholders filled from the shipped settings file and
// extraSettings) started on a view of its own; no manager.
template <class Module, class View>
class ShippedModule {
public:
    explicit ShippedModule(int moduleId, const std::string& extraSettings = std::string())
    {
        // Only into an empty table (another suite may have cleared it): a
        // console of the test may already be running, and a loaded table is
        // no place to change under a running thread.
        if (MLStringTable::Instance().Size() == 0)
            LoadShippedTexts();
        m_harness.Start(new Module(), ModuleDefOf(BundleText(extraSettings), moduleId), view);
        module = m_harness.module;
    }
    ShippedModule(const ShippedModule&) = delete;
    ShippedModule& operator=(const ShippedModule&) = delete;
    ~ShippedModule() { Stop(); }
    void Stop()
    {
        m_harness.Stop();
        module = nullptr;
    }
    void Run(const std::function<void()>& fn = std::function<void()>()) { m_harness.Run(fn); }
    void Task(const std::string& id, const std::string& parameter = std::string()) { m_harness.Task(id, parameter); }
    void Edit(const std::string& formId, const std::string& itemId, const std::string& text)
    {
        m_harness.Edit(formId, itemId, text);
    }

    View view;
    Module* module = nullptr;

private:
    ModuleHarness<Module> m_harness;
};

}  // namespace moduletest
