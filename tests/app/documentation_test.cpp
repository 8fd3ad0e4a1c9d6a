// The documents of the Help menu: every local path of the documentation
// table leads, in both languages, to a PDF file the build made beside the
// program, or to a document the README says is not shipped; each made file
// is a whole PDF with its pages; and the program's Help menu hands each
// document to the desktop (the desktop's opener is faked, so nothing is
// started), or names the one that is missing in a box. The offscreen
// application is the one of naloapp_test.cpp.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QMenu>
#include <QMenuBar>
#include <QObject>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "app/naloapp.h"
#include "core/mlstring.h"
#include "modules/project/projectmodule.h"
#include "platform/files.h"
#include "platform/programdir.h"
#include "shell/mainframe.h"
#include "shell/mainview.h"
#include "shell/messageboxext.h"
#include "shell/taskmenu.h"
#include "tests/app/realprogram.h"
#include "tests/shell/mainview_fakes.h"
#include "tests/shell/memorystore.h"
#include "tests/support/watchdog.h"

namespace fs = std::filesystem;

namespace {

// The program of the build tree, beside which the build puts the documents.
const fs::path kProgramDir = fs::path(NALO_PROGRAM).parent_path();

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A table path as it names a file below the program folder: "/" for "\",
// the language code for the "*".
std::string ForLanguage(std::string path, const std::string& language)
{
    for (char& c : path)
        if (c == '\\')
            c = '/';
    if (const size_t star = path.find('*'); star != std::string::npos)
        path.replace(star, 1, language);
    return path;
}

// The documents the README lists as not shipped, as the table writes them
// (with "/" and any "*"): the `Documentation/...` names of the README's
// paragraph that says so.
std::set<std::string> NotShipped()
{
    const std::string readme = ReadAll(fs::path(NALO_SOURCE_DIR) / "README.md");
    std::set<std::string> names;
    const size_t said = readme.find("not shipped");
    if (said == std::string::npos)
        return names;
    const size_t begin = readme.rfind("\n\n", said);
    const size_t end = readme.find("\n\n", said);
    const std::string paragraph = readme.substr(begin == std::string::npos ? 0 : begin, end - begin);
    static const std::regex name("`(Documentation/[^`]+)`");
    for (auto m = std::sregex_iterator(paragraph.begin(), paragraph.end(), name); m != std::sregex_iterator(); ++m)
        names.insert((*m)[1]);
    return names;
}

// Pages of a PDF file: the page objects and the count its page tree gives;
// -1 when the file is no whole PDF (header, end mark).
struct PdfPages {
    int objects = -1;
    int counted = -1;
};
PdfPages PagesOf(const std::string& pdf)
{
    PdfPages pages;
    if (pdf.rfind("%PDF-1.", 0) != 0 || pdf.find("%%EOF", pdf.size() > 64 ? pdf.size() - 64 : 0) == std::string::npos)
        return pages;
    static const std::regex page(R"(/Type\s*/Page(?![A-Za-z]))");
    pages.objects
        = static_cast<int>(std::distance(std::sregex_iterator(pdf.begin(), pdf.end(), page), std::sregex_iterator()));
    static const std::regex count(R"(/Type\s*/Pages[^>]*/Count\s+(\d+))");
    std::smatch m;
    if (std::regex_search(pdf, m, count))
        pages.counted = std::stoi(m[1]);
    return pages;
}

TEST(DocumentationTest, EveryLocalPathOfTheTableIsAMadePdfOrADocumentTheReadmeSaysIsNotShipped)
{
    TestWatchdog dog("documentation table");
    const std::set<std::string> notShipped = NotShipped();
    EXPECT_FALSE(notShipped.empty()) << "the README lists no document as not shipped";
    std::set<std::string> made;
    for (const ProjectModule::DocLink& link : ProjectModule::BuiltInDocLinks()) {
        if (!link.local)
            continue;
        const std::string listed = ForLanguage(link.path, "*");
        for (const char* language : {"de", "en"}) {
            SCOPED_TRACE(link.taskId + " " + language);
            // The program resolves the path as it does when it opens it.
            const std::string found
                = platform::ResolvePath(kProgramDir.string() + "/" + ForLanguage(link.path, language));
            if (notShipped.count(listed)) {
                EXPECT_TRUE(found.empty()) << found << " is made, but the README says it is not shipped";
                continue;
            }
            ASSERT_FALSE(found.empty()) << ForLanguage(link.path, language) << " was not made beside " << kProgramDir;
            const PdfPages pages = PagesOf(ReadAll(found));
            EXPECT_GT(pages.objects, 0) << found << " is no whole PDF file";
            EXPECT_EQ(pages.counted, pages.objects) << found;
            made.insert(found);
        }
    }
    // The quick steps, the manual, the reference, and the tutorial and the
    // PLC manual in both languages.
    EXPECT_EQ(made.size(), 7u);
    for (const std::string& name : notShipped) {
        const bool named = std::any_of(ProjectModule::BuiltInDocLinks().begin(), ProjectModule::BuiltInDocLinks().end(),
                                       [&](const auto& link) { return ForLanguage(link.path, "*") == name; });
        EXPECT_TRUE(named) << name << ": the README lists a document the table does not name";
    }
}

TEST(DocumentationTest, APdfCheckTellsAWholeFileFromABrokenOne)
{
    const std::string whole = "%PDF-1.4\n1 0 obj\n<< /Type /Pages /Kids [2 0 R 3 0 R] /Count 2 >>\nendobj\n"
                              "2 0 obj\n<< /Type /Page >>\n3 0 obj\n<</Type/Page/Parent 1 0 R>>\n%%EOF\n";
    EXPECT_EQ(PagesOf(whole).objects, 2);
    EXPECT_EQ(PagesOf(whole).counted, 2);
    EXPECT_EQ(PagesOf(whole.substr(0, whole.size() - 7)).objects, -1);  // cut short
    EXPECT_EQ(PagesOf("<html>" + whole).objects, -1);
}

// Receives what the program asks the desktop to open.
class DesktopOpener : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE void Open(const QUrl& url) { opened.push_back(url); }
    std::vector<QUrl> opened;
};

// What a message box showed: its id, text and title (empty when none came).
struct SeenBox {
    std::string id;
    std::string text;
    std::string title;
};

// Waits for the program's next message box, reads it and presses its OK
// button from inside the box's own loop.
SeenBox CloseTheBox()
{
    SeenBox seen;
    bool closed = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = dynamic_cast<CMessageBoxExt*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible() || closed)
            return;
        seen = {box->MessageId(), box->Text(), box->Title()};
        closed = true;
        box->Button(1)->click();
    });
    poll.start(20);
    realprogram::Pump([&] { return closed && QApplication::activeModalWidget() == nullptr; });
    return seen;
}

TEST(DocumentationTest, TheHelpMenuHandsEachDocumentOfTheLanguageToTheDesktop)
{
    TestWatchdog dog("help menu documents", std::chrono::seconds(240));
    DesktopOpener opener;
    // The program as it runs from the build tree, on the desktop's own
    // services; only the opener is the test's (taken back however the test
    // ends).
    struct Faked {
        explicit Faked(DesktopOpener* opener)
        {
            for (const char* scheme : {"file", "http", "https"})
                QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), opener, "Open");
            platform::SetProgramDirectory(kProgramDir.string());
        }
        ~Faked()
        {
            for (const char* scheme : {"file", "http", "https"})
                QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
            platform::SetProgramDirectory("");
        }
    } faked(&opener);
    MemoryStore store;
    viewtest::ManualTimers timers;
    AppSetup setup;
    setup.programDir = kProgramDir.string() + "/";
    setup.store = &store;
    setup.timers = &timers;
    setup.splash = false;
    setup.onEnded = [] {};
    {
        CNaloApp app(setup);
        ASSERT_TRUE(app.InitInstance({}));
        // Every module reports ready (slow on a busy machine).
        ASSERT_TRUE(realprogram::Pump([&] { return app.View()->IsStarted(); }, std::chrono::seconds(90)));
        CTaskMenu& menu = app.View()->TaskMenu();
        // The Help menu's document entries, by their task.
        std::map<std::string, QAction*> entries;
        for (QAction* popup : app.Frame()->menuBar()->actions())
            if (popup->menu())
                for (QAction* action : popup->menu()->actions())
                    if (const MenuCommand* command = menu.GetCommand(action->data().toInt());
                        command && command->menuItem && command->menuItem->GetTaskId().rfind("OpenNALO", 0) == 0)
                        entries[command->menuItem->GetTaskId()] = action;
        std::map<std::string, std::string> local;
        for (const ProjectModule::DocLink& link : ProjectModule::BuiltInDocLinks())
            if (link.local)
                local[link.taskId] = link.path;
        ASSERT_EQ(entries.size(), ProjectModule::BuiltInDocLinks().size());
        const std::set<std::string> notShipped = NotShipped();

        for (const char* language : {"de", "en"}) {
            MLString::SetLanguage(language);
            for (const auto& [task, path] : local) {
                SCOPED_TRACE(task + " " + language);
                opener.opened.clear();
                entries.at(task)->trigger();
                if (notShipped.count(ForLanguage(path, "*"))) {
                    // A missing file: a box names it with its path as the
                    // system spells it, and the desktop is not asked. The
                    // box runs its own loop: it is read and closed from it.
                    const SeenBox seen = CloseTheBox();
                    const std::string file = kProgramDir.string() + "/" + ForLanguage(path, language);
                    EXPECT_FALSE(fs::exists(file)) << file;
                    EXPECT_EQ(seen.id, "DocumentMissing");
                    EXPECT_NE(seen.text.find("\r\n" + file + "\r\n"), std::string::npos) << seen.text;
                    EXPECT_EQ(seen.title, MLString("MsgBox.DocumentMissing.Title").ToString());
                    realprogram::Settle(std::chrono::milliseconds(100));
                    EXPECT_TRUE(opener.opened.empty());
                    continue;
                }
                ASSERT_TRUE(realprogram::Pump([&] { return !opener.opened.empty(); }));
                ASSERT_EQ(opener.opened.size(), 1u);
                const QUrl url = opener.opened.front();
                EXPECT_TRUE(url.isLocalFile()) << url.toString().toStdString();
                const fs::path file = url.toLocalFile().toStdString();
                EXPECT_EQ(file.parent_path(), kProgramDir / "Documentation");
                EXPECT_TRUE(fs::is_regular_file(file)) << file;
                if (ForLanguage(path, "*").find('*') != std::string::npos) {
                    EXPECT_NE(file.filename().string().find(std::string("-") + language + ".pdf"), std::string::npos)
                        << file;
                }
            }
        }
        MLString::SetLanguage("en");
        app.RequestClose();
        ASSERT_TRUE(realprogram::Pump([&] { return app.IsEnded(); }));
        app.ExitInstance();
    }
}

}  // namespace

#include "documentation_test.moc"
