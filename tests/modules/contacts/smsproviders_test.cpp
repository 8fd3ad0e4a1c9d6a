/*
 * Checks how a project's SMS providers and those of the options file become one book, and which of
 * them a device is offered. Projects and options are loaded from text, read into a Book and merged
 * with the provider family; ExpectBook() then compares the book entry by entry in key order. The
 * project has to be in the book before the merge, because file entries are matched by name against
 * what is already there. The offer tests fill a book by hand and query it by network type, by name
 * and by key.
 */
#include "modules/contacts/smsproviders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/book.h"
#include "framework/zuxmlproject.h"
#include "modules/contacts/optiondeflibrary.h"
#include "tests/modules/contacts/bundleforms.h"

namespace {

using contactstest::AddProvider;
using contactstest::ProviderBook;

// A provider as the merged book holds it.
struct Expected {
    const char* key;
    const char* name;
    const char* editable;
    const char* line;
    const char* dialin;
};

// Compares position by position, so the expected rows must be in key order.
void ExpectBook(const Book& book, const std::vector<Expected>& expected)
{
    // Has to stop here when the sizes differ, or the loop could run past the end of the book.
    ASSERT_EQ(book.size(), expected.size());
    auto it = book.begin();
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.key);
        const Entity& p = *it->second;
        EXPECT_EQ(it->first, e.key);
        EXPECT_EQ(p.GetProperty("SmsProviderId").GetValue(), e.key);
        EXPECT_EQ(p.GetProperty("SmsProviderName").GetValue(), e.name);
        EXPECT_EQ(p.GetProperty("SmsProviderEditable").GetValue(), e.editable);
        EXPECT_EQ(p.GetProperty("SmsProviderLine").GetValue(), e.line);
        EXPECT_EQ(p.GetProperty("SmsProviderDialin").GetValue(), e.dialin);
        ++it;
    }
}

ZuXMLProject Project(const std::string& providers)
{
    ZuXMLProject project;
    project.LoadText("<ZUVO><NALO><Settings><SMS_Provider>" + providers + "</SMS_Provider></Settings></NALO></ZUVO>");
    return project;
}

TEST(SmsProviderMerge, MergeTable)
{
    OptionDefLibrary options;
    std::string error;
    // Four entries for three cases: "Shared" is also in the project, "New" is not, and "Dup" comes
    // twice with different fields.
    ASSERT_EQ(options.LoadText("<NALOOptionDef><OptionDef><OptionFamily Name=\"SmsProviderFamily\">"
                               "<SmsProvider Name=\"Shared\" Editable=\"0\" Line=\"ISDN\"><Dialin _=\"0000001\"/>"
                               "<Script _=\"D2_UCP\"/></SmsProvider>"
                               "<SmsProvider Name=\"New\" Editable=\"1\" Line=\"PSTN\"><Dialin _=\"0000002\"/>"
                               "</SmsProvider>"
                               "<SmsProvider Name=\"Dup\" Editable=\"1\" Line=\"PSTN\"><Dialin _=\"0000003\"/>"
                               "</SmsProvider>"
                               "<SmsProvider Name=\"Dup\" Editable=\"0\" Line=\"ISDN_FAX\"><Dialin _=\"0000004\"/>"
                               "</SmsProvider>"
                               "</OptionFamily></OptionDef></NALOOptionDef>",
                               error),
              0);
    // The template's provider has no name; a project provider has the name
    // of a file entry; another one holds the first key a new one would get.
    ZuXMLProject project = Project("<GSM/>"
                                   "<Mine Name=\"Shared\" Editable=\"1\" Line=\"PSTN\"><Dialin _=\"0999\"/></Mine>"
                                   "<SmsProvider_0 Name=\"Own\" Editable=\"1\" Line=\"PSTN\"/>");
    Book book = ProviderBook();
    book.ReadProject(project);
    MergeSmsProviders(book, options.GetSmsProviderFamily());
    // "GSM" has no name in the project and takes its key as the name. "New" would get
    // SmsProvider_0, but the project already uses that key, so it becomes SmsProvider_1. The first
    // "Dup" gets SmsProvider_2, and the second finds it there by name and replaces its fields, so
    // no SmsProvider_3 appears.
    ExpectBook(book,
               {
                   {"GSM", "GSM", "0", "", ""},
                   {"Mine", "Shared", "0", "ISDN", "0000001"},  // the file's fields, key and name kept
                   {"SmsProvider_0", "Own", "1", "PSTN", ""},
                   {"SmsProvider_1", "New", "1", "PSTN", "0000002"},
                   {"SmsProvider_2", "Dup", "0", "ISDN_FAX", "0000004"},  // the second entry overwrites
               });
    EXPECT_EQ(book.FindEntity("Mine")->GetProperty("SmsProviderScript").GetValue(), "D2_UCP");
    // A Dynamic item set from the file is present, also when empty.
    EXPECT_TRUE(book.FindEntity("SmsProvider_1")->IsPresent("SmsProviderScript"));
}

TEST(SmsProviderMerge, TheProjectsProvidersKeepTheirPlaceAndNothingEntersTheOptionsFile)
{
    OptionDefLibrary options;
    std::string error;
    ASSERT_EQ(options.LoadText("<NALOOptionDef><OptionDef><OptionFamily Name=\"SmsProviderFamily\">"
                               "<SmsProvider Name=\"Shipped\" Editable=\"0\" Line=\"PSTN\"/>"
                               "</OptionFamily></OptionDef></NALOOptionDef>",
                               error),
              0);
    // The serialized text serves as the baseline, which shows any entry that slips into the
    // library later.
    const std::string before = options.Serialize();
    // The providers between other sections, as an installer's file holds
    // them.
    ZuXMLProject project;
    project.LoadText("<ZUVO><NALO><Settings><USER><BoxName _=\"Box\"/></USER>"
                     "<SMS_Provider><GSM/><Foreign Name=\"Foreign\" Editable=\"0\" Line=\"PSTN\"/></SMS_Provider>"
                     "<IncomingSMSCenter Id=\"centre\"/></Settings></NALO></ZUVO>");
    Book book = ProviderBook();
    // Reads the project's providers and merges the file's in one call; the library is only read.
    TakeProjectSmsProviders(project, book, options.GetSmsProviderFamily());
    ExpectBook(book,
               {{"Foreign", "Foreign", "0", "PSTN", ""},
                {"GSM", "GSM", "0", "", ""},
                {"SmsProvider_0", "Shipped", "0", "PSTN", ""}});
    EXPECT_EQ(options.Serialize(), before);
    // Even an accepted edit later takes in no provider that the project
    // brought as built-in.
    options.GetSmsProviderFamily()->SetFromBook(&book);
    EXPECT_EQ(options.Serialize(), before);

    // The next project write puts the book where the providers stood.
    book.WriteProject(project);
    std::vector<std::string> names;
    project.ListChildNames("/D", names);
    EXPECT_EQ(names, (std::vector<std::string>{"USER", "SMS_Provider", "IncomingSMSCenter"}));
    names.clear();
    project.ListChildNames("/D/SMS_Provider", names);
    // The project's providers keep their own order, GSM before Foreign, although the book sorts
    // Foreign first. The one added by the merge goes to the end.
    EXPECT_EQ(names, (std::vector<std::string>{"GSM", "Foreign", "SmsProvider_0"}));
}

TEST(SmsProviderMerge, WithoutAProviderFamilyOnlyTheNamesAreFilled)
{
    Book book = ProviderBook();
    book.ReadProject(Project("<GSM/><Named Name=\"N\" Editable=\"1\"/>"));
    // A null family adds no entries, but the step that gives a nameless provider its key as name
    // still runs. The provider that has a name keeps it.
    MergeSmsProviders(book, nullptr);
    ExpectBook(book, {{"GSM", "GSM", "0", "", ""}, {"Named", "N", "1", "", ""}});
}

TEST(SmsProviderOffer, ProvidersByNetworkType)
{
    Book book = ProviderBook();
    AddProvider(book, "GSM", "GSM", "PSTN");  // the device's own module, offered on GSM alone
    AddProvider(book, "P", "Pstn", "PSTN");
    AddProvider(book, "I", "Isdn", "ISDN");
    AddProvider(book, "IP", "Both", "ISDN_PSTN");
    AddProvider(book, "IF", "Clip", "ISDN_FAX");
    AddProvider(book, "X", "Other line", "X.25");
    AddProvider(book, "Y", "No line", "");
    // Two providers share this name on different lines, so the fallback shows which one is picked:
    // the first by key among those offered.
    AddProvider(book, "SmsProvider_3", "AnnyWay", "ISDN");
    AddProvider(book, "SmsProvider_4", "AnnyWay", "ISDN_PSTN");

    // Analog takes the lines PSTN, ISDN_PSTN and ISDN_FAX; ISDN takes ISDN and ISDN_PSTN; ISDN+FAX
    // adds ISDN_FAX to these. On Analog, SmsProvider_3 is not offered because its line is ISDN, so
    // the fallback moves on to SmsProvider_4. The provider keyed "GSM" is missing from the Analog
    // row despite its PSTN line. The last row shows that the network type is matched with its
    // case.
    const struct {
        const char* networkType;
        bool offered;
        std::vector<std::string> keys;
        const char* fallback;
    } cases[] = {
        {"Analog", true, {"IF", "IP", "P", "SmsProvider_4"}, "SmsProvider_4"},
        {"ISDN", true, {"I", "IP", "SmsProvider_3", "SmsProvider_4"}, "SmsProvider_3"},
        {"ISDN+FAX", true, {"I", "IF", "IP", "SmsProvider_3", "SmsProvider_4"}, "SmsProvider_3"},
        {"GSM", true, {"GSM"}, "GSM"},
        {"", false, {}, ""},
        {"analog", false, {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.networkType);
        SmsProviderOffer offer = OfferSmsProviders(book, c.networkType);
        EXPECT_EQ(offer.offered, c.offered);
        std::vector<std::string> keys;
        for (const auto& [key, name] : offer.choices)
            keys.push_back(key);
        EXPECT_EQ(keys, c.keys);
        EXPECT_EQ(offer.fallback, c.fallback);
    }
    // The choices map a provider's key to its name, the form in which a selection list needs them.
    EXPECT_EQ(OfferSmsProviders(book, "ISDN").choices.at("IP"), "Both");
}

TEST(SmsProviderOffer, WithoutAnAnnyWayOfTheLineThereIsNoFallback)
{
    Book book = ProviderBook();
    AddProvider(book, "P", "Pstn", "PSTN");
    AddProvider(book, "AnnyWay", "Named otherwise", "PSTN");  // a key is no name
    AddProvider(book, "SmsProvider_0", "AnnyWay", "ISDN");    // not on an analog line
    SmsProviderOffer offer = OfferSmsProviders(book, "Analog");
    // The two choices are "P" and "AnnyWay", both on PSTN. Neither has the name AnnyWay, and the
    // provider that does is on ISDN, so the fallback stays empty.
    EXPECT_EQ(offer.choices.size(), 2u);
    EXPECT_EQ(offer.fallback, "");

    // This lookup goes by name alone and ignores the line, so it finds the provider that the
    // analog offer left out. An unknown name or key gives an empty string.
    EXPECT_EQ(ProviderKeyByName(book, "AnnyWay"), "SmsProvider_0");
    EXPECT_EQ(ProviderKeyByName(book, "None such"), "");
    EXPECT_EQ(ProviderNameByKey(book, "P"), "Pstn");
    EXPECT_EQ(ProviderNameByKey(book, "Q"), "");
}

}  // namespace
