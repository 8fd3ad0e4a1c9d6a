// The file procedures of the project module: a new project from the built-in
// template, projects, templates and configuration lists from files, a
// project text handed over by the main view, saving, the question about
// unsaved changes and the start page's template list.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>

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

void ProjectModule::ShowLoadError()
{
    MessageBox("ErrorLoadingProject", MsgBoxIconWarning | MsgBoxNoChoice, MsgBoxOkResult);
}

// ---------------------------------------------------------------- unsaved changes

bool ProjectModule::ConfirmDiscard(const std::string& key)
{
    // Without every module's share the changes are not known: the user is
    // asked.
    if (CollectProjectData() == 0 && m_reference.Matches(m_document))
        return true;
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
        const std::string found = platform::ResolvePath(path);
        std::ifstream in(platform::ToNativePath(found), std::ios::binary);
        if (found.empty() || !in)
            throw xmlexception(xmlexception::UnexpectedEnd, "cannot open " + path);
        if (HasExtension(path, "CNF"))
            incoming.AssembleFromFiles(in, WithoutExtension(found));
        else if (HasExtension(path, "ZuXML") || isTemplate)
            incoming.LoadStream(in);
        else
            throw xmlexception(xmlexception::UnexpectedValue, "not a project file: " + path);
        RetireWrites();
        m_document.TakeOver(incoming);
        m_document.SetModifierStamp(m_appNameShort, m_appNameLong);
        m_reference.Take(m_document);
        DistributeProject();
        if (isTemplate) {
            m_fileName = NewFileNameText();
            m_untitled = true;
        } else {
            // The file that was read, in the case it has on disk: saving
            // writes that file and no other of a name that differs in case.
            m_fileName = found;
            m_untitled = false;
        }
        UpdateTaskStates();
        loaded = true;
    } catch (const xmlexception&) {
        ShowLoadError();
    }
    if (ownTransaction)
        End();
    UpdateTitle();
    if (!loaded)
        return 1;
    ReadSystemConfigurationWhenConnected();
    CollectProjectData();
    m_reference.Take(m_document);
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
    TakeProjectText(path, text);
}

void ProjectModule::TakeProjectText(const std::string& path, const std::string& text)
{
    if (!BeginFileWork("Transaction.LoadProject"))
        return;
    bool taken = false;
    try {
        // The text is read as the Open dialog reads its file: the project is
        // the file's alone. What the document held before (the start-up's
        // collection from forms that never read a project, or a collection
        // that gave up on a slow module) has no part in it.
        ZuXMLProject incoming;
        incoming.LoadText(text);
        RetireWrites();
        incoming.SetModifierStamp(m_appNameShort, m_appNameLong);
        m_document.TakeOver(incoming);
        DistributeProject();
        taken = true;
    } catch (const xmlexception&) {
        ShowLoadError();
    }
    if (taken) {
        // The project of the text is one of its own: a new project or a file
        // opened asks about its changes (it counts as changed until it is
        // saved).
        m_projectExists = true;
        // A project text that overtook the start-up's new project keeps the
        // program: the new project would replace it unasked.
        if (m_startupNewProject == StartupNewProject::Queued)
            m_startupNewProject = StartupNewProject::LeftOut;
        // Only a project file becomes the save target.
        if (HasExtension(path, "ZuXML")) {
            m_fileName = path;
            m_untitled = false;
        } else {
            m_fileName = NewFileNameText();
            m_untitled = true;
        }
    }
    End();
    UpdateTaskStates();
    UpdateTitle();
    ReadSystemConfigurationWhenConnected();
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
