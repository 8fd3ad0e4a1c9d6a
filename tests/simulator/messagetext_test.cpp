/*
 * Checks how marked references in message texts turn into the simulated device's values, from a
 * single string up to a complete event handler run. The fixture pins the clock, the TEMPLATE
 * database and one process value, so expectations can be exact strings. SimDeviceValues joins a
 * station and a SimMessageContext into a lookup, which SimExpandReferences applies to a line of
 * text and SimExpandBody to the elements of a body. SimExpandMessageJob starts from a whole job
 * and yields subject and body, and RunEventHandler shows the same texts in its job log. The
 * station has to be configured before any expansion, because the expected texts rest on its clock
 * and stores.
 */
#include "simulator/messagetext.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "simulator/element.h"
#include "simulator/eventjobs.h"
#include "simulator/station.h"

namespace {

const std::string R(1, '\xae');  // the reference mark

// Wraps a path between the mark and a closing semicolon. Both ends matter: the tests below expect
// a mark without a semicolon, and a semicolon without a mark, to pass through unchanged.
std::string Ref(const std::string& path) { return R + path + ";"; }

// A device whose clock stands at 2026/12/16 08:30:05 and whose message
// templates hold a location text, a short message and a mail.
class SimMessageTextTest : public ::testing::Test {
protected:
    void SetUp() override { Configure(station); }

    // Static and given its device, so that a test can prepare a second station in the same way. A
    // failed ASSERT in here leaves only this function; after a direct call from a test body, that
    // test would carry on.
    static void Configure(SimStation& device)
    {
        std::chrono::system_clock::time_point when;
        ASSERT_TRUE(SimParseTime("2026/12/16,08:30:05", when));
        device.SetClock(when);
        // Message_0's subject refers both to the clock and to another stored text, which exercises
        // nested expansion. Message_1's body mixes E, S and Include elements to test line joining,
        // and Loop refers to itself to test that expansion ends.
        SimElement d = ParseSimElement("<D><UserTemplates>"
                                       "<LocationText hidden=\"1\"><Email _=\"Pumping station A\"/>"
                                       "<SMS _=\"Site A\"/></LocationText>"
                                       "<Message_0 Name=\"Pump\" Type=\"SMS\"><Subject _=\"Pump failed at "
                                       + Ref("/TIMES/Time") + " / " + Ref("/D/UserTemplates/LocationText/SMS")
                                       + "\"/></Message_0>"
                                         "<Message_1 Name=\"Report\" Type=\"Mail\">"
                                         "<Subject _=\"Report "
                                       + Ref("/TIMES/Date")
                                       + "\"/>"
                                         "<Body><E _=\"Line 1\"/><E _=\"Level "
                                       + Ref("/Process/Tank")
                                       + "\"/>"
                                         "<S _=\"Line \"/><E _=\"3\"/>"
                                         "<E _=\"----------------------------------------\"/>"
                                         "<Include _=\"/D/UserTemplates/LocationText/Email\"/></Body>"
                                         "</Message_1>"
                                         "<Loop _=\"again "
                                       + Ref("/D/UserTemplates/Loop")
                                       + "\"/>"
                                         "</UserTemplates></D>");
        ASSERT_EQ(device.StoreDatabase("TEMPLATE", d), 0);
        // Gives the reference to /Process/Tank in Message_1's body its value, hence "Level 42" in
        // the expected mails.
        ASSERT_EQ(device.SetProcessValue({"Tank"}, "42"), 0);
    }

    SimStation station{SimStationConfig()};
};

TEST_F(SimMessageTextTest, ReferencesTakeTheDevicesValues)
{
    // Paths starting with "~/" get their values from this context. "~/Alpha" is left out on
    // purpose, so its reference has to survive unexpanded.
    SimMessageContext context;
    context.values = {{"~/OA", "+491701234567"}, {"~/_Fingerprint", "4711"}, {"~/Event", "Tank high"}};
    const SimValueLookup values = SimDeviceValues(station, context);
    // With an empty product the Modem0 case below would expect an empty text and show little.
    ASSERT_FALSE(station.Config().identity.product.empty());
    const std::pair<std::string, std::string> cases[] = {
        {Ref("/TIMES/Date"), "2026/12/16"},
        {Ref("/TIMES/Time"), "08:30:05"},
        {Ref("/TIMES/RFC822Date"), "Wed, 16 Dec 2026 08:30:05 +0100"},
        {Ref("/GSM/Operator") + " " + Ref("/GSM/Quality") + " " + Ref("/GSM/Account"), "SIM-NET 18 10.00"},
        {Ref("/Hardware/Modules/Modem0"), station.Config().identity.product},
        {Ref("/Hardware/FileSystem/Size"), "4194304"},
        {Ref("/OEM/Firmware/Version"), station.Config().identity.firmware},
        {Ref("/Process/Tank"), "42"},
        {"from " + Ref("~/OA") + " code " + Ref("~/_Fingerprint") + ": " + Ref("~/Event"),
         "from +491701234567 code 4711: Tank high"},
        {Ref("/D/UserTemplates/LocationText/SMS"), "Site A"},
        {Ref("/D/UserTemplates/Message_0/Name"), "Pump"},
        // Stored values are expanded in their turn.
        {Ref("/D/UserTemplates/Message_0/Subject"), "Pump failed at 08:30:05 / Site A"},
        // Paths without a value stay as they are, and so does an open mark.
        {Ref("~/Alpha"), Ref("~/Alpha")},
        {Ref("/D/UserTemplates/Message_9/Subject"), Ref("/D/UserTemplates/Message_9/Subject")},
        {Ref("/Process/Gone") + Ref("/TIMES/Nothing"), Ref("/Process/Gone") + Ref("/TIMES/Nothing")},
        {Ref("/Elsewhere/Date"), Ref("/Elsewhere/Date")},
        {"50" + R + " off", "50" + R + " off"},
        {"plain; text", "plain; text"},
    };
    for (const auto& [text, expanded] : cases)
        EXPECT_EQ(SimExpandReferences(text, values), expanded) << text;

    // A value that refers to itself ends.
    const std::string loop = SimExpandReferences(Ref("/D/UserTemplates/Loop"), values);
    // rfind with position 0 is a prefix test: it gives 0 only if the text starts with three rounds
    // of "again".
    EXPECT_EQ(loop.rfind("again again again", 0), 0u) << loop;
    // Each round adds the six characters of "again ", so the bound permits at most 33 rounds
    // without tying the test to an exact depth.
    EXPECT_LT(loop.size(), 200u);
}

// An empty gsmOperator has to leave the /GSM/Operator reference as it stands, not replace it with
// an empty text.
TEST_F(SimMessageTextTest, TheContextTakesPrecedenceAndADeviceWithoutGsmHasNoGsmValues)
{
    SimStationConfig config;
    config.identity.gsmOperator.clear();
    SimStation analog(config);
    // Sets the same clock as the fixture, so /TIMES/Date has a device value, 2026/12/16, that the
    // context's "given" must override.
    Configure(analog);
    SimMessageContext context;
    context.values = {{"/TIMES/PowerOnTime", "2026/12/15,22:00:00"}, {"/TIMES/Date", "given"}};
    const SimValueLookup values = SimDeviceValues(analog, context);
    EXPECT_EQ(SimExpandReferences(Ref("/GSM/Operator"), values), Ref("/GSM/Operator"));
    EXPECT_EQ(SimExpandReferences(Ref("/TIMES/PowerOnTime") + " " + Ref("/TIMES/Date"), values),
              "2026/12/15,22:00:00 given");
}

TEST_F(SimMessageTextTest, AMessageJobIsSentWithItsSubjectAndBodyExpanded)
{
    // The subject carries a marked reference, while the body is a bare path without mark or
    // semicolon. The job has to look up that path and join the body elements stored there.
    SimElement mail = ParseSimElement("<MJT_0 _=\"SMTP\"><Recipient _=\"AddressBook/Contact_0\"/>"
                                      "<Subject _=\""
                                      + Ref("/D/UserTemplates/Message_1/Subject")
                                      + "\"/>"
                                        "<Body _=\"/D/UserTemplates/Message_1/Body\"/></MJT_0>");
    const SimExpandedMessage sent = SimExpandMessageJob(station, mail, SimMessageContext());
    EXPECT_EQ(sent.subject, "Report 2026/12/16");
    // An E element ends its line and an S element does not, so "Line " and "3" come out as one
    // line. The included location text follows the dashes on a line of its own, with no line break
    // after it.
    EXPECT_EQ(sent.body,
              "Line 1\r\nLevel 42\r\nLine 3\r\n----------------------------------------\r\n"
              "Pumping station A");

    // This job has no Body element, so its body must come out empty while the subject is still
    // expanded through two levels.
    SimElement sms = ParseSimElement("<MJT_1 _=\"GSMSMS\"><Subject _=\"" + Ref("/D/UserTemplates/Message_0/Subject")
                                     + "\"/></MJT_1>");
    const SimExpandedMessage shortMessage = SimExpandMessageJob(station, sms, SimMessageContext());
    EXPECT_EQ(shortMessage.subject, "Pump failed at 08:30:05 / Site A");
    EXPECT_EQ(shortMessage.body, "");

    // A template whose body names nothing stored sends the text itself.
    SimElement plain
        = ParseSimElement("<MJT_2 _=\"SMTP\"><Subject _=\"S\"/><Body _=\"at " + Ref("/TIMES/Time") + "\"/></MJT_2>");
    EXPECT_EQ(SimExpandMessageJob(station, plain, SimMessageContext()).body, "at 08:30:05");
}

TEST_F(SimMessageTextTest, AHandlerTestLogsTheMessageWithTheDevicesValues)
{
    // Extends the stored TEMPLATE tree instead of starting a new one, because the alarm's subject
    // and body refer to Message_1 in it.
    SimElement d = station.Database("TEMPLATE");
    // Points into d, so what is added through it becomes part of the tree stored below.
    SimElement* templates = &d.Add(SimElement("MessageJobTemplates"));
    templates->Add(ParseSimElement("<Alarm_0 _=\"SMTP\"><Recipient _=\"AddressBook/Contact_0\"/>"
                                   "<Subject _=\""
                                   + Ref("/D/UserTemplates/Message_1/Subject") + " " + Ref("~/Event") + " "
                                   + Ref("~/_Fingerprint")
                                   + "\"/>"
                                     "<Body _=\"/D/UserTemplates/Message_1/Body\"/></Alarm_0>"));
    // The alarm names its recipient by address book path; the log has to show the contact's Email
    // instead.
    d.Add(ParseSimElement("<AddressBook><Contact_0 Name=\"Ann\"><Email _=\"ann@example.org\"/></Contact_0>"
                          "</AddressBook>"));
    ASSERT_EQ(station.StoreDatabase("TEMPLATE", d), 0);
    // The handler's Name supplies ~/Event and the ConfirmID supplies ~/_Fingerprint, which gives
    // the "Tank high 7" at the end of the subject.
    ASSERT_EQ(station.StoreDatabase("EVENTS",
                                    ParseSimElement("<D><EventHandler><EH_0 Name=\"Tank high\">"
                                                    "<SendMail _=\"MessageJobTemplates/Alarm_0\">"
                                                    "<ConfirmID _=\"7\"/></SendMail>"
                                                    "</EH_0></EventHandler></D>")),
              0);
    // The handler is picked by its element name EH_0, not by its Name attribute.
    const SimHandlerRun run = RunEventHandler(station, "EH_0");
    ASSERT_EQ(run.code, 0);
    // Has to be fatal, since the next check indexes the first job.
    ASSERT_EQ(run.jobs.size(), 1u);
    EXPECT_EQ(run.jobs[0],
              "SendMail MessageJobTemplates/Alarm_0 by SMTP to ann@example.org, "
              "subject \"Report 2026/12/16 Tank high 7\", body \"Line 1\r\nLevel 42\r\nLine 3\r\n"
              "----------------------------------------\r\nPumping station A\" (not sent)");
}

// Line breaks separate lines and do not end the text: E elements "a", "" and "b" give "a", an
// empty line and "b", while a single empty E gives nothing. An Include whose path holds no value
// adds neither text nor a line break, so "a" stays alone.
TEST_F(SimMessageTextTest, BodyLines)
{
    const SimValueLookup values = SimDeviceValues(station, SimMessageContext());
    const std::pair<std::string, std::string> cases[] = {
        {"<Body/>", ""},
        {"<Body><E _=\"\"/></Body>", ""},
        {"<Body><E _=\"a\"/><E _=\"\"/><E _=\"b\"/></Body>", "a\r\n\r\nb"},
        {"<Body><S _=\"a\"/><S _=\"b\"/><L _=\"c\"/></Body>", "abc"},
        {"<Body><E _=\"a\"/><S _=\"tail\"/></Body>", "a\r\ntail"},
        {"<Body><E _=\"a\"/><Include _=\"/D/Nothing/Here\"/></Body>", "a"},
    };
    for (const auto& [xml, text] : cases)
        EXPECT_EQ(SimExpandBody(ParseSimElement(xml), values), text) << xml;
}

}  // namespace
