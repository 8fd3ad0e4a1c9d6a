// A form window that records, in call order, what a module asked of it.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/entity.h"
#include "framework/uiif.h"

namespace contactstest {

// Every call succeeds with 0. SetForm, GetEntity, SetTaskUser and FocusFirstItem leave no trace in
// the log, so expected lists never contain them.
class RecordingForm : public FormIf {
public:
    int SetForm(FormUserIf*, const FormDef*) override { return 0; }
    // Takes over the entity and logs the call without its flag.
    int SetEntity(std::unique_ptr<Entity> e, bool) override
    {
        entity = std::move(e);
        return Log("SetEntity");
    }
    int GetEntity(Entity& e) override
    {
        // Copies the stored entity under the caller's own form definition. Before any SetEntity
        // the caller's entity stays as it is.
        if (entity)
            e = Entity(*entity, e.GetFormDef());
        return 0;
    }
    int SetTaskUser(TaskUserIf*) override { return 0; }
    int UpdateLayout() override { return Log("UpdateLayout"); }
    int FocusFirstItem() override { return 0; }
    int SetItemText(const std::string& id, const std::string& text) override
    {
        // Keeps the latest text of each item; Take() does not clear it.
        texts[id] = text;
        return Log("SetItemText " + id + "=" + text);
    }
    int SetItemSelection(const std::string& id, std::unique_ptr<ChoiceMap> choices,
                         const std::string& fallback) override
    {
        // Two choices are logged as "[A:x,B:y,]" with the comma at the end, followed by the
        // fallback. The choices must not be null.
        std::string line = "SetItemSelection " + id + " [";
        for (const auto& [value, name] : *choices)
            line += value + ":" + name + ",";
        return Log(line + "] " + fallback);
    }
    int EnableItem(const std::string& id, bool on) override { return Log("EnableItem " + id + (on ? " 1" : " 0")); }
    int ShowItem(const std::string& id, bool on) override { return Log("ShowItem " + id + (on ? " 1" : " 0")); }
    int SetItemPresent(const std::string& id, bool on) override
    {
        return Log("SetItemPresent " + id + (on ? " 1" : " 0"));
    }

    std::vector<std::string> Take()
    {
        // Swapping with an empty list hands out the log and resets it in one step.
        std::vector<std::string> out;
        out.swap(calls);
        return out;
    }

    std::vector<std::string> calls;
    std::map<std::string, std::string> texts;
    std::unique_ptr<Entity> entity;

private:
    int Log(const std::string& line)
    {
        calls.push_back(line);
        return 0;
    }
};

}  // namespace contactstest
