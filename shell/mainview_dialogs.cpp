// The dialogs and boxes the main view runs for the modules: the file dialogs
// (their filters in Qt's form, the folder they start in and keep), the value
// editor, the options dialog, the message boxes and the box of a document the
// desktop could not open; each counted while it runs, none shown once the
// program ends.
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMenuBar>
#include <QStandardPaths>

#include "console/zuvoconsoleif.h"
#include "platform/files.h"
#include "platform/settingsstore.h"
#include "shell/mainview.h"
#include "shell/mldialog.h"

namespace {

// Counts a dialog of the view while it runs.
class RunningDialog {
public:
    explicit RunningDialog(int& count) : m_count(count) { ++m_count; }
    ~RunningDialog() { --m_count; }
    RunningDialog(const RunningDialog&) = delete;
    RunningDialog& operator=(const RunningDialog&) = delete;

private:
    int& m_count;
};

// The store the user's settings are kept in.
platform::SettingsStoreIf& StoreOf(const MainViewSetup& setup)
{
    return setup.store ? *setup.store : platform::UserSettingsStore();
}

}  // namespace

int NaloMainView::EndDialogs()
{
    m_closing = true;
    for (QDialog* dialog : findChildren<QDialog*>())
        if (dialog->isVisible())
            dialog->reject();
    return m_dialogsRunning;
}

std::string NaloMainView::FilterToQt(const std::string& filter)
{
    // "name|pattern|name|pattern||" -> "name (patterns);;name (patterns)"
    std::vector<std::string> parts;
    size_t begin = 0;
    while (begin <= filter.size()) {
        size_t bar = filter.find('|', begin);
        if (bar == std::string::npos) {
            parts.push_back(filter.substr(begin));
            break;
        }
        parts.push_back(filter.substr(begin, bar - begin));
        begin = bar + 1;
    }
    std::string out;
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        std::string name = parts[i];
        std::string patterns = parts[i + 1];
        if (name.empty() && patterns.empty())
            break;
        for (char& c : patterns)
            if (c == ';')
                c = ' ';
        // A name that names its patterns already keeps them out of the way
        // of the ones Qt reads.
        size_t open = name.rfind('(');
        if (open != std::string::npos && name.back() == ')') {
            name = name.substr(0, open);
            while (!name.empty() && name.back() == ' ')
                name.pop_back();
        }
        if (!out.empty())
            out += ";;";
        out += name + " (" + patterns + ")";
    }
    return out;
}

std::string NaloMainView::StartFolder()
{
    std::string folder;
    if (StoreOf(m_setup).ReadString(FileDialogSection, LastFolderName, folder) && !folder.empty()
        && QDir(QFile::decodeName(QByteArray::fromStdString(platform::ToNativePath(folder)))).exists())
        return folder;
    // The file system's bytes; a folder that the program's single-byte text
    // cannot spell is left to the dialog.
    for (auto location : {QStandardPaths::DocumentsLocation, QStandardPaths::HomeLocation}) {
        const QString documents = QStandardPaths::writableLocation(location);
        if (!documents.isEmpty() && QDir(documents).exists()
            && platform::NativePathToText(QFile::encodeName(documents).toStdString(), folder))
            return folder;
    }
    return std::string();
}

void NaloMainView::DoFileDialog(bool save, const std::string& ext, const MLString& filter, bool& ok, std::string& path)
{
    ok = false;
    if (!m_setup.services)
        return;
    // A dialog the module gives no folder starts where the user chose a
    // file last (else in the documents folder), and the choice is kept.
    const bool ownFolder = path.find('/') == std::string::npos;
    std::string chosen = path;
    if (ownFolder) {
        const std::string folder = StartFolder();
        if (!folder.empty())
            chosen = (folder.back() == '/' ? folder : folder + "/") + path;
    }
    RunningDialog running(m_dialogsRunning);
    if (m_setup.services->FileDialog(this, save, ext, filter.ToString(), chosen)) {
        path = chosen;
        ok = true;
        const size_t slash = chosen.rfind('/');
        if (ownFolder && slash != std::string::npos) {
            platform::SettingsStoreIf& store = StoreOf(m_setup);
            store.WriteString(FileDialogSection, LastFolderName, slash == 0 ? "/" : chosen.substr(0, slash));
            store.Flush();
        }
    }
}

void NaloMainView::DoEditValue(bool& ok, long long minimum, long long maximum, std::string& value)
{
    ok = false;
    if (!m_setup.services)
        return;
    std::string text = value;
    RunningDialog running(m_dialogsRunning);
    if (m_setup.services->EditValue(this, minimum, maximum, text)) {
        value = text;
        ok = true;
    }
}

void NaloMainView::DoShowOptions(ZuvoConsoleIf* console, int onlyAtFirstStart, TaskUserIf* taskUser)
{
    const int firstStartup = m_settings->GetInt("FirstStartup");
    if (firstStartup == 0 && onlyAtFirstStart != 0)
        return;
    bool languageChanged = false;
    if (m_setup.services) {
        RunningDialog running(m_dialogsRunning);
        languageChanged = m_setup.services->Options(this, firstStartup != 0, *m_settings, console);
    }
    if (firstStartup != 0)
        m_settings->SetInt("FirstStartup", 0);
    // Qt's own dialogs follow the language too.
    UseQtTranslationsOfTable();
    if (languageChanged && taskUser) {
        m_taskMenu.Retranslate();
        if (m_menuBar)
            m_menuBar->update();
        if (window())
            window()->update();
        // Every window draws its texts anew in the new language; the frame's
        // status text is the information bar's.
        m_info.Retranslate();
        for (QWidget* child : findChildren<QWidget*>())
            child->update();
        if (m_projectModule && m_setup.refreshProject)
            m_setup.refreshProject(m_projectModule);
    }
    for (UIModuleIf* module : m_uiModules)
        module->OnStarted();
}

int NaloMainView::DoMessageBox(const std::string& key, unsigned flags, int defaultAnswer, const std::string& insert)
{
    if (m_closing || !m_setup.services)
        return defaultAnswer;
    RunningDialog running(m_dialogsRunning);
    if (!insert.empty())
        return m_setup.services->MessageBoxWithInsert(this, key, insert, flags, defaultAnswer);
    return m_setup.services->MessageBox(this, key, flags, defaultAnswer);
}

int NaloMainView::DoMessageBoxWithCaption(const std::string& key, const std::string& buttonKey, unsigned flags)
{
    if (m_closing || !m_setup.services)
        return 0;
    RunningDialog running(m_dialogsRunning);
    return m_setup.services->MessageBoxWithCaption(this, key, buttonKey, flags);
}

void NaloMainView::DoShellOpen(const std::string& path)
{
    // The box names what could not be shown, so that the user can open it
    // by hand.
    const bool opened = m_setup.services && m_setup.services->ShellOpen(path);
    if (!opened && !m_closing)
        DoMessageBox("ErrorShellExecuteOpen", ShellErrorFlags, 1, path);
}
