// A save writes only the records that changed since the book wrote or read
// them.  Here every shipped book form goes through seeded random steps (edits,
// presence, additions, removals, renames, a removal taken back, reads, changes
// another module makes to the document); after each step the book saves
// with what it knows, and a copy of it, which knows nothing and so writes
// every record, saves into a copy of the document as it stood before: both
// documents must hold the same text, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/xml.h"
#include "framework/book.h"
#include "framework/entity.h"
#include "framework/formdef.h"
#include "framework/forms.h"
#include "framework/zuxmlproject.h"
#include "tests/support/generatedproject.h"
#include "tests/support/moduleharness.h"
#include "tests/support/watchdog.h"
#include "tests/support/xmltext.h"

namespace {

// One book as its module keeps it.  A base names the records written item
// by item below base + "/" + key (removals by the pattern base + "/*"), as
// the variable module writes its process variables; without one the book
// reads and writes itself.
struct BookCase {
    const char* name;
    int module;
    const char* form;
    const char* book;
    const char* keyPrefix;
    int32_t firstKey;
    const char* keptOut;
    const char* base = "";
    std::vector<std::string> itemsBelowBase = {};
};

const std::vector<BookCase>& Cases()
{
    static const std::vector<BookCase> cases = {
        {"Product", 5, "Product", "ProductBook", "Product_", 0, ""},
        {"Contact", 2, "Contact", "AddressBook", "Contact_", 0, "OA"},
        {"Message", 6, "Message", "MessageBook", "Message_", 0, "LocationText"},
        {"Alarm", 3, "Alarm", "AlarmBook", "Alarm_", 0, ""},
        {"Switch", 10, "Switch", "SwitchBook", "Switch_", 0, ""},
        {"EventHandler", 4, "EventHandler", "EventHandlerBook", "EH_", 0, ""},
        {"EventState", 4, "EventState", "EventStateBook", "ES_", 0, ""},
        {"MessageJobTemplate", 4, "MJT", "MJTBook", "MJT_", 0, ""},
        {"IncomingCallTrigger", 4, "ICT", "ICTBook", "No", 1, ""},
        {"SmsProvider", 11, "SmsOutGateways", "SmsProviderBook", "SmsProvider_", 0, ""},
        {"ProcessVariable",
         9,
         "Variable",
         "VariableBook",
         "Variable_",
         0,
         "",
         "/D/ProcessVars",
         {"VariableProcess", "VariableName", "VariableSystem"}},
    };
    return cases;
}

// The forms of every module of the shipped bundle, by module id.
class ShippedForms {
public:
    ShippedForms()
    {
        const xmlistream bundle(moduletest::BundleText());
        const xmltag* def = bundle.GetRoot()->FindChild("BundleDef");
        if (def == nullptr)
            return;
        for (const xmltag* module : def->Children()) {
            const xmltag* id = module->FindChild("ModuleId");
            const xmltag* forms = module->FindChild("Forms");
            if (module->GetName() != "ModuleDef" || id == nullptr || forms == nullptr)
                continue;
            xmlistream reader(forms);
            Forms read;
            read.ReadXml(reader);
            for (FormEntry& entry : read.GetEntries())
                byModule.emplace(DefinitionNumber(id->text), entry.form);
        }
    }
    const FormDef* Find(int module, const std::string& id) const
    {
        const auto [first, last] = byModule.equal_range(module);
        for (auto it = first; it != last; ++it)
            if (it->second.Id == id)
                return &it->second;
        return nullptr;
    }
    const std::multimap<int, FormDef>& All() const { return byModule; }

private:
    std::multimap<int, FormDef> byModule;
};

const ShippedForms& Shipped()
{
    static const ShippedForms forms;
    return forms;
}

std::string Sanitised(std::string name)
{
    ZuXMLProject::SanitiseName(name);
    return name;
}

bool IsContent(const FormItem& item)
{
    return item.Path.size() >= 2 && item.Path.compare(item.Path.size() - 2, 2, "/$") == 0;
}

// Items a user or a module gives values: everything but the key and the
// buttons, pictures and fixed texts of the form.
bool IsValueItem(const FormItem& item)
{
    return !item.Key && item.Type != FormItem::TypeButtons && item.Type != FormItem::TypeShape
        && item.Type != FormItem::TypeText;
}

// The first line the two texts differ in, both sides shown.
std::string FirstDifference(const std::string& stamped, const std::string& full)
{
    std::istringstream a(stamped);
    std::istringstream b(full);
    std::string lineA;
    std::string lineB;
    for (int line = 1;; ++line) {
        const bool moreA = static_cast<bool>(std::getline(a, lineA));
        const bool moreB = static_cast<bool>(std::getline(b, lineB));
        for (std::string* text : {&lineA, &lineB})
            if (!text->empty() && text->back() == '\r')
                text->pop_back();
        if (!moreA && !moreB)
            return "no line differs";
        if (moreA != moreB || lineA != lineB)
            return "line " + std::to_string(line) + "\n  stamped save: " + (moreA ? lineA : "(end)")
                + "\n  full write:   " + (moreB ? lineB : "(end)");
    }
}

// One seeded run over one book: the document, the book and what was done.
class RandomRun {
public:
    RandomRun(const BookCase& c, const FormDef& form, uint32_t seed)
        : c(c), rng(seed), book(c.book, c.keyPrefix, c.firstKey)
    {
        book.SetFormDef(form);
        if (*c.keptOut)
            book.KeepOut(c.keptOut);
    }

    // The generated project with a few records of the book's form added
    // through a book of its own, saved and read into the book under test.
    void Start()
    {
        doc.LoadText(start);
        Book seeding(book);
        Read(seeding);
        for (int i = 0; i < 2; ++i)
            seeding.AddEntity(NewRecord(seeding));
        Write(seeding, doc);
        Read(book);
        done.push_back("start: " + std::to_string(book.size()) + " records read");
    }

    // One random step, then both writes; false (and a test failure that
    // names the seed and the steps so far) when the documents differ.
    bool Step(int index, uint32_t seed)
    {
        done.push_back(std::to_string(index) + ": " + RandomStep());
        ZuXMLProject full(doc);
        Book everything(book);
        Write(everything, full);
        Write(book, doc);
        const std::string stamped = doc.GetFileText();
        const std::string expected = full.GetFileText();
        if (stamped == expected)
            return true;
        std::string steps;
        for (const std::string& step : done)
            steps += "\n  " + step;
        ADD_FAILURE() << c.name << ", seed " << seed << ": the save that skips records standing as written "
                      << "differs from a full write after step " << index << steps << "\nfirst difference at "
                      << FirstDifference(stamped, expected);
        return false;
    }

private:
    uint32_t Pick(size_t n) { return n == 0 ? 0 : uint32_t(rng() % n); }
    template <class T>
    const T& PickOf(const std::vector<T>& v)
    {
        return v[Pick(v.size())];
    }
    bool Chance(int percent) { return Pick(100) < uint32_t(percent); }

    bool BelowBase() const { return *c.base != '\0'; }

    void Read(Book& into)
    {
        if (!BelowBase()) {
            into.ReadProject(doc);
            return;
        }
        into.Clear();
        std::vector<std::string> names;
        doc.ListChildNames(c.base, names);
        for (const std::string& name : names) {
            auto entity = std::make_unique<Entity>(name, into.GetFormDef());
            for (const std::string& id : c.itemsBelowBase)
                doc.ReadKeyedItem(c.base, *entity, id);
            into.AddEntity(entity.release());
        }
    }

    void Write(Book& from, ZuXMLProject& to)
    {
        if (!BelowBase()) {
            from.WriteProject(to);
            return;
        }
        from.WriteRemovals(to, std::string(c.base) + "/*");
        for (const auto& [key, entity] : from)
            for (const std::string& id : c.itemsBelowBase)
                to.WriteKeyedItem(c.base, *entity, id);
    }

    // Items of the form that a record's value can be given to.
    std::vector<const FormItem*> ValueItems(bool placedOnly) const
    {
        std::vector<const FormItem*> items;
        for (const FormItem& item : *book.GetFormDef()) {
            if (!IsValueItem(item) || (placedOnly && item.Path.empty()))
                continue;
            if (BelowBase() && placedOnly
                && std::find(c.itemsBelowBase.begin(), c.itemsBelowBase.end(), item.Id) == c.itemsBelowBase.end())
                continue;
            items.push_back(&item);
        }
        return items;
    }

    // A value the item takes: one of its choices, a number in its range, a
    // short text of its kind; also its defaults and, for the item that
    // names the record, the record's key.
    std::string ValueFor(const FormItem& item, const std::string& key)
    {
        std::vector<std::string> values;
        if (IsContent(item)) {
            values = {"<Set _=\"/Process/IO/DO1\" value=\"1\"/>",
                      "<SendMail _=\"MessageJobTemplates/Alarm_0\"/><Set _=\"/Process/IO/DO2\" value=\"0\"/>",
                      "<Get _=\"/Process/IO/DI1\"/>", "The door is open."};
        } else if (!item.Selections.empty()) {
            for (const FormSelection& selection : item.Selections)
                values.push_back(selection.Value);
        } else {
            switch (item.Type) {
            case FormItem::TypeCheck:
                values = {"0", "1"};
                break;
            case FormItem::TypeNumber:
            case FormItem::TypeSigned: {
                int low = item.Type == FormItem::TypeSigned ? -99 : 0;
                int high = 99;
                if (const size_t dash = item.Format.find('-', 1); dash != std::string::npos && item.Format[0] != '^') {
                    low = DefinitionNumber(item.Format.substr(0, dash));
                    high = DefinitionNumber(item.Format.substr(dash + 1));
                }
                for (int i = 0; i < 3; ++i)
                    values.push_back(std::to_string(low + int(Pick(size_t(high - low + 1)))));
                break;
            }
            case FormItem::TypeHex:
                values = {"0A", "FF", "1"};
                break;
            case FormItem::TypeTimeSpan:
            case FormItem::TypeTimeSpanPollRate:
                values = {"50ms", "1s", "2m"};
                break;
            case FormItem::TypeEmail:
            case FormItem::TypeExpressEmail:
                values = {"a@example.org", "b.c@example.com"};
                break;
            case FormItem::TypePhone:
                values = {"0711123456", "+49-711-1234"};
                break;
            default:
                values = {"Pump 1",
                          "a & b",
                          "<x>",
                          "\"quoted\"",
                          "Gr\xf6\xdf"
                          "e",
                          " lead",
                          "Level 2",
                          "x",
                          "171234",
                          "",
                          "/Process/PV/Variable_1"};
                break;
            }
        }
        values.push_back(item.Default);
        if (item.ZuXMLDefault.empty() || item.ZuXMLDefault[0] != '#')
            values.push_back(item.ZuXMLDefault);
        if (item.VisualKey)
            values.push_back(key);
        // Only what the item accepts; an item whose choices its module
        // fills at run time takes any of them.
        std::vector<std::string> valid;
        for (const std::string& value : values)
            if (item.IsValid(value))
                valid.push_back(value);
        if (!valid.empty())
            values.swap(valid);
        std::string value = PickOf(values);
        if (!item.Prefix.empty() && Chance(30))
            value = item.Prefix + value;
        if (item.MaxLength > 0 && value.size() > size_t(item.MaxLength))
            value.resize(size_t(item.MaxLength));
        return value;
    }

    void EditValue(Entity& entity, const std::string& key, std::string& what)
    {
        const std::vector<const FormItem*> items = ValueItems(false);
        if (items.empty())
            return;
        const FormItem& item = *PickOf(items);
        if (item.Dynamic && Chance(25)) {
            const bool present = !entity.IsPresent(item.Id);
            const bool loadDefault = Chance(50);
            entity.SetPresent(item.Id, present, loadDefault);
            what += " " + item.Id + (present ? " present" : " absent") + (loadDefault ? " (default)" : "");
            return;
        }
        const std::string value = ValueFor(item, key);
        entity.SetValue(item.Id, value);
        what += " " + item.Id + "='" + value + "'";
    }

    Entity* NewRecord(Book& into)
    {
        auto entity = std::make_unique<Entity>(into.GetFormDef());
        std::string ignored;
        for (int i = 0, n = 1 + int(Pick(4)); i < n; ++i)
            EditValue(*entity, into.NewKey(), ignored);
        return entity.release();
    }

    // A book key chosen at random; "" when the book is empty.
    std::string AnyKey()
    {
        if (book.empty())
            return std::string();
        auto it = book.begin();
        std::advance(it, Pick(book.size()));
        return it->first;
    }

    // A key to rename to, add under or place a record of another module at:
    // a new one, one that spells a key of the book otherwise, one taken,
    // one that was removed, the one the book keeps out.
    std::string SomeKey(const std::string& own)
    {
        std::vector<std::string> keys = {"Renamed_" + std::to_string(++counter), book.NewKey(), own};
        if (!BelowBase()) {
            std::string respelt = own;
            std::replace(respelt.begin(), respelt.end(), '_', ' ');
            keys.push_back(respelt);
            keys.push_back(own + "\xe4");
        }
        if (const std::string other = AnyKey(); !other.empty())
            keys.push_back(other);
        if (!removed.empty())
            keys.push_back(PickOf(removed));
        if (*c.keptOut)
            keys.push_back(c.keptOut);
        return PickOf(keys);
    }

    // The elements of the records in the document, and the place of an item
    // of one of them.
    std::vector<std::string> ElementsInDocument() const
    {
        std::vector<std::string> names;
        if (BelowBase())
            doc.ListChildNames(c.base, names);
        else
            names = doc.BookEntityKeys(book.GetFormDef());
        return names;
    }
    std::string PlaceIn(const std::string& element, const FormItem& item) const
    {
        if (BelowBase())
            return std::string(c.base) + "/" + element + "/" + item.Path;
        std::string path = item.Path;
        const size_t star = path.find('*');
        if (star == std::string::npos)
            return std::string();
        return path.replace(star, 1, element);
    }
    std::string RecordPlace(const std::string& element) const
    {
        if (BelowBase())
            return std::string(c.base) + "/" + element;
        const std::string& keyPath = book.GetFormDef()->GetKeyItem()->Path;
        return keyPath.substr(0, keyPath.find('*')) + element;
    }

    // Actions 0 to 8 are the book's own, the others change the document
    // from outside; after such a change the book may read the project again,
    // as every module does after a download or a merge.
    std::string RandomStep()
    {
        static const std::vector<int> weights = {8, 2, 3, 3, 2, 3, 2, 2, 3, 2, 1, 1, 1, 2, 2, 1, 1};
        int roll = int(Pick(size_t(std::accumulate(weights.begin(), weights.end(), 0))));
        size_t action = 0;
        while (roll >= weights[action])
            roll -= weights[action++];
        std::string what = Act(action);
        if (action >= 9 && Chance(50)) {
            Read(book);
            what += ", then the book reads the project (" + std::to_string(book.size()) + " records)";
        }
        return what;
    }

    std::string Act(size_t action)
    {
        const std::string key = AnyKey();
        std::string what;
        switch (action) {
        case 0: {  // a few values edited in place
            if (key.empty())
                return "nothing (no record to edit)";
            what = "edit " + key + ":";
            for (int i = 0, n = 1 + int(Pick(3)); i < n; ++i)
                EditValue(book.GetEntity(key), key, what);
            return what;
        }
        case 1:  // nothing changed
            return "nothing";
        case 2: {  // edited in a form and accepted
            if (key.empty())
                return "nothing (no record to accept)";
            Entity edited(book.GetEntity(key));
            what = "accept " + key + ":";
            EditValue(edited, key, what);
            return what + (book.ReplaceEntity(book.Find(key), edited) == 0 ? "" : " (refused)");
        }
        case 3: {  // a record added
            const bool ownKey = Chance(40);
            std::unique_ptr<Entity> added(NewRecord(book));
            if (ownKey)
                added->GetKeyProperty().SetValue(SomeKey(book.NewKey()));
            const std::string wanted = added->GetKeyProperty().GetValue();
            const std::string stored = book.AddEntity(added.release());
            return "add " + (wanted.empty() ? std::string("(new key)") : wanted) + " -> "
                + (stored.empty() ? std::string("refused") : stored);
        }
        case 4:  // a record removed
            if (key.empty())
                return "nothing (no record to remove)";
            book.RemoveKey(key);
            removed.push_back(key);
            return "remove " + key;
        case 5: {  // a record renamed
            if (key.empty())
                return "nothing (no record to rename)";
            Entity edited(book.GetEntity(key));
            const std::string to = SomeKey(key);
            edited.GetKeyProperty().SetValue(to);
            what = "rename " + key + " to '" + to + "'";
            if (Chance(50))
                EditValue(edited, to, what);
            return what + (book.ReplaceEntity(book.Find(key), edited) == 0 ? "" : " (refused)");
        }
        case 6: {  // made anew under its key: the removal taken back, or not
            if (key.empty())
                return "nothing (no record to make anew)";
            auto again = std::make_unique<Entity>(book.GetEntity(key));
            again->GetKeyProperty().SetValue(key);
            what = "make " + key + " anew:";
            if (Chance(50))
                EditValue(*again, key, what);
            book.RemoveKey(key);
            const bool takeBack = Chance(70);
            if (!book.AddEntity(again.release()).empty() && takeBack)
                return what + (book.TakeBackRemoval(key) ? " removal taken back" : " no removal to take back");
            return what + " removal left";
        }
        case 7:  // the hidden mark of a record
            if (key.empty())
                return "nothing (no record to mark)";
            book.GetEntity(key).SetHidden(int32_t(Pick(3)));
            return "hidden mark of " + key + " = " + std::to_string(book.GetEntity(key).GetHidden());
        case 8:  // read again
            Read(book);
            return "read again (" + std::to_string(book.size()) + " records)";
        case 9:
        case 10: {  // another module sets a value in a record, or makes one
            std::vector<std::string> elements = ElementsInDocument();
            const std::vector<const FormItem*> items = ValueItems(true);
            if (items.empty())
                return "nothing (no place to set)";
            const std::string element
                = action == 10 || elements.empty() ? Sanitised(SomeKey(book.NewKey())) : PickOf(elements);
            const FormItem& item = *PickOf(items);
            const std::string path = PlaceIn(element, item);
            if (path.empty())
                return "nothing (" + item.Id + " has no place in a record)";
            const std::string value = ValueFor(item, element);
            doc.SetItemValue(path, value, &item);
            return "another module sets " + path + " = '" + value + "'";
        }
        case 11: {  // another module removes a value or a record
            std::vector<std::string> elements = ElementsInDocument();
            const std::vector<const FormItem*> items = ValueItems(true);
            if (elements.empty() || items.empty())
                return "nothing (no record in the document)";
            const std::string element = PickOf(elements);
            const std::string path = Chance(50) ? RecordPlace(element) : PlaceIn(element, *PickOf(items));
            doc.RemoveElement(path, Chance(50));
            return "another module removes " + path;
        }
        case 12: {  // another module replaces a record's content
            std::vector<std::string> elements = ElementsInDocument();
            if (elements.empty())
                return "nothing (no record in the document)";
            const std::string path = RecordPlace(PickOf(elements));
            doc.SetElementContent(path, "<Step _=\"b\"/>");
            return "another module replaces the content of " + path;
        }
        case 13: {  // another module stores a value at its device default
            std::vector<std::string> elements = ElementsInDocument();
            const std::vector<const FormItem*> items = ValueItems(true);
            if (elements.empty() || items.empty())
                return "nothing (no record in the document)";
            const FormItem& item = *PickOf(items);
            const std::string path = PlaceIn(PickOf(elements), item);
            if (path.empty())
                return "nothing (" + item.Id + " has no place in a record)";
            // As a module that knows no device default of the item stores it.
            FormItem stored = item;
            stored.ZuXMLDefault = item.ZuXMLDefault == "#none#" ? "#other#" : "#none#";
            doc.SetItemValue(path, item.ZuXMLDefault, &stored);
            return "another module stores " + path + " = '" + item.ZuXMLDefault + "', the device default";
        }
        case 14: {  // another module spells the key at its place
            std::vector<std::string> elements = ElementsInDocument();
            const FormItem* keyItem = book.GetFormDef()->GetKeyItem();
            if (elements.empty() || BelowBase())
                return "nothing (no key place in a record)";
            const std::string element = PickOf(elements);
            std::string spelt = element;
            if (Chance(50))
                std::replace(spelt.begin(), spelt.end(), '_', ' ');
            const std::string path = PlaceIn(element, *keyItem);
            doc.SetItemValue(path, spelt, keyItem);
            return "another module spells the key at " + path + " as '" + spelt + "'";
        }
        case 15:  // a change beside the book
            doc.SetItemValue("/D/USER/BoxName", "Box " + std::to_string(++counter), nullptr);
            return "another module sets /D/USER/BoxName";
        default:  // the project loaded again, the book's records left as they are
            doc.LoadText(start);
            return "the project loaded again";
        }
    }

    const BookCase& c;
    std::mt19937 rng;
    const std::string start = generatedproject::MakeProject(1);
    ZuXMLProject doc;
    Book book;
    std::vector<std::string> removed;
    std::vector<std::string> done;
    int counter = 0;
};

// A few seeds of a few dozen steps each; another seed or a longer run is
// as reproducible, for a closer look.
constexpr uint32_t kSeeds[] = {1, 2, 3};
constexpr int kSteps = 30;

// Every shipped form whose records a book writes under their keys has its
// row in the table (a form added to the bundle is not left out), and each
// row goes through its seeds.
TEST(RecordWriteDifferential, ASaveAfterEachRandomStepWritesWhatAFullWriteWouldForEveryShippedBook)
{
    // Some twenty seconds under the sanitizers, many times that on a loaded
    // machine: every book goes through its first seed, the others while
    // there is time.
    TestWatchdog watchdog("the random steps of every shipped book", std::chrono::seconds(240));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (const auto& [module, form] : Shipped().All()) {
        const FormItem* key = form.GetKeyItem();
        if (key == nullptr || key->Path.find('*') == std::string::npos)
            continue;
        const bool listed = std::any_of(Cases().begin(), Cases().end(), [&, module = module](const BookCase& c) {
            return c.module == module && c.form == form.Id;
        });
        EXPECT_TRUE(listed) << "no row for module " << module << ", form " << form.Id;
    }
    for (const BookCase& c : Cases()) {
        const FormDef* form = Shipped().Find(c.module, c.form);
        if (form == nullptr) {
            ADD_FAILURE() << "no form " << c.form << " in module " << c.module;
            continue;
        }
        for (uint32_t seed : kSeeds) {
            if (seed != kSeeds[0] && std::chrono::steady_clock::now() >= end)
                break;
            RandomRun run(c, *form, seed);
            run.Start();
            for (int step = 0; step < kSteps; ++step)
                if (!run.Step(step, seed))
                    break;
        }
    }
}

// Records whose first write the second must leave as it stands: a save
// that skips them keeps the first write's text, where a full write would
// change it if the second write differed.
void ExpectSavedAsAFullWriteWould(Book& book, ZuXMLProject& doc)
{
    ZuXMLProject full(doc);
    Book(book).WriteProject(full);
    book.WriteProject(doc);
    EXPECT_EQ(doc.GetFileText(), full.GetFileText());
}

// The caller id of a trigger lies where its key does ("_" of its element).
// Read without one, the trigger shows its key as its caller id; once another
// caller id stands there, the write must not put the key in its place, which
// the next write would take away as a spelling of the key.
TEST(RecordWriteSecondWrite, ATriggerShowingItsKeyAsCallerIdIsSavedAsAFullWriteWould)
{
    const FormDef* form = Shipped().Find(4, "ICT");
    ASSERT_NE(form, nullptr);
    ZuXMLProject doc;
    doc.LoadText(Quoted("<ZUVO><NALO><Settings><IncomingCallTrigger><No1 event='EH_0'/></IncomingCallTrigger>"
                        "</Settings></NALO></ZUVO>"));
    Book triggers("ICTBook", "No", 1);
    triggers.SetFormDef(*form);
    triggers.ReadProject(doc);
    doc.SetItemValue("/D/IncomingCallTrigger/No1/_", "171234", form->FindItem("ICTCallerId"));
    triggers.WriteProject(doc);
    ExpectSavedAsAFullWriteWould(triggers, doc);
}

// Two variants of a switching rule's mode share one attribute.  Read from a
// project that stores it at its device default, both hold that default;
// once one of them is given a value, the write must not remove the
// attribute for the one and make it again, at the end of the element, for
// the other.
TEST(RecordWriteSecondWrite, ARuleWithBothModeVariantsIsSavedAsAFullWriteWould)
{
    const FormDef* form = Shipped().Find(10, "Switch");
    ASSERT_NE(form, nullptr);
    ZuXMLProject doc;
    doc.LoadText(Quoted("<ZUVO><NALO><Settings><Advanced><Books><SwitchBook><Switch_0 Type='SMS' Mode=''/>"
                        "</SwitchBook></Books></Advanced></Settings></NALO></ZUVO>"));
    Book switches("SwitchBook", "Switch_", 0);
    switches.SetFormDef(*form);
    switches.ReadProject(doc);
    Entity& rule = switches.GetEntity("Switch_0");
    rule.SetValue("SwitchMode|Message", "Parameter");
    rule.SetValue("SwitchVariable2", "None");
    switches.WriteProject(doc);
    ExpectSavedAsAFullWriteWould(switches, doc);
}

}  // namespace
