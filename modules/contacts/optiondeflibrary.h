// The options file: the definitions that belong to the installation rather
// than to one project, the SMS gateways of the fixed network (family
// "SmsProviderFamily") and the service centres from which a device receives
// fixed-network SMS, per country (family "IncomingSMSCenter"):
//
//   <NALOOptionDef>
//    <OptionDef Version="2.0.2.136">
//     <OptionFamily Name="SmsProviderFamily">
//      <SmsProvider Name="..." Editable="1" Line="PSTN">
//       <Dialin _="..."/> <Type _="Script"/> ...
//      </SmsProvider>
//     </OptionFamily>
//     <OptionFamily Name="IncomingSMSCenter">
//      <Default Id="49"/>
//      <Provider Id="49" Name="Deutschland" Editable="1">
//       <SMSC1 Name="..." Value="..."/> ...
//      </Provider>
//     </OptionFamily>
//    </OptionDef>
//   </NALOOptionDef>
//
// The file is the user's: it lies in the user's configuration folder and is
// seeded from the copy in the program directory the first time it is needed
// (PrepareOptionsFile). A file that cannot be read whole (missing, empty, cut,
// not an options file) fails to load and is never written over; whatever
// this program does not know below "OptionDef" (families of other names,
// other elements) is kept and written back in its place.
//
// The library belongs to the options module's thread and takes no locks.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/zuxmlproject.h"
#include "platform/files.h"

class Book;
class xmlostream;
class xmltag;

// One part of the options file, read and written by its own class.
class OptionFamily {
public:
    explicit OptionFamily(const std::string& name) : name(name) { }
    virtual ~OptionFamily() = default;

    const std::string& GetName() const { return name; }

    // Reads the family's content from its "OptionFamily" element.
    virtual void ReadXml(const xmltag& family) = 0;
    // Writes the attribute "Name"; subclasses call it first and then write
    // their content. The writer stands inside the open "OptionFamily".
    virtual void WriteXml(xmlostream& out) const;

private:
    std::string name;
};

// One SMS gateway definition.
struct SmsProviderEntry {
    std::string Id;  // the book key when taken from a book; the Name when read from the file
    std::string Name;
    bool Editable = false;  // defined by the user; shipped or taken over otherwise
    std::string Line;       // "PSTN", "ISDN", "ISDN_PSTN" or "ISDN_FAX"
    std::string Dialin;
    std::string Type;          // "Script" or "SMS"
    std::string NumberFormat;  // "national" or "canonical"
    std::string Script;
    std::string SmsIsdn;
    std::string PagerIsdn;
    std::string SmsMedia;

    bool operator==(const SmsProviderEntry&) const = default;
};

// The family "SmsProviderFamily".
class SmsProvider : public OptionFamily {
public:
    static constexpr const char* FamilyName = "SmsProviderFamily";

    SmsProvider() : OptionFamily(FamilyName) { }

    // Walks the entries: the first one (null when there is none), then the
    // one after the entry last returned (null at the end).
    SmsProviderEntry* First();
    SmsProviderEntry* Next();
    const std::vector<std::unique_ptr<SmsProviderEntry>>& Entries() const { return entries; }
    void Append(const SmsProviderEntry& entry);

    // Replaces the entries by the book's providers, in key order (the
    // provider book of the options module). A null book changes nothing; an
    // empty one empties the family. A provider that is not editable is taken
    // only when the family already holds a non-editable entry of its name:
    // providers that came from a project cannot make themselves built-in.
    void SetFromBook(const Book* book);

    void ReadXml(const xmltag& family) override;
    void WriteXml(xmlostream& out) const override;

private:
    std::vector<std::unique_ptr<SmsProviderEntry>> entries;
    size_t cursor = 0;
};

// The service centres of one country.
struct SmsCenterEntry {
    std::string Id;  // a country code
    std::string Name;
    bool Editable = false;
    std::string Number[3];  // SMSC1 .. SMSC3
    std::string CenterName[3];

    bool operator==(const SmsCenterEntry&) const = default;
};

// The family "IncomingSMSCenter".
class IncomingSMSCenter : public OptionFamily {
public:
    static constexpr const char* FamilyName = "IncomingSMSCenter";

    IncomingSMSCenter() : OptionFamily(FamilyName) { }

    const std::vector<SmsCenterEntry>& Entries() const { return entries; }
    void Append(const SmsCenterEntry& entry) { entries.push_back(entry); }
    const std::string& GetDefaultId() const { return defaultId; }
    // Whether or not an entry has that Id.
    void SetDefaultId(const std::string& id) { defaultId = id; }

    // The fields of the first entry with the default Id; without one the out
    // arguments stay as they are.
    void GetDefaultCenter(bool& editable, std::string& number1, std::string& name1, std::string& number2,
                          std::string& name2, std::string& number3, std::string& name3) const;
    // Stores the six values into the first entry with the default Id
    // (whatever its Editable); nothing when there is none.
    void SetDefaultCenterNumbers(const std::string& number1, const std::string& name1, const std::string& number2,
                                 const std::string& name2, const std::string& number3, const std::string& name3);
    // Editable of the first entry with the default Id; false without one.
    bool IsDefaultEditable() const;

    void ReadXml(const xmltag& family) override;
    void WriteXml(xmlostream& out) const override;

private:
    const SmsCenterEntry* FindDefault() const;
    std::vector<SmsCenterEntry> entries;
    std::string defaultId;
};

class OptionDefLibrary {
public:
    static constexpr const char* Version = "2.0.2.136";

    OptionDefLibrary();
    ~OptionDefLibrary();
    OptionDefLibrary(const OptionDefLibrary&) = delete;
    OptionDefLibrary& operator=(const OptionDefLibrary&) = delete;

    // Reads the options file at the path (a program text). 0 loaded. 1 when
    // it cannot be read, is empty, cannot be parsed whole or holds no
    // "NALOOptionDef" with an "OptionDef": error then says why, no family is
    // loaded and no path is remembered, so Save never writes over the file.
    int Load(const std::string& path, std::string& error);
    // The library over a text, for checks and tests; the same rules, and no
    // path is remembered.
    int LoadText(const std::string& text, std::string& error);

    // The whole file text: declaration, line end "\n", one blank of indent.
    std::string Serialize() const;
    // Writes the file when its text differs from the last text written,
    // replaced as platform::ReplaceFile replaces a file (through a link, never
    // over a write-protected file). 0 written; 1 when nothing was written: without a loaded file, with an
    // unchanged text, or when the write failed, which error (when given)
    // then explains. A failed write leaves the old file whole and is tried
    // again at the next save.
    int Save(std::string* error = nullptr);

    OptionFamily* FindFamily(const std::string& name) const;
    SmsProvider* GetSmsProviderFamily() const;
    IncomingSMSCenter* GetIncomingSmsCenter() const;
    // Centre Id to centre Name (the first entry of an Id wins), and the
    // default Id; null, with defaultId untouched, without the family.
    std::unique_ptr<std::map<std::string, std::string>> GetIncomingSmsCenterChoices(std::string& defaultId) const;

    // The provider family, appended empty to a loaded file that has none,
    // so that providers can be kept; null while no file is loaded.
    SmsProvider* ProvideSmsProviderFamily();

    const std::string& GetFileName() const { return fileName; }
    size_t FamilyCount() const;
    // The steps of a save (tests make single steps fail).
    void SetFileOps(platform::FileOps* ops) { fileOps = ops; }

private:
    // A child of "OptionDef" in file order: a family this program reads, or
    // a node it keeps as it was read.
    struct Part {
        std::unique_ptr<OptionFamily> family;
        std::unique_ptr<xmltag> kept;
    };
    void Reset();

    std::vector<Part> parts;
    std::string fileName;
    std::string lastWritten;
    platform::FileOps* fileOps = nullptr;  // not owned
};

// The path of the user's options file: folder + "/" + file name. When no
// file is there yet, the folder is made and the file seeded with the bytes
// of the copy of that name in the program directory. 0 with path set; 1 with
// error set when there is no copy to seed from or it cannot be written.
// A file that is there is used as it is, whatever it holds.
int PrepareOptionsFile(const std::string& userFolder, const std::string& programDir, const std::string& fileName,
                       std::string& path, std::string& error);

// The user's configuration folder: where the user settings store lives.
std::string UserOptionsFolder();

// The options module's start: the user's options file made ready
// (PrepareOptionsFile) and loaded, with a provider family to keep providers
// in. 0 loaded; 1 with error set, the library then holds nothing and never
// writes.
int OpenOptionsFile(OptionDefLibrary& library, const std::string& userFolder, const std::string& programDir,
                    const std::string& fileName, std::string& error);
