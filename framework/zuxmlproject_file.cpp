// The project document as a whole: the project file, merging and importing
// sections, the upload blocks, the generator stamps and the assembly of a
// project from a configuration list.

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <istream>
#include <map>
#include <ostream>
#include <utility>
#include <vector>

#include "framework/zuxmlproject.h"
#include "platform/files.h"

namespace {

const std::string kFileLineEnd = "\r\n";
const std::string kIndent = " ";
const std::string kDocumentElement = "ZUVO";
const std::string kStampVersion = "2.1.0.142";
constexpr size_t kMaxListLine = 4095;
// A line of an upload block may not reach this many characters, its CR LF
// counted.
constexpr size_t kMaxUploadColumn = 399;

bool IsElement(const xmltag* node)
{
    return node->GetKind() != xmltag_def::KindAttr && !node->markup && !node->GetName().empty();
}

// The lines of a stream joined without their line ends; a CR before the LF
// belongs to the line end.  An unreadable stream throws.
std::string JoinLines(std::istream& in)
{
    if (!in.good())
        throw xmlexception(xmlexception::UnexpectedEnd, "the input cannot be read");
    std::string all, line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        all += line;
    }
    if (in.bad())
        throw xmlexception(xmlexception::UnexpectedEnd, "the input cannot be read");
    return all;
}

const std::string kUtf8Mark = "\xEF\xBB\xBF";

// The text of a project file as the reader takes it: a UTF-8 byte order mark
// before the declaration is left out (scratch then holds the rest).  A text
// that holds a zero byte, or anything but blanks before its first "<", is
// no project (a file in UTF-16, a file of another kind) and throws: the
// reader ends a text at its first zero byte and reads nothing before the
// first "<", so such a file would read as an empty project.
const std::string& ProjectBody(const std::string& text, std::string& scratch)
{
    const std::string* body = &text;
    if (text.compare(0, kUtf8Mark.size(), kUtf8Mark) == 0) {
        scratch.assign(text, kUtf8Mark.size());
        body = &scratch;
    }
    if (body->find('\0') != std::string::npos)
        throw xmlexception(xmlexception::UnexpectedValue, "a zero byte in the file (not ISO-8859-1 text)");
    const size_t first = body->find_first_not_of(" \t\r\n");
    if (first == std::string::npos || (*body)[first] != '<')
        throw xmlexception(xmlexception::SpecifiedTagExpected, "the file does not begin with XML");
    return *body;
}

// Parses a project text into a document of its own and keeps its "ZUVO"
// element only.  Throws when the text cannot be parsed or holds no project.
void ParseProject(const std::string& text, xmlistream& into)
{
    std::string scratch;
    into.Parse(ProjectBody(text, scratch));
    xmltag* root = into.GetRoot();
    xmltag* project = root->FindChild(kDocumentElement);
    if (project == nullptr || !IsElement(project))
        throw xmlexception(xmlexception::SpecifiedTagExpected, kDocumentElement);
    std::vector<xmltag*> others;
    for (xmltag* child : root->Children())
        if (child != project)
            others.push_back(child);
    for (xmltag* child : others)
        into.Remove(child, true);
}

// The element that a file holds: "ZUVO", else the first in name order.
const xmltag* DocumentElement(const xmltag* root)
{
    const xmltag* project = root->FindChild(kDocumentElement);
    if (project && IsElement(project))
        return project;
    for (const auto& [name, child] : root->ChildrenByName())
        if (IsElement(child))
            return child;
    return nullptr;
}

xmltag* FindSteps(xmltag* from, std::initializer_list<const char*> steps)
{
    for (const char* step : steps) {
        if (from == nullptr)
            return nullptr;
        from = from->FindChild(step);
    }
    return from;
}

// Splits bytes into lines (LF, CR LF), refusing a line longer than the list
// format allows; what names the source goes into the error.
std::vector<std::string> SplitListLines(const std::string& bytes, const std::string& source)
{
    std::vector<std::string> lines;
    size_t from = 0;
    while (from < bytes.size()) {
        size_t end = bytes.find('\n', from);
        if (end == std::string::npos)
            end = bytes.size();
        std::string line = bytes.substr(from, end - from);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() > kMaxListLine)
            throw xmlexception(xmlexception::UnexpectedValue,
                               "line longer than " + std::to_string(kMaxListLine) + " characters in " + source);
        lines.push_back(std::move(line));
        from = end + 1;
    }
    return lines;
}

std::string ReadAll(std::istream& in)
{
    if (!in.good())
        throw xmlexception(xmlexception::UnexpectedEnd, "the configuration list cannot be read");
    std::string bytes;
    char buffer[16384];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
        bytes.append(buffer, static_cast<size_t>(in.gcount()));
    if (in.bad())
        throw xmlexception(xmlexception::UnexpectedEnd, "the configuration list cannot be read");
    return bytes;
}

using ListSections = std::map<std::string, std::map<std::string, std::string>>;

// Sections and entries of a configuration list; the first section of a name
// and the first entry of a key count, entries before any section are
// ignored.
ListSections ReadList(const std::vector<std::string>& lines)
{
    ListSections sections;
    std::map<std::string, std::string>* current = nullptr;
    for (const std::string& line : lines) {
        if (!line.empty() && line.front() == '[') {
            size_t close = line.find(']');
            size_t dash = line.find('-');
            size_t start = dash != std::string::npos && dash < close ? dash + 1 : 1;
            std::string name = line.substr(start, close == std::string::npos ? std::string::npos : close - start);
            auto [it, inserted] = sections.try_emplace(name);
            current = inserted ? &it->second : nullptr;
            continue;
        }
        size_t equals = line.find('=');
        if (equals == std::string::npos || current == nullptr)
            continue;
        current->try_emplace(line.substr(0, equals), line.substr(equals + 1));
    }
    return sections;
}

// The data file of a list entry inside the folder: "\" read as "/", letter
// case ignored.  Empty when the name is empty, absolute or climbs out of the
// folder, or when no such file exists.
std::string FindDataFile(const std::string& folder, std::string name)
{
    for (char& c : name)
        if (c == '\\')
            c = '/';
    if (name.empty() || name.front() == '/')
        return {};
    size_t from = 0;
    while (from <= name.size()) {
        size_t end = name.find('/', from);
        if (end == std::string::npos)
            end = name.size();
        if (name.compare(from, end - from, "..") == 0 && end - from == 2)
            return {};
        from = end + 1;
    }
    std::string dir = folder;
    for (char& c : dir)
        if (c == '\\')
            c = '/';
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    return platform::ResolvePath(dir + name);
}

std::string StampText(const std::string& shortName, const std::string& longName)
{
    xmlostream out(kFileLineEnd, kIndent);
    out << XmlHead("NALO2") << XmlAttr("_") << shortName << XmlAttr("Name") << longName << XmlAttr("Version")
        << kStampVersion << XmlFoot();
    return out.GetText(false);
}

}  // namespace

// ---------------------------------------------------------------- loading

void ZuXMLProject::LoadStream(std::istream& in) { LoadText(JoinLines(in)); }

void ZuXMLProject::LoadText(const std::string& text)
{
    xmlistream parsed;
    ParseProject(text, parsed);
    // The parsed tree becomes the project's as it is; the old one goes with
    // the parsed document, once the lock is given up.
    Lock guard(lock);
    SwapTree(parsed);
}

void ZuXMLProject::ReadProjectFile(const std::string& path, std::string& bytes)
{
    const char* problem = nullptr;
    switch (platform::ReadRegularFile(path, bytes)) {
    case platform::FileRead::Read:
        return;
    case platform::FileRead::Missing:
        problem = "there is no file ";
        break;
    case platform::FileRead::NotAFile:
        problem = "not a file but a folder, a device or a pipe: ";
        break;
    case platform::FileRead::Unreadable:
        problem = "the file cannot be read: ";
        break;
    case platform::FileRead::TooLarge:
        problem = "the file is too large: ";
        break;
    }
    throw xmlexception(xmlexception::UnexpectedEnd, std::string(problem) + path);
}

std::string ZuXMLProject::ReadProblem(const xmlexception& error)
{
    std::string words = error.what();
    if (!error.GetContext().empty())
        words += ": " + error.GetContext();
    return words;
}

std::string ZuXMLProject::JoinFileLines(std::string bytes)
{
    // In place: a large file is not held twice.
    size_t to = 0;
    for (size_t from = 0; from < bytes.size(); ++from) {
        const char c = bytes[from];
        if (c == '\n')
            continue;
        if (c == '\r' && (from + 1 == bytes.size() || bytes[from + 1] == '\n'))
            continue;
        bytes[to++] = c;
    }
    bytes.resize(to);
    return bytes;
}

int ZuXMLProject::LoadFile(const std::string& path, std::string& error)
{
    try {
        std::string bytes;
        ReadProjectFile(path, bytes);
        LoadText(JoinFileLines(std::move(bytes)));
    } catch (const xmlexception& e) {
        error = "The file " + path + " is not a readable project: " + e.what();
        if (!e.GetContext().empty())
            error += " (" + e.GetContext() + ")";
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------- saving

void ZuXMLProject::WriteDocument(xmlostream& out) const
{
    Lock guard(lock);
    const xmltag* element = DocumentElement(GetRoot());
    if (element)
        xmlistream::WriteTag(out, element);
}

std::string ZuXMLProject::GetFileText() const
{
    // The file's CR LF line ends are written as such: values never hold a
    // raw line break (the writer escapes bytes 0x01 to 0x0F).
    xmlostream out(kFileLineEnd, kIndent);
    out.WriteDeclaration();
    WriteDocument(out);
    return out.TakeText();
}

int ZuXMLProject::SaveToStream(std::ostream& out) const
{
    std::string text = GetFileText();
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    return out.good() ? 0 : 1;
}

namespace {

// Takes a save's pieces into the temporary file and into the digest of the
// saved state as they come; after a failed write it takes no more.
class SaveSink : public xmlsink {
public:
    SaveSink(ZuXMLProject::FileOps& o, int f, ProjectReference::FileTextDigest* d) : ops(o), fd(f), digest(d) { }
    void Put(std::string_view piece) override
    {
        if (failed)
            return;
        if (!ops.Write(fd, piece.data(), piece.size())) {
            failed = true;
            error = errno;
            return;
        }
        if (digest)
            digest->Add(piece);
    }
    bool failed = false;
    int error = 0;  // errno of the failed write

private:
    ZuXMLProject::FileOps& ops;
    int fd;
    ProjectReference::FileTextDigest* digest;
};

// Makes the nodes, which belong to no parent now, the parent's children in
// their order; when one cannot be added, it and the rest are deleted.
void AdoptChildren(xmltag* parent, const std::vector<xmltag*>& children)
{
    for (size_t i = 0; i < children.size(); ++i) {
        try {
            parent->AddChild(children[i]);  // deletes that child when it throws
        } catch (...) {
            for (size_t rest = i + 1; rest < children.size(); ++rest)
                delete children[rest];
            throw;
        }
    }
}

}  // namespace

int ZuXMLProject::SaveToFile(const std::string& path, std::string& error, FileOps* ops, ProjectReference* written) const
{
    std::string target = path;
    for (char& c : target)
        if (c == '\\')
            c = '/';
    // The text goes to the file piece by piece as it is written: a text of
    // the whole file would be fresh memory as large as the file, which costs
    // more to touch than the writing itself.
    ProjectReference reference;
    const auto write = [&](int fd, FileOps& steps) {
        ProjectReference::FileTextDigest digest;
        SaveSink sink(steps, fd, written ? &digest : nullptr);
        {
            // The reference is the document's as written, whatever changes
            // it after.
            Lock guard(lock);
            xmlostream out(kFileLineEnd, kIndent);
            out.SetSink(&sink, kFilePiece);
            out.WriteDeclaration();
            WriteDocument(out);
            out.Flush();
            if (written && !sink.failed)
                reference.TakeWritten(*this, digest);
        }
        errno = sink.error;
        return !sink.failed;
    };
    if (platform::ReplaceFile(target, write, error, ops) != 0)
        return 1;
    if (written)
        *written = reference;
    return 0;
}

// ---------------------------------------------------------------- sections

namespace {

// Replaces each same-named child of settings by the incoming child's
// attributes and child elements; an incoming attribute only creates an empty
// attribute of its name where there is none.  The incoming children move
// over whole (the incoming tree is a parse of its own, dropped afterwards):
// a project's sections are most of it, and copying them node by node would
// cost as much as parsing them again.
void ReplaceSections(xmltag* settings, xmltag* incoming)
{
    for (xmltag* section : incoming->Children()) {
        if (section->markup || section->GetName().empty())
            continue;
        xmltag* target = settings->FindChild(section->GetName());
        if (target == nullptr) {
            target
                = new xmltag(section->GetKind() == xmltag_def::KindAttr ? xmltag_def::KindAttr : xmltag_def::KindElem,
                             settings, section->GetName());
            settings->AddChild(target);
        }
        target->Clear(true);
        const std::vector<xmltag*> moving = section->Children();
        section->Clear(false);
        AdoptChildren(target, moving);
    }
}

// Puts the sections that the incoming element names first, in its order,
// and the settings' other children after them in theirs: a project text
// merged keeps the order of the file it came from.
void TakeIncomingOrder(xmltag* settings, const xmltag* incoming)
{
    std::vector<xmltag*> order;
    for (const xmltag* section : incoming->Children()) {
        if (section->markup || section->GetName().empty())
            continue;
        xmltag* target = settings->FindChild(section->GetName());
        if (target && std::find(order.begin(), order.end(), target) == order.end())
            order.push_back(target);
    }
    const std::vector<xmltag*> before = settings->Children();
    for (xmltag* child : before)
        if (std::find(order.begin(), order.end(), child) == order.end())
            order.push_back(child);
    if (order == before)
        return;
    settings->Clear(false);
    AdoptChildren(settings, order);
}

}  // namespace

void ZuXMLProject::MergeSettingsText(const std::string& text)
{
    xmlistream parsed(text);
    MergeSections(FindSteps(parsed.GetRoot(), {"ZUVO", "NALO", "Settings"}), SectionOrder::Incoming);
}

void ZuXMLProject::MergeSections(xmltag* incoming, SectionOrder order)
{
    if (incoming == nullptr || !incoming->HasChildren())
        return;
    Lock guard(lock);
    // No read position may point into a section that is replaced.
    Rewind();
    NoteChange();
    xmltag* settings = Root()->FindOrCreatePath(GetRootPath(), false, true);
    ReplaceSections(settings, incoming);
    if (order == SectionOrder::Incoming)
        TakeIncomingOrder(settings, incoming);
}

void ZuXMLProject::ImportConfig(const std::string& answer)
{
    xmlistream parsed(answer + "</GetConfig>");
    MergeSections(FindSteps(parsed.GetRoot(), {"GetConfig", "D"}), SectionOrder::Kept);
}

int ZuXMLProject::BuildUploadSections(std::multimap<std::string, std::string>& sections,
                                      const std::map<std::string, std::string>& databaseOfSection) const
{
    sections.clear();
    Lock guard(lock);
    const xmltag* settings = GetRoot()->FindPath(GetRootPath());
    if (settings == nullptr)
        return 0;
    int tooLong = 0;
    for (const auto& [name, section] : settings->ChildrenByName()) {
        if (!IsElement(section))
            continue;
        auto database = databaseOfSection.find(name);
        if (database == databaseOfSection.end())
            continue;
        xmlostream out(kFileLineEnd, kIndent);
        xmlistream::WriteTag(out, section);
        std::string text = out.GetText(false);
        size_t column = 0;
        for (char c : text) {
            if (++column > kMaxUploadColumn)
                tooLong = 1;
            if (c == '\n')
                column = 0;
        }
        sections.emplace(database->second, std::move(text));
    }
    return tooLong;
}

void ZuXMLProject::SetCreatorStamp(const std::string& shortName, const std::string& longName)
{
    SetElementContent("/D/Advanced/Generator/Creator", StampText(shortName, longName));
}

void ZuXMLProject::SetModifierStamp(const std::string& shortName, const std::string& longName)
{
    SetElementContent("/D/Advanced/Generator/Modifier", StampText(shortName, longName));
}

// ---------------------------------------------------------------- configuration lists

void ZuXMLProject::AssembleFromFiles(std::istream& list, const std::string& folder)
{
    // The data files are ISO-8859-1 text like every file of the program.
    std::string text = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><ZUVO><NALO><Settings>";
    ListSections sections = ReadList(SplitListLines(ReadAll(list), "the configuration list"));
    for (const auto& [name, entries] : sections) {
        auto fileName = entries.find("FileName");
        if (fileName == entries.end())
            continue;
        std::string path = FindDataFile(folder, fileName->second);
        std::string bytes;
        if (path.empty() || !platform::ReadFileBytes(path, bytes))
            continue;
        for (const std::string& line : SplitListLines(bytes, fileName->second)) {
            if (line.empty() || line.find("[<SetConfig") != std::string::npos
                || line.find("</SetConfig>]") != std::string::npos)
                continue;
            text += line;
        }
    }
    text += "</Settings></NALO></ZUVO>";
    Lock guard(lock);
    LoadText(text);
}

// ---------------------------------------------------------------- reference

namespace {

// The element a copy's ToString writes: the root's first child in name order
// that is neither markup nor nameless.
const xmltag* FirstWrittenElement(const xmltag* root)
{
    for (const auto& [name, child] : root->ChildrenByName())
        if (!child->markup && !name.empty())
            return child;
    return nullptr;
}

}  // namespace

void ProjectReference::Take(const ZuXMLProject& document)
{
    Lock guard(document.GetLock());
    empty = !document.GetRoot()->HasChildren();
    // A copy's cursor is its root, wherever the document's is.
    digest = empty ? Digest128() : TextDigest::Of(document.ToStringFromRoot());
}

void ProjectReference::FileTextDigest::Add(std::string_view piece)
{
    if (!lineEnds || piece.empty())
        return;
    const char* from = piece.data();
    const char* const end = from + piece.size();
    // A CR that ended the last piece.
    if (carriageReturn) {
        carriageReturn = false;
        if (*from == '\n') {
            text.Add("\n");
            ++from;
        } else {
            text.Add("\r");
        }
    }
    // The writer's line ends are its only line breaks (values have those
    // bytes escaped, names cannot hold them).
    while (const void* found = std::memchr(from, '\n', static_cast<size_t>(end - from))) {
        const char* lineFeed = static_cast<const char*>(found);
        if (lineFeed == from || lineFeed[-1] != '\r') {
            lineEnds = false;  // not a text GetFileText gave
            return;
        }
        text.Add(std::string_view(from, static_cast<size_t>(lineFeed - 1 - from)));
        text.Add("\n");
        from = lineFeed + 1;
    }
    // A CR at the end may begin a line end that the next piece finishes.
    if (from != end && end[-1] == '\r') {
        text.Add(std::string_view(from, static_cast<size_t>(end - 1 - from)));
        carriageReturn = true;
    } else {
        text.Add(std::string_view(from, static_cast<size_t>(end - from)));
    }
}

bool ProjectReference::FileTextDigest::Result(Digest128& digest) const
{
    if (!lineEnds)
        return false;
    if (!carriageReturn) {
        digest = text.Result();
        return true;
    }
    TextDigest whole = text;
    whole.Add("\r");
    digest = whole.Result();
    return true;
}

void ProjectReference::TakeWritten(const ZuXMLProject& document, const std::string& fileText)
{
    FileTextDigest text;
    text.Add(fileText);
    TakeWritten(document, text);
}

void ProjectReference::TakeWritten(const ZuXMLProject& document, const FileTextDigest& fileText)
{
    Lock guard(document.GetLock());
    const xmltag* root = document.GetRoot();
    // The file holds the element a copy's text holds unless the root holds
    // elements beside the project; then the document is written again.  So
    // it is when the text is not CR LF throughout.
    Digest128 copy;
    if (!root->HasChildren() || DocumentElement(root) != FirstWrittenElement(root) || !fileText.Result(copy)) {
        Take(document);
        return;
    }
    empty = false;
    digest = copy;
}

void ProjectReference::Clear()
{
    empty = true;
    digest = Digest128();
}

bool ProjectReference::Matches(const ZuXMLProject& document) const
{
    const bool documentEmpty = !document.GetRoot()->HasChildren();
    if (documentEmpty || empty)
        return documentEmpty && empty;
    return TextDigest::Of(document.ToString()) == digest;
}
