#include "shell/listwnd.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QTableView>
#include <QToolTip>

#include <algorithm>
#include <numeric>
#include <unordered_map>

#include "core/imagelib.h"
#include "core/messages.h"
#include "framework/book.h"
#include "framework/entity.h"
#include "framework/formdef.h"
#include "framework/taskdef.h"
#include "shell/fonts.h"
#include "shell/listwnd_sort.h"
#include "shell/sharppicture.h"

namespace {

using SetFormCall = Call<ListWnd::IdSetForm, ListUserIf*, const FormDef*>;
using UpdateRowCall = Call<ListWnd::IdUpdateRow, std::string, std::unique_ptr<Entity>>;
using AddRowCall = Call<ListWnd::IdAddRow, std::unique_ptr<Entity>, bool>;
using SetBookCall = Call<ListWnd::IdSetBook, const Book&>;
using RemoveRowCall = Call<ListWnd::IdRemoveRow, std::string>;
using RemoveAllRowsCall = Call<ListWnd::IdRemoveAllRows>;
using SetTaskDefCall = Call<ListWnd::IdSetTaskDef, TaskUserIf*, const TaskDef*>;
using SetContextMenuCall = Call<ListWnd::IdSetContextMenu, TaskUserIf*, const TaskGroup*>;
using EnableContextTaskCall = Call<ListWnd::IdEnableContextTask, std::string, bool>;
using RunPendingActionCall = Call<ListWnd::IdRunPendingAction, std::string>;
using SetColumnReferenceBookCall = Call<ListWnd::IdSetColumnReferenceBook, std::string, ListWnd::ValueMap>;
using SetColumnValueNamesCall = Call<ListWnd::IdSetColumnValueNames, std::string, ListWnd::ValueMap>;
using SetColumnValueListCall = Call<ListWnd::IdSetColumnValueList, std::string, std::vector<std::string>>;
using UpdateColumnHeadersCall = Call<ListWnd::IdUpdateColumnHeaders>;
using BeginUpdateCall = Call<ListWnd::IdBeginUpdate>;
using EndUpdateCall = Call<ListWnd::IdEndUpdate>;

constexpr int kListControlId = 1;
constexpr int kCellHeight = 16;

QString Latin1(std::string_view text) { return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())); }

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

// The text of a stored value; matched when a selection or a translation
// named it.
std::string DisplayText(const FormItem& item, const std::string& value, bool& matched)
{
    matched = std::any_of(item.Selections.begin(), item.Selections.end(),
                          [&](const FormSelection& s) { return s.Value == value; });
    bool translated = false;
    std::string text = item.GetDisplayText(value, &translated);
    matched = matched || translated;
    return text;
}

Qt::Alignment CellAlignment(const FormItem& item)
{
    switch (item.Align) {
    case FormItem::AlignCenter:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    case FormItem::AlignRight:
        return Qt::AlignRight | Qt::AlignVCenter;
    default:
        return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

QIcon RowIcon(const char* name)
{
    const Picture picture = ImageLib::GetImage(name);
    if (picture.isNull())
        return QIcon();
    // 16 x 16 on white, as the list's image list holds them; with a copy at
    // twice the size also its cell for a screen of twice the pixels, which
    // the list takes there.
    const auto cell = [&picture](qreal ratio) {
        QImage image(QSize(16, 16) * ratio, QImage::Format_ARGB32);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::white);
        QPainter g(&image);
        g.drawImage(QRect(0, 0, 16, 16), SharpPicture(g, picture));
        g.end();
        return QPixmap::fromImage(image);
    };
    QIcon icon(cell(1.0));
    if (!ImageLib::GetTwice(picture).isNull())
        icon.addPixmap(cell(2.0));
    return icon;
}

}  // namespace

// The texts of the values of the items that take them from their
// selections or the language table, kept for the rows of one fill: many
// rows show the same few values.
class ListWnd::DisplayTexts {
public:
    std::string Of(const FormItem& item, const std::string& value, bool& matched)
    {
        if (item.Selections.empty() && item.Translate.empty())
            return DisplayText(item, value, matched);
        std::unordered_map<std::string, Known>& known = m_known[&item];
        const auto it = known.find(value);
        if (it != known.end()) {
            matched = it->second.matched;
            return it->second.text;
        }
        std::string text = DisplayText(item, value, matched);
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
            return Latin1(m_list.Row(index.row()).Cell(column));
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

ListWnd::ListWnd() : ClosableCalls<ModuleWnd>(true, true)
{
    m_menu.SetCommandHandler([this](int id) { OnMenuCommand(id); });
}

ListWnd::~ListWnd()
{
    // Calls still queued, and calls made while the module is told, are
    // refused: the module may be waiting in one of them right now.
    CloseCalls();
    ClearRows();
    CountInvalid();
    if (m_user)
        m_user->OnListDestroyed(this);
    if (QTableView* table = m_table.data()) {
        // The table's own end sends events; they are no longer ours.
        table->removeEventFilter(this);
        table->viewport()->removeEventFilter(this);
        m_table.clear();
        m_model = nullptr;
        delete table;
    }
}

bool ListWnd::Create(const FrameWndParams& params, int style, const QRect& rect, QWidget* parent)
{
    return FrameWnd::Create(FrameWndParams::WithColour(params.m_colour), false, style, rect, parent);
}

// ---------------------------------------------------------------- ListIf stubs

int ListWnd::SetForm(ListUserIf* user, const FormDef* form) { return SetFormCall::Post(this, user, form); }
int ListWnd::UpdateRow(const std::string& key, std::unique_ptr<Entity> entity)
{
    return UpdateRowCall::Post(this, key, std::move(entity));
}
int ListWnd::AddRow(std::unique_ptr<Entity> entity, bool report)
{
    return AddRowCall::Post(this, std::move(entity), report);
}
int ListWnd::RemoveRow(const std::string& key) { return RemoveRowCall::Post(this, key); }
int ListWnd::SetBook(const Book& book) { return SetBookCall::Invoke(this, book); }
int ListWnd::RunPendingAction(const std::string& key) { return RunPendingActionCall::Post(this, key); }
int ListWnd::SetContextMenu(TaskUserIf* user, const TaskGroup* group)
{
    return SetContextMenuCall::Post(this, user, group);
}
int ListWnd::EnableContextTask(const std::string& taskId, bool enable)
{
    return EnableContextTaskCall::Post(this, taskId, enable);
}
int ListWnd::UpdateColumnHeaders() { return UpdateColumnHeadersCall::Post(this); }
int ListWnd::RemoveAllRows() { return RemoveAllRowsCall::Post(this); }
int ListWnd::BeginUpdate() { return BeginUpdateCall::Post(this); }
int ListWnd::EndUpdate() { return EndUpdateCall::Post(this); }
int ListWnd::SetTaskDef(TaskUserIf* user, const TaskDef* tasks) { return SetTaskDefCall::Post(this, user, tasks); }
int ListWnd::SetColumnValueList(const std::string& itemId, std::vector<std::string> values)
{
    return SetColumnValueListCall::Post(this, itemId, std::move(values));
}
int ListWnd::SetColumnValueNames(const std::string& itemId, std::map<std::string, std::string> names)
{
    return SetColumnValueNamesCall::Post(this, itemId, std::move(names));
}
int ListWnd::SetColumnReferenceBook(const std::string& itemId, const Book* book)
{
    ValueMap names;
    if (book) {
        for (const auto& [key, entity] : *book)
            if (entity)
                names[entity->GetKeyProperty().GetValue()] = entity->GetDisplayName();
    }
    return SetColumnReferenceBookCall::Post(this, itemId, std::move(names));
}

void ListWnd::Execute(MsgBase* msg)
{
    switch (msg->GetId()) {
    case SetFormCall::Id:
        SetFormCall::Unpack(msg, [&](ListUserIf* user, const FormDef* form) { DoSetForm(user, form); });
        break;
    case UpdateRowCall::Id:
        UpdateRowCall::Unpack(msg,
                              [&](std::string& key, std::unique_ptr<Entity>& e) { DoUpdateRow(key, std::move(e)); });
        break;
    case AddRowCall::Id:
        AddRowCall::Unpack(msg, [&](std::unique_ptr<Entity>& e, bool report) { DoAddRow(std::move(e), report); });
        break;
    case SetBookCall::Id:
        SetBookCall::Unpack(msg, [&](const Book& book) { DoSetBook(book); });
        break;
    case RemoveRowCall::Id:
        RemoveRowCall::Unpack(msg, [&](std::string& key) { DoRemoveRow(key); });
        break;
    case RemoveAllRowsCall::Id:
        DoRemoveAllRows();
        break;
    case SetTaskDefCall::Id:
        SetTaskDefCall::Unpack(msg, [&](TaskUserIf* user, const TaskDef* tasks) {
            m_taskUser = user;
            if (tasks && !m_menuBuilt) {
                m_menu.BuildContextMenuOfTaskDef(*tasks);
                m_menuBuilt = true;
            }
        });
        break;
    case SetContextMenuCall::Id:
        SetContextMenuCall::Unpack(msg, [&](TaskUserIf* user, const TaskGroup* group) {
            m_taskUser = user;
            if (group && !m_menuBuilt) {
                m_menu.BuildContextMenu(*group);
                m_menuBuilt = true;
            }
        });
        break;
    case EnableContextTaskCall::Id:
        EnableContextTaskCall::Unpack(msg, [&](std::string& id, bool enable) { m_menu.EnableTask(id, enable); });
        break;
    case RunPendingActionCall::Id:
        DoRunPendingAction();
        break;
    case SetColumnReferenceBookCall::Id:
        SetColumnReferenceBookCall::Unpack(msg, [&](std::string& id, ValueMap& names) { ApplyValueMap(id, names); });
        break;
    case SetColumnValueNamesCall::Id:
        SetColumnValueNamesCall::Unpack(msg,
                                        [&](std::string& id, ValueMap& names) { SetValueNames(id, std::move(names)); });
        break;
    case SetColumnValueListCall::Id:
        SetColumnValueListCall::Unpack(msg, [&](std::string& id, std::vector<std::string>& values) {
            ValueMap map;
            for (const std::string& v : values)
                map[v] = v;
            ApplyValueMap(id, map);
        });
        break;
    case UpdateColumnHeadersCall::Id:
        if (m_form && m_table) {
            for (const FormItem& item : *m_form) {
                const int column = ColumnOf(item.Id);
                if (column >= 0)
                    m_headers[static_cast<size_t>(column)] = Latin1(item.Name.ToString());
            }
            if (ColumnCount() > 0)
                emit m_model->headerDataChanged(Qt::Horizontal, 0, ColumnCount() - 1);
            RetranslateCells();
        }
        break;
    case BeginUpdateCall::Id:
        DoBeginUpdate();
        break;
    case EndUpdateCall::Id:
        DoEndUpdate();
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------- the table

void ListWnd::DoSetForm(ListUserIf* user, const FormDef* form)
{
    m_user = user;
    m_form = form;
    if (m_table || !form)
        return;
    m_aligner.Attach(this, static_cast<QWidget*>(nullptr), true);

    m_table = new QTableView(this);
    QTableView* t = m_table;
    t->setProperty("controlId", kListControlId);
    t->setGeometry(rect());
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setShowGrid(true);
    t->setWordWrap(false);
    t->setSortingEnabled(false);  // rows are ordered by our own comparison
    t->verticalHeader()->hide();
    QFont font = UiFont(kCellHeight - 4);
    t->setFont(font);
    t->horizontalHeader()->setFont(font);
    t->verticalHeader()->setDefaultSectionSize(kCellHeight + 4);
    t->setIconSize(QSize(16, 16));
    t->horizontalHeader()->setHighlightSections(false);
    t->horizontalHeader()->setSectionsClickable(true);
    t->horizontalHeader()->setSortIndicatorShown(true);
    t->horizontalHeader()->setStretchLastSection(false);
    // The selection stays visible when the list loses the focus.
    QPalette palette = t->palette();
    palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     palette.color(QPalette::Active, QPalette::HighlightedText));
    t->setPalette(palette);
    QObject::connect(t->horizontalHeader(), &QHeaderView::sectionClicked, t,
                     [this](int column) { OnHeaderClicked(column); });
    t->installEventFilter(this);
    t->viewport()->installEventFilter(this);
    m_validIcon = RowIcon("ListRowValid.png");
    m_invalidIcon = RowIcon("ListRowInvalid.png");

    // One column per listable item; the variants of a field share one.
    for (const FormItem& item : *form) {
        if (item.Invisible || item.HideInList || !item.IsListable())
            continue;
        int column = static_cast<int>(m_columnItems.size());
        bool isNew = true;
        const size_t bar = item.Id.find('|');
        if (item.Dynamic && bar != std::string::npos) {
            const std::string base = item.Id.substr(0, bar);
            for (const auto& [id, c] : m_columnMap) {
                const size_t b = id.find('|');
                if (b != std::string::npos && id.substr(0, b) == base) {
                    column = c.column;
                    isNew = false;
                    break;
                }
            }
        }
        if (m_sourceIds.size() < ListRow::MaxSources) {
            const auto [it, added]
                = m_columnMap.emplace(item.Id, ItemColumn{column, static_cast<uint16_t>(m_sourceIds.size() + 1)});
            if (added)
                m_sourceIds.push_back(&it->first);
        }
        if (isNew) {
            m_columnItems.push_back(&item);
            m_headers.push_back(Latin1(item.Name.ToString()));
            m_alignments.push_back(CellAlignment(item));
        } else {
            m_columnItems[static_cast<size_t>(column)] = &item;
        }
    }
    m_valueMaps.resize(m_columnItems.size());
    m_model = new Model(*this, t);
    t->setModel(m_model);
    t->horizontalHeader()->setSortIndicator(m_sortColumn, Qt::AscendingOrder);
    t->show();

    m_aligner.AddWindow(t, AnchorStretchX | AnchorStretchY | AnchorFitColumns, -1, kListControlId);
    m_aligner.Layout();
}

int ListWnd::FindRow(const std::string& key) const
{
    if (!m_rowIndexBuilt) {
        m_rowIndex.Build(m_rows);
        m_rowIndexBuilt = true;
    }
    return m_rowIndex.Find(m_rows, key);
}

int ListWnd::ColumnOf(const std::string& itemId) const
{
    auto it = m_columnMap.find(itemId);
    return it == m_columnMap.end() ? -1 : it->second.column;
}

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

void ListWnd::FitColumns()
{
    if (m_table)
        m_aligner.FitListColumns(m_table);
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

// ---------------------------------------------------------------- selection and actions

std::string ListWnd::SelectedKey() const
{
    if (!m_table || !m_table->selectionModel())
        return std::string();
    const QModelIndexList rows = m_table->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return std::string();
    const int row = rows.first().row();
    return row >= 0 && row < RowCount() ? std::string(m_rows[static_cast<size_t>(row)].Key()) : std::string();
}

void ListWnd::showEvent(QShowEvent* event)
{
    ModuleWnd::showEvent(event);
    if (!m_table)
        return;
    QWidget* focus = QApplication::focusWidget();
    if (focus && focus->isVisible() && focus->window() != window())
        return;  // a dialog or another window has the keys
    m_table->setFocus(Qt::OtherFocusReason);
    const QModelIndex current = m_table->currentIndex();
    if (current.isValid())
        m_table->scrollTo(current);
}

void ListWnd::SelectRow(int row)
{
    if (!m_table)
        return;
    if (row < 0 || row >= RowCount()) {
        m_table->clearSelection();
        return;
    }
    m_table->selectRow(row);
    m_table->selectionModel()->setCurrentIndex(m_model->index(row, 0), QItemSelectionModel::Current);
}

void ListWnd::ReportSelection()
{
    if (m_user)
        m_user->OnSelectionChanged(SelectedKey());
}

bool ListWnd::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_table || (watched != m_table && watched != m_table->viewport()))
        return ModuleWnd::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonRelease:
        if (watched == m_table->viewport() && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            ReportSelection();
        break;
    case QEvent::KeyPress:
        if (watched == m_table && OnListKey(static_cast<QKeyEvent*>(event)))
            return true;
        break;
    case QEvent::KeyRelease:
        if (watched == m_table)
            ReportSelection();
        break;
    case QEvent::MouseButtonDblClick:
        if (watched == m_table->viewport() && !SelectedKey().empty()) {
            m_doubleClickPending = true;
            ReportSelection();
        }
        return true;
    case QEvent::ContextMenu: {
        // The Menu key (and Shift+F10) opens the menu at the selected row,
        // the mouse where it points.
        auto* menu = static_cast<QContextMenuEvent*>(event);
        m_contextAt.reset();
        if (menu->reason() == QContextMenuEvent::Keyboard) {
            const int row = FindRow(SelectedKey());
            const QRect cell = row >= 0 ? m_table->visualRect(m_table->model()->index(row, 0)) : QRect();
            m_contextAt = m_table->viewport()->mapToGlobal(cell.isValid() ? cell.center() : QPoint(0, 0));
        }
        m_contextPending = true;
        ReportSelection();
        return true;
    }
    case QEvent::ToolTip:
        if (watched == m_table->viewport()) {
            auto* tip = static_cast<QHelpEvent*>(event);
            const QString text = QString::fromLatin1(CutCellTextAt(tip->pos()));
            if (text.isEmpty())
                QToolTip::hideText();
            else
                QToolTip::showText(tip->globalPos(), text, m_table->viewport());
            return true;
        }
        break;
    default:
        break;
    }
    return ModuleWnd::eventFilter(watched, event);
}

bool ListWnd::OnListKey(QKeyEvent* key)
{
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    switch (key->key()) {
    case Qt::Key_Home:
    case Qt::Key_End:
        // The first or the last row, not the first or last column of this one.
        if (modifiers != Qt::NoModifier || RowCount() == 0)
            return false;
        SelectRow(key->key() == Qt::Key_Home ? 0 : RowCount() - 1);
        m_table->scrollTo(m_table->currentIndex());
        return true;  // the release reports the selection
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (modifiers != Qt::NoModifier || key->isAutoRepeat())
            return false;
        // As a double-click: the default (edit) task once the module's
        // states are up to date.
        if (!SelectedKey().empty()) {
            m_doubleClickPending = true;
            ReportSelection();
        }
        return true;
    case Qt::Key_Delete:
        if (modifiers != Qt::NoModifier || key->isAutoRepeat())
            return false;
        if (!SelectedKey().empty()) {
            m_deletePending = true;
            ReportSelection();
        }
        return true;
    case Qt::Key_F10:
        if (modifiers != Qt::ShiftModifier)
            return false;
        {
            QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(), QCursor::pos(), modifiers);
            QCoreApplication::sendEvent(m_table, &menu);
        }
        return true;
    default:
        return false;
    }
}

std::string ListWnd::DeleteTask() const
{
    const std::string own = m_form ? "Delete" + m_form->Id : std::string();
    std::string first;
    for (const auto& [id, command] : m_menu.GetCommands()) {
        if (!command.taskItem || command.taskItem->TaskId.rfind("Delete", 0) != 0)
            continue;
        if (command.taskItem->TaskId == own)
            return own;
        if (first.empty())
            first = command.taskItem->TaskId;
    }
    return first;
}

std::string ListWnd::CutCellTextAt(const QPoint& viewportPos) const
{
    if (!m_table)
        return std::string();
    const QModelIndex index = m_table->indexAt(viewportPos);
    if (!index.isValid())
        return std::string();
    const std::string text(Row(index.row()).Cell(static_cast<size_t>(index.column())));
    if (text.empty())
        return std::string();
    // The room the cell gives its text: less the icon of the first column
    // and the margins the style keeps.
    QRect room = m_table->visualRect(index);
    if (!qvariant_cast<QIcon>(index.data(Qt::DecorationRole)).isNull())
        room.setLeft(room.left() + m_table->iconSize().width() + 4);
    const int needed = QFontMetrics(m_table->font()).horizontalAdvance(Latin1(text)) + 8;
    return needed > room.width() ? text : std::string();
}

void ListWnd::DoRunPendingAction()
{
    if (m_doubleClickPending) {
        m_doubleClickPending = false;
        const std::string task = m_menu.GetDefaultTask();
        if (m_taskUser && !task.empty() && m_menu.IsTaskEnabled(task))
            m_taskUser->OnTask(task, std::string());
    }
    if (m_deletePending) {
        // The module's delete task asks its question itself.
        m_deletePending = false;
        const std::string task = DeleteTask();
        if (m_taskUser && !task.empty() && m_menu.IsTaskEnabled(task))
            m_taskUser->OnTask(task, std::string());
    }
    if (m_contextPending) {
        m_contextPending = false;
        const QPoint at = m_contextAt.value_or(QCursor::pos());
        m_contextAt.reset();
        if (m_menuBuilt)
            m_menu.Track(at);
    }
}

void ListWnd::OnMenuCommand(int id)
{
    if (id < CTaskMenu::ContextRoutedFirst || id > CTaskMenu::ContextRoutedLast)
        return;
    const TaskItem* item = m_menu.GetCommandTaskItem(id);
    if (item && m_taskUser)
        m_taskUser->OnTask(item->TaskId, std::string());
}

// ---------------------------------------------------------------- update bracket and size

void ListWnd::DoBeginUpdate()
{
    if (m_updating)
        return;
    if (isVisible()) {
        setUpdatesEnabled(false);
        m_redrawOff = true;
    }
    m_updating = true;
}

void ListWnd::DoEndUpdate()
{
    if (!m_updating)
        return;
    FitColumns();
    if (m_redrawOff) {
        setUpdatesEnabled(true);
        repaint();
        m_redrawOff = false;
    }
    m_updating = false;
}

void ListWnd::resizeEvent(QResizeEvent* event)
{
    ModuleWnd::resizeEvent(event);
    m_aligner.Layout();
}
