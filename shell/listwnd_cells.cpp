// What the entity list's cells show: a row built from an entity (the text of
// each value, a reference its column's value map lacks, whether the row is
// valid), the value maps a module gives a column, and the cells again in the
// language now.
#include <QTableView>

#include <algorithm>

#include "framework/entity.h"
#include "framework/formdef.h"
#include "shell/listwnd.h"
#include "shell/listwnd_internal.h"

namespace {

// Every CR LF pair as one blank, into line.
void OneLine(const std::string& text, std::string& line)
{
    line.clear();
    line.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            line += ' ';
            ++i;
        } else {
            line += text[i];
        }
    }
}

std::string OneLine(const std::string& text)
{
    std::string line;
    OneLine(text, line);
    return line;
}

}  // namespace

namespace listwnd {

std::string DisplayText(const FormItem& item, const std::string& value, bool& matched)
{
    matched = std::any_of(item.Selections.begin(), item.Selections.end(),
                          [&](const FormSelection& s) { return s.Value == value; });
    bool translated = false;
    std::string text = item.GetDisplayText(value, &translated);
    matched = matched || translated;
    return text;
}

}  // namespace listwnd

using listwnd::DisplayText;

std::string ListWnd::RefNotFoundText(const FormItem& item)
{
    return MLString(item.GetTranslate() + ".RefNotFound").ToString();
}

ListRow ListWnd::BuildRow(const Entity& entity, DisplayTexts* texts) const
{
    const size_t columns = m_columnItems.size();
    std::vector<ListRow::Part>& parts = m_parts;
    parts.assign(columns, ListRow::Part());
    m_texts.resize(columns);
    // Per column the value of the property that fills it and the item that
    // shows it: the property's own (of the entity's form), else the
    // column's.
    std::vector<std::pair<const std::string*, const FormItem*>>& found = m_found;
    found.assign(columns, {nullptr, nullptr});
    for (const Property& p : entity) {
        const FormItem* own = p.GetFormItem();
        if (own == nullptr || !p.IsPresent())
            continue;
        const auto it = m_columnMap.find(own->Id);
        if (it == m_columnMap.end())
            continue;
        const size_t column = static_cast<size_t>(it->second.column);
        parts[column].slot.source = it->second.source;
        found[column] = {&p.GetValue(), entity.GetFormDef() ? own : nullptr};
    }
    bool anyMissing = false;
    for (size_t c = 0; c < columns; ++c) {
        ListRow::Part& part = parts[c];
        if (!part.slot.present())
            continue;
        const std::string& value = *found[c].first;
        const FormItem* item = found[c].second ? found[c].second : m_columnItems[c];
        bool matched = false;
        std::string text = texts ? texts->Of(*item, value, matched) : DisplayText(*item, value, matched);
        // An empty value refers to nothing, so it cannot miss a reference.
        if (!matched && m_valueMaps[c] && !value.empty()) {
            if (const auto found = m_valueMaps[c]->Find(value)) {
                text = *found;
            } else {
                text = RefNotFoundText(*item);
                part.slot.missing = true;
                anyMissing = true;
            }
        }
        OneLine(text, m_texts[c]);
        part.text = m_texts[c];
        part.apart = part.text != value;
        if (part.apart)
            part.value = value;
    }
    const bool entityValid = entity.IsValid();
    return ListRow::Make(entity.GetKeyProperty().GetValue(), parts, entityValid, entityValid && !anyMissing);
}

void ListWnd::RetranslateCells()
{
    // The texts a cell takes from the language table (the names of
    // selections and translated values, the missing reference), again in
    // the language now; the names of referenced entries are not texts of
    // the table and stay.
    for (int row = 0; row < RowCount(); ++row) {
        ListRow& data = m_rows[static_cast<size_t>(row)];
        for (size_t c = 0; c < m_columnItems.size() && c < data.Columns(); ++c) {
            const ListRow::Slot slot = data.SlotOf(c);
            if (!slot.present())
                continue;
            const FormItem* item = m_form->FindItem(*m_sourceIds[slot.source - 1]);
            if (item == nullptr)
                item = m_columnItems[c];
            const std::string value(data.Value(c));
            std::string text;
            if (slot.missing) {
                text = OneLine(RefNotFoundText(*item));
            } else {
                bool matched = false;
                text = DisplayText(*item, value, matched);
                if (!matched && m_valueMaps[c] && !value.empty())
                    continue;
                text = OneLine(text);
            }
            if (text != data.Cell(c))
                data = data.WithText(c, text);
        }
    }
    ShowRows(0, RowCount() - 1);
    SortRows();
    FitColumns();
}

// ---------------------------------------------------------------- value maps

void ListWnd::SetValueNames(const std::string& itemId, ValueMap names)
{
    const FormItem* item = m_form ? m_form->FindItem(itemId) : nullptr;
    if (!item)
        return;
    for (auto& [value, name] : names)
        name = item->TranslateValue(name).ToString();
    ApplyValueMap(itemId, names);
}

void ListWnd::ApplyValueMap(const std::string& itemId, const ValueMap& map)
{
    const int column = ColumnOf(itemId);
    if (column < 0 || !m_table)
        return;
    const size_t c = static_cast<size_t>(column);
    m_valueMaps[c] = std::make_unique<const ValueTable>(map);
    const FormItem& item = *m_columnItems[c];
    const std::string notFound = RefNotFoundText(item);
    bool changed = false;
    bool pictureChanged = false;
    for (int row = 0; row < RowCount(); ++row) {
        ListRow& data = m_rows[static_cast<size_t>(row)];
        std::string text;
        bool missing = false;
        if (data.SlotOf(c).present() && !data.Value(c).empty()) {
            const auto found = m_valueMaps[c]->Find(data.Value(c));
            if (!found) {
                text = notFound;
                missing = true;
            } else {
                text = OneLine(item.TranslateValue(std::string(*found)).ToString());
            }
        }
        data.SetMissing(c, missing);
        // A found reference makes the row valid only when its entity is
        // valid and no other reference of it is missing.
        const bool wasValid = data.Valid();
        data.SetValid(data.EntityValid() && !data.AnyMissing());
        m_invalidRows += int(wasValid) - int(data.Valid());
        pictureChanged = pictureChanged || wasValid != data.Valid();
        if (data.Cell(c) != text) {
            data = data.WithText(c, text);
            changed = true;
        }
    }
    if (changed || pictureChanged)
        ShowRows(0, RowCount() - 1);
    CountInvalid();
    SortRows();
    if (changed)
        FitColumns();
}
