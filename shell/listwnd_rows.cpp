// The entity list's rows as the module changes them: one updated, added or
// removed, all removed, or all again from a whole book; each change told to
// the table, the count of invalid rows kept and told to the module, and the
// rows kept in the order of the sort column. (One row's own block is
// ListRow, listwnd_row.cpp.)
#include <QHeaderView>
#include <QTableView>

#include <algorithm>

#include "framework/book.h"
#include "framework/entity.h"
#include "shell/listwnd.h"
#include "shell/listwnd_internal.h"
#include "shell/listwnd_sort.h"

int ListWnd::FindRow(const std::string& key) const
{
    if (!m_rowIndexBuilt) {
        m_rowIndex.Build(m_rows);
        m_rowIndexBuilt = true;
    }
    return m_rowIndex.Find(m_rows, key);
}

bool ListWnd::SameCells(const ListRow& a, const ListRow& b)
{
    if (a.Columns() != b.Columns())
        return false;
    for (size_t c = 0; c < a.Columns(); ++c)
        if (a.Cell(c) != b.Cell(c))
            return false;
    return true;
}

bool ListWnd::FillRow(int row, const Entity& entity)
{
    if (!m_table)
        return false;
    ListRow data = BuildRow(entity);
    if (!data.Valid())
        ++m_invalidRows;
    bool shownChanged = true;
    if (row >= RowCount()) {
        row = RowCount();
        m_model->beginInsertRows(QModelIndex(), row, row);
        m_rows.push_back(std::move(data));
        if (m_rowIndexBuilt)
            m_rowIndex.Add(m_rows, row);
        m_model->endInsertRows();
    } else {
        ListRow& old = m_rows[static_cast<size_t>(row)];
        if (!old.Valid())
            --m_invalidRows;
        shownChanged = old.Valid() != data.Valid() || !SameCells(old, data);
        if (old.Key() != data.Key())
            m_rowIndexBuilt = false;
        old = std::move(data);
        if (shownChanged)
            ShowRows(row, row);
    }
    CountInvalid();
    return shownChanged;
}

void ListWnd::ShowRows(int first, int last)
{
    // The view reads the rows when it paints: a change is only announced.
    if (!m_model || first > last || ColumnCount() == 0)
        return;
    emit m_model->dataChanged(m_model->index(first, 0), m_model->index(last, ColumnCount() - 1));
}

void ListWnd::CountInvalid()
{
    const int count = m_invalidRows;
    if (count == m_lastInvalid)
        return;
    m_lastInvalid = count;
    if (m_user)
        m_user->OnInvalidCountChanged(this, count);
}

// ---------------------------------------------------------------- row operations

void ListWnd::DoUpdateRow(const std::string& key, std::unique_ptr<Entity> entity)
{
    if (!entity || !m_table)
        return;
    // The column widths follow the shown texts and the row pictures alone:
    // a row that shows what it showed before (a module refreshing what the
    // list does not show) leaves them as they are.
    const int row = FindRow(key);
    if (FillRow(row < 0 ? RowCount() : row, *entity) && !m_updating)
        FitColumns();
}

void ListWnd::DoAddRow(std::unique_ptr<Entity> entity, bool report)
{
    if (!entity || !m_table)
        return;
    FillRow(RowCount(), *entity);
    SelectRow(RowCount() - 1);
    if (report && m_user)
        m_user->OnSelectionChanged(SelectedKey());
    if (!m_updating)
        FitColumns();
}

void ListWnd::ClearRows()
{
    if (m_model)
        m_model->beginResetModel();
    m_rows.clear();
    m_rowIndexBuilt = false;
    m_invalidRows = 0;
    if (m_model)
        m_model->endResetModel();
}

void ListWnd::DoRemoveRow(const std::string& key)
{
    const int row = FindRow(key);
    if (row >= 0) {
        if (!m_rows[static_cast<size_t>(row)].Valid())
            --m_invalidRows;
        m_model->beginRemoveRows(QModelIndex(), row, row);
        m_rows.erase(m_rows.begin() + row);
        m_rowIndexBuilt = false;
        m_model->endRemoveRows();
    }
    if (m_user)
        m_user->OnSelectionChanged(std::string());
    if (!m_updating)
        FitColumns();
    CountInvalid();
}

void ListWnd::DoRemoveAllRows()
{
    if (m_rows.empty())
        return;
    ClearRows();
    CountInvalid();
    if (m_user)
        m_user->OnSelectionChanged(std::string());
    FitColumns();
}

void ListWnd::DoSetBook(const Book& book)
{
    if (!m_table)
        return;
    const std::string remembered = SelectedKey();
    // All rows again from the book; the count of invalid rows falls to 0
    // and rises with every invalid row in the book's order, as when the
    // rows are filled one by one.
    m_invalidRows = 0;
    CountInvalid();
    std::vector<ListRow> rows;
    rows.reserve(book.size());
    DisplayTexts texts;
    for (const auto& [key, entity] : book) {
        if (!entity || entity->GetHidden())
            continue;
        rows.push_back(BuildRow(*entity, &texts));
        if (!rows.back().Valid()) {
            ++m_invalidRows;
            CountInvalid();
        }
    }
    // Sorted as before; the table keeps its rows (and with them where it
    // is scrolled to), gains or loses those at the end and shows them all
    // anew.
    OrderRows(rows);
    m_table->setUpdatesEnabled(false);
    m_table->clearSelection();
    m_rowIndexBuilt = false;
    const int before = RowCount();
    const int after = static_cast<int>(rows.size());
    if (after > before) {
        m_model->beginInsertRows(QModelIndex(), before, after - 1);
        m_rows = std::move(rows);
        m_model->endInsertRows();
    } else if (after < before) {
        m_model->beginRemoveRows(QModelIndex(), after, before - 1);
        m_rows = std::move(rows);
        m_model->endRemoveRows();
    } else {
        m_rows = std::move(rows);
    }
    ShowRows(0, RowCount() - 1);
    SelectRow(FindRow(remembered));
    if (m_user)
        m_user->OnSelectionChanged(remembered);
    FitColumns();
    m_table->setUpdatesEnabled(true);
    m_table->viewport()->update();
}

// ---------------------------------------------------------------- sorting

void ListWnd::OnHeaderClicked(int column)
{
    if (column == m_sortColumn)
        m_sortFlag = !m_sortFlag;
    else {
        m_sortColumn = column;
        m_sortFlag = true;
    }
    if (m_table)
        m_table->horizontalHeader()->setSortIndicator(column, m_sortFlag ? Qt::AscendingOrder : Qt::DescendingOrder);
    SortRows();
}

void ListWnd::SortRows()
{
    if (!m_table || m_sortColumn < 0 || m_sortColumn >= ColumnCount() || m_rows.size() < 2)
        return;
    const std::string selected = SelectedKey();
    OrderRows(m_rows);
    m_rowIndexBuilt = false;
    ShowRows(0, RowCount() - 1);
    SelectRow(FindRow(selected));
}

void ListWnd::OrderRows(std::vector<ListRow>& rows) const
{
    if (m_sortColumn < 0 || m_sortColumn >= ColumnCount() || rows.size() < 2)
        return;
    // The comparison reads the direction flag itself; the rows are put in
    // the order it gives, never reversed afterwards.
    const size_t c = static_cast<size_t>(m_sortColumn);
    std::stable_sort(rows.begin(), rows.end(), [&](const ListRow& a, const ListRow& b) {
        return listsort::Compare(a.Cell(c), b.Cell(c), m_sortFlag) < 0;
    });
}
