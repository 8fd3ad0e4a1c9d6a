// The entity list: the entities of one Book as a table, one row per entity
// and one column per listable field of the book's form (the variants of a
// field share one column). Each row shows whether its entity is valid and
// every reference it holds is found. The window reports the selection and
// the number of invalid rows to its module, and turns a double-click or a
// context-menu choice into a task once the module has brought its task
// states up to date (RunPendingAction).
//
// Modules drive it through ListIf from their own threads; all else runs on
// the GUI thread.
#pragma once

#include <QIcon>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/uiif.h"
#include "shell/callchannel.h"
#include "shell/framewnd.h"
#include "shell/listwnd_row.h"
#include "shell/taskmenu.h"
#include "shell/windowaligner.h"

class FormItem;
class QKeyEvent;
class QTableView;

class ListWnd : public ClosableCalls<ModuleWnd>, public ListIf {
public:
    // Message ids of ListIf.
    enum MsgId {
        IdSetForm = 175,
        IdUpdateRow = 176,
        IdAddRow = 177,
        IdSetBook = 178,
        IdRemoveRow = 179,
        IdRemoveAllRows = 180,
        IdSetTaskDef = 181,
        IdSetContextMenu = 182,
        IdEnableContextTask = 183,
        IdRunPendingAction = 184,
        IdSetColumnReferenceBook = 185,
        IdSetColumnValueNames = 186,
        IdSetColumnValueList = 187,
        IdUpdateColumnHeaders = 188,
        IdBeginUpdate = 189,
        IdEndUpdate = 190,
    };
    using ValueMap = std::map<std::string, std::string>;

    ListWnd();
    // Removes the rows, then tells the module (waiting) after closing the
    // channel for calls.
    ~ListWnd() override;

    // A child in the colour of the parameters, without picture. True when
    // it is made.
    bool Create(const FrameWndParams& params, int style, const QRect& rect, QWidget* parent);

    // --- ListIf (any thread)
    int SetForm(ListUserIf* user, const FormDef* form) override;
    int UpdateRow(const std::string& key, std::unique_ptr<Entity> entity) override;
    // Appends the row and selects it; report: tell the module.
    int AddRow(std::unique_ptr<Entity> entity, bool report) override;
    int RemoveRow(const std::string& key) override;
    int SetBook(const Book& book) override;
    int RunPendingAction(const std::string& key) override;
    int SetContextMenu(TaskUserIf* user, const TaskGroup* group) override;
    int EnableContextTask(const std::string& taskId, bool enable) override;
    int UpdateColumnHeaders() override;
    int RemoveAllRows() override;
    int BeginUpdate() override;
    int EndUpdate() override;
    int SetTaskDef(TaskUserIf* user, const TaskDef* tasks) override;
    int SetColumnValueList(const std::string& itemId, std::vector<std::string> values) override;
    int SetColumnValueNames(const std::string& itemId, std::map<std::string, std::string> names) override;
    // Takes the display names of the book's entities at once, in the
    // caller's thread: the book is not read after the call returns.
    int SetColumnReferenceBook(const std::string& itemId, const Book* book) override;

    void Execute(MsgBase* msg) override;

    // --- GUI thread
    QTableView* Table() const { return m_table; }
    int RowCount() const { return static_cast<int>(m_rows.size()); }
    const ListRow& Row(int i) const { return m_rows.at(static_cast<size_t>(i)); }
    int FindRow(const std::string& key) const;
    int ColumnOf(const std::string& itemId) const;
    int ColumnCount() const { return static_cast<int>(m_columnItems.size()); }
    std::string SelectedKey() const;
    // The whole text of the cell at that point of the table's viewport when
    // its column is too narrow to show it, else empty: the tool tip where
    // the pointer rests.
    std::string CutCellTextAt(const QPoint& viewportPos) const;
    // A click on a column header.
    void OnHeaderClicked(int column);
    int SortColumn() const { return m_sortColumn; }
    bool SortFlag() const { return m_sortFlag; }
    CTaskMenu& ContextMenu() { return m_menu; }
    bool UpdateOpen() const { return m_updating; }
    // The text a cell shows for a value its column's references lack.
    static std::string RefNotFoundText(const FormItem& item);

protected:
    void resizeEvent(QResizeEvent* event) override;
    // Shown again in the module area (an edit form closed with OK or
    // Cancel, by key or by the pane, or the module came back): the table
    // takes the keyboard focus on its current entry, unless another window
    // has it.
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void DoSetForm(ListUserIf* user, const FormDef* form);
    class DisplayTexts;
    // texts: those of a fill of many rows, or none.
    ListRow BuildRow(const Entity& entity, DisplayTexts* texts = nullptr) const;
    // The row of the entity at that place (appended from RowCount() on);
    // true when the table shows something else than before.
    bool FillRow(int row, const Entity& entity);
    // The table shows rows first..last (all columns) anew.
    void ShowRows(int first, int last);
    // The cells again in the language now (a language change).
    void RetranslateCells();
    void DoUpdateRow(const std::string& key, std::unique_ptr<Entity> entity);
    void DoAddRow(std::unique_ptr<Entity> entity, bool report);
    void DoSetBook(const Book& book);
    void DoRemoveRow(const std::string& key);
    void DoRemoveAllRows();
    void ClearRows();
    void CountInvalid();
    void ApplyValueMap(const std::string& itemId, const ValueMap& map);
    void SetValueNames(const std::string& itemId, ValueMap names);
    void SortRows();
    // The rows in the order of the sort column and flag, the table untouched.
    void OrderRows(std::vector<ListRow>& rows) const;
    // Whether two rows of the list show the same texts.
    static bool SameCells(const ListRow& a, const ListRow& b);
    void SelectRow(int row);
    void ReportSelection();
    void FitColumns();
    void DoRunPendingAction();
    // The keys of the list: Home and End, Enter, Delete, Shift+F10.
    bool OnListKey(QKeyEvent* key);
    // The task the Delete key runs: the context entry "Delete" + form id,
    // else the first context entry whose task begins with "Delete".
    std::string DeleteTask() const;
    void OnMenuCommand(int id);
    void DoBeginUpdate();
    void DoEndUpdate();

    ListUserIf* m_user = nullptr;
    const FormDef* m_form = nullptr;
    TaskUserIf* m_taskUser = nullptr;
    CWindowAligner m_aligner;
    class Model;
    Model* m_model = nullptr;  // a child of the table
    QPointer<QTableView> m_table;
    QIcon m_validIcon;
    QIcon m_invalidIcon;
    CTaskMenu m_menu{CTaskMenu::ContextFirstId};
    bool m_menuBuilt = false;
    bool m_doubleClickPending = false;
    bool m_contextPending = false;
    bool m_deletePending = false;
    std::optional<QPoint> m_contextAt;  // a menu asked by key opens at the row
    bool m_updating = false;
    bool m_redrawOff = false;
    int m_lastInvalid = -1;
    int m_invalidRows = 0;  // rows whose valid flag is clear, kept with every row change
    // Per item id its column and its number among the items (a row's
    // slot source, 1 up).
    struct ItemColumn {
        int column = -1;
        uint16_t source = 0;
    };
    std::map<std::string, ItemColumn> m_columnMap;
    std::vector<const std::string*> m_sourceIds;  // the item id of each source, 1 up
    std::vector<const FormItem*> m_columnItems;
    class ValueTable;
    std::vector<std::unique_ptr<const ValueTable>> m_valueMaps;  // per column; null: none
    std::vector<QString> m_headers;                              // per column
    std::vector<Qt::Alignment> m_alignments;
    std::vector<ListRow> m_rows;  // in the table's row order
    // The first row of each key, built when a row is looked up after the
    // rows were reordered, taken out or renamed.
    mutable ListRowIndex m_rowIndex;
    mutable bool m_rowIndexBuilt = false;
    // The scratch of a row build: what fills each column, the cells' texts
    // and the parts of the row.
    mutable std::vector<std::pair<const std::string*, const FormItem*>> m_found;
    mutable std::vector<std::string> m_texts;
    mutable std::vector<ListRow::Part> m_parts;
    int m_sortColumn = 0;
    bool m_sortFlag = true;
};
