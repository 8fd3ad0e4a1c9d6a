// The documents of the Help menu: every local path of the documentation
// table leads, in both languages, to a PDF file the build made beside the
// program, or to a document the README says is not shipped; each made file
// is a whole PDF with its pages and holds its whole source, read back from
// the file by the desktop's PDF tools (poppler-utils); and the program's
// Help menu hands each document to the desktop (the desktop's opener is
// faked, so nothing is started), or names the one that is missing in a box.
// The offscreen application is the one of naloapp_test.cpp.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QDesktopServices>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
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
#include "tests/app/buildpaths.h"
#include "tests/app/realprogram.h"
#include "tests/shell/mainview_fakes.h"
#include "tests/shell/memorystore.h"
#include "tests/support/sourcedir/sourcedir.h"
#include "tests/support/tempdir.h"
#include "tests/support/watchdog.h"

namespace fs = std::filesystem;

namespace {

// The program of the build tree, beside which the build puts the documents.
const fs::path kProgramDir = fs::path(NALO_PROGRAM).parent_path();
// The same as the program names it (its text is single-byte inside; the
// disk's name is UTF-8).
const std::string kProgramDirText = platform::FromNativePath(kProgramDir.string());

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
            const std::string found = platform::ResolvePath(kProgramDirText + "/" + ForLanguage(link.path, language));
            if (notShipped.count(listed)) {
                EXPECT_TRUE(found.empty()) << found << " is made, but the README says it is not shipped";
                continue;
            }
            ASSERT_FALSE(found.empty()) << ForLanguage(link.path, language) << " was not made beside " << kProgramDir;
            std::string bytes;
            ASSERT_TRUE(platform::ReadFileBytes(found, bytes)) << found;
            const PdfPages pages = PagesOf(bytes);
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

// What a reader must find of a Markdown source, in its order: every
// heading whole, the first words of every paragraph, list item, table row
// (its first cell) and code block. Pictures and the rule row under a
// table's head carry no text.
struct SourcePiece {
    std::string kind;  // "heading", "paragraph", "item", "row", "code"
    std::string text;
};
bool operator==(const SourcePiece& a, const SourcePiece& b) { return a.kind == b.kind && a.text == b.text; }
std::ostream& operator<<(std::ostream& out, const SourcePiece& piece)
{
    return out << piece.kind << " \"" << piece.text << "\"";
}

// The first words of a text, its inline marks left out.
std::string FirstWords(const std::string& text, size_t words)
{
    std::string plain;
    for (char c : text)
        if (c != '`' && c != '*')
            plain += c;
    std::istringstream in(plain);
    std::string word, taken;
    for (size_t i = 0; i < words && in >> word; ++i)
        taken += (taken.empty() ? "" : " ") + word;
    return taken;
}

std::vector<SourcePiece> PiecesOf(const std::string& markdown)
{
    constexpr size_t kWords = 6;
    static const std::regex heading(R"(^#+\s+(.*)$)");
    static const std::regex item(R"(^\s*(?:[-*+]|\d+[.)])\s+(.*)$)");
    static const std::regex rule(R"(^\|[\s|:-]+\|?\s*$)");
    static const std::regex picture(R"(^!\[.*\]\(.*\)\s*$)");
    std::vector<SourcePiece> pieces;
    std::istringstream in(markdown);
    std::string line;
    bool inCode = false, codeOpened = false, inBlock = false;
    std::smatch m;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.rfind("```", 0) == 0) {
            inCode = !inCode;
            codeOpened = inCode;
            inBlock = false;
            continue;
        }
        if (inCode) {
            if (codeOpened && !line.empty())
                pieces.push_back({"code", FirstWords(line, kWords)});
            codeOpened = false;
            continue;
        }
        if (line.find_first_not_of(" \t") == std::string::npos) {
            inBlock = false;
        } else if (std::regex_match(line, m, heading)) {
            pieces.push_back({"heading", FirstWords(m[1], 100)});
            inBlock = false;
        } else if (line.front() == '|') {
            if (!std::regex_match(line, rule)) {
                const size_t end = line.find('|', 1);
                pieces.push_back({"row", FirstWords(line.substr(1, end == std::string::npos ? end : end - 1), kWords)});
            }
            inBlock = false;
        } else if (std::regex_match(line, m, item)) {
            pieces.push_back({"item", FirstWords(m[1], kWords)});
            inBlock = true;
        } else if (std::regex_match(line, picture)) {
            inBlock = false;
        } else if (!inBlock) {
            pieces.push_back({"paragraph", FirstWords(line, kWords)});
            inBlock = true;
        }
    }
    return pieces;
}

// A text as compared: without blanks and line ends (the PDF breaks its
// lines elsewhere than the source), the marks PiecesOf leaves out, and with
// the letters of a ligature for the ligature.
std::string Squeezed(const std::string& text)
{
    static const std::vector<std::pair<std::string, std::string>> ligatures{{"\xef\xac\x80", "ff"},
                                                                            {"\xef\xac\x81", "fi"},
                                                                            {"\xef\xac\x82", "fl"},
                                                                            {"\xef\xac\x83", "ffi"},
                                                                            {"\xef\xac\x84", "ffl"}};
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '`' || c == '*')
            continue;
        bool replaced = false;
        for (const auto& [from, to] : ligatures)
            if (text.compare(i, from.size(), from) == 0) {
                out += to;
                i += from.size() - 1;
                replaced = true;
                break;
            }
        if (!replaced)
            out += c;
    }
    return out;
}

// The output of a tool of poppler-utils on a file; empty when it cannot run.
std::string Poppler(const char* tool, const QStringList& arguments)
{
    QProcess process;
    process.start(QString::fromLatin1(tool), arguments);
    if (!process.waitForStarted() || !process.waitForFinished(kHangGuardMs) || process.exitCode() != 0)
        return std::string();
    return process.readAllStandardOutput().toStdString();
}

TEST(DocumentationTest, TheSourceScanFindsEveryHeadingParagraphItemRowAndCodeBlock)
{
    const std::string markdown = "# Title\n\nA first paragraph that goes on\nover two lines.\n\n"
                                 "## 1. Section `code`\n\n- an item\n  that goes on\n- **second** item\n"
                                 "1. numbered\n\n![a picture](pictures/p.png)\n\n"
                                 "| head | more |\n|---|:--|\n| cell one | two |\n\n"
                                 "```\n[Section]\nkey=value\n```\nAfter the code.\n";
    EXPECT_EQ(PiecesOf(markdown),
              (std::vector<SourcePiece>{{"heading", "Title"},
                                        {"paragraph", "A first paragraph that goes on"},
                                        {"heading", "1. Section code"},
                                        {"item", "an item"},
                                        {"item", "second item"},
                                        {"item", "numbered"},
                                        {"row", "head"},
                                        {"row", "cell one"},
                                        {"code", "[Section]"},
                                        {"paragraph", "After the code."}}));
    EXPECT_EQ(Squeezed("o\xef\xac\x80"
                       "en  Kon\xef\xac\x81gu-\nration"),
              "offenKonfigu-ration");
}

// The text of a PDF file as pdftotext reads it, in the order the pages draw
// it; empty when it cannot be read.
std::string TextOf(const fs::path& pdf)
{
    return Poppler("pdftotext",
                   {QStringLiteral("-raw"), QStringLiteral("-enc"), QStringLiteral("UTF-8"),
                    QString::fromStdString(pdf.string()), QStringLiteral("-")});
}

// A made PDF file read back: its whole source in its order, every page
// numbered "page / pages", no page ending in a heading, each heading once
// (nothing drawn twice, hidden on another page), and every picture of the
// source drawn.
void ExpectHoldsItsSource(const fs::path& pdf, const std::string& source)
{
    SCOPED_TRACE(pdf.string());
    const std::string text = TextOf(pdf);
    ASSERT_FALSE(text.empty()) << "no text read: is pdftotext (poppler-utils, scripts/deps.sh) there?";
    const std::vector<SourcePiece> pieces = PiecesOf(source);
    ASSERT_GT(pieces.size(), 5u);

    const std::string read = Squeezed(text);
    size_t at = 0;
    std::vector<std::string> missing;
    for (const SourcePiece& piece : pieces) {
        const size_t found = read.find(Squeezed(piece.text), at);
        if (found == std::string::npos) {
            std::ostringstream said;
            said << piece;
            missing.push_back(said.str());
            continue;
        }
        at = found + Squeezed(piece.text).size();
    }
    EXPECT_TRUE(missing.empty()) << missing.size() << " of " << pieces.size()
                                 << " pieces of the source are not in the PDF in their order, the first: "
                                 << missing.front();

    std::set<std::string> headings;
    for (const SourcePiece& piece : pieces)
        if (piece.kind == "heading") {
            headings.insert(Squeezed(piece.text));
            size_t times = 0;
            for (size_t at = read.find(Squeezed(piece.text)); at != std::string::npos;
                 at = read.find(Squeezed(piece.text), at + 1))
                ++times;
            EXPECT_EQ(times, 1u) << piece;
        }
    // pdftotext ends every page with a form feed.
    std::vector<std::string> pages;
    std::string page;
    for (char c : text)
        if (c == '\f') {
            pages.push_back(page);
            page.clear();
        } else {
            page += c;
        }
    for (size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        std::vector<std::string> lines;
        std::istringstream in(pages[i]);
        for (std::string line; std::getline(in, line);)
            if (!Squeezed(line).empty())
                lines.push_back(line);
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines.back(), std::to_string(i + 1) + " / " + std::to_string(pages.size()));
        EXPECT_EQ(headings.count(Squeezed(lines[lines.size() - 2])), 0u)
            << "the page ends in the heading \"" << lines[lines.size() - 2] << "\"";
    }

    // One line of pdfimages' list for every picture the pages draw, below
    // its two lines of head.
    const std::string images = Poppler("pdfimages", {QStringLiteral("-list"), QString::fromStdString(pdf.string())});
    const auto drawn = std::count(images.begin(), images.end(), '\n') - 2;
    static const std::regex picture(R"(!\[[^\]]*\]\([^)]*\))");
    const auto named
        = std::distance(std::sregex_iterator(source.begin(), source.end(), picture), std::sregex_iterator());
    EXPECT_EQ(drawn, named);
}

TEST(DocumentationTest, EveryMadePdfHoldsItsWholeSourceInOrderOnNumberedPages)
{
    TestWatchdog dog("documents read back", std::chrono::seconds(240));
    int documents = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(NALO_SOURCE_DIR) / "docs")) {
        if (entry.path().extension() != ".md")
            continue;
        ++documents;
        ExpectHoldsItsSource(kProgramDir / "Documentation" / (entry.path().stem().string() + ".pdf"),
                             ReadAll(entry.path()));
    }
    EXPECT_EQ(documents, 7);
}

// A document made of numbered words ("w0001" ...), longer than its pages
// everywhere: a paragraph, a table (with its head row) and a code block each
// taller than a page, a list, headings, and a picture taller than a page.
// Every word comes back once, in its order, whatever crosses a page.
TEST(DocumentationTest, AMadeDocumentLongerThanItsPagesLosesNothingBetweenThem)
{
    TestWatchdog dog("long document");
    TempDir dir("nalo-makepdf");
    const fs::path folder = dir.Path();
    fs::create_directories(folder / "pictures");
    QImage tall(300, 3000, QImage::Format_RGB32);
    tall.fill(QColor(0x30, 0x60, 0x90));
    ASSERT_TRUE(tall.save(QString::fromStdString((folder / "pictures/tall.png").string())));

    int words = 0;
    auto next = [&] {
        char word[16];
        std::snprintf(word, sizeof(word), "w%04d", ++words);
        return std::string(word);
    };
    std::string md = "# A long document\n\n";
    for (int part = 1; part <= 3; ++part) {
        md += "## Part " + std::to_string(part) + "\n\n";
        for (int i = 0; i < 900; ++i)
            md += next() + (i % 12 == 11 ? "\n" : " ");
        md += "\n\n| Head | Other head |\n|---|---|\n";
        for (int row = 0; row < 70; ++row) {
            md += "| " + next();
            md += row % 9 == 0 ? " " + next() + " " + next() + " " + next() + " " + next() : std::string();
            md += " | " + next() + " |\n";
        }
        md += "\n### Items of part " + std::to_string(part) + "\n\n";
        for (int item = 0; item < 30; ++item)
            md += "- " + next() + " " + next() + "\n";
        md += "\n```\n";
        for (int line = 0; line < 90; ++line)
            md += next() + "\n";
        md += "```\n\n";
    }
    md += "![tall](pictures/tall.png)\n\nThe " + next() + " end.\n";
    const fs::path source = folder / "long.md";
    std::ofstream(source, std::ios::binary) << md;

    const fs::path pdf = folder / "long.pdf";
    QProcess make;
    make.setProcessChannelMode(QProcess::MergedChannels);
    // As the build runs it (the sanitizer builds count what Qt keeps).
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    environment.insert(QStringLiteral("TSAN_OPTIONS"), QStringLiteral("report_bugs=0:exitcode=0"));
    make.setProcessEnvironment(environment);
    make.start(QString::fromLocal8Bit(NALO_MAKEPDF),
               {QString::fromStdString(source.string()), QString::fromStdString(pdf.string())});
    ASSERT_TRUE(make.waitForFinished(kHangGuardMs));
    ASSERT_EQ(make.exitCode(), 0) << make.readAll().toStdString();

    ExpectHoldsItsSource(pdf, md);
    const std::string text = TextOf(pdf);
    static const std::regex word(R"(w\d{4})");
    std::vector<std::string> read, written;
    for (auto m = std::sregex_iterator(text.begin(), text.end(), word); m != std::sregex_iterator(); ++m)
        read.push_back(m->str());
    for (auto m = std::sregex_iterator(md.begin(), md.end(), word); m != std::sregex_iterator(); ++m)
        written.push_back(m->str());
    ASSERT_EQ(written.size(), static_cast<size_t>(words));
    // The first word read other than written, with the words around it.
    const auto [wrote, got] = std::mismatch(written.begin(), written.end(), read.begin(), read.end());
    EXPECT_TRUE(wrote == written.end() && got == read.end())
        << read.size() << " words read of " << written.size() << "; written "
        << (wrote == written.end() ? "(end)" : *wrote) << ", read "
        << (got == read.end() ? "(end)" : *got + (got + 1 != read.end() ? " " + *(got + 1) : std::string()))
        << " after " << (got == read.begin() ? "(start)" : *(got - 1));
    // The tables went on over pages under their head rows.
    const std::string squeezed = Squeezed(text);
    size_t heads = 0;
    for (size_t at = squeezed.find("HeadOtherhead"); at != std::string::npos;
         at = squeezed.find("HeadOtherhead", at + 1))
        ++heads;
    EXPECT_GT(heads, 3u);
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
            platform::SetProgramDirectory(kProgramDirText);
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
    setup.programDir = kProgramDirText + "/";
    setup.store = &store;
    setup.timers = &timers;
    setup.splash = false;
    setup.onEnded = [] {};
    {
        CNaloApp app(setup);
        ASSERT_TRUE(app.InitInstance({}));
        // Every module reports ready (slow on a busy machine).
        ASSERT_TRUE(realprogram::Pump([&] { return app.View()->IsStarted(); }));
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
                    const std::string file = kProgramDirText + "/" + ForLanguage(path, language);
                    EXPECT_FALSE(fs::exists(platform::ToNativePath(file))) << file;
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
#include "tests/support/hangguard.h"
