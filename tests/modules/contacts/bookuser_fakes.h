// Recording form and list windows for the book-user mix-ins: what choices,
// item values and rows a mix-in handed to its windows, in call order.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/entity.h"
#include "framework/uiif.h"

// Calls that no test looks at are accepted with 0, which callers take as success. Selections and
// fallbacks keep the last call for an id, while properties and texts grow with each call and so
// preserve order and repeats.
class ChoiceForm : public FormIf {
public:
    // The defaulted comparison lets a test compare a whole recorded sequence in one expectation.
    struct ItemValue {
        std::string id;
        std::string value;
        bool present = false;
        bool operator==(const ItemValue&) const = default;
    };

    int SetForm(FormUserIf*, const FormDef*) override { return 0; }
    // The entity arrives by value and is destroyed on return, so a caller must not keep a pointer
    // to it.
    int SetEntity(std::unique_ptr<Entity>, bool) override { return 0; }
    int GetEntity(Entity&) override { return 0; }
    int SetTaskUser(TaskUserIf*) override { return 0; }
    int UpdateLayout() override
    {
        ++layouts;
        return 0;
    }
    int FocusFirstItem() override { return 0; }
    int SetItemSelection(const std::string& id, std::unique_ptr<ChoiceMap> choices,
                         const std::string& fallback) override
    {
        // The map is copied out before the pointer frees it. The pointer is not checked, so
        // callers must pass a map, even an empty one.
        selections[id] = *choices;
        fallbacks[id] = fallback;
        return 0;
    }
    int SetItemProperty(const std::string& id, const Property& p) override
    {
        properties.push_back({id, p.GetRawValue(), p.IsPresent()});
        return 0;
    }
    int SetItemText(const std::string& id, const std::string& text) override
    {
        // A text has no absent state, so present is set to true to fit the shared record type.
        texts.push_back({id, text, true});
        return 0;
    }

    std::map<std::string, ChoiceMap> selections;
    std::map<std::string, std::string> fallbacks;
    std::vector<ItemValue> properties;
    std::vector<ItemValue> texts;
    int layouts = 0;
};

// Keeps what a mix-in sends to a list, without applying it: AddRow and RemoveRow leave no trace,
// and SetBook only counts.
class ChoiceList : public ListIf {
public:
    int SetForm(ListUserIf*, const FormDef*) override { return 0; }
    int UpdateRow(const std::string& key, std::unique_ptr<Entity> entity) override
    {
        rows.push_back(key);
        // The list takes over the entity. A later update of the same key destroys the earlier one,
        // so pointers taken from lastRow end there.
        lastRow[key] = std::move(entity);
        return 0;
    }
    int AddRow(std::unique_ptr<Entity>, bool) override { return 0; }
    int RemoveRow(const std::string&) override { return 0; }
    int SetBook(const Book&) override
    {
        ++refreshes;
        return 0;
    }
    int RunPendingAction(const std::string&) override { return 0; }
    int SetContextMenu(TaskUserIf*, const TaskGroup*) override { return 0; }
    int EnableContextTask(const std::string&, bool) override { return 0; }
    int UpdateColumnHeaders() override { return 0; }
    int SetColumnValueNames(const std::string& id, std::map<std::string, std::string> names) override
    {
        columns[id] = std::move(names);
        return 0;
    }

    int refreshes = 0;              // SetBook calls
    std::vector<std::string> rows;  // keys of UpdateRow, in call order
    std::map<std::string, std::unique_ptr<Entity>> lastRow;
    std::map<std::string, std::map<std::string, std::string>> columns;
};
