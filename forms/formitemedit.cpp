/*
 * Runs a text field of a form on one of two Qt editors, single-line or multi-line, and hides the
 * difference from its callers. Typing, pasting, macros and program-set text all end in the
 * editor's change signal, whose handler records the new length, keeps the last password both
 * fields agreed on and tells the row. The length limit is enforced beforehand: by a validator for
 * the single-line editor, by the event filter and paste code for the multi-line one. That filter
 * also takes over tabbing, the paste key, the context menu and focus reports. A password and its
 * confirmation are two such objects in one row, which find each other through the row's list of
 * windows.
 */
#include "forms/formitemedit.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPalette>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QValidator>

#include "core/mlstring.h"
#include "forms/edittext.h"
#include "forms/formitemrow.h"

namespace {

// Refuses what AcceptsEditText refuses; text set by the program is not
// validated by the line edit, so a longer value set by the form stays.
class LimitValidator : public QValidator {
public:
    // Keeps a reference to the caller's length, not a copy, so each check sees the length as it
    // stands after the latest change. The referenced int must outlive the validator.
    LimitValidator(QObject* parent, const int& lastLength, int maxLength)
        : QValidator(parent), m_lastLength(lastLength), m_maxLength(maxLength)
    {
    }
    State validate(QString& input, int&) const override
    {
        // Answers Acceptable or Invalid, with no Intermediate state: the line edit drops a refused
        // edit at once and keeps its old text.
        return AcceptsEditText(m_lastLength, input, m_maxLength) ? Acceptable : Invalid;
    }

private:
    const int& m_lastLength;
    int m_maxLength;
};

// The editors themselves never show their own menu: the item window does.
void FillMenu(QMenu* menu, const std::vector<MacroMenuEntry>& entries)
{
    // Popups are filled by recursion. A command carries its id in the action's data, which is how
    // the chosen action is later turned back into a command; separators and popups carry none, so
    // their data reads as 0.
    for (const MacroMenuEntry& e : entries) {
        const QString text = QString::fromLatin1(e.text.c_str());
        switch (e.kind) {
        case MacroMenuEntry::Separator:
            menu->addSeparator();
            break;
        case MacroMenuEntry::Popup:
            FillMenu(menu->addMenu(text), e.entries);
            break;
        case MacroMenuEntry::Command:
            menu->addAction(text)->setData(e.id);
            break;
        }
    }
}

// Descends into submenus, since macro entries may sit below the top level. Actions whose id is not
// a macro's keep the state they have.
void EnableMacros(QMenu* menu, bool enable)
{
    for (QAction* a : menu->actions()) {
        if (a->menu())
            EnableMacros(a->menu(), enable);
        else if (MacroMenu::IsMacroId(a->data().toInt()))
            a->setEnabled(enable);
    }
}

}  // namespace

FormItemEdit::FormItemEdit(FormItemRow* row, const FormItem& item, bool confirmation)
    : FormItemWnd<QWidget>(row),
      m_item(item),
      m_confirmation(confirmation),
      // A limit of 0 or less is none, as the platform's edit limit 0 is
      // the largest; the password's confirmation has none either.
      m_maxLength(confirmation || item.MaxLength <= 0 ? kNoLimit : item.MaxLength)
{
    // A Password item is always masked; masked text needs the single-line
    // editor.
    const bool masked = item.Type == FormItem::TypePassword || item.Hidden;
    // Exactly one of m_text and m_line is set here and stays set for the object's life; the other
    // methods choose their branch by testing one of them for null.
    if (item.Lines > 1 && !masked) {
        m_text = new QPlainTextEdit(this);
        m_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        m_text->setTabChangesFocus(true);
        m_text->setAcceptDrops(false);
        m_text->setContextMenuPolicy(Qt::DefaultContextMenu);
        m_text->installEventFilter(this);
        // The viewport is a widget of its own and receives the mouse's context menu events, so it
        // needs the filter as well as the editor.
        m_text->viewport()->installEventFilter(this);
        QObject::connect(m_text, &QPlainTextEdit::textChanged, this, [this] { OnEdited(); });
    } else {
        m_line = new QLineEdit(this);
        if (masked)
            m_line->setEchoMode(QLineEdit::Password);
        // The validator reads m_lastLength by reference. It is a child of the line edit, which the
        // destructor deletes while that member still exists.
        m_line->setValidator(new LimitValidator(m_line, m_lastLength, m_maxLength));
        m_line->installEventFilter(this);
        QObject::connect(m_line, &QLineEdit::textChanged, this, [this] { OnEdited(); });
    }
    if (m_line)
        m_line->setReadOnly(item.ReadOnly);
    else
        m_text->setReadOnly(item.ReadOnly);
    ShowReadOnlyGround();
    // An invisible item is left out of the Tab chain but can still take the focus by a click. This
    // window then copies the editor's policy and hands its own focus on to it.
    Editor()->setFocusPolicy(item.Invisible ? Qt::ClickFocus : Qt::StrongFocus);
    setFocusProxy(Editor());
    setFocusPolicy(Editor()->focusPolicy());
}

// With m_row cleared, a change signal or focus event during the deletion can no longer reach the
// row through OnEdited or the Tab handling. Left to the base class, the editor would be deleted
// only after this class's members were gone.
FormItemEdit::~FormItemEdit()
{
    // The editors go first, while this object can still take their events.
    m_row = nullptr;
    delete Editor();
}

void FormItemEdit::ShowReadOnlyGround()
{
    if (!m_item.ReadOnly)
        return;
    // The desktop draws a field that cannot be typed into on the ground of
    // its disabled fields, its text as text; the palette the editor would
    // have is this window's.
    QPalette shown = palette();
    // The disabled ground is copied to the active and inactive groups, because a read-only editor
    // is still enabled and paints with those.
    const QColor ground = shown.color(QPalette::Disabled, QPalette::Base);
    shown.setColor(QPalette::Active, QPalette::Base, ground);
    shown.setColor(QPalette::Inactive, QPalette::Base, ground);
    Editor()->setPalette(shown);
}

void FormItemEdit::changeEvent(QEvent* event)
{
    // The editor has a palette of its own once ShowReadOnlyGround has run, so a new palette of
    // this window must be worked into it again. Setting the editor's palette sends the change
    // event to the editor, not here, so this does not recurse.
    FormItemWnd<QWidget>::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        ShowReadOnlyGround();
}

QWidget* FormItemEdit::Editor() const { return m_line ? static_cast<QWidget*>(m_line) : static_cast<QWidget*>(m_text); }

QString FormItemEdit::WidgetText() const { return m_line ? m_line->text() : m_text->toPlainText(); }

// The length must be stored before the text is set, as setting it can fire OnEdited at once. Both
// editors also clear their undo history when their whole text is replaced like this.
void FormItemEdit::SetWidgetText(const QString& text)
{
    // A text from the program is taken whole: the validator measures growth
    // from it.
    m_lastLength = static_cast<int>(text.size());
    if (m_line)
        m_line->setText(text);
    else
        m_text->setPlainText(text);
}

// Gives positions in characters, the end exclusive; start equal to end means there is no selection
// and both are the caret.
void FormItemEdit::Selection(int& start, int& end) const
{
    if (m_line) {
        if (m_line->hasSelectedText()) {
            start = m_line->selectionStart();
            end = m_line->selectionEnd();
        } else {
            start = end = m_line->cursorPosition();
        }
    } else {
        const QTextCursor c = m_text->textCursor();
        start = c.selectionStart();
        end = c.selectionEnd();
    }
}

void FormItemEdit::SetSelection(int start, int end)
{
    if (m_line) {
        if (start == end)
            m_line->setCursorPosition(start);
        else
            m_line->setSelection(start, end - start);
    } else {
        // The first call moves anchor and caret together, the second moves the caret alone, so the
        // selection spans start to end with the caret at its end.
        QTextCursor c = m_text->textCursor();
        c.setPosition(start);
        c.setPosition(end, QTextCursor::KeepAnchor);
        m_text->setTextCursor(c);
        m_text->ensureCursorVisible();
    }
}

// An empty text counts as fully selected, since 0 == 0 on both sides; the menu then shows Select
// All disabled.
bool FormItemEdit::HasFullSelection() const
{
    int start = 0, end = 0;
    Selection(start, end);
    return start == 0 && end == WidgetText().size();
}

void FormItemEdit::SetFocus()
{
    Editor()->setFocus(Qt::TabFocusReason);
    // Selects explicitly, as the multi-line editor does not select its text when the focus arrives
    // by Tab.
    SetSelection(0, static_cast<int>(WidgetText().size()));
}

void FormItemEdit::SetFont(const QFont* font, bool redraw)
{
    FormItemWnd<QWidget>::SetFont(font, redraw);
    Editor()->setFont(font ? *font : QFont());
}

void FormItemEdit::Create(const formgeometry::Rect& rect, QWidget* parent, int& next,
                          const std::vector<FormItemWndBase*>& windows)
{
    // The list holds the windows of the whole row, so one call sets up a password and its
    // confirmation together. The ids run on through next, which the caller goes on counting from.
    for (FormItemWndBase* w : windows) {
        QWidget* widget = w->GetWnd();
        widget->setParent(parent);
        widget->setProperty("controlId", next++);
    }
    // Place takes a rectangle it may change, so it gets a copy of the const one.
    formgeometry::Rect r = rect;
    Place(r, QPoint(formgeometry::ItemOrigin, rect.top), windows);
    // setParent hides a widget, so the windows have to be shown again after it.
    for (FormItemWndBase* w : windows)
        w->GetWnd()->show();
    if (m_row) {
        m_row->Revalidate();
        if (m_notify)
            m_row->ReportChange();
    }
}

void FormItemEdit::Place(formgeometry::Rect& rect, const QPoint&, const std::vector<FormItemWndBase*>& windows)
{
    const int n = static_cast<int>(windows.size());
    // Several windows share the height evenly, e.g. a height of 60 gives two windows 30 each,
    // while their tops are a fixed line height plus gap apart. An empty list does no division.
    const int height = n > 1 ? rect.Height() / n : rect.Height();
    int top = rect.top;
    for (FormItemWndBase* w : windows) {
        w->GetWnd()->setGeometry(rect.left, top, rect.Width(), height);
        top += formgeometry::LineHeight + formgeometry::VerticalGap;
    }
}

void FormItemEdit::resizeEvent(QResizeEvent* event)
{
    FormItemWnd<QWidget>::resizeEvent(event);
    Editor()->setGeometry(0, 0, width(), height());
}

// Relies on the row's order: the password is window 0 and its confirmation window 1. Returns null
// for other item types, without a row, with fewer than two windows, or when that window is not an
// edit, so callers must test it.
FormItemEdit* FormItemEdit::PasswordPartner() const
{
    if (!m_row || m_item.Type != FormItem::TypePassword)
        return nullptr;
    const auto& windows = m_row->Windows();
    if (windows.size() < 2)
        return nullptr;
    return dynamic_cast<FormItemEdit*>(windows[m_confirmation ? 0 : 1]);
}

// While password and confirmation differ, a strict call on the password gives the last text both
// held. If both held "abc" and the first now reads "abcd", strict gives "abc" and non-strict
// "abcd". The confirmation returns its own text either way.
std::string FormItemEdit::GetText(bool strict)
{
    const std::string text = m_text ? WidgetTextToValue(WidgetText()) : WidgetText().toLatin1().toStdString();
    if (strict && !m_confirmation && Validate(text) != FormItem::ValideGood)
        return m_agreed;
    return text;
}

void FormItemEdit::SetText(const std::string& text)
{
    SetWidgetText(m_text ? ValueToWidgetText(text) : QString::fromLatin1(text.c_str()));
}

void FormItemEdit::Enable(bool enable) { setEnabled(enable); }

// Ignores its argument and compares the two editors as they stand. A mismatch is reported by the
// password field alone; the confirmation answers good.
FormItem::EValideState FormItemEdit::Validate(const std::string&)
{
    if (m_confirmation)
        return FormItem::ValideGood;
    FormItemEdit* partner = PasswordPartner();
    if (partner && partner->WidgetText() != WidgetText())
        return FormItem::ValideNoMatch;
    return FormItem::ValideGood;
}

void FormItemEdit::OnEdited()
{
    // Updated after each accepted change, so the validator measures the next edit from the text
    // now shown.
    m_lastLength = static_cast<int>(WidgetText().size());
    if (m_item.Type == FormItem::TypePassword) {
        // Either field may be the one edited, so the pair is sorted into first and second; the
        // agreed text is kept in the first, where GetText looks for it.
        FormItemEdit* first = m_confirmation ? PasswordPartner() : this;
        FormItemEdit* second = m_confirmation ? this : PasswordPartner();
        if (first && second && first->WidgetText() == second->WidgetText())
            first->m_agreed = first->WidgetText().toLatin1().toStdString();
    }
    if (!m_row)
        return;
    // Revalidation comes before the report, so that whoever hears of the change finds the row's
    // validity up to date.
    m_row->Revalidate();
    if (m_notify)
        m_row->ReportChange();
}

namespace {

// A menu and what it was built of, for the edits that get the same.
struct BuiltMenu {
    // Macros and language together are the key under which the menu may be shared; a difference in
    // either leads to a new menu.
    std::map<std::string, std::string> macros;
    std::string language;
    MacroMenu menu;
};

}  // namespace

void FormItemEdit::SetMacroMenu(std::unique_ptr<std::map<std::string, std::string>> macros)
{
    // The menu built last, while an edit holds it (edits live on the GUI
    // thread only).
    static std::weak_ptr<const BuiltMenu> last;
    // A null map counts as an empty one, so both share the same menu.
    std::map<std::string, std::string> given = macros ? std::move(*macros) : std::map<std::string, std::string>();
    const std::string language = MLString::GetLanguage();
    std::shared_ptr<const BuiltMenu> built = last.lock();
    if (!built || built->language != language || built->macros != given) {
        // The menu must be built before given is moved into the record, as the move leaves the map
        // without its entries.
        MacroMenu menu(given);
        built = std::make_shared<const BuiltMenu>(BuiltMenu{std::move(given), language, std::move(menu)});
        last = built;
    }
    // This pointer points at the menu but shares ownership of the whole record. The record thus
    // lives as long as some edit uses it, and the weak pointer expires after the last one lets go.
    m_menu = std::shared_ptr<const MacroMenu>(built, &built->menu);
}

std::unique_ptr<QMenu> FormItemEdit::BuildContextMenu()
{
    // An edit that was given no macros gets a menu built from an empty map on first use, which
    // RunCommand then finds in m_menu.
    if (!m_menu)
        m_menu = std::make_shared<const MacroMenu>(std::map<std::string, std::string>());
    auto menu = std::make_unique<QMenu>();
    FillMenu(menu.get(), m_menu->Entries());

    int start = 0, end = 0;
    Selection(start, end);
    const bool selected = start != end;
    const bool readOnly = m_item.ReadOnly;
    const bool canUndo = m_line ? m_line->isUndoAvailable() : m_text->document()->isUndoAvailable();
    const QMimeData* clip = QApplication::clipboard()->mimeData();
    const bool clipText = clip && clip->hasText() && !clip->text().isEmpty();
    // Visits the top level alone; popups have no id of their own and fall to the default. The
    // macros inside them are handled by EnableMacros below.
    for (QAction* a : menu->actions()) {
        switch (a->data().toInt()) {
        case MacroMenu::IdUndo:
            a->setEnabled(canUndo && !readOnly);
            break;
        case MacroMenu::IdCut:
            a->setEnabled(selected && !readOnly && !IsMasked());
            break;
        case MacroMenu::IdCopy:
            a->setEnabled(selected && !IsMasked());
            break;
        case MacroMenu::IdPaste:
            a->setEnabled(!readOnly && clipText);
            break;
        case MacroMenu::IdClear:
            a->setEnabled(selected && !readOnly);
            break;
        case MacroMenu::IdSelectAll:
            a->setEnabled(!HasFullSelection());
            break;
        default:
            break;
        }
    }
    // Macros never change a read-only item.
    EnableMacros(menu.get(), !readOnly);
    return menu;
}

void FormItemEdit::RunCommand(int id)
{
    // The conditions the menu shows by disabling entries are tested again here, so a command run
    // without the menu cannot change a read-only item or copy masked text.
    const bool readOnly = m_item.ReadOnly;
    switch (id) {
    case MacroMenu::IdUndo:
        if (!readOnly)
            m_line ? m_line->undo() : m_text->undo();
        return;
    case MacroMenu::IdCut:
        // Through the widget, which refuses it for masked text.
        if (!readOnly && !IsMasked())
            m_line ? m_line->cut() : m_text->cut();
        return;
    case MacroMenu::IdCopy:
        if (!IsMasked())
            m_line ? m_line->copy() : m_text->copy();
        return;
    case MacroMenu::IdPaste:
        if (!readOnly)
            PasteChecked();
        return;
    case MacroMenu::IdClear:
        if (readOnly)
            return;
        if (m_line)
            m_line->del();
        else
            m_text->textCursor().removeSelectedText();
        return;
    case MacroMenu::IdSelectAll:
        SetSelection(0, static_cast<int>(WidgetText().size()));
        return;
    default:
        break;
    }
    if (readOnly || !m_menu || !MacroMenu::IsMacroId(id))
        return;
    // The id may lie in the macro range without a macro behind it in this menu; the command then
    // does nothing.
    const std::string* macro = m_menu->MacroText(id);
    if (!macro)
        return;
    int start = 0, end = 0;
    Selection(start, end);
    QString joined;
    int caret = 0;
    // The joined text and the caret's new place are worked out first; on refusal the editor is
    // left untouched, selection included.
    if (!InsertMacroText(WidgetText(), start, end, ValueToWidgetText(*macro), m_maxLength, joined, caret))
        return;
    SetWidgetText(joined);  // revalidates and reports through the change
    // Replacing the whole text loses the caret's position, so it is set afterwards to the one
    // computed with the joined text.
    SetSelection(caret, caret);
}

void FormItemEdit::PasteChecked()
{
    // A paste takes as much of the clipboard as the limit leaves room for;
    // text outside ISO-8859-1 is refused whole.
    QString clip = QApplication::clipboard()->text();
    // The multi-line editor breaks lines at "\n" alone, so a clipboard text "a\r\nb" becomes
    // "a\nb" before its length is measured.
    if (m_text)
        clip.remove(QChar('\r'));
    int start = 0, end = 0;
    Selection(start, end);
    // The length of the selection is passed along because the pasted text replaces it. An empty
    // result ends the paste before anything is deleted.
    clip = FitPastedText(static_cast<int>(WidgetText().size()), end - start, clip, m_maxLength);
    if (clip.isEmpty())
        return;
    if (m_line) {
        m_line->insert(clip);  // the validator refuses what it must
        return;
    }
    QString joined;
    int caret = 0;
    // Serves as a check here: joined and caret are thrown away. Inserting through the cursor
    // instead of setting the joined text keeps the paste in the undo history.
    if (!InsertMacroText(WidgetText(), start, end, clip, m_maxLength, joined, caret))
        return;
    m_text->textCursor().insertText(clip);
}

// Returns true to swallow the key. The multi-line editor has no validator, so each typed text is
// tried against the current text and selection before the editor sees it.
bool FormItemEdit::FilterTextKey(QKeyEvent* key)
{
    if (key->matches(QKeySequence::Paste)) {
        if (!m_item.ReadOnly)
            PasteChecked();
        return true;
    }
    QString typed = key->text();
    // Return delivers "\r", which the test below would pass on unchecked as a control character;
    // as "\n" it counts against the limit like other text.
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
        typed = "\n";
    // Keys without text, such as the arrows, and control characters, such as Backspace, go on to
    // the editor unchecked.
    if (typed.isEmpty() || (typed.size() == 1 && typed[0].isPrint() == false && typed[0] != QChar('\n')))
        return false;
    int start = 0, end = 0;
    Selection(start, end);
    QString joined;
    int caret = 0;
    return !InsertMacroText(WidgetText(), start, end, typed, m_maxLength, joined, caret);
}

void FormItemEdit::ShowContextMenu(QContextMenuEvent* event)
{
    QPoint at = event->globalPos();
    if (event->reason() == QContextMenuEvent::Keyboard) {
        // The keyboard gives no useful pointer position, so the menu opens at the middle of the
        // field, 20 pixels below its top.
        at = mapToGlobal(QPoint(width() / 2, 20));
    } else {
        // A click outside the selection moves the caret there first.
        const QPoint local = Editor()->mapFromGlobal(event->globalPos());
        // Each editor wants its own coordinates: the line edit those of the widget, the multi-line
        // editor those of its viewport, which differ by the frame.
        const int index = m_line ? m_line->cursorPositionAt(local)
                                 : m_text->cursorForPosition(m_text->viewport()->mapFromGlobal(at)).position();
        int start = 0, end = 0;
        Selection(start, end);
        // Both ends count as inside: with 2 to 5 selected, a click at 5 keeps the selection and a
        // click at 7 moves the caret to 7.
        if (index < start || index > end)
            SetSelection(index, index);
    }
    // Takes the focus before m_menuOpen is set, so that gaining it is still reported; the flag
    // then covers just the time the menu is up.
    Editor()->setFocus(Qt::MouseFocusReason);
    std::unique_ptr<QMenu> menu = BuildContextMenu();
    m_menuOpen = true;
    // Blocks until the menu closes and gives null when it is dismissed. The action belongs to the
    // menu, which therefore has to live until the command has run.
    QAction* chosen = menu->exec(at);
    m_menuOpen = false;
    if (chosen)
        RunCommand(chosen->data().toInt());
}

bool FormItemEdit::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
            && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            // The row decides where the focus goes, backwards for Backtab or with Shift held. The
            // key is consumed even without a row, so Qt's own tabbing does not act as well.
            if (m_row)
                m_row->FocusNext(this, key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier));
            return true;
        }
        if (m_text && watched == m_text)
            return FilterTextKey(key);
        // The paste key is caught so that text too long is cut to fit by PasteChecked; left to the
        // line edit, the validator would refuse the whole paste. Other keys go on to the editor
        // and its validator.
        if (m_line && watched == m_line && key->matches(QKeySequence::Paste)) {
            if (!m_item.ReadOnly)
                PasteChecked();
            return true;
        }
        break;
    }
    case QEvent::ContextMenu:
        // Consumed here so that the editor does not open its built-in menu too.
        ShowContextMenu(static_cast<QContextMenuEvent*>(event));
        return true;
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        // The menu's popup takes the focus and gives it back: no reports.
        if (watched == Editor() && !m_menuOpen && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
            OnFocusChanged(nullptr, event->type() == QEvent::FocusIn);
        break;
    default:
        break;
    }
    return FormItemWnd<QWidget>::eventFilter(watched, event);
}
