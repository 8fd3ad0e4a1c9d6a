// The program's one document: the module manager (started the first time a
// document is created or opened) and the text of the file the document was
// opened with, until the view has handed it on. Projects themselves are read and saved by the project module.
// Its paths are the program's ISO-8859-1 texts, as everywhere inside.
#pragma once

#include <string>

class ModuleClassFactory;
class NaloModuleManager;

class CZuXMLDoc {
public:
    static constexpr const char* SettingsFile = "nalo.ini";
    // The title of a new document (the name the project document type gives).
    static constexpr const char* NewDocumentTitle = "ZuXML Project";

    // classes: the module classes (null: the program's table).
    explicit CZuXMLDoc(const ModuleClassFactory* classes = nullptr);
    ~CZuXMLDoc();
    CZuXMLDoc(const CZuXMLDoc&) = delete;
    CZuXMLDoc& operator=(const CZuXMLDoc&) = delete;

    // A new, empty document: starts the module manager. false when it
    // could not be created or started.
    bool OnNewDocument();
    // Reads the file (its lines joined without their line ends), keeps its
    // full path and starts the manager. false, with problem set when given,
    // when the file cannot be read (nothing is started then).
    bool OnOpenDocument(const std::string& path, std::string* problem = nullptr);
    // Creates the manager over the settings file and waits until its start
    // step has run (the language table, the bundle and the modules). Once
    // it exists, true at once.
    bool StartModuleManager();
    // Stops the manager and every module thread, waiting; false (nothing
    // closed) when they could not be stopped.
    bool OnCloseDocument();

    NaloModuleManager* Manager() const { return m_manager; }
    const std::string& FileText() const { return m_fileText; }
    // Forgets the file text once the view has handed it to the project
    // module, which keeps the project: a large file's text would otherwise
    // stay in memory for the whole session.
    void ReleaseFileText();
    const std::string& PathName() const { return m_path; }
    const std::string& Title() const { return m_title; }
    void SetTitle(const std::string& title) { m_title = title; }

    // Appends every line of the file, without line ends, to text: a
    // regular file only, read to the size it had when it was opened. false
    // with problem set (the reader's words, the file named) when it is no
    // such file or cannot be read.
    static bool ReadFileText(const std::string& path, std::string& text, std::string* problem = nullptr);
    // The full path of a file named relative to the current directory (an
    // empty path stays empty).
    static std::string FullPath(const std::string& path);

private:
    const ModuleClassFactory* m_classes;
    NaloModuleManager* m_manager = nullptr;
    std::string m_fileText;
    std::string m_path;
    std::string m_title = NewDocumentTitle;
};
