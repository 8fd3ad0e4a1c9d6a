/*
 * Reads the options file into an ordered list of parts and writes it back. Two kinds of families
 * become objects that can be edited; every other element under "OptionDef" is kept as a copied
 * tag, so it survives a save in its old place. OpenOptionsFile is the way in: it makes sure the
 * user has a copy, loads it and adds a provider family if there is none. Save serializes the parts
 * and replaces the file, which needs the file name that a successful Load leaves behind. Pointers
 * to families belong to the library and end with the next Reset or Load.
 */
#include "modules/contacts/optiondeflibrary.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "core/xml.h"
#include "framework/book.h"
#include "platform/files.h"
#include "platform/settingsstore.h"

namespace {

// The items of the options module's provider book.
constexpr const char* kId = "SmsProviderId";
constexpr const char* kName = "SmsProviderName";
constexpr const char* kEditable = "SmsProviderEditable";
constexpr const char* kLine = "SmsProviderLine";
constexpr const char* kDialin = "SmsProviderDialin";
constexpr const char* kType = "SmsProviderType";
constexpr const char* kNumberFormat = "SmsProviderNumberFormat";
constexpr const char* kScript = "SmsProviderScript";
constexpr const char* kSmsIsdn = "SmsProviderSmsIsdn";
constexpr const char* kPagerIsdn = "SmsProviderPagerIsdn";
constexpr const char* kSmsMedia = "SmsProviderSmsMedia";

// A node with markup set is passed over even though its kind is element.
bool IsElement(const xmltag* node) { return node->GetKind() == xmltag_def::KindElem && !node->markup; }

// The first child element of exactly that name, or null.
const xmltag* ChildElement(const xmltag& parent, const std::string& name)
{
    for (const xmltag* child : parent.Children())
        if (IsElement(child) && child->GetName() == name)
            return child;
    return nullptr;
}

// The value of an attribute; empty when it is missing.
std::string Attribute(const xmltag& element, const std::string& name)
{
    // A missing attribute and an empty one look the same to the caller.
    for (const xmltag* child : element.Children())
        if (child->GetKind() == xmltag_def::KindAttr && child->GetName() == name)
            return child->text;
    return std::string();
}

// The "_" attribute of a child element; empty when the element is missing.
std::string ValueOf(const xmltag& parent, const std::string& element)
{
    const xmltag* child = ChildElement(parent, element);
    return child ? Attribute(*child, "_") : std::string();
}

// A flag as the file writes it: its leading decimal digits, an optional
// sign first, are a number other than 0.
bool FlagOf(const std::string& text) { return std::atoi(text.c_str()) != 0; }

void WriteValue(xmlostream& out, const char* element, const std::string& value)
{
    // Leaving out empty values loses nothing, as ValueOf reads a missing element as an empty
    // string.
    if (!value.empty())
        out << XmlHead(element) << XmlAttr("_") << value << XmlFoot();
}

std::string ValueIn(const Entity& entity, const char* id) { return entity.GetProperty(id).GetValue(); }

}  // namespace

// ---------------------------------------------------------------- OptionFamily

void OptionFamily::WriteXml(xmlostream& out) const { out << XmlAttr("Name") << name; }

// ---------------------------------------------------------------- SmsProvider

SmsProviderEntry* SmsProvider::First()
{
    cursor = 0;
    return entries.empty() ? nullptr : entries[0].get();
}

// With two entries, First gives entry 0 and Next gives entry 1. The following Next sets the cursor
// to 2 and returns null, and so do later calls until First starts again.
SmsProviderEntry* SmsProvider::Next()
{
    if (cursor + 1 >= entries.size()) {
        cursor = entries.size();
        return nullptr;
    }
    return entries[++cursor].get();
}

void SmsProvider::Append(const SmsProviderEntry& entry)
{
    // Entries are held by pointer, so one handed out by First or Next stays valid when the vector
    // grows.
    entries.push_back(std::make_unique<SmsProviderEntry>(entry));
}

// Makes the list follow the book: entries missing from the book are dropped, and the order becomes
// the book's. A null book changes nothing.
void SmsProvider::SetFromBook(const Book* book)
{
    if (book == nullptr)
        return;
    // Collected apart from entries, because the test for built-in providers below still needs the
    // old list.
    std::vector<std::unique_ptr<SmsProviderEntry>> taken;
    for (const auto& [key, entity] : *book) {
        auto entry = std::make_unique<SmsProviderEntry>();
        entry->Id = ValueIn(*entity, kId);
        entry->Name = ValueIn(*entity, kName);
        entry->Editable = FlagOf(ValueIn(*entity, kEditable));
        entry->Line = ValueIn(*entity, kLine);
        entry->Dialin = ValueIn(*entity, kDialin);
        entry->Type = ValueIn(*entity, kType);
        entry->NumberFormat = ValueIn(*entity, kNumberFormat);
        entry->Script = ValueIn(*entity, kScript);
        entry->SmsIsdn = ValueIn(*entity, kSmsIsdn);
        entry->PagerIsdn = ValueIn(*entity, kPagerIsdn);
        entry->SmsMedia = ValueIn(*entity, kSmsMedia);
        // The book cannot bring in a new built-in provider. One that is not editable is taken only
        // if the old list has a non-editable entry of the same name; otherwise it is left out.
        // Editable entries are taken without a test.
        if (!entry->Editable) {
            bool builtIn = false;
            for (const auto& old : entries)
                if (!old->Editable && old->Name == entry->Name) {
                    builtIn = true;
                    break;
                }
            if (!builtIn)
                continue;
        }
        taken.push_back(std::move(entry));
    }
    // After the swap taken holds the old entries and destroys them on return, so pointers from an
    // earlier First or Next are no longer valid.
    entries.swap(taken);
    // Placed past the end, so Next returns null until First is called.
    cursor = entries.size();
}

void SmsProvider::ReadXml(const xmltag& family)
{
    // Reading replaces the list and does not add to it.
    entries.clear();
    for (const xmltag* child : family.Children()) {
        if (!IsElement(child) || child->GetName() != "SmsProvider")
            continue;
        auto entry = std::make_unique<SmsProviderEntry>();
        // Name, Editable and Line are attributes of the provider itself; the remaining values sit
        // in child elements, each in its "_" attribute. WriteXml has to keep this division.
        entry->Name = Attribute(*child, "Name");
        entry->Editable = FlagOf(Attribute(*child, "Editable"));
        entry->Line = Attribute(*child, "Line");
        entry->Dialin = ValueOf(*child, "Dialin");
        entry->Type = ValueOf(*child, "Type");
        entry->NumberFormat = ValueOf(*child, "NumberFormat");
        entry->Script = ValueOf(*child, "Script");
        entry->SmsIsdn = ValueOf(*child, "SMS_ISDN");
        entry->SmsMedia = ValueOf(*child, "SMS_Media");
        entry->PagerIsdn = ValueOf(*child, "Pager_ISDN");
        // The file has no id of its own, so the name serves as one. WriteXml does not write Id, so
        // one that differs from the name does not come back on the next load.
        entry->Id = entry->Name;
        entries.push_back(std::move(entry));
    }
    cursor = entries.size();
}

void SmsProvider::WriteXml(xmlostream& out) const
{
    // Must come first: it adds the "Name" attribute to the element that Serialize has just opened,
    // and attributes cannot follow child elements.
    OptionFamily::WriteXml(out);
    for (const auto& entry : entries) {
        out << XmlHead("SmsProvider") << XmlAttr("Name") << entry->Name << XmlAttr("Editable") << entry->Editable
            << XmlAttr("Line") << entry->Line;
        WriteValue(out, "Dialin", entry->Dialin);
        WriteValue(out, "Type", entry->Type);
        WriteValue(out, "NumberFormat", entry->NumberFormat);
        WriteValue(out, "Script", entry->Script);
        WriteValue(out, "SMS_ISDN", entry->SmsIsdn);
        WriteValue(out, "Pager_ISDN", entry->PagerIsdn);
        WriteValue(out, "SMS_Media", entry->SmsMedia);
        out << XmlFoot();
    }
}

// ---------------------------------------------------------------- IncomingSMSCenter

const SmsCenterEntry* IncomingSMSCenter::FindDefault() const
{
    // With duplicate ids the first entry wins. If defaultId names no entry, the result is null and
    // the callers do nothing or answer false.
    for (const SmsCenterEntry& entry : entries)
        if (entry.Id == defaultId)
            return &entry;
    return nullptr;
}

// Without a default centre none of the arguments is touched, so the caller has to give them, above
// all editable, a value beforehand.
void IncomingSMSCenter::GetDefaultCenter(bool& editable, std::string& number1, std::string& name1, std::string& number2,
                                         std::string& name2, std::string& number3, std::string& name3) const
{
    const SmsCenterEntry* entry = FindDefault();
    if (entry == nullptr)
        return;
    editable = entry->Editable;
    number1 = entry->Number[0];
    name1 = entry->CenterName[0];
    number2 = entry->Number[1];
    name2 = entry->CenterName[1];
    number3 = entry->Number[2];
    name3 = entry->CenterName[2];
}

void IncomingSMSCenter::SetDefaultCenterNumbers(const std::string& number1, const std::string& name1,
                                                const std::string& number2, const std::string& name2,
                                                const std::string& number3, const std::string& name3)
{
    // FindDefault is const, but the entry belongs to this non-const object, so casting the const
    // away is legal here. Whether the numbers may be edited is answered by IsDefaultEditable and
    // not tested in this method.
    auto* entry = const_cast<SmsCenterEntry*>(FindDefault());
    if (entry == nullptr)
        return;
    entry->Number[0] = number1;
    entry->CenterName[0] = name1;
    entry->Number[1] = number2;
    entry->CenterName[1] = name2;
    entry->Number[2] = number3;
    entry->CenterName[2] = name3;
}

bool IncomingSMSCenter::IsDefaultEditable() const
{
    const SmsCenterEntry* entry = FindDefault();
    return entry != nullptr && entry->Editable;
}

void IncomingSMSCenter::ReadXml(const xmltag& family)
{
    // The position in this array is the index into Number and CenterName, so "SMSC2" fills index
    // 1. WriteXml uses the same order.
    static const char* const centres[3] = {"SMSC1", "SMSC2", "SMSC3"};
    for (const xmltag* child : family.Children()) {
        if (!IsElement(child))
            continue;
        if (child->GetName() == "Default") {
            defaultId = Attribute(*child, "Id");
        } else if (child->GetName() == "Provider") {
            SmsCenterEntry entry;
            entry.Id = Attribute(*child, "Id");
            entry.Name = Attribute(*child, "Name");
            entry.Editable = FlagOf(Attribute(*child, "Editable"));
            for (int i = 0; i < 3; ++i) {
                // A missing centre leaves its number and name empty and does not move the later
                // ones up.
                if (const xmltag* centre = ChildElement(*child, centres[i])) {
                    entry.Number[i] = Attribute(*centre, "Value");
                    entry.CenterName[i] = Attribute(*centre, "Name");
                }
            }
            // Adds to the entries already there; LoadText calls this on a newly made object, so
            // the list starts empty.
            entries.push_back(entry);
        }
    }
}

void IncomingSMSCenter::WriteXml(xmlostream& out) const
{
    static const char* const centres[3] = {"SMSC1", "SMSC2", "SMSC3"};
    OptionFamily::WriteXml(out);
    out << XmlHead("Default") << XmlAttr("Id") << defaultId << XmlFoot();
    for (const SmsCenterEntry& entry : entries) {
        out << XmlHead("Provider") << XmlAttr("Id") << entry.Id << XmlAttr("Name") << entry.Name << XmlAttr("Editable")
            << entry.Editable;
        // An editable provider gets all three centres, even empty ones. One that is not editable
        // gets just those with a number: with only Number[0] set, "SMSC1" is written and the other
        // two are left out.
        for (int i = 0; i < 3; ++i)
            if (entry.Editable || !entry.Number[i].empty())
                out << XmlHead(centres[i]) << XmlAttr("Name") << entry.CenterName[i] << XmlAttr("Value")
                    << entry.Number[i] << XmlFoot();
        out << XmlFoot();
    }
}

// ---------------------------------------------------------------- OptionDefLibrary

OptionDefLibrary::OptionDefLibrary() = default;

OptionDefLibrary::~OptionDefLibrary() = default;

// Destroys the families, so pointers from FindFamily and the other getters must not be used after
// this.
void OptionDefLibrary::Reset()
{
    parts.clear();
    fileName.clear();
}

int OptionDefLibrary::Load(const std::string& path, std::string& error)
{
    Reset();
    std::string bytes;
    if (!platform::ReadFileBytes(path, bytes)) {
        error = "The options file " + path + " cannot be read.";
        return 1;
    }
    if (LoadText(bytes, error) != 0) {
        error = "The options file " + path + ": " + error;
        return 1;
    }
    // Set last, because LoadText resets the library and would clear it. After a failed load the
    // name stays empty, and Save then refuses to write.
    fileName = path;
    return 0;
}

int OptionDefLibrary::LoadText(const std::string& text, std::string& error)
{
    // The old content is gone even if the text turns out to be unusable. A library filled from
    // text alone has no file name and cannot be saved.
    Reset();
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
        error = "the file is empty.";
        return 1;
    }
    // Filled apart from parts, so an exception halfway through leaves the library empty and not
    // half filled.
    std::vector<Part> read;
    try {
        xmlistream document(text);
        const xmltag* root = ChildElement(*document.GetRoot(), "NALOOptionDef");
        const xmltag* definition = root ? ChildElement(*root, "OptionDef") : nullptr;
        if (definition == nullptr) {
            error = "the file holds no \"NALOOptionDef\" with an \"OptionDef\".";
            return 1;
        }
        for (const xmltag* child : definition->Children()) {
            // Comments and text directly under "OptionDef" are skipped here and so are not written
            // back.
            if (!IsElement(child) || child->GetName().empty())
                continue;
            Part part;
            // The name stays empty for elements other than "OptionFamily", which sends them down
            // the path of kept tags, as it does families of an unknown name.
            const std::string name = child->GetName() == "OptionFamily" ? Attribute(*child, "Name") : std::string();
            if (name == IncomingSMSCenter::FamilyName)
                part.family = std::make_unique<IncomingSMSCenter>();
            else if (name == SmsProvider::FamilyName)
                part.family = std::make_unique<SmsProvider>();
            // From here on a part has either family or kept, and Serialize relies on that. The
            // kept tag is a copy because the document ends with the try block.
            if (part.family)
                part.family->ReadXml(*child);
            else
                part.kept = std::make_unique<xmltag>(*child);
            read.push_back(std::move(part));
        }
    } catch (const xmlexception& e) {
        error = std::string("the file cannot be read whole: ") + e.what();
        if (!e.GetContext().empty())
            error += " (" + e.GetContext() + ")";
        return 1;
    }
    parts.swap(read);
    return 0;
}

std::string OptionDefLibrary::Serialize() const
{
    xmlostream out("\n", " ");
    out.WriteDeclaration();
    // The version written is this constant, whatever the file carried, as LoadText does not read
    // it.
    out << XmlHead("NALOOptionDef") << XmlHead("OptionDef") << XmlAttr("Version") << Version;
    for (const Part& part : parts) {
        if (part.family) {
            // Only the head is written here; WriteXml goes on with the attributes while the
            // element is still open.
            out << XmlHead("OptionFamily");
            part.family->WriteXml(out);
            out << XmlFoot();
        } else {
            xmlistream::WriteTag(out, part.kept.get());
        }
    }
    // Closes "OptionDef" and then "NALOOptionDef".
    out << XmlFoot() << XmlFoot();
    return out.TakeText();
}

// Returns 0 only when the file was written. The result 1 also covers a missing file name and
// unchanged text, and error is filled just when the write itself failed.
int OptionDefLibrary::Save(std::string* error)
{
    if (fileName.empty())
        return 1;
    std::string text = Serialize();
    // Compared with the text this library last wrote, not with the file it loaded, so the first
    // save writes even without an edit.
    if (text.empty() || text == lastWritten)
        return 1;
    std::string why;
    if (platform::ReplaceFileContents(fileName, text, why, fileOps) != 0) {
        if (error)
            *error = why;
        return 1;
    }
    // Remembered only after success, so a failed write is tried again on the next call.
    lastWritten = std::move(text);
    return 0;
}

OptionFamily* OptionDefLibrary::FindFamily(const std::string& name) const
{
    for (const Part& part : parts)
        if (part.family && part.family->GetName() == name)
            return part.family.get();
    return nullptr;
}

SmsProvider* OptionDefLibrary::GetSmsProviderFamily() const
{
    // A missing family needs no test, since dynamic_cast turns null into null.
    return dynamic_cast<SmsProvider*>(FindFamily(SmsProvider::FamilyName));
}

IncomingSMSCenter* OptionDefLibrary::GetIncomingSmsCenter() const
{
    return dynamic_cast<IncomingSMSCenter*>(FindFamily(IncomingSMSCenter::FamilyName));
}

std::unique_ptr<std::map<std::string, std::string>>
OptionDefLibrary::GetIncomingSmsCenterChoices(std::string& defaultId) const
{
    const IncomingSMSCenter* family = GetIncomingSmsCenter();
    // Null tells the caller that the file has no such family; defaultId is then left unchanged.
    if (family == nullptr)
        return nullptr;
    // The map orders the choices by id, not by their place in the file. For a duplicate id emplace
    // keeps the first name, which agrees with FindDefault.
    auto choices = std::make_unique<std::map<std::string, std::string>>();
    for (const SmsCenterEntry& entry : family->Entries())
        choices->emplace(entry.Id, entry.Name);
    defaultId = family->GetDefaultId();
    return choices;
}

SmsProvider* OptionDefLibrary::ProvideSmsProviderFamily()
{
    if (SmsProvider* family = GetSmsProviderFamily())
        return family;
    // No file name means that nothing was loaded, so there is no file the new family could be
    // saved to.
    if (fileName.empty())
        return nullptr;
    Part part;
    part.family = std::make_unique<SmsProvider>();
    // Taken before the part is moved and still valid afterwards, because the move hands on the
    // pointer and leaves the object where it is.
    auto* family = static_cast<SmsProvider*>(part.family.get());
    parts.push_back(std::move(part));
    return family;
}

size_t OptionDefLibrary::FamilyCount() const
{
    // Counts the families that were turned into objects; kept tags are not included, even if they
    // are "OptionFamily" elements.
    size_t n = 0;
    for (const Part& part : parts)
        n += part.family ? 1 : 0;
    return n;
}

// ---------------------------------------------------------------- the file's place

int PrepareOptionsFile(const std::string& userFolder, const std::string& programDir, const std::string& fileName,
                       std::string& path, std::string& error)
{
    // Trailing slashes go, so "/home/u//" becomes "/home/u" and the name below gets exactly one.
    // The size test stops before a lone "/" is removed.
    std::string folder = userFolder;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    const std::string wanted = folder + "/" + fileName;
    struct stat st;
    // A copy the user already has is used as it is and not compared with the shipped file, so
    // edits survive.
    if (::stat(platform::ToNativePath(wanted).c_str(), &st) == 0) {
        path = wanted;
        return 0;
    }
    std::string dir = programDir;
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    // Read before the folder is made, so that a missing shipped file does not leave an empty
    // folder behind.
    std::string shipped;
    if (!platform::ReadFileBytes(dir + fileName, shipped)) {
        error = "There is no options file " + fileName + " in " + dir + " to start the user's copy from.";
        return 1;
    }
    // With the error code the call does not throw for file system errors, and a folder that
    // already exists counts as success.
    std::error_code ec;
    std::filesystem::create_directories(platform::ToNativePath(folder), ec);
    if (ec) {
        error = "The folder " + folder + " cannot be made (" + ec.message() + ").";
        return 1;
    }
    if (platform::ReplaceFileContents(wanted, shipped, error) != 0)
        return 1;
    // Set only when the copy is in place; on every failure path keeps its old value.
    path = wanted;
    return 0;
}

std::string UserOptionsFolder()
{
    platform::IniSettingsStore store;
    // The options file is kept in the same folder as the program's settings file.
    return platform::FromNativePath(platform::FolderOfPath(store.FilePath()));
}

int OpenOptionsFile(OptionDefLibrary& library, const std::string& userFolder, const std::string& programDir,
                    const std::string& fileName, std::string& error)
{
    std::string path;
    if (fileName.empty()) {
        error = "No options file is named.";
        return 1;
    }
    if (PrepareOptionsFile(userFolder, programDir, fileName, path, error) != 0)
        return 1;
    if (library.Load(path, error) != 0)
        return 1;
    // Has to follow Load, which sets the file name this call depends on. Afterwards
    // GetSmsProviderFamily finds a family even if the file had none; it reaches the disk with the
    // next Save.
    library.ProvideSmsProviderFamily();
    return 0;
}
