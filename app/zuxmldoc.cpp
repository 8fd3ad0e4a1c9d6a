/*
 * Reads a project file into one text and owns the module manager. Opening a file or starting empty
 * sets text, path and title before the manager starts; the application then passes path and text
 * to the view and releases the text. The manager is kept until the document closes, which the
 * destructor also does.
 */
#include "app/zuxmldoc.h"

#include <filesystem>
#include <new>
#include <system_error>
#include <utility>

#include "framework/modulemanager.h"
#include "framework/zuxmlproject.h"
#include "platform/files.h"

CZuXMLDoc::CZuXMLDoc(const ModuleClassFactory* classes) : m_classes(classes) { }

CZuXMLDoc::~CZuXMLDoc() { OnCloseDocument(); }

bool CZuXMLDoc::ReadFileText(const std::string& path, std::string& text, std::string* problem)
{
    try {
        std::string bytes;
        ZuXMLProject::ReadProjectFile(path, bytes);
        std::string joined = ZuXMLProject::JoinFileLines(std::move(bytes));
        // The file is read into local strings first, so a failed read leaves the caller's text as
        // it was; text already there is kept and added to.
        if (text.empty())
            text.swap(joined);
        else
            text += joined;
        return true;
    } catch (const xmlexception& error) {
        if (problem)
            *problem = ZuXMLProject::ReadProblem(error);
    } catch (const std::bad_alloc&) {
        if (problem)
            *problem = "not enough memory to read " + path;
    }
    return false;
}

std::string CZuXMLDoc::FullPath(const std::string& path)
{
    if (path.empty())
        return path;
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(platform::ToNativePath(path), error);
    if (error)
        return path;
    // Works on the spelling alone: "/home/a/../b.xml" becomes "/home/b.xml" without following
    // links.
    return platform::FromNativePath(full.lexically_normal().string());
}

bool CZuXMLDoc::OnNewDocument()
{
    m_fileText.clear();
    m_path.clear();
    m_title = NewDocumentTitle;
    return StartModuleManager();
}

bool CZuXMLDoc::OnOpenDocument(const std::string& path, std::string* problem)
{
    std::string text;
    // Returns before any member changes, so the caller can still fall back to OnNewDocument.
    if (!ReadFileText(path, text, problem))
        return false;
    m_fileText = std::move(text);
    // The project module saves to this path and the recent-file list keeps
    // it: a path relative to the start-up folder would not last.
    m_path = FullPath(path);
    const size_t slash = m_path.find_last_of('/');
    m_title = slash == std::string::npos ? m_path : m_path.substr(slash + 1);
    // A manager that cannot start leaves the program without modules; the
    // caller sees it through Manager().
    StartModuleManager();
    return true;
}

void CZuXMLDoc::ReleaseFileText()
{
    m_fileText.clear();
    // clear() alone may keep the buffer allocated.
    m_fileText.shrink_to_fit();
}

bool CZuXMLDoc::StartModuleManager()
{
    if (m_manager)
        return true;
    NaloModuleManager* manager = nullptr;
    if (NaloModuleManager::Create(manager, SettingsFile, 0, m_classes) != 0 || manager == nullptr)
        return false;
    const int started = manager->StartAndWait(true, -1);
    // Comes before the result is checked, so messages of a failed start are shown too.
    manager->ShowPendingMessages();
    if (started != 0) {
        manager->Stop(true);
        manager->Release();
        return false;
    }
    m_manager = manager;
    return true;
}

bool CZuXMLDoc::OnCloseDocument()
{
    if (m_manager) {
        // A failed stop counts only while the manager still runs; the pointer is then kept, so
        // closing can be tried again.
        if (m_manager->Stop(true) != 0 && m_manager->IsRunning())
            return false;
        m_manager->Release();
        m_manager = nullptr;
    }
    return true;
}
