#include "forms/formitemcombobox.h"

#include <QAbstractItemView>
#include <QCollator>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QStyle>
#include <QStylePainter>
#include <QWheelEvent>

#include <algorithm>
#include <cctype>
#include <optional>

#include "forms/formitemrow.h"
#include "framework/validation.h"
#include "shell/selectonfocus.h"

namespace {

QString Shown(const ComboEntry& entry) { return QString::fromLatin1(entry.display.Text(" ").c_str()); }

}  // namespace

// ------------------------------------------------------------------ model

int ComboEntryModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : Count(); }

QVariant ComboEntryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= Count())
        return QVariant();
    const ComboEntry& entry = At(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return Shown(entry);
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
    : FormItemWnd<QComboBox>(row), m_item(item), m_model(new ComboEntryModel(this))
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

void FormItemComboBox::Hold(const std::string& value)
{
    m_held = true;
    m_remembered = value;
    SetCurrent(-1);
    setPlaceholderText(QString::fromLatin1(value.c_str()));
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
    Clear();
    if (!defaultValue.empty())
        m_default = defaultValue;
    AddEntries(choices);
    if (m_held && FindValue(m_remembered) < 0) {
        // Still none of the choices: the value stays held, invalid.
        Revalidate();
    } else {
        Release();
        SelectValue(m_remembered, true, defaultValue);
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
    if (!text.empty())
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
    // Each entry's shown text once: the sorted insertion compares it with
    // many others.
    // Each entry goes before the first one it does not follow; the list
    // built so is sorted, so that place is found by halving, with each
    // shown text's collation key made once.
    struct Sorted {
        std::unique_ptr<ComboEntry> entry;
        std::optional<QCollatorSortKey> key;
    };
    std::vector<Sorted> sorted;
    for (std::unique_ptr<ComboEntry>& entry : m_model->TakeAll()) {
        Sorted next{std::move(entry), std::nullopt};
        if (!m_allNumeric)
            next.key = m_collator->sortKey(Shown(*next.entry));
        const auto at = std::lower_bound(sorted.begin(), sorted.end(), next, [&](const Sorted& other, const Sorted& e) {
            return m_allNumeric ? e.entry->numericKey > other.entry->numericKey : e.key->compare(*other.key) > 0;
        });
        sorted.insert(at, std::move(next));
    }
    std::vector<std::unique_ptr<ComboEntry>> placed;
    placed.reserve(sorted.size());
    for (Sorted& s : sorted)
        placed.push_back(std::move(s.entry));
    m_model->Append(std::move(placed));
    for (int i = 0; selected && i < m_model->Count(); ++i) {
        if (&m_model->At(i) == selected)
            SetCurrent(i);
    }
    setUpdatesEnabled(true);
    UpdateEnabled();
}

std::unique_ptr<ComboEntry> FormItemComboBox::MakeEntry(const std::string& value, const std::string& name)
{
    auto entry = std::make_unique<ComboEntry>();
    entry->value = value;
    entry->isDefault = value == m_default;
    entry->display = m_item.TranslateValue(name);
    entry->numericKey = ParseClampedNumber(name, 10);
    if (m_allNumeric) {
        const std::string shown = entry->display.ToString();
        m_allNumeric = shown.empty() || MatchRegularExpression(shown, "^(\\d+)$");
    }
    return entry;
}

void FormItemComboBox::AddEntry(const std::string& value, const std::string& name)
{
    InsertEntry(MakeEntry(value, name));
    UpdateEnabled();
}

void FormItemComboBox::AddEntries(const std::map<std::string, std::string>& choices)
{
    // The places InsertEntry would give the entries one after another: an
    // entry goes before the first one it does not follow. Added to an empty
    // list, while every name is a number, that keeps the list in numeric
    // order; the entries after the first other name compare by collation,
    // and while the list is in collation order too, the place is found by
    // halving. Each shown text's collation key is made once.
    if (!m_item.Sort || m_model->Count() != 0) {
        for (const auto& [value, name] : choices)
            AddEntry(value, name);
        return;
    }
    struct Placed {
        std::unique_ptr<ComboEntry> entry;
        std::optional<QCollatorSortKey> key;
    };
    std::vector<Placed> list;
    list.reserve(choices.size());
    SortKeys kept;
    auto keyOf = [&](Placed& p) -> const QCollatorSortKey& {
        if (!p.key)
            p.key = SortKey(Shown(*p.entry), kept);
        return *p.key;
    };
    bool collated = true;  // the list is in collation order
    bool checked = false;  // that was looked at since the names stopped being numbers
    for (const auto& [value, name] : choices) {
        Placed next{MakeEntry(value, name), std::nullopt};
        if (m_allNumeric) {
            const auto at = std::lower_bound(list.begin(), list.end(), next, [](const Placed& other, const Placed& e) {
                return e.entry->numericKey > other.entry->numericKey;
            });
            list.insert(at, std::move(next));
            continue;
        }
        if (!checked) {
            checked = true;
            for (size_t i = 1; i < list.size() && collated; ++i)
                collated = keyOf(list[i]).compare(keyOf(list[i - 1])) >= 0;
        }
        const QCollatorSortKey& key = keyOf(next);
        auto follows = [&](Placed& other) { return key.compare(keyOf(other)) > 0; };
        auto at = list.begin();
        if (collated)
            at = std::partition_point(list.begin(), list.end(), follows);
        else
            while (at != list.end() && follows(*at))
                ++at;
        list.insert(at, std::move(next));
    }
    std::vector<std::unique_ptr<ComboEntry>> entries;
    entries.reserve(list.size());
    for (Placed& p : list)
        entries.push_back(std::move(p.entry));
    m_model->Append(std::move(entries));
    // Only the keys of this list are kept for the next one.
    if (!m_allNumeric)
        m_sortKeys = std::move(kept);
    UpdateEnabled();
}

QCollatorSortKey FormItemComboBox::SortKey(const QString& shown, SortKeys& next)
{
    if (auto it = next.find(shown); it != next.end())
        return it->second;
    auto it = m_sortKeys.find(shown);
    QCollatorSortKey key = it != m_sortKeys.end() ? it->second : m_collator->sortKey(shown);
    next.emplace(shown, key);
    return key;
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
    if (!m_collator || m_collator->locale() != locale) {
        m_collator = std::make_unique<QCollator>(locale);
        m_sortKeys.clear();
    }
}

void FormItemComboBox::InsertEntry(std::unique_ptr<ComboEntry> entry)
{
    int at = m_model->Count();
    if (m_item.Sort) {
        const QString shown = m_allNumeric ? QString() : Shown(*entry);
        for (int i = 0; i < m_model->Count(); ++i) {
            const ComboEntry& other = m_model->At(i);
            if (!Follows(*entry, shown, other, m_allNumeric ? QString() : Shown(other))) {
                at = i;
                break;
            }
        }
    }
    m_model->Insert(at, std::move(entry));
}

void FormItemComboBox::Clear()
{
    SetCurrent(-1);
    m_allNumeric = true;
    UseCollation();
    m_model->TakeAll();
    if (m_row)
        m_row->Revalidate();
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
    FormItemWnd<QComboBox>::focusInEvent(event);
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
    FormItemWnd<QComboBox>::wheelEvent(event);
}

void FormItemComboBox::paintEvent(QPaintEvent*)
{
    // As the box paints itself, with the default entry's text in bold.
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const int row = currentIndex();
    const bool bold = row >= 0 && row < m_model->Count() && m_model->At(row).isDefault;
    const QString text = row < 0 ? placeholderText() : option.currentText;
    option.currentText.clear();
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);  // the icon, without the text
    QFont shown = font();
    shown.setBold(bold);
    painter.setFont(shown);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    style()->drawItemText(&painter, field.adjusted(1, 0, -1, 0),
                          QStyle::visualAlignment(layoutDirection(), Qt::AlignLeft | Qt::AlignVCenter), option.palette,
                          isEnabled(), text, QPalette::ButtonText);
}
