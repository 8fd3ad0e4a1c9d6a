// A form window that records the per-item calls it gets, one line each in
// call order ("Present GSMPin 1", "Text ModemName X", ...), and a set of
// such forms by id for the rules that work on several forms.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/entity.h"
#include "framework/formdef.h"
#include "framework/uiif.h"
#include "modules/device/settingsforms.h"

namespace devicetest {

class RecordingForm : public FormIf {
public:
    int SetForm(FormUserIf*, const FormDef* def) override
    {
        formId = def ? def->Id : std::string();
        formDef = def;
        return 0;
    }
    int SetConsole(ZuvoConsoleIf* console) override
    {
        consoleGiven = console;
        return Log("Console");
    }
    int SetEntity(std::unique_ptr<Entity>, bool) override { return Log("SetEntity"); }
    // Nothing; on a form made AsANewWindow, before a first entity, what a new
    // form window holds: every item at its default and present, but for the
    // presence and variant calls made since.
    int GetEntity(Entity& e) override
    {
        if (!newWindow || formDef == nullptr || std::find(lines.begin(), lines.end(), "SetEntity") != lines.end())
            return 0;
        for (const FormGroup& group : formDef->GetGroups())
            for (const FormItem& item : group.Items)
                e.SetValue(item.Id, item.GetDefault());
        for (const std::string& line : lines) {
            std::istringstream in(line);
            std::string call, id, value;
            in >> call >> id >> value;
            for (const FormGroup& group : formDef->GetGroups())
                for (const FormItem& item : group.Items) {
                    bool selected = false;
                    if (call == "Present" && item.Id == id)
                        e.SetPresent(id, value == "1", false);
                    else if (call == "Variant" && item.IsVariantOf(id, value, selected))
                        e.SetPresent(item.Id, selected, false);
                }
        }
        return 0;
    }
    void AsANewWindow() { newWindow = true; }
    int SetTaskUser(TaskUserIf*) override { return 0; }
    int UpdateLayout() override { return Log("Layout"); }
    int FocusFirstItem() override { return Log("Focus"); }
    int NotifyChange(const std::string& id) override { return Log("Notify " + id); }
    int SetItemText(const std::string& id, const std::string& text) override { return Log("Text " + id + " " + text); }
    int SetItemNumber(const std::string& id, double value, int precision) override
    {
        return Log("Number " + id + " " + std::to_string(value) + " " + std::to_string(precision));
    }
    int SetItemProperty(const std::string& id, const Property& p) override
    {
        return Log("Property " + id + " " + p.GetValue() + (p.IsPresent() ? " 1" : " 0"));
    }
    int SetItemPresent(const std::string& id, bool on) override { return Log("Present " + id + (on ? " 1" : " 0")); }
    int ShowItem(const std::string& id, bool on) override { return Log("Show " + id + (on ? " 1" : " 0")); }
    int EnableItem(const std::string& id, bool on) override { return Log("Enable " + id + (on ? " 1" : " 0")); }
    int SelectVariant(const std::string& id, const std::string& v) override { return Log("Variant " + id + " " + v); }
    int SetItemList(const std::string& id, std::unique_ptr<std::vector<std::string>> list,
                    const std::string& value) override
    {
        std::string line = "List " + id + " [";
        for (size_t i = 0; list && i < list->size(); ++i)
            line += (i ? "," : "") + (*list)[i];
        return Log(line + "] " + value);
    }
    int SetItemSelection(const std::string& id, std::unique_ptr<ChoiceMap> choices, const std::string& value) override
    {
        return Log("Selection " + id + " " + std::to_string(choices ? choices->size() : 0) + " " + value);
    }

    // The last line that begins with prefix + " ", without that beginning;
    // "-" when there is none.
    std::string Last(const std::string& prefix) const
    {
        for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
            if (it->rfind(prefix + " ", 0) == 0)
                return it->substr(prefix.size() + 1);
        }
        return "-";
    }

    std::vector<std::string> lines;
    std::string formId;
    ZuvoConsoleIf* consoleGiven = nullptr;

private:
    // A line of an item call; an item id the form's definition lacks fails
    // the test (a misspelt id would change nothing in the real form).
    int Log(const std::string& line)
    {
        const size_t space = line.find(' ');
        if (formDef != nullptr && space != std::string::npos && line.rfind("Set", 0) != 0) {
            const std::string id = line.substr(space + 1, line.find(' ', space + 1) - space - 1);
            bool known = formDef->FindItem(id) != nullptr;
            // A variant's base id names the items of its variants.
            for (const FormGroup& group : formDef->GetGroups()) {
                for (const FormItem& item : group.Items)
                    known = known || item.GetBaseId() == id;
            }
            if (!known)
                ADD_FAILURE() << "form " << formDef->Id << " has no item " << id << " (" << line << ")";
        }
        lines.push_back(line);
        return 0;
    }
    const FormDef* formDef = nullptr;
    bool newWindow = false;
};

// Recording forms by id; ids not in the set have no window.
class RecordingForms {
public:
    explicit RecordingForms(const std::vector<std::string>& ids)
    {
        for (const std::string& id : ids)
            m_forms[id] = std::make_unique<RecordingForm>();
    }
    FormFinder Finder()
    {
        return [this](const std::string& id) -> FormIf* {
            const auto it = m_forms.find(id);
            return it == m_forms.end() ? nullptr : it->second.get();
        };
    }
    RecordingForm& operator[](const std::string& id) { return *m_forms.at(id); }

private:
    std::map<std::string, std::unique_ptr<RecordingForm>> m_forms;
};

}  // namespace devicetest
