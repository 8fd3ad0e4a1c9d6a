// What the files of the entity list share: the texts of values kept for one
// fill of many rows, a column's value map in one buffer, and the model
// through which the table reads the rows.
#pragma once

#include <QAbstractTableModel>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "framework/formdef.h"
#include "shell/listwnd.h"

namespace listwnd {

inline QString Latin1(std::string_view text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// The text of a stored value; matched when a selection or a translation
// named it.
std::string DisplayText(const FormItem& item, const std::string& value, bool& matched);

}  // namespace listwnd

// The texts of the values of the items that take them from their
// selections or the language table, kept for the rows of one fill: many
// rows show the same few values.
class ListWnd::DisplayTexts {
public:
    std::string Of(const FormItem& item, const std::string& value, bool& matched)
    {
        if (item.Selections.empty() && item.Translate.empty())
            return listwnd::DisplayText(item, value, matched);
        std::unordered_map<std::string, Known>& known = m_known[&item];
        const auto it = known.find(value);
        if (it != known.end()) {
            matched = it->second.matched;
            return it->second.text;
        }
        std::string text = listwnd::DisplayText(item, value, matched);
        if (known.size() < kMaxPerItem)
            known.emplace(value, Known{text, matched});
        return text;
    }

private:
    // An item whose values are all different (a name) keeps no more.
    static constexpr size_t kMaxPerItem = 256;
    struct Known {
        std::string text;
        bool matched = false;
    };
    std::unordered_map<const FormItem*, std::unordered_map<std::string, Known>> m_known;
};

// A column's map of values to the texts its cells show, in one buffer,
// sorted by value: lists that show names of another book's entries hold
// one for thousands of them.
class ListWnd::ValueTable {
public:
    explicit ValueTable(const ValueMap& map)
    {
        size_t size = 0;
        for (const auto& [value, text] : map)
            size += value.size() + text.size();
        m_texts.reserve(size);
        m_ends.reserve(2 * map.size());
        for (const auto& [value, text] : map) {
            m_texts += value;
            m_ends.push_back(static_cast<uint32_t>(m_texts.size()));
            m_texts += text;
            m_ends.push_back(static_cast<uint32_t>(m_texts.size()));
        }
    }
    // The text of that value; null when the map lacks the value.
    std::optional<std::string_view> Find(std::string_view value) const
    {
        // The entries are in the order of their values (the map's order).
        size_t first = 0;
        size_t count = m_ends.size() / 2;
        while (count > 0) {
            const size_t half = count / 2;
            if (ValueOf(first + half) < value) {
                first += half + 1;
                count -= half + 1;
            } else {
                count = half;
            }
        }
        if (first == m_ends.size() / 2 || ValueOf(first) != value)
            return std::nullopt;
        return std::string_view(m_texts).substr(m_ends[2 * first], m_ends[2 * first + 1] - m_ends[2 * first]);
    }

private:
    std::string_view ValueOf(size_t i) const
    {
        const size_t begin = i == 0 ? 0 : m_ends[2 * i - 1];
        return std::string_view(m_texts).substr(begin, m_ends[2 * i] - begin);
    }

    std::string m_texts;           // value, text, value, text ...
    std::vector<uint32_t> m_ends;  // where each ends
};

// The rows as the table reads them: the cells' texts, the row picture in the
// first column, the column headers.
class ListWnd::Model : public QAbstractTableModel {
public:
    Model(ListWnd& list, QObject* parent) : QAbstractTableModel(parent), m_list(list) { }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : m_list.RowCount();
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : m_list.ColumnCount();
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_list.RowCount() || index.column() >= m_list.ColumnCount())
            return QVariant();
        const size_t column = static_cast<size_t>(index.column());
        switch (role) {
        case Qt::DisplayRole:
            return listwnd::Latin1(m_list.Row(index.row()).Cell(column));
        case Qt::DecorationRole:
            if (column == 0)
                return m_list.Row(index.row()).Valid() ? m_list.m_validIcon : m_list.m_invalidIcon;
            return QVariant();
        case Qt::TextAlignmentRole:
            return static_cast<int>(m_list.m_alignments[column]);
        default:
            return QVariant();
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || section < 0 || section >= m_list.ColumnCount())
            return QAbstractTableModel::headerData(section, orientation, role);
        if (role == Qt::DisplayRole)
            return m_list.m_headers[static_cast<size_t>(section)];
        if (role == Qt::TextAlignmentRole)
            return static_cast<int>(m_list.m_alignments[static_cast<size_t>(section)]);
        return QVariant();
    }

    using QAbstractTableModel::beginInsertRows;
    using QAbstractTableModel::beginRemoveRows;
    using QAbstractTableModel::beginResetModel;
    using QAbstractTableModel::endInsertRows;
    using QAbstractTableModel::endRemoveRows;
    using QAbstractTableModel::endResetModel;

private:
    ListWnd& m_list;
};
