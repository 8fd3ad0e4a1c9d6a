#include "shell/mldialog.h"

#include <map>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QTranslator>

#include <charconv>
#include <memory>

#include "core/consoledelaysif.h"
#include "core/imagelib.h"
#include "core/mlstring.h"
#include "core/registry.h"
#include "platform/settingsstore.h"
#include "shell/fonts.h"
#include "shell/messageboxext.h"
#include "shell/sharppicture.h"

// The dialogs' texts are language keys:
// text key: Dialog.EditValue.Title
// text key: Dialog.EditValue.HelpText
// text key: Dialog.EditValue.Value
// text key: Dialog.EditValue.Range
// text key: Dialog.EditValue.Set
// text key: Dialog.EditValue.Cancel
// text key: Dialog.Options.Title
// text key: Dialog.Options.StartupTitle
// text key: Dialog.Options.Language
// text key: Dialog.Options.UseOpenPortDelay
// text key: Dialog.Options.UseRemoteDelay
// text key: Dialog.MsgBox.Groupbox
// text key: Dialog.Options.OK
// text key: Dialog.Options.Cancel

namespace {

constexpr int kMaxText = 4096;

QString Latin1(const std::string& s) { return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size())); }
std::string Latin1(const QString& s) { return s.toLatin1().toStdString(); }

// The text of a language key with "\r\n" between lines, shown with plain
// line breaks; a text that is no key stays as it is.
QString Translated(const QString& text)
{
    std::string key = Latin1(text.left(kMaxText));
    if (!MLString::IsKnownKey(key))
        return text;
    std::string shown = MLString(key).Text("\r\n");
    std::string plain;
    for (char c : shown)
        if (c != '\r')
            plain += c;
    return Latin1(plain);
}

QFont DialogFont() { return UiFont(11); }

QLabel* Static(QWidget* parent, const char* key, QRect place, int id = -1)
{
    auto* label = new QLabel(QString::fromLatin1(key), parent);
    label->setGeometry(place);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(true);
    if (id >= 0)
        label->setProperty("controlId", id);
    return label;
}

QPushButton* Push(QWidget* parent, const char* key, QRect place, int id)
{
    auto* button = new QPushButton(QString::fromLatin1(key), parent);
    button->setGeometry(place);
    button->setProperty("controlId", id);
    return button;
}

// The banner over the options: a light band with the options picture,
// drawn in the device pixels of a screen at that ratio.
QPixmap OptionsBanner(int width, int height, qreal ratio)
{
    Picture banner = PaintCanvas(QSize(width, height), ratio);
    QPainter p(&banner);
    QLinearGradient band(0, 0, width, 0);
    band.setColorAt(0, QColor(34, 84, 160));
    band.setColorAt(1, QColor(150, 190, 235));
    p.fillRect(QRect(0, 0, width, height), band);
    p.setPen(QColor(20, 55, 110));
    p.drawLine(0, height - 1, width, height - 1);
    Picture picture = ImageLib::GetImage("Options.png");
    if (!picture.isNull()) {
        const QSize size = picture.size().scaled(height - 16, height - 16, Qt::KeepAspectRatio);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRect(QPoint(width - size.width() - 14, (height - size.height()) / 2), size),
                    SharpPicture(p, picture));
    }
    p.end();
    return QPixmap::fromImage(banner);
}

bool g_languageChanged = false;

}  // namespace

// ---------------------------------------------------------------- MLDialog

void UseLocaleOfLanguage(const std::string& language)
{
    QLocale wanted(QString::fromLatin1(language));
    if (language.empty() || wanted.language() == QLocale::C)
        wanted = QLocale(QLocale::English, QLocale::UnitedStates);
    if (QLocale() == wanted)
        return;
    QLocale::setDefault(wanted);
    // The windows that exist take it as new ones do (and their children, the
    // calendars among them, with them); a window given a locale of its own
    // keeps it.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (!window->testAttribute(Qt::WA_SetLocale))
            window->unsetLocale();
}

bool UseQtTranslations(const std::string& language)
{
    UseLocaleOfLanguage(language);
    static std::string current = "en";
    static std::unique_ptr<QTranslator> translator;
    static bool found = true;
    if (language == current)
        return found;
    if (translator) {
        QCoreApplication::removeTranslator(translator.get());
        translator.reset();
    }
    current = language;
    found = true;
    if (language.empty() || language == "en")
        return found;
    auto loaded = std::make_unique<QTranslator>();
    found = loaded->load(QLocale(QString::fromLatin1(language)), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    if (found && QCoreApplication::installTranslator(loaded.get()))
        translator = std::move(loaded);
    return found;
}

bool UseQtTranslationsOfTable() { return UseQtTranslations(MLString::GetLanguage()); }

MLDialog::MLDialog(int dialogId, QWidget* owner)
    : WinMsgThreadAdaptor<QDialog>(owner), m_dialogId(dialogId), m_owner(owner)
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    setFont(DialogFont());
}

MLDialog::~MLDialog() = default;

bool MLDialog::OnInitDialog()
{
    m_initialised = true;
    setWindowTitle(Translated(windowTitle()));
    for (QWidget* child : findChildren<QWidget*>()) {
        if (auto* button = qobject_cast<QAbstractButton*>(child))
            button->setText(Translated(button->text()));
        else if (auto* group = qobject_cast<QGroupBox*>(child))
            group->setTitle(Translated(group->title()));
        else if (auto* label = qobject_cast<QLabel*>(child); label && !label->text().isEmpty())
            label->setText(Translated(label->text()));
    }
    return true;
}

QWidget* MLDialog::Control(int id) const
{
    for (QWidget* child : findChildren<QWidget*>()) {
        QVariant v = child->property("controlId");
        if (v.isValid() && v.toInt() == id)
            return child;
    }
    return nullptr;
}

int MLDialog::exec()
{
    if (!m_initialised)
        OnInitDialog();
    return QDialog::exec();
}

void MLDialog::SetControlId(QWidget* child, int id) { child->setProperty("controlId", id); }

void MLDialog::showEvent(QShowEvent* event)
{
    if (!m_initialised)
        OnInitDialog();
    QDialog::showEvent(event);
}

// ------------------------------------------------------------- EditValueDlg

EditValueDlg::EditValueDlg(QWidget* owner, int64_t minimum, int64_t maximum, const std::string& initialValue)
    : MLDialog(DialogIdValue, owner),
      m_lastAccepted(initialValue),
      m_minimum(minimum),
      m_maximum(maximum),
      m_result(initialValue),
      m_beep([](int, int) { QApplication::beep(); })
{
    setWindowTitle(QStringLiteral("Dialog.EditValue.Title"));
    setFixedSize(330, 172);
    Static(this, "Dialog.EditValue.HelpText", QRect(12, 12, 306, 56));
    Static(this, "Dialog.EditValue.Value", QRect(12, 82, 36, 18));
    m_range = Static(this, "Dialog.EditValue.Range", QRect(50, 108, 268, 18), IdRange);
    m_set = Push(this, "Dialog.EditValue.Set", QRect(160, 138, 75, 23), IdSet);
    m_set->setDefault(true);
    QPushButton* cancel = Push(this, "Dialog.EditValue.Cancel", QRect(243, 138, 75, 23), IdCancel);
    connect(m_set, &QPushButton::clicked, this, [this] { accept(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
}

EditValueDlg::~EditValueDlg() = default;

bool EditValueDlg::OnInitDialog()
{
    MLDialog::OnInitDialog();
    if (!m_edit) {
        m_edit = new QLineEdit(this);
        m_edit->setGeometry(QRect(QPoint(50, 77), QPoint(175 - 1, 102 - 1)));
        m_edit->setFocusPolicy(Qt::StrongFocus);
        SetControlId(m_edit, IdEdit);
        m_edit->show();
        connect(m_edit, &QLineEdit::textChanged, this, [this] { OnEditChange(); });
    }
    m_range->setText(m_range->text() + QStringLiteral(" ( ") + Latin1(std::to_string(m_minimum))
                     + QStringLiteral(" .. ") + Latin1(std::to_string(m_maximum)) + QStringLiteral(" )"));
    m_set->setEnabled(false);
    m_edit->raise();
    m_edit->setFocus();
    return true;
}

bool EditValueDlg::IsInvalid(const std::string& text) const
{
    if (text.empty() || text == m_lastAccepted || text == "0" || text == "-")
        return false;
    if (text[0] == '0')
        return true;
    int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end == text.data())
        return true;
    return std::to_string(value) != text;
}

bool EditValueDlg::IsTextInvalid() const { return m_edit && IsInvalid(Latin1(m_edit->text())); }

void EditValueDlg::OnEditChange()
{
    if (!m_edit || m_restoring)
        return;
    if (IsTextInvalid()) {
        int start = m_edit->hasSelectedText() ? m_edit->selectionStart() : m_edit->cursorPosition();
        int end = m_edit->hasSelectedText() ? m_edit->selectionEnd() : start;
        m_restoring = true;
        m_edit->setText(Latin1(m_lastAccepted));
        m_restoring = false;
        int length = static_cast<int>(m_lastAccepted.size());
        start = std::min(start, length);
        end = std::min(end, length);
        if (end > start)
            m_edit->setSelection(start, end - start);
        else
            m_edit->setCursorPosition(start);
        m_beep(500, 100);
    } else {
        m_lastAccepted = Latin1(m_edit->text());
    }
    // The edit holds an accepted text either way.
    m_set->setEnabled(!m_lastAccepted.empty());
}

void EditValueDlg::OnOK()
{
    if (!m_edit)
        return;
    std::string text = Latin1(m_edit->text());
    // A lone minus sign (or nothing) is no number, though typing passes it.
    if (IsTextInvalid() || text.empty() || text == "-")
        return;
    m_result = text;
    QDialog::accept();
}

void EditValueDlg::SetBeep(std::function<void(int, int)> beep) { m_beep = std::move(beep); }

void EditValueDlg::accept() { OnOK(); }

// ------------------------------------------------------------- CheckListBox

CheckListBox::CheckListBox(QWidget* parent) : QListWidget(parent) { }

QRect CheckListBox::CheckRect(const QRect& itemRect)
{
    QStyleOptionViewItem option;
    option.initFrom(viewport());
    option.rect = itemRect;
    option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    QRect check = style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, this);
    m_checkWidth = check.right() + 1 - itemRect.left();
    return check;
}

void CheckListBox::mouseReleaseEvent(QMouseEvent* event)
{
    QListWidget::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    QListWidgetItem* item = currentItem();
    if (!item)
        return;
    QRect itemRect = visualItemRect(item);
    CheckRect(itemRect);
    QPoint at = event->position().toPoint();
    if (itemRect.contains(at) && at.x() - itemRect.left() > m_checkWidth)
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

// --------------------------------------------------------------- OptionsDlg

OptionsDlg::OptionsDlg(QWidget* owner, bool firstStart, Registry* settings, ConsoleDelaysIf* console,
                       platform::SettingsStoreIf* store)
    : MLDialog(DialogIdValue, owner),
      m_console(console),
      m_firstStart(firstStart),
      m_settings(settings),
      m_store(store ? store : &platform::UserSettingsStore())
{
    g_languageChanged = false;
    setWindowTitle(QStringLiteral("Dialog.Options.Title"));
    setFixedSize(380, 420);
    auto* banner = new QLabel(this);
    banner->setGeometry(0, 0, 380, 60);
    banner->setPixmap(OptionsBanner(380, 60, banner->devicePixelRatioF()));
    Static(this, "Dialog.Options.Language", QRect(14, 72, 220, 16));
    auto* language = new QComboBox(this);
    language->setGeometry(14, 90, 220, 24);
    SetControlId(language, IdLanguage);
    auto* openPort = new QCheckBox(QStringLiteral("Dialog.Options.UseOpenPortDelay"), this);
    openPort->setGeometry(14, 126, 352, 20);
    SetControlId(openPort, IdUseOpenPortDelay);
    auto* remote = new QCheckBox(QStringLiteral("Dialog.Options.UseRemoteDelay"), this);
    remote->setGeometry(14, 148, 352, 20);
    SetControlId(remote, IdUseRemoteDelay);
    auto* group = new QGroupBox(QStringLiteral("Dialog.MsgBox.Groupbox"), this);
    group->setGeometry(14, 178, 352, 196);
    SetControlId(group, IdGroup);
    QPushButton* ok = Push(this, "Dialog.Options.OK", QRect(208, 386, 75, 23), IdOk);
    ok->setDefault(true);
    QPushButton* cancel = Push(this, "Dialog.Options.Cancel", QRect(291, 386, 75, 23), IdCancel);
    connect(ok, &QPushButton::clicked, this, [this] { accept(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
}

OptionsDlg::~OptionsDlg() = default;

bool OptionsDlg::OnInitDialog()
{
    MLDialog::OnInitDialog();
    if (m_firstStart) {
        setWindowTitle(Latin1(MLString("Dialog.Options.StartupTitle").Text("\n")));
        Control(IdCancel)->hide();
    }
    auto* openPort = static_cast<QCheckBox*>(Control(IdUseOpenPortDelay));
    auto* remote = static_cast<QCheckBox*>(Control(IdUseRemoteDelay));
    openPort->setText(Latin1(MLString("Dialog.Options.UseOpenPortDelay").ToString()));
    remote->setText(Latin1(MLString("Dialog.Options.UseRemoteDelay").ToString()));
    if (m_settings) {
        int use = 0;
        openPort->setChecked(m_settings->GetDelay("UseOpenPortDelay", use) && use != 0);
        use = 0;
        remote->setChecked(m_settings->GetDelay("UseRemoteConnectDelay", use) && use != 0);
    }
    auto* language = static_cast<QComboBox*>(Control(IdLanguage));
    language->clear();
    language->addItem(Latin1(MLString("Language.German").ToString()));
    language->addItem(Latin1(MLString("Language.English").ToString()));
    std::string code = m_settings ? m_settings->GetString("Language") : std::string();
    language->setCurrentIndex(code == "de" ? 0 : code == "en" ? 1 : -1);
    m_font = font();

    QWidget* group = Control(IdGroup);
    if (m_firstStart) {
        // Without the list the buttons move up under the check boxes.
        group->hide();
        int top = group->geometry().top() + 8;
        for (int id : {IdOk, IdCancel})
            Control(id)->move(Control(id)->x(), top);
        setFixedSize(width(), top + 23 + 11);
        return true;
    }
    if (!m_checkList) {
        m_checkList = new CheckListBox(this);
        m_checkList->setGeometry(group->geometry().adjusted(6, 16, -6, -4));
        m_checkList->setFrameShape(QFrame::StyledPanel);
        m_checkList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m_checkList->setSelectionMode(QAbstractItemView::ExtendedSelection);
        m_checkList->setSortingEnabled(false);
        m_checkList->setFont(m_font);
        m_checkList->show();
        m_checkList->raise();
    }
    m_checkList->clear();
    m_entries.clear();
    const std::vector<StoredAnswer> answers = ListStoredAnswers(*m_store);
    // An entry is named by its box's title; where several boxes share one
    // title (most carry the program's name), the first line of the box's
    // text follows, so that each entry names its own box.
    std::map<std::string, int> titles;
    for (const StoredAnswer& answer : answers)
        ++titles[MLString("MsgBox." + answer.messageId + ".Title").Text("\n")];
    for (const StoredAnswer& answer : answers) {
        std::string name = MLString("MsgBox." + answer.messageId + ".Title").Text("\n");
        if (titles[name] > 1) {
            std::string text = MLString("MsgBox." + answer.messageId + ".Text").Text("\n");
            text = text.substr(0, text.find('\n'));
            if (!text.empty())
                name += ": " + text;
        }
        auto* item = new QListWidgetItem(Latin1(name));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(answer.value == 0 ? Qt::Checked : Qt::Unchecked);
        m_entries[m_checkList->count()] = answer.messageId;
        m_checkList->addItem(item);
    }
    return true;
}

void OptionsDlg::OnOK()
{
    if (m_checkList) {
        for (const auto& [position, messageId] : m_entries) {
            QListWidgetItem* item = m_checkList->item(position);
            if (item)
                m_store->WriteInt(CMessageBoxExt::AnswerSection, messageId, item->checkState() == Qt::Checked ? 0 : 1);
        }
        m_store->Flush();
    }
    if (m_settings) {
        auto applyDelay = [this](int checkId, const char* useName, const char* delayName, bool openPort) {
            auto* check = static_cast<QCheckBox*>(Control(checkId));
            bool use = check && check->isChecked();
            m_settings->SetDelay(useName, use ? 1 : 0);
            int ms = 0;
            if (use)
                m_settings->GetDelay(delayName, ms);
            if (!m_console)
                return;
            if (openPort)
                m_console->SetOpenPortDelay(use, use ? static_cast<unsigned long>(ms) : 0);
            else
                m_console->SetRemoteConnectDelay(use, use ? static_cast<unsigned long>(ms) : 0);
        };
        applyDelay(IdUseOpenPortDelay, "UseOpenPortDelay", "OpenPortDelay", true);
        applyDelay(IdUseRemoteDelay, "UseRemoteConnectDelay", "RemoteConnectDelay", false);

        if (auto* language = static_cast<QComboBox*>(Control(IdLanguage))) {
            std::string text = Latin1(language->currentText());
            std::string code = text == MLString("Language.German").ToString() ? "de"
                : text == MLString("Language.English").ToString()             ? "en"
                                                                              : "de";
            if (code != m_settings->GetString("Language")) {
                g_languageChanged = true;
                m_settings->SetString("Language", code);
                MLString::SetLanguage(code);
            }
        }
    }
    QDialog::accept();
}

bool OptionsDlg::LanguageChanged() { return g_languageChanged; }

void OptionsDlg::accept() { OnOK(); }
