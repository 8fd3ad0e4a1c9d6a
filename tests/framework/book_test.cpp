#include "framework/book.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/xml.h"
#include "framework/zuxmlproject.h"
#include "tests/framework/projectforms.h"
#include "tests/support/xmltext.h"

using projecttest::ReadForm;
using projecttest::ReadGolden;

namespace {

FormDef BookForm()
{
    return ReadForm("<FormDef Id='Contact'><FormGroup>"
                    " <FormItem Id='Key' Key='1' Path='/D/AddressBook/*'/>"
                    " <FormItem Id='Name' Path='/D/AddressBook/*/Name' Attribute='1' VisualKey='1'/>"
                    " <FormItem Id='Email' Path='/D/AddressBook/*/Email'/>"
                    " <FormItem Id='Call' Type='Buttons' Path='/D/AddressBook/*/Call'/>"
                    " <FormItem Id='Info' Type='Text'/>"
                    " <FormItem Id='Reach|Sms' Dynamic='1' Path='/D/AddressBook/*/Reach'/>"
                    " <FormItem Id='Reach|Mail' Dynamic='1' Path='/D/AddressBook/*/Reach'/>"
                    "</FormGroup></FormDef>");
}

std::unique_ptr<Book> MakeBook(const std::string& prefix = "Contact_", int first = 0)
{
    auto book = std::make_unique<Book>("AddressBook", prefix, first);
    book->SetFormDef(BookForm());
    return book;
}

Entity* Record(const Book& book, const std::string& key, const std::string& name, const std::string& email = "")
{
    auto* e = new Entity(key, book.GetFormDef());
    e->SetValue("Name", name);
    e->SetValue("Email", email);
    return e;
}

std::vector<std::string> Keys(const Book& book)
{
    std::vector<std::string> keys;
    for (const auto& [key, entity] : book)
        keys.push_back(key);
    return keys;
}

// A project document whose nodes a test changes directly, past the
// document's own operations and so without the change being noted: to see
// which records a write passes over.
class PlantingProject : public ZuXMLProject {
public:
    using ZuXMLProject::ZuXMLProject;
    // The node at the path from the root, or null.
    xmltag* NodeForPlanting(const std::string& path) { return xmlistream::GetRoot()->FindPath(path); }
};

std::unique_ptr<ZuXMLProject> Project(std::string text)
{
    text = Quoted(std::move(text));
    auto doc = std::make_unique<ZuXMLProject>();
    doc->Parse(text);
    return doc;
}

TEST(BookTest, NewKeysFillGapsAboveTheFirstNumber)
{
    struct Case {
        std::string prefix;
        int first;
        std::vector<std::string> present;
        std::vector<std::string> next;  // keys of successive default entities
    } cases[] = {
        {"Contact_", 0, {"Contact_0", "Contact_2"}, {"Contact_1", "Contact_3"}},
        {"No", 1, {}, {"No1", "No2"}},
        {"No", 1, {"No0", "No2"}, {"No1", "No3"}},
        {"Bus", 0, {"Bus1"}, {"Bus0", "Bus2"}},
    };
    for (const Case& c : cases) {
        auto book = MakeBook(c.prefix, c.first);
        for (const std::string& key : c.present)
            ASSERT_EQ(book->AddEntity(new Entity(key, book->GetFormDef())), key);
        for (const std::string& expected : c.next)
            EXPECT_EQ(book->AddEntity(), expected) << c.prefix;
    }

    // "10" orders before "2" in the map and in the display names.
    auto book = MakeBook();
    book->AddEntity(Record(*book, "Contact_2", "Two"));
    book->AddEntity(Record(*book, "Contact_10", "Ten"));
    EXPECT_EQ(Keys(*book), (std::vector<std::string>{"Contact_10", "Contact_2"}));
    auto names = book->GetDisplayNames();
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names.begin()->second, "Ten");
}

TEST(BookTest, TakenKeysAreRefused)
{
    auto book = MakeBook();
    ASSERT_EQ(book->AddEntity(Record(*book, "Bob", "first")), "Bob");
    book->SetModified(false);
    // The same key, or one that is the same once sanitised: nothing stored,
    // nothing leaked.
    EXPECT_EQ(book->AddEntity(Record(*book, "Bob", "second")), "");
    ASSERT_EQ(book->AddEntity(Record(*book, "My_Key", "m")), "My_Key");
    EXPECT_EQ(book->AddEntity(Record(*book, "My Key", "m2")), "");
    EXPECT_EQ(book->size(), 2u);
    EXPECT_EQ(book->GetEntity("Bob").GetProperty("Name").GetValue(), "first");

    // Renames: empty keys and keys of other records are refused.
    auto bob = book->Find("Bob");
    Entity edited(*bob->second);
    for (const std::string& key : {std::string(), std::string("My_Key"), std::string("My Key")}) {
        edited.GetKeyProperty().SetValue(key);
        EXPECT_EQ(book->ReplaceEntity(bob, edited), 1) << key;
    }
    EXPECT_EQ(book->GetEntity("Bob").GetKeyProperty().GetValue(), "Bob");
    EXPECT_EQ(book->GetEntity("My_Key").GetProperty("Name").GetValue(), "m");

    // An accepted rename keeps the entry; its new key is taken from then on.
    edited.GetKeyProperty().SetValue("Contact_0");
    EXPECT_EQ(book->ReplaceEntity(bob, edited), 0);
    EXPECT_EQ(Keys(*book), (std::vector<std::string>{"Bob", "My_Key"}));
    EXPECT_EQ(book->NewKey(), "Contact_1");
    EXPECT_EQ(book->AddEntity(Record(*book, "Contact_0", "clash")), "");
}

// The keys a book refuses follow every change the book makes to its
// entries after the first check: removals, renames (again and again),
// reads, a new form, copies and a hand-over.
TEST(BookTest, TakenKeysFollowEveryChangeOfTheEntries)
{
    auto book = MakeBook();
    ASSERT_EQ(book->AddEntity(Record(*book, "Bob", "b")), "Bob");
    ASSERT_EQ(book->AddEntity(Record(*book, "Ann", "a")), "Ann");
    auto rename = [&](const std::string& mapKey, const std::string& to) {
        Entity edited(book->GetEntity(mapKey));
        edited.GetKeyProperty().SetValue(to);
        return book->ReplaceEntity(book->Find(mapKey), edited);
    };
    // Bob is renamed twice: the name in between is free again, the entry's
    // own map key and its latest key stay taken.
    ASSERT_EQ(rename("Bob", "Robert"), 0);
    ASSERT_EQ(rename("Bob", "Rob"), 0);
    EXPECT_EQ(rename("Ann", "Rob"), 1);
    EXPECT_EQ(rename("Ann", "Bob"), 1);
    EXPECT_EQ(rename("Bob", "Bob"), 0);  // back to its map key
    EXPECT_EQ(book->AddEntity(Record(*book, "Rob", "r")), "Rob");
    EXPECT_EQ(book->AddEntity(Record(*book, "Robert", "r")), "Robert");
    EXPECT_EQ(book->AddEntity(Record(*book, "Bob", "again")), "");

    // A removed entry's key is free again; one sanitised alike is taken.
    book->RemoveKey("Ann");
    EXPECT_EQ(book->AddEntity(Record(*book, "Ann", "new")), "Ann");
    EXPECT_EQ(book->AddEntity(Record(*book, "An n", "n")), "An n");
    EXPECT_EQ(book->AddEntity(Record(*book, "An_n", "n")), "");

    // A new form, a copy and a book that took everything over check as
    // the book does.
    book->SetFormDef(BookForm());
    EXPECT_EQ(book->AddEntity(Record(*book, "Rob", "r")), "");
    Book copy(*book);
    EXPECT_EQ(copy.AddEntity(Record(copy, "Robert", "r")), "");
    EXPECT_EQ(copy.AddEntity(Record(copy, "Carl", "c")), "Carl");
    EXPECT_EQ(book->AddEntity(Record(*book, "Carl", "c")), "Carl");
    std::unique_ptr<Book> taken = book->TakeAll();
    EXPECT_EQ(taken->AddEntity(Record(*taken, "Carl", "c")), "");
    EXPECT_EQ(book->AddEntity(Record(*book, "Carl", "c")), "Carl");

    // A read replaces the entries; the keys of the project are taken.
    auto doc = Project("<ZUVO><NALO><Settings><AddressBook>"
                       "<Dora Name='d'/>"
                       "</AddressBook></Settings></NALO></ZUVO>");
    book->ReadProject(*doc);
    EXPECT_EQ(book->AddEntity(Record(*book, "Dora", "d")), "");
    EXPECT_EQ(book->AddEntity(Record(*book, "Carl", "c")), "Carl");
}

// Many entries at once are stored as AddEntity stores them one by one: the
// same keys given out and refused, against a book holding a renamed entry,
// a kept-out key and a retired one.
TEST(BookTest, EntriesAddedAtOnceAreCheckedAsOneByOne)
{
    auto prepared = [] {
        auto book = MakeBook();
        book->AddEntity(Record(*book, "Contact_0", "zero"));
        book->AddEntity(Record(*book, "Old", "renamed"));
        Entity renamed(book->GetEntity("Old"));
        renamed.GetKeyProperty().SetValue("Contact_2");
        book->ReplaceEntity(book->Find("Old"), renamed);
        book->KeepOut("Kept out");
        book->RetireKey("Contact_3");
        return book;
    };
    const std::vector<std::vector<std::string>> cases = {
        {"", "", "", ""},                                          // new keys around the taken ones
        {"Bob", "Bob", "My Key", "My_Key", "Kept_out", "Old"},     // taken, also once sanitised
        {"Contact_1", "", "Contact_0", "Contact_2", "Contact_3"},  // given keys and a new one
        {"null", "A", "null", "A.b", "A b", "A_b"},                // default entities among them
    };
    for (const auto& keys : cases) {
        auto oneByOne = prepared();
        auto atOnce = prepared();
        std::vector<std::string> expected;
        std::vector<std::unique_ptr<Entity>> added;
        for (const std::string& key : keys) {
            if (key == "null") {
                expected.push_back(oneByOne->AddEntity());
                added.push_back(nullptr);
                continue;
            }
            expected.push_back(oneByOne->AddEntity(Record(*oneByOne, key, "n " + key)));
            added.emplace_back(Record(*atOnce, key, "n " + key));
        }
        EXPECT_EQ(atOnce->AddEntities(std::move(added)), expected) << keys.size();
        EXPECT_EQ(Keys(*atOnce), Keys(*oneByOne));
        EXPECT_EQ(atOnce->GetDisplayNames(), oneByOne->GetDisplayNames());
        EXPECT_EQ(atOnce->NewKey(), oneByOne->NewKey());
    }
}

TEST(BookTest, ProjectRoundTripWithRemovalsRenamesAndHiddenRecords)
{
    auto doc = Project("<ZUVO><NALO><Settings><AddressBook>"
                       "<Contact_0 Name='Old'><Email _='old@example.org'/></Contact_0>"
                       "<Contact_1 Name='Renamed'/>"
                       "<Contact_2 hidden='1' Name='Hidden'/>"
                       "</AddressBook></Settings></NALO></ZUVO>");
    auto book = MakeBook();
    book->ReadProject(*doc);
    EXPECT_EQ(Keys(*book), (std::vector<std::string>{"Contact_0", "Contact_1"}));

    // Remove, add a record that takes the freed key, rename another: the
    // write deletes the old elements first.
    book->RemoveKey("Contact_0");
    ASSERT_EQ(book->AddEntity(Record(*book, "", "New")), "Contact_0");
    auto renamed = book->Find("Contact_1");
    Entity edited(*renamed->second);
    edited.GetKeyProperty().SetValue("Friend");
    ASSERT_EQ(book->ReplaceEntity(renamed, edited), 0);
    // Neither the hidden record's key nor the renamed record's is reused.
    EXPECT_EQ(book->NewKey(), "Contact_3");
    book->WriteProject(*doc);

    EXPECT_EQ(doc->ToString(),
              "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n"
              "<ZUVO>\n <NALO>\n  <Settings>\n   <AddressBook>\n"
              "    <Contact_2 hidden=\"1\" Name=\"Hidden\"/>\n"
              "    <Contact_0 Name=\"New\"/>\n"
              "    <Friend Name=\"Renamed\"/>\n"
              "   </AddressBook>\n  </Settings>\n </NALO>\n</ZUVO>\n");

    // Records whose values are all at their device defaults survive.
    auto again = MakeBook();
    again->ReadProject(*doc);
    EXPECT_EQ(Keys(*again), (std::vector<std::string>{"Contact_0", "Friend"}));
    again->GetEntity("Contact_0").SetValue("Name", "");
    again->WriteProject(*doc);
    again->ReadProject(*doc);
    EXPECT_EQ(Keys(*again), (std::vector<std::string>{"Contact_0", "Friend"}));

    // A copy is independent and bound to its own form.
    Book copy(*again);
    copy.RemoveKey("Friend");
    EXPECT_EQ(again->size(), 2u);
    EXPECT_EQ(copy.GetEntity("Contact_0").GetFormDef(), copy.GetFormDef());
}

TEST(BookTest, KeptOutAndRetiredKeys)
{
    // A record kept out by its key is not read, whatever its mark, and its
    // element stays as it is through a write, also in a copy of the book.
    auto doc = Project("<ZUVO><NALO><Settings><AddressBook>"
                       "<Contact_0 Name='Zero'/>"
                       "<Contact_1 Name='One'/>"
                       "<Texts><SMS _='Site A'/></Texts>"
                       "</AddressBook></Settings></NALO></ZUVO>");
    Book original("AddressBook", "Contact_", 0);
    original.SetFormDef(BookForm());
    original.KeepOut("Texts");
    original.Clear();
    Book book(original);
    book.ReadProject(*doc);
    EXPECT_EQ(Keys(book), (std::vector<std::string>{"Contact_0", "Contact_1"}));
    EXPECT_EQ(book.AddEntity(Record(book, "Texts", "clash")), "");

    // A removed record's key is not given out again before the next read.
    book.RemoveKey("Contact_0");
    book.RetireKey("Contact_0");
    EXPECT_EQ(book.AddEntity(Record(book, "", "New")), "Contact_2");
    EXPECT_EQ(book.AddEntity(Record(book, "Contact_0", "clash")), "");
    book.WriteProject(*doc);
    EXPECT_EQ(doc->ToString(),
              "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n"
              "<ZUVO>\n <NALO>\n  <Settings>\n   <AddressBook>\n"
              "    <Contact_1 Name=\"One\"/>\n"
              "    <Texts>\n     <SMS _=\"Site A\"/>\n    </Texts>\n"
              "    <Contact_2 Name=\"New\"/>\n"
              "   </AddressBook>\n  </Settings>\n </NALO>\n</ZUVO>\n");

    book.ReadProject(*doc);
    EXPECT_EQ(Keys(book), (std::vector<std::string>{"Contact_1", "Contact_2"}));
    EXPECT_EQ(book.NewKey(), "Contact_0");
    book.Clear();
    EXPECT_EQ(book.AddEntity(Record(book, "Texts", "clash")), "");
}

TEST(BookTest, ExchangeFileExportAndImport)
{
    auto book = MakeBook();
    book->AddEntity(Record(*book, "Contact_2", "Two & Co", "two@example.org"));
    Entity* ten = Record(*book, "Contact_10", "Ten\xe4");
    ten->SetValue("Reach|Mail", "m");
    ten->SetValue("Call", "x");
    ten->SetValue("Info", "y");
    book->AddEntity(ten);
    Entity* third = Record(*book, "Contact_3", "Three");
    book->AddEntity(third);

    xmlostream out("\n", " ");
    book->WriteXml(out);
    const std::string file = out.GetText(true);
    EXPECT_EQ(file, ReadGolden("book_exchange.xml"));

    // Imported records get the lowest free keys beside the existing ones.
    auto target = MakeBook();
    target->AddEntity(Record(*target, "Contact_1", "Existing"));
    target->SetModified(false);
    xmlistream doc(file);
    EXPECT_EQ(target->ReadXml(doc, false), Book::ReadOk);
    EXPECT_TRUE(target->IsModified());
    EXPECT_EQ(Keys(*target), (std::vector<std::string>{"Contact_0", "Contact_1", "Contact_2", "Contact_3"}));
    EXPECT_EQ(target->GetEntity("Contact_0").GetProperty("Name").GetValue(), "Ten\xe4");
    EXPECT_TRUE(target->GetEntity("Contact_0").IsPresent("Reach|Mail"));
    EXPECT_EQ(target->GetEntity("Contact_2").GetProperty("Email").GetValue(), "two@example.org");

    // The entries of a file are read whatever book wrote them, and the book
    // takes the file's name; a file without a book changes nothing.
    Book other("Kontakte", "Contact_", 0);
    other.SetFormDef(BookForm());
    EXPECT_EQ(other.ReadXml(doc, true), Book::ReadOk);
    EXPECT_EQ(other.size(), 3u);
    EXPECT_EQ(other.GetName(), "AddressBook");
    xmlistream notBook("<Other Name=\"AddressBook\"/>");
    EXPECT_EQ(target->ReadXml(notBook, true), Book::ReadNotABook);
    EXPECT_EQ(target->size(), 4u);
}

TEST(BookTest, FiltersAndBrokenReferences)
{
    auto contacts = MakeBook();
    contacts->AddEntity(Record(*contacts, "C1", "One"));
    auto users = MakeBook("U", 0);
    users->AddEntity(Record(*users, "U0", "a", "C1"));
    users->AddEntity(Record(*users, "U1", "b", "C9"));
    users->AddEntity(Record(*users, "U2", "c", ""));

    Book::Filter include{false, "Email", {"C1", "C9"}};
    Book::Filter exclude{true, "Email", {"C9"}};
    EXPECT_EQ(users->GetDisplayNamesWhere({include}).size(), 2u);
    EXPECT_EQ(users->GetDisplayNamesWhere({include, exclude}).size(), 1u);
    EXPECT_TRUE(users->GetDisplayNamesWhere({Book::Filter{false, "Email", {}}}).empty());
    EXPECT_EQ(users->GetDisplayNamesWhere({Book::Filter{true, "Email", {}}}).size(), 3u);
    EXPECT_EQ(users->FindByValue("Email", "C9")->first, "U1");

    const std::vector<std::string> keepEmpty{""};
    EXPECT_TRUE(users->ClearBrokenReferences("Email", *contacts, &keepEmpty));
    EXPECT_EQ(users->GetEntity("U0").GetProperty("Email").GetValue(), "C1");
    EXPECT_EQ(users->GetEntity("U1").GetProperty("Email").GetValue(), "");
    EXPECT_FALSE(users->ClearBrokenReferences("Email", *contacts, &keepEmpty));
    EXPECT_TRUE(users->ClearBrokenReferences("Email", *contacts));  // empty values count without keep
}

// The users of a published book share one snapshot of it; what the
// publisher's own book does afterwards, and what another publication
// brings, never changes what a user holds.
TEST(BookTest, UsersShareAPublishedSnapshotThatNothingChanges)
{
    auto book = MakeBook();
    book->AddEntity(Record(*book, "C0", "Zero", "zero@example.org"));
    const std::shared_ptr<const Book> published = Book::Snapshot(*book);
    SharedBook first;
    SharedBook second;
    first.Take(published.get());
    second.Take(published.get());
    EXPECT_EQ(&first.Get(), published.get());
    EXPECT_EQ(&second.Get(), published.get());

    // The publisher goes on with its own book.
    book->GetEntity("C0").SetValue("Name", "Changed");
    book->AddEntity(Record(*book, "C1", "One"));
    for (const SharedBook* user : {&first, &second}) {
        ASSERT_EQ(Keys(user->Get()), (std::vector<std::string>{"C0"}));
        EXPECT_EQ((*user)->GetEntity("C0").GetProperty("Name").GetValue(), "Zero");
        EXPECT_EQ((*user)->GetEntity("C0").GetFormDef(), user->Get().GetFormDef());
    }

    // A book that is no snapshot is copied: the sender may change it.
    SharedBook copied;
    copied.Take(book.get());
    EXPECT_NE(&copied.Get(), book.get());
    book->RemoveKey("C1");
    EXPECT_EQ(Keys(*copied), (std::vector<std::string>{"C0", "C1"}));
    // So is a snapshot's copy, and freezing a book somebody else still
    // holds freezes a copy of it.
    const Book unfrozen(*published);
    EXPECT_FALSE(unfrozen.IsSnapshot());
    auto held = std::make_shared<Book>(*book);
    const std::shared_ptr<const Book> frozen = Book::Freeze(held);
    EXPECT_NE(frozen.get(), held.get());
    EXPECT_FALSE(held->IsSnapshot());

    // No book: the entries go, the form stays; the earlier snapshot is
    // left as it was for whoever still holds it.
    first.Take(nullptr);
    EXPECT_TRUE(first->empty());
    ASSERT_NE(first->GetFormDef(), nullptr);
    EXPECT_NE(first->GetFormDef()->FindItem("Email"), nullptr);
    EXPECT_EQ(second->size(), 1u);
    EXPECT_EQ(published->size(), 1u);
    EXPECT_TRUE(SharedBook()->empty());
}

// A book handed over whole: the new one holds what the old one held, bound
// to its own form, and writes its removals; the old one goes on as a
// cleared book.
TEST(BookTest, TakeAllHandsOverEveryEntryAndLeavesAClearedBook)
{
    auto doc = Project("<ZUVO><NALO><Settings><AddressBook>"
                       "<Contact_0 Name='Gone'/><Contact_1 hidden='1' Name='Hidden'/>"
                       "</AddressBook></Settings></NALO></ZUVO>");
    auto book = MakeBook();
    book->ReadProject(*doc);
    book->KeepOut("Kept");
    book->RemoveKey("Contact_0");
    book->AddEntity(Record(*book, "C2", "Two"));

    std::unique_ptr<Book> taken = book->TakeAll();
    EXPECT_EQ(Keys(*taken), (std::vector<std::string>{"C2"}));
    EXPECT_EQ(taken->GetEntity("C2").GetFormDef(), taken->GetFormDef());
    EXPECT_EQ(taken->GetName(), "AddressBook");
    EXPECT_EQ(taken->GetKeyPrefix(), "Contact_");
    EXPECT_TRUE(taken->IsModified());
    // Neither the hidden record's key nor the kept-out one is given out.
    EXPECT_EQ(taken->AddEntity(Record(*taken, "Kept", "k")), "");
    EXPECT_EQ(taken->NewKey(), "Contact_0");
    EXPECT_EQ(taken->AddEntity(Record(*taken, "Contact_1", "h")), "");
    taken->WriteProject(*doc);
    EXPECT_EQ(doc->ToString(),
              "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n"
              "<ZUVO>\n <NALO>\n  <Settings>\n   <AddressBook>\n"
              "    <Contact_1 hidden=\"1\" Name=\"Hidden\"/>\n"
              "    <C2 Name=\"Two\"/>\n"
              "   </AddressBook>\n  </Settings>\n </NALO>\n</ZUVO>\n");

    EXPECT_TRUE(book->empty());
    ASSERT_NE(book->GetFormDef(), nullptr);
    EXPECT_NE(book->GetFormDef(), taken->GetFormDef());
    EXPECT_NE(book->GetFormDef()->FindItem("Email"), nullptr);
    EXPECT_EQ(book->AddEntity(Record(*book, "Kept", "k")), "");
    EXPECT_EQ(book->AddEntity(Record(*book, "", "Next")), "Contact_0");
    EXPECT_EQ(book->GetEntity("Contact_0").GetFormDef(), book->GetFormDef());
}

// A book writes again only the records that changed since it wrote them into
// the same document.  Whatever comes in between (edits, adds, renames,
// removals, a removed key added again, loads, other modules' changes, other
// books' writes), the document must read byte for byte as one that the same
// books write in full; a copy of a book knows nothing of earlier writes and
// writes in full.
TEST(BookTest, WritingOnlyChangedRecordsLeavesTheDocumentAsAFullWriteWould)
{
    const std::string start = Quoted("<ZUVO><NALO><Settings><AddressBook>"
                                     "<C0 Name='Zero'><Email _='zero@example.org'/></C0><C1 Name='One'/>"
                                     "</AddressBook><EventHandler><H0 Mode='1'><Step _='a'/></H0></EventHandler>"
                                     "<USER><BoxName _='Box'/></USER></Settings></NALO></ZUVO>");
    PlantingProject written;
    ZuXMLProject full;
    written.LoadText(start);
    full.LoadText(start);
    auto contacts = MakeBook();
    Book handlers("EventHandler", "H", 0);
    handlers.SetFormDef(projecttest::HandlerForm());
    contacts->ReadProject(written);
    handlers.ReadProject(written);

    auto set = [](Book& book, const char* key, const char* id, const char* value) {
        book.GetEntity(key).SetValue(id, value);
    };
    auto rename = [](Book& book, const char* key, const char* newKey) {
        Entity edited(book.GetEntity(key));
        edited.GetKeyProperty().SetValue(newKey);
        ASSERT_EQ(book.ReplaceEntity(book.Find(key), edited), 0);
    };
    struct Step {
        const char* what;
        std::function<void(ZuXMLProject&)> change;  // done to both documents
        std::function<void()> edit;
    };
    const std::vector<Step> steps = {
        {"the first write", nullptr, nullptr},
        {"nothing changed", nullptr, nullptr},
        {"a value edited", nullptr, [&] { set(*contacts, "C0", "Email", "new@example.org"); }},
        {"an optional value given", nullptr, [&] { set(*contacts, "C1", "Reach|Sms", "1"); }},
        {"the optional value taken away", nullptr,
         [&] { contacts->GetEntity("C1").SetPresent("Reach|Sms", false, false); }},
        {"a name emptied", nullptr, [&] { set(*contacts, "C1", "Name", ""); }},
        {"a record added", nullptr, [&] { contacts->AddEntity(Record(*contacts, "C2", "Two", "two@example.org")); }},
        {"a record renamed", nullptr, [&] { rename(*contacts, "C2", "Friend"); }},
        {"a record edited and renamed back", nullptr,
         [&] {
             set(*contacts, "C2", "Email", "again@example.org");
             rename(*contacts, "C2", "C2");
         }},
        {"a record removed", nullptr, [&] { contacts->RemoveKey("C0"); }},
        {"the removed key added again as it was", nullptr,
         [&] { contacts->AddEntity(Record(*contacts, "C0", "Zero", "new@example.org")); }},
        {"another book's record edited", nullptr, [&] { set(handlers, "H0", "Mode", "2"); }},
        {"another module sets a value in a record",
         [](ZuXMLProject& doc) { doc.SetItemValue("/D/AddressBook/C0/Email", "other@example.org", nullptr); }, nullptr},
        {"another module removes a value of a record",
         [](ZuXMLProject& doc) { doc.RemoveElement("/D/AddressBook/C0/Email", false); }, nullptr},
        {"another module removes a record", [](ZuXMLProject& doc) { doc.RemoveElement("/D/AddressBook/C2", false); },
         nullptr},
        {"another module replaces a record's content",
         [](ZuXMLProject& doc) { doc.SetElementContent("/D/EventHandler/H0", Quoted("<Step _='b'/>")); }, nullptr},
        {"another module removes the book", [](ZuXMLProject& doc) { doc.RemoveElement("/D/AddressBook", true); },
         nullptr},
        {"the project loaded again", [&](ZuXMLProject& doc) { doc.LoadText(start); }, nullptr},
        {"the project loaded again and read", [&](ZuXMLProject& doc) { doc.LoadText(start); },
         [&] {
             contacts->ReadProject(written);
             set(*contacts, "C1", "Email", "one@example.org");
         }},
        {"the project parsed again", [&](ZuXMLProject& doc) { doc.Parse(start); }, nullptr},
        {"the project cleared", [](ZuXMLProject& doc) { doc.Clear(); }, nullptr},
        {"another project assigned",
         [&](ZuXMLProject& doc) {
             ZuXMLProject other;
             other.LoadText(start);
             doc = other;
         },
         nullptr},
        {"another project taken over",
         [&](ZuXMLProject& doc) {
             ZuXMLProject other;
             other.LoadText(start);
             doc.TakeOver(other);
         },
         nullptr},
        {"sections merged", [&](ZuXMLProject& doc) { doc.MergeSettingsText(start); }, nullptr},
        {"a device configuration imported",
         [](ZuXMLProject& doc) {
             doc.ImportConfig(Quoted("<GetConfig><D><AddressBook><C0 Name='Device'/></AddressBook></D>"));
         },
         nullptr},
    };
    for (const Step& step : steps) {
        if (step.change) {
            step.change(written);
            step.change(full);
        }
        if (step.edit)
            step.edit();
        for (Book* book : {contacts.get(), &handlers}) {
            Book(*book).WriteProject(full);
            book->WriteProject(written);
        }
        ASSERT_EQ(written.GetFileText(), full.GetFileText()) << step.what;
    }

    // Records that are as written are not written again, whatever changes
    // beside their book: a change made to the nodes themselves, which the
    // document does not note, stays.
    xmltag* email = written.NodeForPlanting("/ZUVO/NALO/Settings/AddressBook/C1/Email/_");
    ASSERT_NE(email, nullptr);
    email->text = "planted@example.org";
    written.SetItemValue("/D/USER/BoxName", "Changed", nullptr);
    contacts->WriteProject(written);
    EXPECT_NE(written.GetFileText().find("planted@example.org"), std::string::npos);
    // Nor when only what a write passes over changed: a value without a
    // place (what a module derives for its windows) and the value and
    // format of an absent optional item.
    Entity& one = contacts->GetEntity("C1");
    one.SetValue("Info", "derived");
    one.SetValue("Reach|Mail", "aside", "0-9");
    one.SetPresent("Reach|Mail", false, false);
    contacts->WriteProject(written);
    EXPECT_NE(written.GetFileText().find("planted@example.org"), std::string::npos);
    // What a write does write still counts.
    one.SetPresent("Reach|Mail", true, false);
    contacts->WriteProject(written);
    EXPECT_EQ(written.GetFileText().find("planted@example.org"), std::string::npos);
}

TEST(BookTest, RecordsReadAreWrittenAtTheFirstWriteOnlyWhereTheWriteWouldPutThemRight)
{
    const FormDef form = ReadForm("<FormDef Id='Contact'><FormGroup>"
                                  " <FormItem Id='Key' Key='1' Path='/D/AddressBook/*'/>"
                                  " <FormItem Id='Name' Path='/D/AddressBook/*/Name' Attribute='1' VisualKey='1'/>"
                                  " <FormItem Id='Email' Path='/D/AddressBook/*/Email'/>"
                                  " <FormItem Id='Phone' Path='/D/AddressBook/*/Phone' ZuXMLDefault='none'/>"
                                  " <FormItem Id='Sender' Path='/D/AddressBook/*/Sender' Prefix='AddressBook/'/>"
                                  " <FormItem Id='Mode' Path='/D/AddressBook/*/Mode' ZuXMLDefault='0' Default='0'"
                                  "  WriteAlways='1'/>"
                                  " <FormItem Id='Note' Path='/D/AddressBook/*/Note' LTag='1'/>"
                                  " <FormItem Id='Reach|Sms' Path='/D/AddressBook/*/Reach' Dynamic='1'/>"
                                  " <FormItem Id='Reach|Mail' Path='/D/AddressBook/*/Reach' Dynamic='1'/>"
                                  " <FormItem Id='Kind' Path='/D/AddressBook/*/_' Attribute='1'/>"
                                  "</FormGroup></FormDef>");
    // C0 stands as a write leaves it (the key's place holds another item's
    // value); each other record holds one thing a write puts right.
    const std::string plain = "<Email _='c@example.org'/><Sender _='AddressBook/MySelf'/><Mode _='0'/>";
    const std::string start = Quoted("<ZUVO><NALO><Settings><AddressBook>"
                                     "<C0 _='SMS' Name='Zero'>"
                                     + plain
                                     + "<Reach _='1'/></C0>"
                                       "<C1 Name='At its default'><Phone _='none'/>"
                                     + plain
                                     + "</C1>"
                                       "<C2 _='C2' Name='Key spelled at its place'>"
                                     + plain
                                     + "</C2>"
                                       "<C3 Name='Without prefix'><Email _='c@example.org'/><Sender _='MySelf'/>"
                                       "<Mode _='0'/></C3>"
                                       "<C4 Name='Prefix twice'><Email _='c@example.org'/>"
                                       "<Sender _='AddressBook/AddressBook/MySelf'/><Mode _='0'/></C4>"
                                       "<C5 Name='No sender'><Email _='c@example.org'/><Mode _='0'/></C5>"
                                       "<C6 Name='Always written, absent'><Email _='c@example.org'/>"
                                       "<Sender _='AddressBook/MySelf'/></C6>"
                                       "<C7 Name='Lines'>"
                                     + plain
                                     + "<Note><E _='one'/><E _='two'/></Note></C7>"
                                       "</AddressBook></Settings></NALO></ZUVO>");

    // The first write after a read leaves the document as a full write does.
    ZuXMLProject written;
    ZuXMLProject full;
    written.LoadText(start);
    full.LoadText(start);
    Book book("AddressBook", "C", 0);
    book.SetFormDef(form);
    book.ReadProject(written);
    ASSERT_EQ(book.size(), 8u);
    const auto recordText = [](const ZuXMLProject& doc, const char* key) {
        const xmltag* record = doc.FindPathConst(std::string("/ZUVO/NALO/Settings/AddressBook/") + key);
        if (record == nullptr)
            return std::string();
        xmlostream out("\n", " ");
        xmlistream::WriteTag(out, record);
        return out.TakeText();
    };
    const std::string zero = recordText(full, "C0");
    const std::string one = recordText(full, "C1");
    Book(book).WriteProject(full);
    book.WriteProject(written);
    EXPECT_EQ(written.GetFileText(), full.GetFileText());
    EXPECT_EQ(recordText(full, "C0"), zero);  // what counts as written is what a write leaves
    EXPECT_NE(recordText(full, "C1"), one);

    // Which records it wrote: a value planted in the nodes after the read
    // (the document does not note it) stays where the record counts as
    // written, and is written over elsewhere.
    PlantingProject planted;
    planted.LoadText(start);
    Book again("AddressBook", "C", 0);
    again.SetFormDef(form);
    again.ReadProject(planted);
    // Its module keeps one variant of the value a read gave to both: the
    // write of the shared place is the same.
    again.GetEntity("C0").SetPresent("Reach|Mail", false, false);
    for (const char* key : {"C0", "C1", "C2", "C3", "C4", "C5", "C6", "C7"}) {
        xmltag* email = planted.NodeForPlanting(std::string("/ZUVO/NALO/Settings/AddressBook/") + key + "/Email/_");
        ASSERT_NE(email, nullptr) << key;
        email->text = "planted@example.org";
    }
    again.WriteProject(planted);
    std::vector<std::string> kept;
    for (const char* key : {"C0", "C1", "C2", "C3", "C4", "C5", "C6", "C7"})
        if (planted.GetItemValue(std::string("/D/AddressBook/") + key + "/Email", nullptr) == "planted@example.org")
            kept.push_back(key);
    EXPECT_EQ(kept, std::vector<std::string>{"C0"});

    // A record read and then changed is written.
    again.GetEntity("C0").SetValue("Name", "Changed");
    again.WriteProject(planted);
    EXPECT_EQ(planted.GetItemValue("/D/AddressBook/C0/Email", nullptr), "c@example.org");
}

// A key the reader takes from an element's name and the writer would not
// give (a colon: a hand-edited file, another tool),
// and the program's own spelling of such a key: the record's writes and its
// removal go to the element it was read from, and each reopen finds what
// the last save left.
TEST(BookTest, ARecordIsWrittenAndRemovedWhereItWasReadWhateverItsKeySpells)
{
    const struct {
        const char* name;
        std::string element;
        std::string key;
    } cases[] = {
        {"a colon", "<A:1 Name='Old'/>", "A:1"},
        {"colons", "<ns:Pump:2 Name='Old'/>", "ns:Pump:2"},
        {"the program's own spelling", "<A_1 _='A:1' Name='Old'/>", "A:1"},
        {"a name of its own", "<Plain Name='Old'/>", "Plain"},
    };
    const auto open = [](const std::string& text) {
        auto doc = std::make_unique<ZuXMLProject>();
        doc->LoadText(text);
        auto book = MakeBook();
        book->ReadProject(*doc);
        return std::pair{std::move(doc), std::move(book)};
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto [doc, book] = open(Quoted("<?xml version='1.0' encoding='iso-8859-1'?><ZUVO><NALO><Settings>"
                                       "<AddressBook>"
                                       + c.element + "<Other Name='Stays'/></AddressBook></Settings></NALO></ZUVO>"));
        const std::string read = doc->GetFileText();
        std::vector<std::string> both{c.key, "Other"};
        std::sort(both.begin(), both.end());
        ASSERT_EQ(Keys(*book), both);
        EXPECT_EQ(book->GetEntity(c.key).GetProperty("Name").GetValue(), "Old");

        // Edited and saved: the file read with that one value changed.
        book->GetEntity(c.key).SetValue("Name", "New");
        book->WriteProject(*doc);
        std::string expected = read;
        expected.replace(expected.find("\"Old\""), 5, "\"New\"");
        EXPECT_EQ(doc->GetFileText(), expected);

        auto [edited, editedBook] = open(doc->GetFileText());
        ASSERT_EQ(Keys(*editedBook), both);
        EXPECT_EQ(editedBook->GetEntity(c.key).GetProperty("Name").GetValue(), "New");

        // Deleted and saved: gone at the next open, the other record kept.
        editedBook->RemoveKey(c.key);
        editedBook->WriteProject(*edited);
        const std::string removed = edited->GetFileText();
        EXPECT_EQ(removed.find("Name=\"New\""), std::string::npos) << removed;
        EXPECT_EQ(removed.find("Name=\"Old\""), std::string::npos) << removed;
        auto [reopened, reopenedBook] = open(removed);
        EXPECT_EQ(Keys(*reopenedBook), (std::vector<std::string>{"Other"}));
    }
}

}  // namespace
