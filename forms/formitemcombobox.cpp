#include "forms/formitemcombobox.h"

#include <QAbstractItemView>
#include <QCollator>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QStyle>
#include <QStylePainter>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cctype>
#include <optional>

#include "forms/formitemrow.h"
#include "framework/validation.h"
#include "shell/selectonfocus.h"
#include "shell/textstyle.h"

std::string ShownText(const FormItem& item, const ComboEntry& entry, const std::string& separator)
{
    // Only a translation, a reference or a line mark (each needs a "\" in
    // the name) make another text of the name.
    if (item.Translate.empty() && entry.name.find('\\') == std::string::npos)
        return entry.name;
    return item.TranslateValue(entry.name).Text(separator);
}

namespace {

QString Shown(const FormItem& item, const ComboEntry& entry)
{
    return QString::fromLatin1(ShownText(item, entry, " ").c_str());
}

}  // namespace

// ------------------------------------------------------------------ model

ComboEntryModel::ComboEntryModel(const FormItem& item, QObject* parent) : QAbstractListModel(parent), m_item(item) { }

int ComboEntryModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : Count(); }

QVariant ComboEntryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= Count())
        return QVariant();
    const ComboEntry& entry = At(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return Shown(m_item, entry);
    case FormItemComboBox::ValueRole:
        return QString::fromLatin1(entry.value.c_str());
    case Qt::FontRole:
        if (entry.isDefault) {
            // Only the weight: the rest comes from the list's own font.
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return QVariant();
    default:
        return QVariant();
    }
}

void ComboEntryModel::Insert(int row, std::unique_ptr<ComboEntry> entry)
{
    beginInsertRows(QModelIndex(), row, row);
    m_entries.insert(m_entries.begin() + row, std::move(entry));
    endInsertRows();
}

void ComboEntryModel::Append(std::vector<std::unique_ptr<ComboEntry>> entries)
{
    if (entries.empty())
        return;
    const int first = Count();
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(entries.size()) - 1);
    for (std::unique_ptr<ComboEntry>& entry : entries)
        m_entries.push_back(std::move(entry));
    endInsertRows();
}

std::vector<std::unique_ptr<ComboEntry>> ComboEntryModel::TakeAll()
{
    std::vector<std::unique_ptr<ComboEntry>> out;
    if (m_entries.empty())
        return out;
    beginRemoveRows(QModelIndex(), 0, Count() - 1);
    out.swap(m_entries);
    endRemoveRows();
    return out;
}

// -------------------------------------------------------------- collation

QLocale CollationLocale()
{
    // text key: Locale
    const std::string name = MLString::IsKnownKey("Locale") ? MLString("Locale").ToString() : std::string();
    std::string lower = name;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.rfind("german", 0) == 0 || lower.rfind("deu", 0) == 0)
        return QLocale(QLocale::German, QLocale::Germany);
    if (lower.rfind("english", 0) == 0 || lower.rfind("eng", 0) == 0)
        return QLocale(QLocale::English, QLocale::UnitedStates);
    if (!name.empty()) {
        const QLocale named(QString::fromLatin1(name.c_str()));
        if (named.language() != QLocale::C)
            return named;
    }
    return QLocale(QString::fromLatin1(MLString::GetLanguage().c_str()));
}

// ---------------------------------------------------------------- the box

FormItemComboBox::FormItemComboBox(FormItemRow* row, const FormItem& item)
    : WordCutBox<FormItemWnd<QComboBox>>(row), m_item(item), m_model(new ComboEntryModel(item, this))
{
    setModel(m_model);
    // Without a placeholder the box would select the first row that enters
    // an empty list; the placeholder itself shows nothing.
    setPlaceholderText(QStringLiteral(" "));
    // The wheel must not take the focus: it changes the box only while the
    // box has it.
    setFocusPolicy(Qt::StrongFocus);
    UseCollation();
    QObject::connect(this, &QComboBox::activated, this, [this](int) { OnUserSelected(); });
}

// The model, a child of the box, frees the entries; the row is not told.
FormItemComboBox::~FormItemComboBox() { m_row = nullptr; }

// One flag for the program: the main view sets it from the bundle's window
// settings.
void FormItemComboBox::SetSelectOnFocus(bool on) { ::SetSelectOnFocus(on); }
bool FormItemComboBox::IsSelectOnFocus() { return ::SelectOnFocus(); }
void FormItemComboBox::ReadSelectOnFocus(const std::string& attribute) { SetSelectOnFocus(attribute == "1"); }

void FormItemComboBox::Create(const formgeometry::Rect& rect, QWidget* parent, int& next,
                              const std::vector<FormItemWndBase*>&)
{
    setParent(parent);
    setProperty("controlId", next++);
    setGeometry(rect.left, rect.top, rect.Width(), std::min(rect.Height(), formgeometry::LineHeight));
    show();
    m_default = m_item.GetDefault();
    FillFromItem();
}

void FormItemComboBox::Place(formgeometry::Rect& rect, const QPoint&, const std::vector<FormItemWndBase*>&)
{
    // The rectangle is as high as the open list; the box itself is one line.
    setGeometry(rect.left, rect.top, rect.Width(), std::min(rect.Height(), formgeometry::LineHeight));
    if (rect.Height() > formgeometry::LineHeight)
        setMaxVisibleItems(std::max(1, rect.Height() / formgeometry::LineHeight - 1));
    Resort();
}

std::string FormItemComboBox::GetText(bool strict)
{
    const int row = currentIndex();
    if (row >= 0 && row < m_model->Count())
        return m_model->At(row).value;
    return strict && !m_held ? std::string() : m_remembered;
}

void FormItemComboBox::SetText(const std::string& text)
{
    if (!text.empty() && text != m_item.GetDefault() && FindValue(text) < 0) {
        Hold(text);
        return;
    }
    Release();
    SelectValue(text, true, std::string());
}

void FormItemComboBox::SetStoredEmpty()
{
    if (!CanHoldStoredEmpty()) {
        SetText(std::string());
        return;
    }
    Hold(std::string());
}

void FormItemComboBox::Hold(const std::string& value)
{
    m_held = true;
    m_remembered = value;
    SetCurrent(-1);
    // An empty placeholder would have the box select its first entry.
    setPlaceholderText(value.empty() ? QStringLiteral(" ") : QString::fromLatin1(value.c_str()));
    Revalidate();
    UpdateEnabled();
    update();
}

void FormItemComboBox::Release()
{
    if (!m_held)
        return;
    m_held = false;
    setPlaceholderText(QStringLiteral(" "));
}

void FormItemComboBox::SetChoices(const std::map<std::string, std::string>& choices, const std::string& defaultValue)
{
    setUpdatesEnabled(false);
    EntryList previous = Clear();
    if (!defaultValue.empty())
        m_default = defaultValue;
    AddEntries(choices, std::move(previous));
    if (m_held && FindValue(m_remembered) < 0) {
        // Still none of the choices: the value stays held, invalid.
        Revalidate();
    } else {
        Release();
        // A value the new list lacks, with nothing selected in its place,
        // is held as SetText holds one: a list that a module fills anew for
        // what the record shows (the transmissions of its contact) must not
        // empty the record's value for the next read.
        if (!SelectValue(m_remembered, true, defaultValue) && !m_remembered.empty()
            && m_remembered != m_item.GetDefault())
            Hold(m_remembered);
    }
    setUpdatesEnabled(true);
    update();
}

void FormItemComboBox::Enable(bool enable)
{
    m_rowEnabled = enable;
    UpdateEnabled();
}

FormItem::EValideState FormItemComboBox::Validate(const std::string& text)
{
    if (FindValue(text) >= 0)
        return FormItem::ValideGood;
    if (!text.empty() || HoldsStoredEmpty())
        return FormItem::ValideWrongFormat;
    return m_item.Obligatory ? FormItem::ValideEmptyObligatory : FormItem::ValideGood;
}

// Select value (value, remember, fallback):
//   1. the first entry whose value equals the value exactly;
//   2. found: selected (revalidate and report when it was not selected
//      already), the remembered value becomes the value;
//   3. not found, remember set and the list not empty: the fallback, or the
//      item's default without one, is selected the same way (no remember);
//   4. otherwise a selection is cleared (revalidate, no report);
//   5. with remember the remembered value becomes the value asked for, also
//      when a fallback was selected.
bool FormItemComboBox::SelectValue(const std::string& asked, bool remember, const std::string& fallback)
{
    // A copy: the value asked for is often the remembered one, which the
    // fallback's selection overwrites.
    const std::string value = asked;
    bool selected = false;
    const int found = FindValue(value);
    if (found >= 0) {
        if (found != currentIndex()) {
            SetCurrent(found);
            Revalidate();
            ReportChange();
        }
        m_remembered = value;
        selected = true;
    } else {
        if (remember && m_model->Count() > 0)
            selected = SelectValue(fallback.empty() ? m_item.GetDefault() : fallback, false, std::string());
        if (!selected && currentIndex() >= 0) {
            SetCurrent(-1);
            Revalidate();
        }
    }
    if (remember)
        m_remembered = value;
    UpdateEnabled();
    return selected;
}

void FormItemComboBox::Resort()
{
    if (!m_item.Sort)
        return;
    UseCollation();
    // The selected entry, not its value: a fallback selection has another
    // value than the remembered one and must survive the new order.
    const int row = currentIndex();
    const ComboEntry* selected = row >= 0 && row < m_model->Count() ? &m_model->At(row) : nullptr;
    setUpdatesEnabled(false);
    SetCurrent(-1);
    // Each entry goes before the first one it does not follow, taken in the
    // list's order: that is the list read backwards and sorted stably, with
    // each entry's collation key made once.
    EntryList entries = m_model->TakeAll();
    std::reverse(entries.begin(), entries.end());
    if (m_allNumeric)
        std::stable_sort(entries.begin(), entries.end(),
                         [](const auto& a, const auto& b) { return a->numericKey < b->numericKey; });
    else
        std::stable_sort(entries.begin(), entries.end(),
                         [this](const auto& a, const auto& b) { return SortKey(*a).compare(SortKey(*b)) < 0; });
    m_model->Append(std::move(entries));
    for (int i = 0; selected && i < m_model->Count(); ++i) {
        if (&m_model->At(i) == selected)
            SetCurrent(i);
    }
    setUpdatesEnabled(true);
    UpdateEnabled();
}

std::unique_ptr<ComboEntry> FormItemComboBox::MakeEntry(const std::string& value, const std::string& name) const
{
    auto entry = std::make_unique<ComboEntry>();
    entry->value = value;
    entry->name = name;
    entry->isDefault = value == m_default;
    entry->numericKey = ParseClampedNumber(name, 10);
    return entry;
}

void FormItemComboBox::AddEntry(const std::string& value, const std::string& name)
{
    std::unique_ptr<ComboEntry> entry = MakeEntry(value, name);
    if (m_allNumeric)
        m_allNumeric = IsNumeric(*entry);
    InsertEntry(std::move(entry));
    UpdateEnabled();
}

void FormItemComboBox::AddEntries(const std::map<std::string, std::string>& choices, EntryList previous)
{
    if (!m_item.Sort || m_model->Count() != 0) {
        for (const auto& [value, name] : choices)
            AddEntry(value, name);
        return;
    }
    // The entries in the choices' order; one the previous list held with the
    // same value and name is taken again, with its numeric mark and key.
    std::vector<size_t> byValue(previous.size());
    for (size_t i = 0; i < byValue.size(); ++i)
        byValue[i] = i;
    std::sort(byValue.begin(), byValue.end(),
              [&](size_t a, size_t b) { return previous[a]->value < previous[b]->value; });
    EntryList made;
    made.reserve(choices.size());
    size_t next = 0;
    for (const auto& [value, name] : choices) {
        while (next < byValue.size() && previous[byValue[next]]->value < value)
            ++next;
        if (next < byValue.size() && previous[byValue[next]]->value == value && previous[byValue[next]]->name == name) {
            made.push_back(std::move(previous[byValue[next++]]));
            made.back()->isDefault = value == m_default;
        } else {
            made.push_back(MakeEntry(value, name));
        }
    }
    // The places InsertEntry would give the entries one after another: an
    // entry goes before the first one it does not follow. While every name
    // is a number, that keeps the list in numeric order; the entries after
    // the first other name compare by collation. Each entry going before
    // its equals, a run of such insertions is the run read backwards and
    // sorted stably; only when the numeric head is out of collation order
    // are the other entries placed one by one.
    size_t head = 0;
    while (head < made.size() && IsNumeric(*made[head]))
        ++head;
    m_allNumeric = head == made.size();
    EntryList list;
    list.reserve(made.size());
    for (size_t i = head; i-- > 0;)
        list.push_back(std::move(made[i]));
    std::stable_sort(list.begin(), list.end(),
                     [](const auto& a, const auto& b) { return a->numericKey < b->numericKey; });
    if (!m_allNumeric) {
        bool collated = true;
        for (size_t i = 1; i < list.size() && collated; ++i)
            collated = SortKey(*list[i]).compare(SortKey(*list[i - 1])) >= 0;
        if (collated) {
            EntryList all;
            all.reserve(made.size());
            for (size_t i = made.size(); i-- > head;)
                all.push_back(std::move(made[i]));
            for (std::unique_ptr<ComboEntry>& entry : list)
                all.push_back(std::move(entry));
            std::stable_sort(all.begin(), all.end(),
                             [this](const auto& a, const auto& b) { return SortKey(*a).compare(SortKey(*b)) < 0; });
            list = std::move(all);
        } else {
            for (size_t i = head; i < made.size(); ++i) {
                const QCollatorSortKey& key = SortKey(*made[i]);
                auto at = list.begin();
                while (at != list.end() && key.compare(SortKey(**at)) > 0)
                    ++at;
                list.insert(at, std::move(made[i]));
            }
        }
    }
    m_model->Append(std::move(list));
    UpdateEnabled();
}

bool FormItemComboBox::IsNumeric(ComboEntry& entry) const
{
    if (!entry.numeric) {
        const std::string shown = ShownText(m_item, entry, "\n");
        entry.numeric = shown.empty() || MatchRegularExpression(shown, "^(\\d+)$");
    }
    return *entry.numeric;
}

const QCollatorSortKey& FormItemComboBox::SortKey(ComboEntry& entry) const
{
    if (!entry.sortKey)
        entry.sortKey = m_collator->sortKey(Shown(m_item, entry));
    return *entry.sortKey;
}

bool FormItemComboBox::Follows(const ComboEntry& a, const QString& shownA, const ComboEntry& b,
                               const QString& shownB) const
{
    if (m_allNumeric)
        return a.numericKey > b.numericKey;
    return m_collator->compare(shownA, shownB) > 0;
}

void FormItemComboBox::UseCollation()
{
    const QLocale locale = CollationLocale();
    const std::string language = MLString::GetLanguage();
    if (m_collator && m_collator->locale() == locale && m_language == language)
        return;
    if (!m_collator || m_collator->locale() != locale)
        m_collator = std::make_unique<QCollator>(locale);
    m_language = language;
    for (int row = 0; row < m_model->Count(); ++row) {
        m_model->At(row).numeric.reset();
        m_model->At(row).sortKey.reset();
    }
}

void FormItemComboBox::InsertEntry(std::unique_ptr<ComboEntry> entry)
{
    int at = m_model->Count();
    if (m_item.Sort) {
        const QString shown = m_allNumeric ? QString() : Shown(m_item, *entry);
        for (int i = 0; i < m_model->Count(); ++i) {
            const ComboEntry& other = m_model->At(i);
            if (!Follows(*entry, shown, other, m_allNumeric ? QString() : Shown(m_item, other))) {
                at = i;
                break;
            }
        }
    }
    m_model->Insert(at, std::move(entry));
}

FormItemComboBox::EntryList FormItemComboBox::Clear()
{
    SetCurrent(-1);
    m_allNumeric = true;
    UseCollation();
    EntryList taken = m_model->TakeAll();
    if (m_row)
        m_row->Revalidate();
    return taken;
}

void FormItemComboBox::FillFromItem()
{
    if (!m_row)
        return;
    setUpdatesEnabled(false);
    Clear();
    for (const FormSelection& s : m_item.Selections)
        AddEntry(s.Value, s.Name);
    if (m_held && FindValue(m_remembered) < 0) {
        Revalidate();
    } else {
        Release();
        SelectValue(m_remembered, true, std::string());
    }
    setUpdatesEnabled(true);
}

void FormItemComboBox::UpdateEnabled() { setEnabled(m_model->Count() > 0 && !m_item.ReadOnly && m_rowEnabled); }

void FormItemComboBox::SetCurrent(int row)
{
    if (row != currentIndex())
        setCurrentIndex(row);
}

int FormItemComboBox::FindValue(const std::string& value) const
{
    for (int i = 0; i < m_model->Count(); ++i) {
        if (m_model->At(i).value == value)
            return i;
    }
    return -1;
}

void FormItemComboBox::OnUserSelected()
{
    Release();
    Revalidate();
    UpdateEnabled();
    const int row = currentIndex();
    if (row >= 0 && row < m_model->Count())
        m_remembered = m_model->At(row).value;
    ReportChange();
}

void FormItemComboBox::Revalidate()
{
    if (m_row)
        m_row->Revalidate();
}

void FormItemComboBox::ReportChange()
{
    if (m_row && m_notify)
        m_row->ReportChange();
}

void FormItemComboBox::focusInEvent(QFocusEvent* event)
{
    WordCutBox::focusInEvent(event);
    // A held value is the project's: looking at it changes nothing.
    if (event->reason() == Qt::PopupFocusReason || !IsSelectOnFocus() || m_held)
        return;
    if (currentIndex() < 0 && m_model->Count() > 0)
        SelectValue(m_model->At(0).value, true, std::string());
}

void FormItemComboBox::showPopup()
{
    // The drop-down shows every entry whole, whatever the language made of
    // it, also when the box is narrower.
    view()->setMinimumWidth(PopupWidth());
    QComboBox::showPopup();
}

int FormItemComboBox::PopupWidth() const
{
    const QFontMetrics metrics(view()->font());
    int widest = 0;
    for (int i = 0; i < count(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(itemText(i)));
    // The item's margins and a scroll bar beside the entries.
    const int margins = 2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 16
        + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    return std::max(width(), widest + margins);
}

void FormItemComboBox::wheelEvent(QWheelEvent* event)
{
    if (!hasFocus()) {
        event->ignore();  // the form scrolls instead
        return;
    }
    WordCutBox::wheelEvent(event);
}

QFont FormItemComboBox::ChoiceFont() const
{
    QFont bold = font();
    const int row = currentIndex();
    bold.setBold(row >= 0 && row < m_model->Count() && m_model->At(row).isDefault);
    return bold;
}
