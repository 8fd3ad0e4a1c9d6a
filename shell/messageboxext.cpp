#include "shell/messageboxext.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include "platform/settingsstore.h"

CMessageBoxExt::CMessageBoxExt(const std::string& messageId, unsigned flags, unsigned defaultResult, QWidget* owner,
                               platform::SettingsStoreIf* store)
    : QDialog(owner),
      m_messageId(messageId),
      m_flags(flags),
      m_defaultResult(defaultResult),
      m_owner(owner),
      m_store(store ? store : &platform::UserSettingsStore())
{
}

CMessageBoxExt::CMessageBoxExt(const std::string& messageId, const std::string& buttonKey, unsigned flags,
                               QWidget* owner, platform::SettingsStoreIf* store)
    : QDialog(owner),
      m_messageId(messageId),
      m_buttonText(buttonKey),
      m_flags(flags),
      m_owner(owner),
      m_store(store ? store : &platform::UserSettingsStore())
{
}

CMessageBoxExt::~CMessageBoxExt() = default;

void CMessageBoxExt::LoadAnswer() { }
void CMessageBoxExt::OnInitDialog() { }
void CMessageBoxExt::OnCommand(int id) { done(id); }
void CMessageBoxExt::OnDestroy() { }
unsigned CMessageBoxExt::Run() { return m_defaultResult; }
QWidget* CMessageBoxExt::Control(int) const { return nullptr; }
QPushButton* CMessageBoxExt::Button(int) const { return nullptr; }
void CMessageBoxExt::done(int result) { QDialog::done(result); }
void CMessageBoxExt::reject() { done(MsgBoxCancelResult); }
void CMessageBoxExt::showEvent(QShowEvent* event) { QDialog::showEvent(event); }
void CMessageBoxExt::Build() { }

unsigned RunMessageBoxExt(QWidget* owner, const std::string& messageId, unsigned flags, unsigned defaultResult,
                          platform::SettingsStoreIf* store)
{
    CMessageBoxExt box(messageId, flags, defaultResult, owner, store);
    return box.Run();
}

unsigned RunMessageBoxExtWithButton(QWidget* owner, const std::string& messageId, const std::string& buttonKey,
                                    unsigned flags, platform::SettingsStoreIf* store)
{
    CMessageBoxExt box(messageId, buttonKey, flags, owner, store);
    return box.Run();
}

std::vector<StoredAnswer> ListStoredAnswers(platform::SettingsStoreIf&) { return {}; }
