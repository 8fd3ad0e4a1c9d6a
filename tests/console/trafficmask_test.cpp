#include "console/trafficmask.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct MaskCase {
    const char* label;
    std::string line;      // as it went over the line
    std::string expected;  // as the log shows it
};

const MaskCase kCases[] = {
    {"PAP login", "[<Login _=\"PAP\" ver=\"v\" user=\"adm\" password=\"s3cret\"/>]",
     "[<Login _=\"PAP\" ver=\"v\" user=\"adm\" password=\"********\"/>]"},
    {"device passwords of the USER database",
     "<D>\r\n<AccRights>\r\n <User>\r\n  <Def_LocalLogin Plain=\"loc-1\" Level='2'/>\r\n"
     "  <Def_RemoteLogin Plain='rem 2'/>\r\n </User>\r\n</AccRights>\r\n</D>\r\n",
     "<D>\r\n<AccRights>\r\n <User>\r\n  <Def_LocalLogin Plain=\"********\" Level='2'/>\r\n"
     "  <Def_RemoteLogin Plain='********'/>\r\n </User>\r\n</AccRights>\r\n</D>\r\n"},
    {"a Set of a password place", "<Set _=\"/USER/AccRights/User/Def_Message/Plain\" value=\"msg-pw\" ver=\"v\"/>",
     "<Set _=\"/USER/AccRights/User/Def_Message/Plain\" value=\"********\" ver=\"v\"/>"},
    {"an element named for its secret", "<Password _=\"pw\" value = \"pw2\" note=\"kept\"/>",
     "<Password _=\"********\" value = \"********\" note=\"kept\"/>"},
    {"spaces around the equals sign and another case", "<X PLAIN = 'a b' PassWord\t=\"c\"/>",
     "<X PLAIN = '********' PassWord\t=\"********\"/>"},
    {"empty secrets stay empty", "<X Plain=\"\" password=''/>", "<X Plain=\"\" password=''/>"},
    {"names that only contain the word", "<Plainly x=\"1\"/><X Explain=\"why\" Plain2=\"no\"/>",
     "<Plainly x=\"1\"/><X Explain=\"why\" Plain2=\"no\"/>"},
    {"text outside tags is kept", "Plain=\"not in a tag\" OK\r\n", "Plain=\"not in a tag\" OK\r\n"},
    {"a value holding a tag end", "<X Plain=\"a>b/c\" y=\"1\"/>after", "<X Plain=\"********\" y=\"1\"/>after"},
    {"a Set of a plain place is kept", "<Set _=\"/USER/USER/TimeZone\" value=\"+0100\"/>",
     "<Set _=\"/USER/USER/TimeZone\" value=\"+0100\"/>"},
    {"a value without quotes", "<X Plain=bare other=\"1\">", "<X Plain=******** other=\"1\">"},
    {"a value before the path that makes it secret",
     "<Set value=\"pw\" ver=\"v\" _=\"/USER/AccRights/User/Def_Message/Plain\"/>OK",
     "<Set value=\"********\" ver=\"v\" _=\"/USER/AccRights/User/Def_Message/Plain\"/>OK"},
    {"the SIM card's PIN and the passwords of the Internet access",
     "<USER>\r\n <Pin1 _=\"4711\"/>\r\n <Pin2 _=\"9\"/>\r\n</USER>\r\n<PPPComm>\r\n <PPPPassword _=\"ppp\"/>\r\n"
     "</PPPComm>\r\n<SMTP>\r\n <Password _=\"smtp\"/>\r\n</SMTP>\r\n",
     "<USER>\r\n <Pin1 _=\"********\"/>\r\n <Pin2 _=\"9\"/>\r\n</USER>\r\n<PPPComm>\r\n <PPPPassword "
     "_=\"********\"/>\r\n"
     "</PPPComm>\r\n<SMTP>\r\n <Password _=\"********\"/>\r\n</SMTP>\r\n"},
    {"a Set of the PIN", "<Set _=\"/USER/USER/Pin1\" value=\"1234\"/>",
     "<Set _=\"/USER/USER/Pin1\" value=\"********\"/>"},
    {"a value before a plain path is kept", "<Set value=\"+0100\" _=\"/USER/USER/TimeZone\"/><Set value='1'>",
     "<Set value=\"+0100\" _=\"/USER/USER/TimeZone\"/><Set value='1'>"},
};

TEST(TrafficMask, SecretsAreMaskedAndEverythingElseKept)
{
    for (const MaskCase& c : kCases) {
        SCOPED_TRACE(c.label);
        TrafficMask mask;
        EXPECT_EQ(mask.Feed(c.line), c.expected);
        EXPECT_EQ(TrafficMask::MaskText(c.line), c.expected);
    }
}

// The device's answers come in blocks cut anywhere: every cut, also inside
// a name or a secret, gives the same log text.
TEST(TrafficMask, BlocksCutAnywhereAreMaskedAlike)
{
    for (const MaskCase& c : kCases) {
        SCOPED_TRACE(c.label);
        for (std::size_t first = 0; first <= c.line.size(); ++first) {
            for (std::size_t second = first; second <= c.line.size(); second += 3) {
                TrafficMask mask;
                std::string shown = mask.Feed(c.line.substr(0, first));
                shown += mask.Feed(c.line.substr(first, second - first));
                shown += mask.Feed(c.line.substr(second));
                shown += mask.Reset();
                ASSERT_EQ(shown, c.expected) << "cut at " << first << " and " << second;
            }
        }
    }
}

// A tag held back for its path and never ended is handed out by the reset,
// masked as far as it is known: nothing of the traffic is lost.
TEST(TrafficMask, AResetHandsOutWhatWasHeldBack)
{
    TrafficMask mask;
    EXPECT_EQ(mask.Feed("OK <Set value=\"ab"), "OK <Set value=\"");
    EXPECT_EQ(mask.Feed("c\" ver"), "");
    EXPECT_EQ(mask.Reset(), "abc\" ver");
    EXPECT_EQ(mask.Feed("<Set value=\"x\" _=\"/ISP/Password\" "), "<Set value=\"");
    EXPECT_EQ(mask.Reset(), "********\" _=\"/ISP/Password\" ");
    // A tag too long to wait for: shown with what is known, the rest passes.
    const std::string filler(5000, 'f');
    const std::string shown = mask.Feed("<Set value=\"v\" a=\"" + filler + "\" _=\"/p/Plain\"/>");
    EXPECT_EQ(shown, "<Set value=\"v\" a=\"" + filler + "\" _=\"/p/Plain\"/>");
    EXPECT_EQ(mask.Reset(), "");
}

TEST(TrafficMask, ResetForgetsAnOpenTag)
{
    TrafficMask mask;
    EXPECT_EQ(mask.Feed("<X Plain=\"ab"), "<X Plain=\"********");
    // A line that broke off inside the secret: what comes after a new start
    // is text again.
    mask.Reset();
    EXPECT_EQ(mask.Feed("OK\r\n<Y a=\"1\"/>"), "OK\r\n<Y a=\"1\"/>");
    // Without the reset the rest of the value stays hidden.
    TrafficMask open;
    EXPECT_EQ(open.Feed("<X Plain=\"ab"), "<X Plain=\"********");
    EXPECT_EQ(open.Feed("cd\"/>OK"), "\"/>OK");
}

}  // namespace
