#include "shell/mldialog.h"

#include <QLineEdit>
#include <QPushButton>

#include "core/registry.h"
#include "platform/settingsstore.h"

MLDialog::MLDialog(int dialogId, QWidget* owner)
    : WinMsgThreadAdaptor<QDialog>(owner), m_dialogId(dialogId), m_owner(owner)
{
}
MLDialog::~MLDialog() = default;
bool MLDialog::OnInitDialog() { return true; }
QWidget* MLDialog::Control(int) const { return nullptr; }
int MLDialog::exec() { return QDialog::exec(); }
void MLDialog::SetControlId(QWidget* child, int id) { child->setProperty("controlId", id); }
void MLDialog::showEvent(QShowEvent* event) { QDialog::showEvent(event); }

EditValueDlg::EditValueDlg(QWidget* owner, int64_t minimum, int64_t maximum, const std::string& initialValue)
    : MLDialog(DialogIdValue, owner),
      m_lastAccepted(initialValue),
      m_minimum(minimum),
      m_maximum(maximum),
      m_result(initialValue)
{
}
EditValueDlg::~EditValueDlg() = default;
bool EditValueDlg::OnInitDialog() { return MLDialog::OnInitDialog(); }
void EditValueDlg::OnEditChange() { }
bool EditValueDlg::IsTextInvalid() const { return false; }
void EditValueDlg::OnOK() { }
void EditValueDlg::SetBeep(std::function<void(int, int)> beep) { m_beep = std::move(beep); }
void EditValueDlg::accept() { OnOK(); }
bool EditValueDlg::IsInvalid(const std::string&) const { return false; }

CheckListBox::CheckListBox(QWidget* parent) : QListWidget(parent) { }
QRect CheckListBox::CheckRect(const QRect& itemRect) { return itemRect; }
void CheckListBox::mouseReleaseEvent(QMouseEvent* event) { QListWidget::mouseReleaseEvent(event); }

OptionsDlg::OptionsDlg(QWidget* owner, bool firstStart, Registry* settings, ConsoleDelaysIf* console,
                       platform::SettingsStoreIf* store)
    : MLDialog(DialogIdValue, owner),
      m_console(console),
      m_firstStart(firstStart),
      m_settings(settings),
      m_store(store ? store : &platform::UserSettingsStore())
{
}
OptionsDlg::~OptionsDlg() = default;
bool OptionsDlg::OnInitDialog() { return MLDialog::OnInitDialog(); }
void OptionsDlg::OnOK() { }
bool OptionsDlg::LanguageChanged() { return false; }
void OptionsDlg::accept() { OnOK(); }
