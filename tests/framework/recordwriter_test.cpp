// What the record writer leaves of the revisions and of its stamps: a
// record's write or removal passes unseen only inside its own element, and
// a removal takes the element and the stamp that its record's write made.
#include <gtest/gtest.h>

#include <string>

#include "framework/book.h"
#include "framework/entity.h"
#include "framework/zuxmlproject.h"
#include "tests/framework/projectforms.h"

namespace {

using projecttest::ReadForm;

const std::string kProject = "<ZUVO><NALO><Settings><Book><A><V _='1'/></A></Book>"
                             "<Beside><A><W _='1'/></A></Beside></Settings></NALO></ZUVO>";

// A keyed write changes the revision of an element it writes into outside
// its record's own element (where another book's stamped records may lie),
// and leaves alone that of its book's element.
TEST(RecordWriterTest, AWriteIsUnseenOnlyInsideItsOwnRecordsElement)
{
    const FormDef form = ReadForm("<FormDef Id='Spread'><FormGroup>"
                                  " <FormItem Id='Key' Key='1' Path='/D/Book/*'/>"
                                  " <FormItem Id='V' Path='/D/Book/*/V'/>"
                                  " <FormItem Id='W' Path='/D/Beside/*/W'/>"
                                  "</FormGroup></FormDef>");
    struct Case {
        const char* what;
        const char* v;
        const char* w;
        bool bookChanged;
        bool besideChanged;
    };
    const Case cases[] = {
        {"nothing changed", "1", "1", false, false},
        {"a value inside the record", "2", "1", false, false},
        {"a value beside it", "1", "2", false, true},
        {"both", "2", "2", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZuXMLProject doc;
        doc.LoadText(Quoted(kProject));
        const uint64_t book = doc.GetRevision("/ZUVO/NALO/Settings/Book");
        const uint64_t beside = doc.GetRevision("/ZUVO/NALO/Settings/Beside");
        Entity record(&form);
        record.SetValue("Key", "A");
        record.SetValue("V", c.v);
        record.SetValue("W", c.w);
        doc.WriteEntity(record);
        EXPECT_EQ(doc.GetItemValue("/D/Beside/A/W", nullptr), c.w);
        EXPECT_EQ(doc.GetRevision("/ZUVO/NALO/Settings/Book") != book, c.bookChanged);
        EXPECT_EQ(doc.GetRevision("/ZUVO/NALO/Settings/Beside") != beside, c.besideChanged);
    }
}

// A key item with a prefix: the record goes to the prefixed element, and its
// removal takes that element (and its stamp, so that the record made again
// as it was is written again).
TEST(RecordWriterTest, ARemovalTakesTheElementAndTheStampItsRecordsWriteMade)
{
    const FormDef form = ReadForm("<FormDef Id='Prefixed'><FormGroup>"
                                  " <FormItem Id='Key' Key='1' Path='/D/Book/*' Prefix='P_'/>"
                                  " <FormItem Id='V' Path='/D/Book/*/V'/>"
                                  "</FormGroup></FormDef>");
    ZuXMLProject doc;
    doc.LoadText(Quoted("<ZUVO><NALO><Settings><Book><Other/></Book></Settings></NALO></ZUVO>"));
    Book book("Book", "K", 0);
    book.SetFormDef(form);
    const auto add = [&] {
        auto* record = new Entity(book.GetFormDef());
        record->SetValue("Key", "A");
        record->SetValue("V", "1");
        ASSERT_EQ(book.AddEntity(record), "A");
    };
    const char* kElement = "/ZUVO/NALO/Settings/Book/P_A";
    add();
    book.WriteProject(doc);
    ASSERT_NE(doc.FindPathConst(kElement), nullptr);

    book.RemoveKey("A");
    book.WriteProject(doc);
    EXPECT_EQ(doc.FindPathConst(kElement), nullptr);
    EXPECT_NE(doc.FindPathConst("/ZUVO/NALO/Settings/Book/Other"), nullptr);

    // Taken out by another module meanwhile, made again as it was.
    add();
    book.WriteProject(doc);
    doc.RemoveElement("/D/Book/P_A", false);
    book.RemoveKey("A");
    book.WriteProject(doc);
    add();
    book.WriteProject(doc);
    EXPECT_EQ(doc.GetItemValue("/D/Book/P_A/V", nullptr), "1");
}

}  // namespace
