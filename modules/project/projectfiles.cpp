// The file procedures of the project module: a new project from the built-in
// template, projects, templates and configuration lists from files, a
// project text handed over by the main view, saving, the question about
// unsaved changes and the start page's template list.
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>

#include "core/imagelib.h"
#include "core/xml.h"
#include "framework/entity.h"
#include "framework/formdef.h"
#include "framework/modulemanager.h"
#include "modules/project/projectmodule.h"
#include "platform/files.h"
#include "platform/programdir.h"

namespace {

std::string WithoutExtension(const std::string& path)
{
    const size_t dot = path.rfind('.');
    return dot == std::string::npos ? path : path.substr(0, dot);
}

}  // namespace

bool FileMatchesProtocol(const std::string& protocol, const std::string& path)
{
    if (protocol.empty() || path.empty())
        return true;
    std::ifstream in(platform::ToNativePath(path), std::ios::binary);
    if (!in)
        return false;
    const std::string wanted = "protocol=\"" + protocol + "\"";
    char line[4096];
    // Bounded by the file's size: every round consumes a line or ends.
    while (in.getline(line, sizeof line)) {
        if (std::string(line).find(wanted) != std::string::npos)
            return true;
    }
    return false;  // the end, an unreadable line or one that is too long
}

bool ProjectModule::HasExtension(const std::string& path, const std::string& extension)
{
    const size_t dot = path.rfind('.');
    return dot != std::string::npos && platform::SameIgnoringCase(path.substr(dot + 1), extension);
}

std::string ProjectModule::TemplateFolder() { return platform::ProgramDirectory() + "Templates/"; }

void ProjectModule::StampCreatorAndModifier()
{
    m_document.SetCreatorStamp(m_appNameShort, m_appNameLong);
    m_document.SetModifierStamp(m_appNameShort, m_appNameLong);
}

void ProjectModule::StampModifier()
{
    try {
        m_document.SetModifierStamp(m_appNameShort, m_appNameLong);
    } catch (const xmlexception&) {
        ShowXmlError();
    }
}

void ProjectModule::ShowXmlError() { MessageBox("XMLError", MsgBoxIconWarning | MsgBoxNoChoice, MsgBoxOkResult); }

void ProjectModule::ShowLoadError(const xmlexception& error)
{
    // The reader's own words after the box's text: what was found where
    // (the file named when it is no file or cannot be read).
    MessageBoxWithInsert("ErrorLoadingProject",
                         MLString("ProjectModule.LoadErrorCode").ToString() + ZuXMLProject::ReadProblem(error),
                         MsgBoxIconWarning | MsgBoxNoChoice, MsgBoxOkResult);
}

// ---------------------------------------------------------------- unsaved changes

bool ProjectModule::ConfirmDiscard(const std::string& key)
{
    // Without every module's share the changes are not known: the user is
    // asked.
    if (CollectProjectData() == 0 && m_reference.Matches(m_document))
        return true;
    return AskToDiscard(key);
}

bool ProjectModule::AskToDiscard(const std::string& key)
{
    const int answer
        = MessageBox(key, MsgBoxYesNoCancel | MsgBoxIconError | MsgBoxTopmost | MsgBoxNoChoice, MsgBoxOkResult);
    if (answer == AnswerYes)
        return SaveProjectAs() == 0;
    return answer == AnswerNo;
}

// ---------------------------------------------------------------- new project

int ProjectModule::NewProject()
{
    if (m_projectExists && !ConfirmDiscard("ProjectModifyNewProject"))
        return 0;
    m_projectExists = true;
    if (!BeginFileWork("Transaction.NewProject"))
        return 0;
    m_untitled = true;
    try {
        const std::string text = ImageLib::GetXmlText("NewProject.ZuXLT");
        ZuXMLProject incoming;
        if (!text.empty())
            incoming.LoadText(text);
        RetireWrites();
        m_document.TakeOver(incoming);
        StampCreatorAndModifier();
        m_reference.Take(m_document);
        DistributeProject();
        m_fileName = NewFileNameText();
        m_untitled = true;
        SetTaskState("SaveProject", false);
    } catch (const xmlexception&) {
        ShowXmlError();
    }
    UpdateTitle();
    UpdateTaskStates();
    End();
    ReadSystemConfigurationWhenConnected();
    // What the modules write of their defaults is part of the new project,
    // as after loading a file: an untouched new project is not "changed".
    CollectProjectData();
    m_reference.Take(m_document);
    return 0;
}

// ---------------------------------------------------------------- loading

void ProjectModule::ReplaceProject(ZuXMLProject& incoming, const std::string& fileName, bool untitled)
{
    incoming.SetModifierStamp(m_appNameShort, m_appNameLong);
    RetireWrites();
    m_document.TakeOver(incoming);
    m_reference.Take(m_document);
    DistributeProject();
    m_projectExists = true;
    m_fileName = fileName;
    m_untitled = untitled;
    // A project that overtook the start-up's new project keeps the program:
    // the new project would replace it unasked.
    if (m_startupNewProject == StartupNewProject::Queued)
        m_startupNewProject = StartupNewProject::LeftOut;
    UpdateTaskStates();
}

void ProjectModule::SettleReplacedProject()
{
    UpdateTitle();
    ReadSystemConfigurationWhenConnected();
    // What the modules add of their own to a file that lacks it is part of
    // the project as opened: an unedited project is not "changed", and its
    // first save writes only what the user changed.
    CollectProjectData();
    m_reference.Take(m_document);
}

void ProjectModule::ReadProjectFileInto(ZuXMLProject& incoming, const std::string& path)
{
    const bool isList = HasExtension(path, "CNF");
    if (!isList && !HasExtension(path, "ZuXML") && !HasExtension(path, "ZuXLT"))
        throw xmlexception(xmlexception::UnexpectedValue, "not a project file: " + path);
    try {
        std::string bytes;
        ZuXMLProject::ReadProjectFile(path, bytes);
        if (isList) {
            std::istringstream list(std::move(bytes));
            incoming.AssembleFromFiles(list, WithoutExtension(platform::ResolvePath(path)));
        } else {
            incoming.LoadText(ZuXMLProject::JoinFileLines(std::move(bytes)));
        }
    } catch (const std::bad_alloc&) {
        throw xmlexception(xmlexception::UnexpectedEnd, "not enough memory to read " + path);
    }
}

int ProjectModule::LoadFile(const std::string& path, bool ownTransaction)
{
    if (!ConfirmDiscard("ProjectModifyLoadProject"))
        return 1;
    const bool isTemplate = HasExtension(path, "ZuXLT");
    if (ownTransaction && !BeginFileWork(isTemplate ? "Transaction.NewFromTemplate" : "Transaction.LoadProject"))
        return 1;
    bool loaded = false;
    try {
        // Read into a document of its own: the project changes only when the
        // file was read whole.
        ZuXMLProject incoming;
        ReadProjectFileInto(incoming, path);
        // The file that was read, in the case it has on disk: saving writes
        // that file and no other of a name that differs in case.
        if (isTemplate)
            ReplaceProject(incoming, NewFileNameText(), true);
        else
            ReplaceProject(incoming, platform::ResolvePath(path), false);
        loaded = true;
    } catch (const xmlexception& error) {
        ShowLoadError(error);
    }
    if (ownTransaction)
        End();
    if (!loaded) {
        UpdateTitle();
        return 1;
    }
    SettleReplacedProject();
    return 0;
}

int ProjectModule::LoadProject()
{
    if (!BeginFileWork("Transaction.LoadProject"))
        return 0;
    bool ok = false;
    std::string path;
    if (m_view)
        m_view->FileOpenDialog(m_projectExtension, m_projectLoadFilter, ok, path);
    End();
    if (ok)
        LoadFile(path, false);
    return 0;
}

int ProjectModule::NewProjectFromTemplate()
{
    if (!BeginFileWork("Transaction.LoadTemplate"))
        return 0;
    bool ok = false;
    // The dialog opens in the program's template folder.
    std::string path = TemplateFolder();
    if (m_view)
        m_view->FileOpenDialog(m_templateExtension, m_templateLoadFilter, ok, path);
    End();
    if (ok && LoadFile(path, false) == 0) {
        try {
            StampCreatorAndModifier();
        } catch (const xmlexception&) {
            ShowXmlError();
        }
    }
    return 0;
}

int ProjectModule::NewProjectFromSelectedTemplate()
{
    if (!BeginFileWork("Transaction.LoadTemplate"))
        return 0;
    std::string path;
    FormEntry* entry = m_forms.Find("StartPage");
    if (entry && entry->window) {
        Entity shown(&entry->form);
        entry->window->GetEntity(shown);
        path = shown.GetProperty("TemplateList").GetValue();
    }
    End();
    if (path.empty()) {
        // Nothing chosen: nothing to load, and the project keeps its name.
        MessageBox("NoTemplateSelected", MsgBoxIconInformation | MsgBoxTopmost, MsgBoxOkResult);
        return 0;
    }
    if (LoadFile(path, false) == 0) {
        try {
            StampCreatorAndModifier();
        } catch (const xmlexception&) {
            ShowXmlError();
        }
    }
    return 0;
}

void ProjectModule::HandleLoadProjectText(std::string path, std::string text)
{
    if (m_console == nullptr) {
        // Taken up when the console has been published; the start-up's new
        // project is then left out. A console that does not come within the
        // hold's deadline is not waited for longer.
        m_startupHold.HoldText(std::move(path), std::move(text), *m_clock,
                               [this] { RunOnThread([this] { HandleHoldExpired(); }); });
        return;
    }
    TakeProjectTexts({{std::move(path), std::move(text)}});
}

void ProjectModule::TakeProjectTexts(const StartupHold::Texts& texts)
{
    if (texts.empty())
        return;
    // Before the first project, an edit the user made meanwhile (while a
    // text waited for the console) is asked about as Open asks, once for
    // all texts; a module that does not answer holds its start then, which
    // is no edit. A project of its own is replaced unasked.
    if (!m_projectExists) {
        const bool edited = CollectProjectData() == 0 && !m_reference.Matches(m_document);
        if (edited && !AskToDiscard("ProjectModifyLoadProject")) {
            KeepStartupProject();
            return;
        }
    }
    bool taken = false;
    for (const auto& [path, text] : texts)
        taken = TakeProjectText(path, text) || taken;
    if (!taken)
        StartWithoutFile();
}

bool ProjectModule::TakeProjectText(const std::string& path, const std::string& text)
{
    if (!BeginFileWork("Transaction.LoadProject"))
        return false;
    bool taken = false;
    try {
        // The text is read as the Open dialog reads its file: the project is
        // the file's alone. What the document held before (the start-up's
        // collection from forms that never read a project, or a collection
        // that gave up on a slow module) has no part in it. Only a project
        // file becomes the save target.
        ZuXMLProject incoming;
        try {
            incoming.LoadText(text);
        } catch (const std::bad_alloc&) {
            throw xmlexception(xmlexception::UnexpectedEnd, "not enough memory to read " + path);
        }
        if (HasExtension(path, "ZuXML"))
            ReplaceProject(incoming, path, false);
        else
            ReplaceProject(incoming, NewFileNameText(), true);
        taken = true;
    } catch (const xmlexception& error) {
        ShowLoadError(error);
    }
    End();
    if (!taken)
        return false;
    SettleReplacedProject();
    // The project of the text counts as changed until it is saved: a new
    // project, a file opened or Quit asks about it.
    m_reference.Clear();
    return true;
}

void ProjectModule::StartWithoutFile()
{
    // A project open already, or the start-up's new project on its way:
    // nothing to make up for.
    if (m_projectExists || m_startupNewProject == StartupNewProject::Queued) {
        UpdateTitle();
        return;
    }
    // As a start without a file: the start-up's new project (the user has
    // agreed to give up an edit of the forms already).
    NewProject();
}

void ProjectModule::KeepStartupProject()
{
    if (m_projectExists)
        return;
    // What the forms hold is the user's project: untitled, Save As offered,
    // and Quit asks about it.
    m_projectExists = true;
    m_distributed = true;
    if (m_startupNewProject == StartupNewProject::Queued)
        m_startupNewProject = StartupNewProject::LeftOut;
    m_fileName = NewFileNameText();
    m_untitled = true;
    UpdateTaskStates();
    UpdateTitle();
}

// ---------------------------------------------------------------- saving

int ProjectModule::SaveTo(const std::string& path)
{
    if (CollectProjectData() != 0) {
        // The file on disk stays as it was: a save without a module's share
        // would lose it there too.
        ModuleManagerThread::Log("project save: not saved to " + path + ", no answer from " + m_unansweredWriters);
        MessageBoxWithInsert("SaveModuleNotAnswering", m_unansweredWriters, MsgBoxIconWarning | MsgBoxNoChoice,
                             MsgBoxOkResult);
        return 1;
    }
    std::string error;
    try {
        // Only what is on disk counts as saved: the reference is taken from
        // the text written, once the file is in place.
        if (path.empty() || m_document.SaveToFile(path, error, nullptr, &m_reference) != 0) {
            MessageBox("SaveFailed", MsgBoxOkCancel, MsgBoxOkResult);
            return 1;
        }
    } catch (const xmlexception&) {
        ShowXmlError();
        return 1;
    }
    return 0;
}

int ProjectModule::SaveProject()
{
    if (!BeginFileWork("Transaction.SaveProject"))
        return 1;
    const int r = SaveTo(m_fileName);
    if (r == 0)
        m_untitled = false;
    UpdateTaskStates();
    End();
    return r;
}

int ProjectModule::SaveProjectAs()
{
    if (!BeginFileWork("Transaction.SaveProject"))
        return 1;
    bool ok = false;
    std::string path;
    if (m_view)
        m_view->FileSaveDialog(m_projectExtension, m_projectSaveFilter, ok, path);
    End();
    if (!ok)
        return 1;
    if (!BeginFileWork("Transaction.SaveProject"))
        return 1;
    const int r = SaveTo(path);
    if (r == 0) {
        // The new name counts only once the file is written.
        m_fileName = path;
        m_untitled = false;
    }
    UpdateTaskStates();
    End();
    if (r == 0)
        UpdateTitle();
    return r;
}

// ---------------------------------------------------------------- start page

void ProjectModule::FillTemplateList()
{
    FormEntry* entry = m_forms.Find("StartPage");
    if (entry == nullptr || entry->window == nullptr)
        return;
    // Before the start page reported a group, it shows its default group:
    // the list is that group's.
    if (m_templateGroup.empty()) {
        if (const FormItem* group = entry->form.FindItem("TemplateGroup"))
            m_templateGroup = group->GetDefault();
    }
    const FormItem* item = entry->form.FindItem("TemplateList");
    const std::string prefix = item && !item->Translate.empty() ? item->Translate : std::string("TemplateFile");
    auto choices = std::make_unique<FormIf::ChoiceMap>();
    const std::string folder = TemplateFolder();
    const std::string suffix = "." + m_templateExtension;
    std::error_code ec;
    std::filesystem::directory_iterator it(platform::ToNativePath(folder), ec);
    const std::filesystem::directory_iterator end;
    for (; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec))
            continue;
        const std::string name = platform::FromNativePath(it->path().filename().string());
        if (name.size() <= suffix.size()
            || !platform::SameIgnoringCase(name.substr(name.size() - suffix.size()), suffix))
            continue;
        const std::string base = name.substr(0, name.size() - suffix.size());
        const std::string fullPath = folder + name;
        const std::string key = prefix + "." + base;
        if (MLString::IsKnownKey(key))
            (*choices)[fullPath] = MLString(key).ToString();  // offered in every group
        else if (FileMatchesProtocol(m_templateGroup, fullPath))
            (*choices)[fullPath] = base;
    }
    entry->window->SetItemSelection("TemplateList", std::move(choices), std::string());
}

void ProjectModule::HandleTemplateGroupChanged(std::unique_ptr<Entity> entity, const FormItem* item)
{
    if (entity && (item == nullptr || item->Id == "TemplateGroup")) {
        const std::string group = entity->GetProperty("TemplateGroup").GetValue();
        if (group != m_templateGroup) {
            m_templateGroup = group;
            FillTemplateList();
        }
    }
    HandleEntityChanged(std::move(entity), item);
}
