// The selection item: a drop-down list of value-name pairs.  The choices
// come from the item's selections at creation and from every list a module
// hands to the form later; the list shows each choice's display name (the
// default choice in bold), the form reads and writes the chosen value.  The
// list keeps the definition's order or sorts itself, numerically when every
// display name is a number, otherwise by the collation of the user's
// language.  A value that is not among the choices is remembered, so that
// it is selected as soon as a later list holds it.
#pragma once

#include <QAbstractListModel>
#include <QCollatorSortKey>
#include <QComboBox>
#include <QLocale>
#include <QStyleOptionComboBox>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "forms/closedbox.h"
#include "forms/formitemwnd.h"

class QCollator;

// One choice of the list.
struct ComboEntry {
    std::string value;
    std::string name;        // as the choice gave it; shown translated through the item
    bool isDefault = false;  // the value was the default one when added
    int numericKey = 0;      // leading number of the name (0 without one)
    // Made when first needed, for the language and collation of the list:
    // whether the shown text is empty or a number, and its collation key.
    std::optional<bool> numeric;
    std::optional<QCollatorSortKey> sortKey;
};

// The text the list shows for an entry: its name translated through the
// item, references expanded and line marks replaced by the separator.
std::string ShownText(const FormItem& item, const ComboEntry& entry, const std::string& separator);

// The list's entries in their order; the model owns them.
class ComboEntryModel : public QAbstractListModel {
public:
    ComboEntryModel(const FormItem& item, QObject* parent);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // Display: the current-language text on one line; the user role: the
    // value; the font role: bold for the default entry.
    QVariant data(const QModelIndex& index, int role) const override;

    int Count() const { return static_cast<int>(m_entries.size()); }
    const ComboEntry& At(int row) const { return *m_entries[row]; }
    ComboEntry& At(int row) { return *m_entries[row]; }
    void Insert(int row, std::unique_ptr<ComboEntry> entry);
    // Appends the entries in their order, in one step.
    void Append(std::vector<std::unique_ptr<ComboEntry>> entries);
    // Every entry out of the list, in list order.
    std::vector<std::unique_ptr<ComboEntry>> TakeAll();

private:
    const FormItem& m_item;
    std::vector<std::unique_ptr<ComboEntry>> m_entries;
};

class FormItemComboBox : public WordCutBox<FormItemWnd<QComboBox>> {
public:
    static constexpr int ValueRole = Qt::UserRole;

    FormItemComboBox(FormItemRow* row, const FormItem& item);
    ~FormItemComboBox() override;

    void Create(const formgeometry::Rect& rect, QWidget* parent, int& next,
                const std::vector<FormItemWndBase*>& windows) override;
    // Moves the box, then sorts the list again.
    void Place(formgeometry::Rect& rect, const QPoint& origin, const std::vector<FormItemWndBase*>& windows) override;
    // The selected value; with nothing selected "" when strict, else the
    // remembered value. A held value is read as it is.
    std::string GetText(bool strict) override;
    // Selects the entry of that value. A value that no entry has, that is
    // not empty and not the item's default (an unknown choice read from a
    // project) is held: nothing is selected in its place, the box shows it
    // as it stands and invalid, and the form reads it back unchanged, until
    // a list that holds it comes or the user chooses another entry.
    void SetText(const std::string& text) override;
    // The project's empty text: selects an entry of that value; without one
    // it is held as a value no entry has (shown invalid) until the user
    // chooses an entry or a list that has it comes.
    void SetStoredEmpty() override;
    bool HoldsStoredEmpty() const override { return m_held && m_remembered.empty(); }
    bool CanHoldStoredEmpty() const override { return FindValue(std::string()) < 0; }
    bool IsHolding() const { return m_held; }
    // Replaces the list; a value that is not empty becomes the default.
    void SetChoices(const std::map<std::string, std::string>& choices, const std::string& defaultValue) override;
    // Enabled only with entries, when not ReadOnly and while the row is.
    void Enable(bool enable) override;
    FormItem::EValideState Validate(const std::string& text) override;

    // The program-wide select-on-focus flag of the bundle's window settings
    // (element "ComboBox", attribute "SelectOnFocus"); on until the settings
    // are read.
    static void SetSelectOnFocus(bool on);
    static bool IsSelectOnFocus();
    // Applies the attribute's text: "1" switches the flag on, any other text
    // (an absent attribute too) off.
    static void ReadSelectOnFocus(const std::string& attribute);

    // Selects the entry of that value; see the source for the fallback.
    // True when an entry with the value (or the fallback) is selected now.
    bool SelectValue(const std::string& value, bool remember, const std::string& fallback);
    // Sorts the list again by the display texts of the current language;
    // the selected entry stays selected and nothing is reported.
    void Resort();

    const ComboEntryModel& Entries() const { return *m_model; }
    // The drop-down's width: the box's, or more to show the widest entry
    // whole.
    int PopupWidth() const;
    void showPopup() override;
    const std::string& RememberedValue() const { return m_remembered; }
    const std::string& DefaultValue() const { return m_default; }
    bool IsAllNumeric() const { return m_allNumeric; }

protected:
    // The default entry's text in bold.
    QFont ChoiceFont() const override;
    void focusInEvent(QFocusEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    using EntryList = std::vector<std::unique_ptr<ComboEntry>>;

    void AddEntry(const std::string& value, const std::string& name);
    // The entry of a choice.
    std::unique_ptr<ComboEntry> MakeEntry(const std::string& value, const std::string& name) const;
    // AddEntry for every choice, the list filled in one step; an entry of
    // the previous list with the same value and name is taken again.
    void AddEntries(const std::map<std::string, std::string>& choices, EntryList previous);
    void InsertEntry(std::unique_ptr<ComboEntry> entry);
    // Empties the list; the entries it held are handed back.
    EntryList Clear();
    void FillFromItem();
    void UpdateEnabled();
    void SetCurrent(int row);
    int FindValue(const std::string& value) const;
    // Whether a follows b in the sorted order; the shown texts are theirs
    // (only needed when not all numeric).
    bool Follows(const ComboEntry& a, const QString& shownA, const ComboEntry& b, const QString& shownB) const;
    // The collator of the language's locale, made again when that changed;
    // on a change of either the entries' numeric marks and collation keys
    // are made anew.
    void UseCollation();
    // The entry's numeric mark and collation key, made once.
    bool IsNumeric(ComboEntry& entry) const;
    const QCollatorSortKey& SortKey(ComboEntry& entry) const;
    void OnUserSelected();
    void Revalidate();
    void ReportChange();
    void Hold(const std::string& value);
    void Release();

    const FormItem& m_item;
    ComboEntryModel* m_model;
    std::string m_remembered;
    std::string m_default;
    bool m_allNumeric = true;
    bool m_rowEnabled = true;
    bool m_held = false;                    // the remembered value is held (see SetText)
    std::unique_ptr<QCollator> m_collator;  // of the language when last cleared or sorted
    std::string m_language;                 // the language of the entries' marks and keys
};

// The collation of the user's language: the locale named by the language
// table's "Locale" text ("german", "english", or a locale name such as
// "de_DE"), else the locale of the current language.
QLocale CollationLocale();
