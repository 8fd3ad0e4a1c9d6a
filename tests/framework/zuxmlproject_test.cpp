#include "framework/recordwriter.h"
#include "framework/zuxmlproject.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "framework/entity.h"
#include "tests/framework/projectforms.h"
#include "tests/support/watchdog.h"
#include "tests/support/xmltext.h"

using projecttest::ContactForm;
using projecttest::HandlerForm;
using projecttest::LocationForm;
using projecttest::ReadGolden;
using projecttest::UserForm;

namespace {

const std::string kDecl = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n";

// ' stands for ".
std::unique_ptr<ZuXMLProject> Load(std::string text)
{
    text = Quoted(std::move(text));
    auto doc = std::make_unique<ZuXMLProject>();
    doc->Parse(text);
    return doc;
}

// Every book entity of the form, in enumeration order.
std::vector<std::unique_ptr<Entity>> ReadBook(const ZuXMLProject& doc, const FormDef& form)
{
    std::vector<std::unique_ptr<Entity>> out;
    for (int i = 0; i < 1000; ++i) {
        std::unique_ptr<Entity> e(doc.ReadBookEntity(&form, i));
        if (!e)
            break;
        out.push_back(std::move(e));
    }
    return out;
}

std::string Value(const Entity& e, const std::string& id) { return e.GetProperty(id).GetValue(); }

TEST(ProjectPathTest, MapsOnlyTheWholeDeviceStep)
{
    const std::string root = "/ZUVO/NALO/Settings";
    struct Case {
        std::string path;
        bool suffix;
        int result;
        std::string mapped;
    } cases[] = {
        {"/D/USER/BoxName", true, 0, root + "/USER/BoxName/_"},
        {"/D/USER/BoxName", false, 0, root + "/USER/BoxName"},
        {"/D/EventHandler/*/$", true, 0, root + "/EventHandler/*/$"},
        {"/D", false, 0, root},
        {"prefix/D/X", true, 1, "prefix/D/X"},  // only the first step counts
        {"/USER/D/x", true, 1, "/USER/D/x"},
        {"/Dx/Y", true, 1, "/Dx/Y"},  // "/Dx" is a step of its own
        {"/Dx/D/Y", false, 1, "/Dx/D/Y"},
        {"/DialRules", false, 1, "/DialRules"},
        {"Value/$", true, 1, "Value/$"},
        {"/DATA", false, 1, "/DATA"},
    };
    ZuXMLProject doc;
    for (const Case& c : cases) {
        std::string path = c.path;
        EXPECT_EQ(doc.MapDevicePath(path, c.suffix), c.result) << c.path;
        EXPECT_EQ(path, c.mapped) << c.path;
    }
}

TEST(ProjectPathTest, AlternativesAndSharedTexts)
{
    std::string path = "/D/Location/DialRules(Tone*|Pulse*)";
    std::vector<std::string> alternatives;
    SplitPathAlternatives(path, alternatives);
    EXPECT_EQ(path, "/D/Location/DialRules");
    EXPECT_EQ(alternatives, (std::vector<std::string>{"Tone*", "Pulse*"}));

    const std::vector<std::string> mode{"Tone*", "Pulse*"};
    const std::vector<std::string> wait{"*,WaitForDialTone", "*,NoWaitForDialTone"};
    struct Case {
        const std::vector<std::string>* alternatives;
        std::string current;
        std::string part;
        std::string merged;
    } cases[] = {
        {&mode, "Tone,WaitForDialTone", "Pulse", "Pulse,WaitForDialTone"},
        {&wait, "Tone", ",NoWaitForDialTone", "Tone,NoWaitForDialTone"},
        {&wait, "Tone,WaitForDialTone", ",NoWaitForDialTone", "Tone,NoWaitForDialTone"},
        {&mode, "Tone", "Pulse", "Pulse"},
        {&mode, ",WaitForDialTone", "Tone", "Tone,WaitForDialTone"},
        {&mode, "", "Pulse", "Pulse"},
    };
    for (const Case& c : cases) {
        std::string current = c.current;
        std::string part = c.part;
        MergeCompositeValue(*c.alternatives, current, part);
        EXPECT_EQ(part, c.merged) << c.current << " + " << c.part;
    }

    std::string value = "Tone,WaitForDialTone";
    ExtractCompositePart(mode, value);
    EXPECT_EQ(value, "Tone");
    value = "Tone,WaitForDialTone";
    ExtractCompositePart(wait, value);
    EXPECT_EQ(value, ",WaitForDialTone");

    std::string name = "My Key/\xe4-x.1";
    ZuXMLProject::SanitiseName(name);
    EXPECT_EQ(name, "My_Key__-x.1");
    // Whether a text sanitises to a name, without the copy: as the
    // sanitised copy compares.
    for (const char* text : {"My Key/\xe4-x.1", "My_Key__-x.1", "My_Key__-x.", "\xe4", "_", ""}) {
        std::string sanitised = text;
        ZuXMLProject::SanitiseName(sanitised);
        for (const std::string& other : {name, std::string(text), std::string("_")})
            EXPECT_EQ(ZuXMLProject::SanitisesTo(text, other), sanitised == other) << text << " -> " << other;
    }
}

// A project read through every kind of item and saved unchanged keeps its
// bytes; so does a read followed by writing back what was read.
TEST(ProjectPathTest, ReadThenWriteKeepsTheBytes)
{
    const std::string golden = ReadGolden("project_roundtrip.xml");
    ASSERT_FALSE(golden.empty());
    auto doc = Load(golden);
    ASSERT_EQ(doc->ToString(), golden);

    const FormDef contact = ContactForm();
    const FormDef handler = HandlerForm();
    const FormDef location = LocationForm();
    const FormDef user = UserForm();
    auto contacts = ReadBook(*doc, contact);
    auto handlers = ReadBook(*doc, handler);
    std::unique_ptr<Entity> loc(doc->ReadFormEntity(&location));
    std::unique_ptr<Entity> usr(doc->ReadFormEntity(&user));
    // Reads of missing places (Phone of C10, Count, Optional, ...) plant nothing.
    EXPECT_EQ(doc->ToString(), golden);

    ASSERT_EQ(contacts.size(), 4u);
    EXPECT_EQ(Value(*contacts[0], "Key"), "C10");  // name order: "C10" before "C2"
    EXPECT_EQ(Value(*contacts[1], "Key"), "C2");
    EXPECT_EQ(Value(*contacts[2], "Key"), "My Key");
    EXPECT_EQ(Value(*contacts[2], "Name"), "Blank & Co");
    EXPECT_EQ(Value(*contacts[3], "Key"), "Old");
    EXPECT_EQ(contacts[3]->GetHidden(), 1);
    EXPECT_EQ(contacts[0]->GetHidden(), 0);
    EXPECT_EQ(Value(*contacts[0], "Phone"), "none");  // left out: the device default
    EXPECT_FALSE(contacts[0]->IsPresent("Note"));
    EXPECT_TRUE(contacts[1]->IsPresent("Note"));
    ASSERT_EQ(handlers.size(), 1u);
    EXPECT_EQ(Value(*handlers[0], "Steps"),
              "<Step _=\"1\"/>\r\n<Step _=\"2\">\r\n <Sub _=\"&#xd;&#xa;\"/>\r\n</Step>\r\n");
    EXPECT_EQ(Value(*loc, "DialRules"), "Tone");
    EXPECT_EQ(Value(*loc, "WaitForDialTone"), ",WaitForDialTone");
    EXPECT_EQ(Value(*usr, "Greeting"), "Hello\r\nWorld");
    EXPECT_EQ(Value(*usr, "Count"), "5");  // not the form's Default "7"
    EXPECT_FALSE(usr->IsPresent("Optional"));
    EXPECT_EQ(Value(*usr, "Label"), "no place");

    for (const auto& e : contacts)
        if (!e->GetHidden())
            doc->WriteEntity(*e);
    doc->WriteEntity(*handlers[0]);
    doc->WriteEntity(*loc);
    doc->WriteEntity(*usr);
    EXPECT_EQ(doc->ToString(), golden);
}

// A record writer writes all records with one plan of their form's places: what
// one record leaves out or holds at its default must not carry over to the
// next, and a plan handed another form or document works its places out
// anew.
TEST(ProjectPathTest, OnePlanForManyRecordsWritesWhatAWriteOfEachAloneWould)
{
    const FormDef contact = ContactForm();
    const FormDef handler = HandlerForm();
    const std::string start = kDecl
        + "<ZUVO><NALO><Settings><AddressBook>"
          "<A Name='Ann'><Email _='old@x'/></A>"
          "<B Name='Bob' Note='gone' _='B'><Email _='b@x'/><Phone _='77'/></B>"
          "</AddressBook><EventHandler><H Mode='1'><Step _='1'/></H></EventHandler></Settings></NALO></ZUVO>";
    auto record = [&](const std::string& key, const char* email, const char* phone, const char* note) {
        auto e = std::make_unique<Entity>(&contact);
        e->SetValue("Key", key);
        e->SetValue("Name", key == "C" ? key : key + " name");  // C shows its key for a name
        if (email)
            e->SetValue("Email", email);
        else
            e->SetPresent("Email", false, false);
        e->SetValue("Phone", phone);
        if (note)
            e->SetValue("Note", note);
        else
            e->SetPresent("Note", false, false);
        return e;
    };
    std::vector<std::unique_ptr<Entity>> records;
    records.push_back(record("A", "a@x", "123", "first"));
    records.push_back(record("B", nullptr, "none", nullptr));  // Email left out, Phone at its default
    records.push_back(record("C", "c@x", "none", "third"));
    records.push_back(record("D", nullptr, "9", nullptr));
    Entity steps(&handler);
    steps.SetValue("Key", "H");
    steps.SetValue("Mode", "2");
    steps.SetValue("Steps", "<Step _=\"3\"/>\r\n");

    auto alone = Load(start);
    auto planned = Load(start);
    auto other = Load(start);
    RecordWriter writer;
    {
        RecordWriter::Writing writing = writer.StartWrite(*planned, contact);
        for (const auto& e : records) {
            alone->WriteEntity(*e);
            writing.Write(*e);
        }
        alone->WriteEntity(steps);
        writing.Write(steps);
    }
    writer.StartWrite(*other, contact).Write(*records[1]);
    EXPECT_EQ(planned->ToString(), alone->ToString());

    EXPECT_EQ(planned->GetSettingsValue("/AddressBook/A/Email/_"), "a@x");
    EXPECT_EQ(planned->GetSettingsValue("/AddressBook/A/Note"), "first");
    EXPECT_EQ(planned->FindPathConst("/ZUVO/NALO/Settings/AddressBook/B/Email"), nullptr);
    EXPECT_EQ(planned->FindPathConst("/ZUVO/NALO/Settings/AddressBook/B/Phone"), nullptr);
    EXPECT_EQ(planned->FindPathConst("/ZUVO/NALO/Settings/AddressBook/B/Note"), nullptr);
    EXPECT_EQ(planned->FindPathConst("/ZUVO/NALO/Settings/AddressBook/B/_"), nullptr);  // the key spelled there
    EXPECT_NE(planned->FindPathConst("/ZUVO/NALO/Settings/AddressBook/B"), nullptr);    // the record stays
    EXPECT_EQ(planned->GetSettingsValue("/AddressBook/B/Name"), "B name");
    EXPECT_EQ(planned->FindPathConst("/ZUVO/NALO/Settings/AddressBook/C/Name"), nullptr);
    EXPECT_EQ(planned->FindPathConst("/ZUVO/NALO/Settings/AddressBook/C/Phone"), nullptr);
    EXPECT_EQ(planned->GetSettingsValue("/AddressBook/D/Phone/_"), "9");
    EXPECT_EQ(planned->GetSettingsValue("/EventHandler/H/Step/_"), "3");

    // The other document got only B's write, as a write of B alone gives.
    auto bAlone = Load(start);
    bAlone->WriteEntity(*records[1]);
    EXPECT_EQ(other->ToString(), bAlone->ToString());
    EXPECT_EQ(other->FindPathConst("/ZUVO/NALO/Settings/AddressBook/B/Email"), nullptr);
    EXPECT_EQ(other->GetSettingsValue("/AddressBook/A/Email/_"), "old@x");
}

// A shared text that holds no part of any of its items ("Smoke,Signals") is
// read whole into each of them and written back as it stands; a part the
// user chooses then replaces it, or, for the end part, is joined to it.
TEST(ProjectPathTest, ASharedTextNoItemOwnsIsReadWholeAndKeptUntilAPartIsChosen)
{
    const FormDef location = LocationForm();
    struct Case {
        const char* stored;
        const char* dialRules;  // as read; "-" absent
        const char* wait;
        const char* editItem;  // the user's choice, none when empty
        const char* editValue;
        const char* written;
    } cases[] = {
        {"Smoke,Signals", "Smoke,Signals", "Smoke,Signals", "", "", "Smoke,Signals"},
        {"Smoke,Signals", "Smoke,Signals", "Smoke,Signals", "DialRules", "Pulse", "Pulse"},
        {"Smoke,Signals", "Smoke,Signals", "Smoke,Signals", "WaitForDialTone", ",WaitForDialTone",
         "Smoke,Signals,WaitForDialTone"},
        // Texts that hold a part keep the rules of the parts.
        {"Pulse,WaitForDialTone", "Pulse", ",WaitForDialTone", "", "", "Pulse,WaitForDialTone"},
        {"Tone", "Tone", "-", "", "", "Tone"},
        {"Tone", "Tone", "-", "WaitForDialTone", ",WaitForDialTone", "Tone,WaitForDialTone"},
        {",WaitForDialTone", "-", ",WaitForDialTone", "DialRules", "Pulse", "Pulse,WaitForDialTone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stored) + " " + c.editItem + " " + c.editValue);
        auto doc = Load(kDecl + "<ZUVO><NALO><Settings><Location><DialRules _='" + c.stored
                        + "'/></Location></Settings></NALO></ZUVO>");
        std::unique_ptr<Entity> loc(doc->ReadFormEntity(&location));
        for (const auto& [id, expected] : {std::pair{"DialRules", c.dialRules}, {"WaitForDialTone", c.wait}}) {
            EXPECT_EQ(loc->IsPresent(id), std::string(expected) != "-") << id;
            if (loc->IsPresent(id)) {
                EXPECT_EQ(Value(*loc, id), expected) << id;
            }
        }
        if (*c.editItem)
            loc->SetValue(c.editItem, c.editValue);
        doc->WriteEntity(*loc);
        EXPECT_NE(doc->ToString().find(std::string("<DialRules _=\"") + c.written + "\"/>"), std::string::npos)
            << doc->ToString();
    }
}

TEST(ProjectPathTest, WritesIntoAnEmptyProject)
{
    ZuXMLProject doc;
    const FormDef contact = ContactForm();
    const FormDef location = LocationForm();
    const FormDef user = UserForm();

    Entity usr(&user);
    usr.SetValue("BoxName", "Box");
    usr.SetValue("Greeting", "a\r\nb");
    usr.SetValue("Count", "5");
    doc.WriteEntity(usr);

    Entity blank("My Key", &contact);
    blank.SetValue("Name", "Bob");
    blank.SetValue("Email", "bob@example.org");
    doc.WriteEntity(blank);
    // Every value at its device default: the record keeps its element.
    Entity empty("C1", &contact);
    empty.SetValue("Name", "");
    doc.WriteEntity(empty);

    Entity loc(&location);
    loc.SetValue("DialRules", "Pulse");
    loc.SetValue("WaitForDialTone", ",NoWaitForDialTone");
    doc.WriteEntity(loc);

    EXPECT_EQ(doc.ToString(), ReadGolden("project_written.xml"));

    auto contacts = ReadBook(doc, contact);
    ASSERT_EQ(contacts.size(), 2u);
    EXPECT_EQ(Value(*contacts[0], "Key"), "C1");
    EXPECT_EQ(Value(*contacts[0], "Phone"), "none");
    EXPECT_EQ(Value(*contacts[1], "Key"), "My Key");
    EXPECT_EQ(Value(*contacts[1], "Email"), "bob@example.org");
    EXPECT_EQ(doc.ReadBookEntity(&contact, 2), nullptr);
}

// A keyed record keeps an empty text its element holds apart from no value:
// read, it is marked as the one stored, and written back it stands as it
// stood, also where the item's device default is the empty text; a place
// the element lacks is no stored empty text and gains nothing. Once the
// value is another's (the user's edit), the empty text is no longer the one
// read: the write treats it as any value, and a stamp of the record read
// does not pass it over.
TEST(ProjectPathTest, AKeyedRecordKeepsAStoredEmptyTextApartFromNoValue)
{
    TestWatchdog dog("stored empty record", std::chrono::seconds(60));
    const FormDef contact = ContactForm();
    const std::string text = kDecl
        + "<ZUVO><NALO><Settings><AddressBook>"
          "<A Name='Ann' Note=''><Email _=''/><Phone _=''/></A>"
          "<B Name='Bob'/>"
          "</AddressBook></Settings></NALO></ZUVO>";
    auto doc = Load(text);
    const std::string read = doc->ToString();
    const struct {
        const char* key;
        const char* item;
        const char* value;
        bool stored;
        bool present;
    } cases[] = {
        {"A", "Email", "", true, true},  {"A", "Phone", "", true, true},      {"A", "Note", "", true, true},
        {"B", "Email", "", false, true}, {"B", "Phone", "none", false, true}, {"B", "Note", "", false, false},
    };
    auto records = ReadBook(*doc, contact);
    ASSERT_EQ(records.size(), 2u);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.item);
        const Entity& e = *records[c.key[0] == 'A' ? 0 : 1];
        ASSERT_EQ(Value(e, "Key"), c.key);
        EXPECT_EQ(Value(e, c.item), c.value);
        EXPECT_EQ(e.GetProperty(c.item).IsStoredEmpty(), c.stored);
        EXPECT_EQ(e.GetProperty(c.item).IsPresent(), c.present);
    }
    bool asWritten = false;
    std::unique_ptr<Entity> again(doc->ReadBookEntity(&contact, "A", &asWritten));
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(asWritten) << "a write of the record read would change its element";

    // Written back, alone and through a writer that stamped the read: the
    // document as read.
    RecordWriter writer;
    ASSERT_TRUE(writer.StartRead(*doc, contact));
    writer.NoteRead(*records[0], "A");
    writer.NoteRead(*records[1], "B");
    for (const auto& e : records)
        doc->WriteEntity(*e);
    EXPECT_EQ(doc->ToString(), read);
    {
        RecordWriter::Writing writing = writer.StartWrite(*doc, contact);
        for (const auto& e : records)
            writing.Write(*e);
    }
    EXPECT_EQ(doc->ToString(), read);

    // The user's edit, back to the empty text: a value at its device
    // default, which goes.
    records[0]->SetValue("Email", "ann@example.org");
    records[0]->SetValue("Email", "");
    EXPECT_FALSE(records[0]->GetProperty("Email").IsStoredEmpty());
    {
        RecordWriter::Writing writing = writer.StartWrite(*doc, contact);
        writing.Write(*records[0]);
    }
    EXPECT_EQ(doc->FindPathConst("/ZUVO/NALO/Settings/AddressBook/A/Email"), nullptr);
    EXPECT_NE(doc->FindPathConst("/ZUVO/NALO/Settings/AddressBook/A/Phone"), nullptr);
}

TEST(ProjectPathTest, PruningStopsAtTheSettingsElement)
{
    ZuXMLProject doc;
    const FormDef user = UserForm();
    const FormItem* box = user.FindItem("BoxName");
    doc.SetItemValue(box, "Box");
    doc.SetItemValue("/D/USER/Deep/Er/Value", "v", nullptr);
    doc.SetItemValue("/D/USER/Deep/Er/Value", "", nullptr);
    EXPECT_EQ(doc.ToString(),
              kDecl
                  + "<ZUVO>\n <NALO>\n  <Settings>\n   <USER>\n    <BoxName _=\"Box\"/>\n"
                    "   </USER>\n  </Settings>\n </NALO>\n</ZUVO>\n");
    doc.SetItemValue(box, "");
    EXPECT_EQ(doc.ToString(), kDecl + "<ZUVO>\n <NALO>\n  <Settings/>\n </NALO>\n</ZUVO>\n");
    doc.RemoveElement("/D", true);
    doc.RemoveElement("/D/Nothing/There", true);
    EXPECT_EQ(doc.ToString(), kDecl + "<ZUVO>\n <NALO>\n  <Settings/>\n </NALO>\n</ZUVO>\n");

    // An explicit removal takes the subtree; a value item at its default
    // takes only its own value and leaves what other items keep there.
    auto loaded = Load("<ZUVO><NALO><Settings><USER><BoxName _='x' Kind='k'/><Keep _='1'/></USER>"
                       "</Settings></NALO></ZUVO>");
    loaded->SetItemValue(box, "");
    const xmltag* kind = loaded->FindPathConst("/ZUVO/NALO/Settings/USER/BoxName/Kind");
    ASSERT_NE(kind, nullptr);
    EXPECT_EQ(kind->text, "k");
    EXPECT_EQ(loaded->FindPathConst("/ZUVO/NALO/Settings/USER/BoxName/_"), nullptr);
    loaded->RemoveElement("/D/USER/BoxName", true);
    EXPECT_EQ(loaded->ToString(),
              kDecl
                  + "<ZUVO>\n <NALO>\n  <Settings>\n   <USER>\n    <Keep _=\"1\"/>\n"
                    "   </USER>\n  </Settings>\n </NALO>\n</ZUVO>\n");
}

TEST(ProjectPathTest, SharedTextKeepsTheOtherPart)
{
    const FormDef location = LocationForm();
    const FormItem* mode = location.FindItem("DialRules");
    const FormItem* wait = location.FindItem("WaitForDialTone");
    const std::string text = "<ZUVO><NALO><Settings><Location><DialRules _='Tone,WaitForDialTone'/>"
                             "</Location></Settings></NALO></ZUVO>";
    struct Case {
        const FormItem* item;
        std::string value;
        std::string stored;  // "-" when the element is gone
    } cases[] = {
        {mode, "Pulse", "Pulse,WaitForDialTone"},
        {wait, ",NoWaitForDialTone", "Tone,NoWaitForDialTone"},
        {mode, "", ",WaitForDialTone"},  // emptied: the other part stays
        {wait, "", "Tone"},
        {mode, "Tone", "Tone,WaitForDialTone"},
    };
    for (const Case& c : cases) {
        auto doc = Load(text);
        doc->SetItemValue(c.item, c.value);
        bool found = false;
        EXPECT_EQ(doc->GetItemValue("/D/Location/DialRules", nullptr, &found), c.stored) << c.value;
        EXPECT_TRUE(found);
    }

    // The part of an item whose text is gone reads as its device default
    // and, being optional, absent.
    auto doc = Load(text);
    doc->SetItemValue(wait, "");
    std::unique_ptr<Entity> e(doc->ReadFormEntity(&location));
    EXPECT_EQ(Value(*e, "DialRules"), "Tone");
    EXPECT_FALSE(e->IsPresent("WaitForDialTone"));
    doc->SetItemValue(mode, "");
    EXPECT_EQ(doc->ToString(), kDecl + "<ZUVO>\n <NALO>\n  <Settings/>\n </NALO>\n</ZUVO>\n");
}

TEST(ProjectPathTest, DefaultsWriteAlwaysAndVariants)
{
    FormDef form
        = projecttest::ReadForm("<FormDef Id='V'><FormGroup>"
                                " <FormItem Id='Value|Number' Dynamic='1' Path='/D/Var/Value'/>"
                                " <FormItem Id='Value|Text' Dynamic='1' Path='/D/Var/Value'/>"
                                " <FormItem Id='Level' Path='/D/Var/Level' ZuXMLDefault='3'/>"
                                " <FormItem Id='Always' Path='/D/Var/Always' ZuXMLDefault='3' WriteAlways='1'/>"
                                "</FormGroup></FormDef>");
    ZuXMLProject doc;
    Entity e(&form);
    e.SetValue("Value|Text", "abc");
    e.SetPresent("Value|Number", false, false);
    e.SetValue("Level", "3");
    e.SetValue("Always", "3");
    doc.WriteEntity(e);
    // One variant present: the shared place is written, not removed.
    EXPECT_EQ(doc.GetItemValue("/D/Var/Value", nullptr), "abc");
    bool found = true;
    EXPECT_EQ(doc.GetItemValue("/D/Var/Level", form.FindItem("Level"), &found), "3");
    EXPECT_FALSE(found);
    EXPECT_EQ(doc.GetItemValue("/D/Var/Always", nullptr, &found), "3");
    EXPECT_TRUE(found);

    e.SetPresent("Value|Text", false, false);
    doc.WriteEntity(e);
    EXPECT_EQ(doc.GetItemValue("/D/Var/Value", nullptr, &found), "");
    EXPECT_FALSE(found);
}

TEST(ProjectPathTest, LineElementsAndContent)
{
    // A long line with macro references is cut into pieces that never split
    // a reference and reads back as one line.
    std::string longLine;
    for (int i = 0; i < 120; ++i)
        longLine += "ab\xae"
                    "M;";
    const std::string text = "first\r\n" + longLine + "\r\n\r\nlast";
    const std::string xml = TextToLineElements(text);
    EXPECT_EQ(LineElementsToText(xml), text);
    xmlistream parsed(xml);
    int pieces = 0;
    for (const xmltag* c : parsed.GetRoot()->Children()) {
        ++pieces;
        const xmltag* value = c->FindChild("_");
        ASSERT_NE(value, nullptr);
        EXPECT_LE(xmlostream().Escape(value->text).size(), 369u);
    }
    EXPECT_GT(pieces, 4);
    EXPECT_EQ(LineElementsToText("<E _=\"a\"/><S _=\"b\"/><E _=\"c\"/><L _=\"d\"/>"), "a\r\nbc\r\nd");

    size_t cut = 0;
    EXPECT_TRUE(FindLineCut("abc&#xae;Mac;def", cut));
    EXPECT_EQ(cut, 16u);
    EXPECT_TRUE(FindLineCut("abc&#xae;Mac", cut));
    EXPECT_EQ(cut, 3u);
    EXPECT_FALSE(FindLineCut("&amp", cut));

    // Content: the child elements are replaced, the attributes stay.
    const FormDef handler = HandlerForm();
    auto doc = Load("<ZUVO><NALO><Settings><EventHandler><EH_1 Mode='m'><Old/></EH_1></EventHandler>"
                    "</Settings></NALO></ZUVO>");
    doc->SetKeyedItemValue(handler.FindItem("Steps"), "EH_1", "<A x=\"1\"/><B/>");
    EXPECT_EQ(doc->GetItemValue("/D/EventHandler/EH_1/$", nullptr), "<A x=\"1\"/>\r\n<B/>\r\n");
    EXPECT_EQ(doc->GetItemValue("/D/EventHandler/EH_1/Mode", handler.FindItem("Mode")), "m");
    doc->SetItemValue("/D/Plc/$", "<Bus/>", nullptr);
    EXPECT_EQ(doc->GetItemValue("/D/Plc/$", nullptr), "<Bus/>\r\n");
    doc->SetItemValue("/D/Plc/$", "", nullptr);
    bool found = true;
    doc->GetItemValue("/D/Plc/$", nullptr, &found);
    EXPECT_FALSE(found);
    EXPECT_THROW(doc->SetElementContent("/D/Plc", "<unclosed>"), xmlexception);
}

// Writing back the content a place holds gives the document that replacing
// it by a parse of the same text gives: the same bytes, the same reads.
TEST(ProjectPathTest, ContentWrittenBackAsReadLeavesTheDocumentAsAReplacementWould)
{
    std::string longLine;
    for (int i = 0; i < 120; ++i)
        longLine += "ab\xae"
                    "M;";
    FormItem lines;
    lines.Path = "/D/MessageBook/*/Text";
    lines.LTag = true;
    FormItem content;
    content.Path = "/D/EventHandler/*/$";
    struct Case {
        const char* what;
        std::string stored;  // the record as the file holds it
        const FormItem* item;
    };
    const Case cases[] = {
        {"lines", "<MessageBook><M_1 Name='n'><Text><E _='one'/><E _='t&amp;wo'/></Text></M_1></MessageBook>", &lines},
        {"a line cut into pieces",
         "<MessageBook><M_1><Text>" + TextToLineElements("first\r\n" + longLine) + "</Text></M_1></MessageBook>",
         &lines},
        {"lines of the older spelling", "<MessageBook><M_1><Text><L _='a'/><L _='b'/></Text></M_1></MessageBook>",
         &lines},
        {"content", "<EventHandler><M_1 Mode='m'><A x='1'><B>text</B></A><C/></M_1></EventHandler>", &content},
        {"content with a comment", "<EventHandler><M_1><A/><!-- note --><C/></M_1></EventHandler>", &content},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = "<ZUVO><NALO><Settings>" + c.stored + "</Settings></NALO></ZUVO>";
        auto asRead = Load(file);
        auto replaced = Load(file);
        std::string place = c.item->Path;
        place.replace(place.find('*'), 1, "M_1");
        const std::string value = asRead->GetItemValue(place, c.item);
        ASSERT_FALSE(value.empty());

        asRead->SetKeyedItemValue(c.item, "M_1", value);
        // Emptied first, the place takes the parse of the text.
        replaced->RemoveKeyedItem(c.item, "M_1");
        ASSERT_NE(replaced->GetFileText(), asRead->GetFileText());
        replaced->SetKeyedItemValue(c.item, "M_1", value);
        EXPECT_EQ(asRead->GetFileText(), replaced->GetFileText());
        EXPECT_EQ(asRead->GetItemValue(place, c.item), value);
        EXPECT_EQ(replaced->GetItemValue(place, c.item), value);
    }
}

// A section written again as it stands, with either line end (the PLC
// module writes its section with "\n"), keeps its nodes and leaves the
// document as a replacement by the parse would; other text replaces it.
TEST(ProjectPathTest, ASectionWrittenAgainAsItStandsKeepsItsNodes)
{
    const std::string section = "<External><Bus Name='Bus1'><Device Name='P1' a='x&amp;y'><V _='1'/></Device>"
                                "<!-- kept --><Odd>text</Odd></Bus></External>";
    const std::string file = "<ZUVO><NALO><Settings>" + section + "</Settings></NALO></ZUVO>";
    for (const char* lineEnd : {"\r\n", "\n"}) {
        SCOPED_TRACE(lineEnd[0] == '\r' ? "CR LF" : "LF");
        auto asRead = Load(file);
        auto replaced = Load(file);
        std::string text = asRead->GetElementContent("/ZUVO/NALO/Settings/External", nullptr);
        if (std::string(lineEnd) == "\n")
            for (size_t cr; (cr = text.find('\r')) != std::string::npos;)
                text.erase(cr, 1);
        const xmltag* bus = asRead->GetRoot()->FindPath("/ZUVO/NALO/Settings/External/Bus");
        ASSERT_NE(bus, nullptr);

        asRead->SetElementContent("/D/External", text);
        replaced->SetElementContent("/D/External", "<Other/>");
        replaced->SetElementContent("/D/External", text);
        EXPECT_EQ(asRead->GetRoot()->FindPath("/ZUVO/NALO/Settings/External/Bus"), bus);
        EXPECT_EQ(asRead->GetFileText(), replaced->GetFileText());

        // A changed text replaces the content.
        std::string changed = text;
        changed.replace(changed.find("P1"), 2, "P2");
        asRead->SetElementContent("/D/External", changed);
        const xmltag* name = asRead->GetRoot()->FindPath("/ZUVO/NALO/Settings/External/Bus/Device/Name");
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->text, "P2");
    }
}

// A text is the content only when it agrees with the whole of it: one that
// agrees with a part (the first of several pieces of a long section
// included), or goes on past its end, replaces it, and the section is then
// the text's parse.
TEST(ProjectPathTest, ContentThatAgreesOnlyInPartIsReplaced)
{
    std::string devices;
    for (int i = 0; i < 500; ++i)
        devices += "<Device Name='P" + std::to_string(i) + "' a='x&amp;y'/>";
    const std::string file = "<ZUVO><NALO><Settings><External>" + devices + "</External></Settings></NALO></ZUVO>";
    const std::string text = Load(file)->GetElementContent("/ZUVO/NALO/Settings/External", nullptr);
    ASSERT_GT(text.size(), 3 * 4096u);
    auto lastByte = [](std::string t) {
        t[t.size() - 6] = 'Z';  // the last value's last letter
        return t;
    };
    const struct {
        const char* what;
        std::string text;
        bool same;
    } cases[] = {
        {"the content", text, true},
        {"the content with LF line ends",
         [&] {
             std::string t = text;
             for (size_t cr; (cr = t.find('\r')) != std::string::npos;)
                 t.erase(cr, 1);
             return t;
         }(),
         true},
        {"its first lines, past a piece", text.substr(0, text.find('\n', 4096) + 1), false},
        {"all but its last line", text.substr(0, text.rfind('<')), false},
        {"the content and more", text + "<More/>\r\n", false},
        {"a byte changed near its end", lastByte(text), false},
        {"nothing", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto doc = Load(file);
        const uint64_t before = doc->GetRevision();
        doc->SetElementContent("/D/External", c.text);
        EXPECT_EQ(doc->GetRevision() == before, c.same);
        ZuXMLProject expected;
        expected.Parse("<ZUVO><NALO><Settings><External>" + c.text + "</External></Settings></NALO></ZUVO>");
        EXPECT_EQ(doc->GetFileText(), expected.GetFileText());
    }
}

// The content read takes the document lock like every other operation: a
// reader on another thread waits while the lock is held.  (Waiting a little
// proves nothing on its own; a read that finishes meanwhile proves the fault.)
TEST(ProjectPathTest, ContentReadWaitsForTheDocumentLock)
{
    TestWatchdog watchdog("content read under the lock");
    auto doc = Load("<ZUVO><NALO><Settings><Plc><Bus x='1'/></Plc></Settings></NALO></ZUVO>");
    std::future<std::string> content;
    {
        Lock held(doc->GetLock());
        content = std::async(std::launch::async,
                             [&] { return doc->GetElementContent("/ZUVO/NALO/Settings/Plc", nullptr); });
        EXPECT_EQ(content.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    }
    EXPECT_EQ(content.get(), "<Bus x=\"1\"/>\r\n");
}

// Two documents assigned to each other crosswise on two threads: both
// assignments take the two locks in one order, so neither waits for the
// other for ever (argument order deadlocks within a few rounds).
TEST(ProjectPathTest, CrosswiseAssignmentsDoNotDeadlock)
{
    TestWatchdog watchdog("crosswise assignments");
    auto a = Load("<ZUVO><NALO><Settings><USER><BoxName _='a'/></USER></Settings></NALO></ZUVO>");
    auto b = Load("<ZUVO><NALO><Settings><USER><BoxName _='b'/></USER></Settings></NALO></ZUVO>");
    constexpr int kRounds = 3000;
    auto one = std::async(std::launch::async, [&] {
        for (int i = 0; i < kRounds; ++i)
            *a = *b;
    });
    auto other = std::async(std::launch::async, [&] {
        for (int i = 0; i < kRounds; ++i)
            *b = *a;
    });
    one.get();
    other.get();
    EXPECT_EQ(a->GetItemValue("/D/USER/BoxName", nullptr), b->GetItemValue("/D/USER/BoxName", nullptr));
}

TEST(ProjectPathTest, KeyedRecordsRemovedAndListed)
{
    const FormDef contact = ContactForm();
    auto doc = Load(ReadGolden("project_roundtrip.xml"));
    auto contacts = ReadBook(*doc, contact);
    ASSERT_EQ(contacts.size(), 4u);
    doc->RemoveEntity(*contacts[2]);  // "My Key" lives in element My_Key
    doc->RemoveEntity(*contacts[0]);
    doc->RemoveEntity(*contacts[1]);
    std::vector<std::string> names;
    doc->ListChildNames("/D/AddressBook", names);
    EXPECT_EQ(names, (std::vector<std::string>{"Old"}));
    doc->RemoveEntity(*contacts[3]);
    names.clear();
    doc->ListChildNames("/D/AddressBook", names);
    EXPECT_TRUE(names.empty());  // the book element itself stays
    EXPECT_NE(doc->FindPathConst("/ZUVO/NALO/Settings/AddressBook"), nullptr);

    int index = 0;
    std::string key;
    EXPECT_EQ(doc->GetIndexedItemValue(index, key, contact.FindItem("Email")), "");
    EXPECT_EQ(index, -1);

    EXPECT_EQ(doc->GetSettingsValue("/USER/BoxName/_"), "Alarm Modem");
    EXPECT_EQ(doc->GetSettingsValue("/USER/None/_"), "");

    xmlistream target;
    EXPECT_TRUE(doc->CopyElementContent("/D/Location", target));
    EXPECT_NE(target.FindPathConst("/DialRules/_"), nullptr);

    // A copy has its own tree.
    ZuXMLProject copy(*doc);
    copy.SetItemValue("/D/USER/BoxName", "Changed", nullptr);
    EXPECT_EQ(doc->GetSettingsValue("/USER/BoxName/_"), "Alarm Modem");
    EXPECT_FALSE(copy.IsEqual(*doc));
}

// The key is the element's name; the value at the key's own place counts as
// its spelling only when it sanitises to that name, so a record whose "_"
// belongs to another item keeps its key.
TEST(ProjectPathTest, TheKeyIsTheElementsNameWhateverItsValue)
{
    const FormDef trigger = projecttest::ReadForm("<FormDef Id='Trigger'><FormGroup>"
                                                  " <FormItem Id='Key' Key='1' Path='/D/Triggers/*'/>"
                                                  " <FormItem Id='Caller' Path='/D/Triggers/*/_' Attribute='1'/>"
                                                  " <FormItem Id='Mode' Path='/D/Triggers/*/Mode' Attribute='1'/>"
                                                  "</FormGroup></FormDef>");
    auto doc = Load("<ZUVO><NALO><Settings><Triggers>"
                    "<No1 _='0301234*' Mode='1'/><My_Key _='My Key' Mode='2'/><No2 _='No2'/>"
                    "</Triggers></Settings></NALO></ZUVO>");
    const std::string before = doc->ToString();
    auto triggers = ReadBook(*doc, trigger);
    ASSERT_EQ(triggers.size(), 3u);
    EXPECT_EQ(Value(*triggers[0], "Key"), "My Key");  // a spelling of the element's name
    EXPECT_EQ(Value(*triggers[1], "Key"), "No1");
    EXPECT_EQ(Value(*triggers[1], "Caller"), "0301234*");
    EXPECT_EQ(Value(*triggers[2], "Key"), "No2");
    // Written back, each leaves its record as it stands: the key's write
    // does not take the caller id away from its place before the caller's
    // write puts it back behind the mode.
    for (const auto& t : triggers)
        doc->WriteEntity(*t);
    EXPECT_EQ(doc->ToString(), before);
}

// A record without a name shows its key as its name; written back, that
// name stays the program's until the user gives one, so a record that was
// only read leaves the project as it was.
TEST(ProjectPathTest, ANamelessRecordShowsItsKeyAndWritesNoNameBack)
{
    const FormDef contact = ContactForm();
    const std::string head = "<ZUVO><NALO><Settings><AddressBook>";
    const std::string tail = "</AddressBook></Settings></NALO></ZUVO>";
    struct Case {
        std::string record;  // the record as the project holds it
        std::string shown;   // its name as read
        std::string typed;   // the user's name, "" when none is given
        std::string written;
    } cases[] = {
        {"<MySelf/>", "MySelf", "", "<MySelf/>"},
        {"<MySelf Name=''/>", "MySelf", "", "<MySelf Name=''/>"},
        {"<My_Key _='My Key'/>", "My Key", "", "<My_Key _='My Key'/>"},
        {"<MySelf Name='MySelf'/>", "MySelf", "", "<MySelf Name='MySelf'/>"},
        {"<MySelf/>", "MySelf", "Me", "<MySelf Name='Me'/>"},
        {"<MySelf Name='Me'/>", "Me", "MySelf", "<MySelf Name='MySelf'/>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record + " typed '" + c.typed + "'");
        auto doc = Load(head + c.record + tail);
        const std::string before = doc->ToString();
        auto records = ReadBook(*doc, contact);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(Value(*records[0], "Name"), c.shown);
        EXPECT_EQ(records[0]->GetDisplayName(), c.shown);
        if (!c.typed.empty())
            records[0]->SetValue("Name", c.typed);
        doc->WriteEntity(*records[0]);
        EXPECT_EQ(doc->ToString(), Load(head + c.written + tail)->ToString());
        if (c.typed.empty()) {
            EXPECT_EQ(doc->ToString(), before);
        }
    }
}

// The revision tells a book whether a record it wrote still stands as
// written: every change of the tree gives a number no document has had, but
// a keyed record's own writes and removals, and a write that finds what it
// writes already there, leave it.
TEST(ProjectPathTest, TheRevisionChangesWithEveryChangeButARecordsOwnWrites)
{
    const FormDef contact = ContactForm();
    const FormDef user = UserForm();
    const std::string text = Quoted("<ZUVO><NALO><Settings><AddressBook><C0 Name='Zero'/></AddressBook>"
                                    "<USER><BoxName _='Box'/><Greeting><E _='Hi'/></Greeting><Mode _='0'/></USER>"
                                    "<Advanced><Generator><Creator><NALO2 _='N'/></Creator></Generator></Advanced>"
                                    "</Settings></NALO></ZUVO>");
    auto record = [&](const char* name) {
        Entity e("C0", &contact);
        e.SetValue("Name", name);
        return e;
    };
    auto userRecord = [&](const char* box) {
        Entity e(&user);
        e.SetValue("BoxName", box);
        e.SetValue("Greeting", "Hi");
        e.SetValue("Mode", "0");
        e.SetValue("Count", "5");
        return e;
    };
    struct Case {
        const char* what;
        std::function<void(ZuXMLProject&)> change;
        bool changes;
    };
    const std::vector<Case> cases = {
        {"a value set", [](ZuXMLProject& d) { d.SetItemValue("/D/USER/BoxName", "Other", nullptr); }, true},
        {"a value set as it stands", [](ZuXMLProject& d) { d.SetItemValue("/D/USER/BoxName", "Box", nullptr); }, false},
        {"a new value", [](ZuXMLProject& d) { d.SetItemValue("/D/USER/New", "1", nullptr); }, true},
        {"a value removed", [](ZuXMLProject& d) { d.RemoveElement("/D/USER/BoxName", true); }, true},
        {"a missing value removed", [](ZuXMLProject& d) { d.RemoveElement("/D/USER/Missing", true); }, false},
        {"content replaced", [](ZuXMLProject& d) { d.SetElementContent("/D/USER/Greeting", Quoted("<E _='Ho'/>")); },
         true},
        {"content written as it stands",
         [](ZuXMLProject& d) {
             d.SetElementContent("/D/USER/Greeting", d.GetElementContent("/ZUVO/NALO/Settings/USER/Greeting", nullptr));
         },
         false},
        {"the creator stamped anew", [](ZuXMLProject& d) { d.SetCreatorStamp("M", "Modem"); }, true},
        {"a book-less record written with a change", [&](ZuXMLProject& d) { d.WriteEntity(userRecord("Other")); },
         true},
        {"a book-less record written as it stands", [&](ZuXMLProject& d) { d.WriteEntity(userRecord("Box")); }, false},
        {"a keyed record written with a change", [&](ZuXMLProject& d) { d.WriteEntity(record("Changed")); }, false},
        {"a keyed record removed", [&](ZuXMLProject& d) { d.RemoveEntity(record("Zero")); }, false},
        {"loaded", [&](ZuXMLProject& d) { d.LoadText(text); }, true},
        {"parsed", [&](ZuXMLProject& d) { d.Parse(text); }, true},
        {"cleared", [](ZuXMLProject& d) { d.Clear(); }, true},
        {"assigned", [](ZuXMLProject& d) { d = ZuXMLProject(d); }, true},
        {"taken over",
         [&](ZuXMLProject& d) {
             ZuXMLProject other;
             other.LoadText(text);
             d.TakeOver(other);
         },
         true},
        {"sections merged", [&](ZuXMLProject& d) { d.MergeSettingsText(text); }, true},
        {"a configuration imported",
         [](ZuXMLProject& d) { d.ImportConfig(Quoted("<GetConfig><D><USER><BoxName _='Dev'/></USER></D>")); }, true},
        {"a node removed", [](ZuXMLProject& d) { d.Remove(d.FindPathConst("/ZUVO/NALO/Settings/USER"), true); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZuXMLProject doc;
        doc.LoadText(text);
        const uint64_t before = doc.GetRevision();
        c.change(doc);
        EXPECT_EQ(doc.GetRevision() != before, c.changes);
        ZuXMLProject fresh;
        EXPECT_NE(fresh.GetRevision(), doc.GetRevision());
    }

    // An element's revision follows the changes at, inside and above it only.
    const std::string book = "/ZUVO/NALO/Settings/Advanced/Books/AlarmBook";
    const std::string bookText = Quoted("<ZUVO><NALO><Settings><Advanced><Books><AlarmBook><A0 x='1'/></AlarmBook>"
                                        "<SwitchBook/></Books><Settings><Network _='Analog'/></Settings></Advanced>"
                                        "<USER><BoxName _='Box'/></USER></Settings></NALO></ZUVO>");
    const std::vector<Case> elementCases = {
        {"a value beside it", [](ZuXMLProject& d) { d.SetItemValue("/D/USER/BoxName", "Other", nullptr); }, false},
        {"a value in a neighbour",
         [](ZuXMLProject& d) { d.SetItemValue("/D/Advanced/Settings/Network", "GSM", nullptr); }, false},
        {"a sibling made", [](ZuXMLProject& d) { d.SetItemValue("/D/Advanced/Books/AlarmBookX", "1", nullptr); },
         false},
        {"a value inside it", [](ZuXMLProject& d) { d.SetItemValue("/D/Advanced/Books/AlarmBook/A0/x", "2", nullptr); },
         true},
        {"a record removed from it", [](ZuXMLProject& d) { d.RemoveElement("/D/Advanced/Books/AlarmBook/A0", false); },
         true},
        {"an element above it removed", [](ZuXMLProject& d) { d.RemoveElement("/D/Advanced/Books", false); }, true},
        {"the content above it replaced",
         [](ZuXMLProject& d) { d.SetElementContent("/D/Advanced", Quoted("<Books/>")); }, true},
        {"the document cleared", [](ZuXMLProject& d) { d.Clear(); }, true},
    };
    for (const Case& c : elementCases) {
        SCOPED_TRACE(c.what);
        ZuXMLProject doc;
        doc.LoadText(bookText);
        const uint64_t before = doc.GetRevision(book);
        EXPECT_EQ(doc.GetRevision(book), before);
        c.change(doc);
        EXPECT_EQ(doc.GetRevision(book) != before, c.changes);
    }

    // A document taken over is left empty, and changed too.
    ZuXMLProject source;
    source.LoadText(text);
    const uint64_t before = source.GetRevision();
    ZuXMLProject target;
    target.TakeOver(source);
    EXPECT_NE(source.GetRevision(), before);
    EXPECT_NE(source.GetRevision(), target.GetRevision());
}

}  // namespace

// A section's entries are its child elements: its attributes (a hidden mark,
// a value) and comments name no entry.
TEST(ProjectPathTest, ChildNamesAreTheNamesOfChildElementsOnly)
{
    auto doc = Load("<ZUVO><NALO><Settings><ProcessVars hidden='1' _='x'><B Name='b'/><!-- note --><A/>"
                    "</ProcessVars></Settings></NALO></ZUVO>");
    std::vector<std::string> names;
    doc->ListChildNames("/D/ProcessVars", names);
    EXPECT_EQ(names, (std::vector<std::string>{"B", "A"}));
    names.clear();
    doc->ListChildNames("/D/ProcessVars/B", names);
    EXPECT_TRUE(names.empty());
    doc->ListChildNames("/D/Missing", names);
    EXPECT_TRUE(names.empty());
}
