/*
 * Checks the text functions of the console protocol with tables of inputs and expected results:
 * framing, answer timeouts, modem answers, dial lines, input checks and masking for the monitor.
 * The functions are called with plain values and the tests share no state. A row can therefore be
 * added or changed without regard to the others.
 */
#include "console/protocoltext.h"

#include <gtest/gtest.h>

#include <string>

using namespace protocol;

namespace {

TEST(ProtocolText, FramingTable)
{
    // Blanks and line ends outside the first '<' and the last '>' are cut off, those between them
    // stay. Text without an element comes back unchanged, including the line end of an AT command.
    struct Case {
        std::string in, out;
    } cases[] = {
        {"<GetTime ver=\"v\"/>\n", "[<GetTime ver=\"v\"/>]"},
        {"   <A>\n <B _=\"1\"/>\n</A>\r\n", "[<A>\n <B _=\"1\"/>\n</A>]"},
        {"<?xml version=\"1.0\"?>\n<A/>\n", "[<?xml version=\"1.0\"?>\n<A/>]"},
        {"AT+TMODE=\"ZuXMLMode\"\r\n", "AT+TMODE=\"ZuXMLMode\"\r\n"},
        {"no element", "no element"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FrameRequest(c.in), c.out) << c.in;
}

TEST(ProtocolText, AnswerTimeoutTable)
{
    // In mode 2 the time is perBlock for each whole block, with one as the minimum: 11999 / 6000 =
    // 1 gives 60000 and 12000 / 6000 = 2 gives 120000. With kFixedBlockSize the length does not
    // count. The mode 1 row with perBlock 5000 still expects 60000, so perBlock is not used there.
    struct Case {
        std::size_t length;
        int mode, perBlock, blockSize, expected;
    } cases[] = {
        {10, 2, 60000, 6000, 60000},
        {5999, 2, 60000, 6000, 60000},
        {11999, 2, 60000, 6000, 60000},
        {12000, 2, 60000, 6000, 120000},
        {18000, 2, 60000, 6000, 180000},
        {5999, 2, 5000, kFixedBlockSize, 5000},
        {12000, 2, 5000, kFixedBlockSize, 5000},
        {22, 1, 60000, 6000, 60000},
        {22, 1, 5000, kFixedBlockSize, 60000},
        {50000, 0, 60000, 6000, 60000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AnswerTimeout(c.length, c.mode, c.perBlock, c.blockSize), c.expected)
            << c.length << " bytes, mode " << c.mode;
}

TEST(ProtocolText, ModemAnswerClassification)
{
    // Result 1 goes with OK or the digit 0, result 0 with ERROR or the digit 4, and 3 with text
    // that settles nothing. The echo of the last line must be skipped first: in "ATE0\r" alone the
    // 0 belongs to the command, while "ATE0\r0\r" has a real answer after it.
    struct Case {
        std::string answer, last;
        int expected;
    } cases[] = {
        {"AT\r\r\nOK\r\n", "AT\r", 1},
        {"ERROR\r\n", "ATX\r", 0},
        {"ATE0\r0\r", "ATE0\r", 1},
        {"ATE0\r4\r", "ATE0\r", 0},
        {"ATE0\r", "ATE0\r", 3},
        {"NOISE", "ATE0\r", 3},
        // The echo of the mode line is not upper case, so it is never found.
        {"AT+TMODE=\"ZUXMLMODE\"\r\n", kZuXmlModeLine, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClassifyModemAnswer(c.answer, c.last), c.expected) << c.answer;
}

TEST(ProtocolText, DialLinesInTheirVariants)
{
    // Without an init string the dial line carries its own settings: X4 to wait for the tone, X3
    // not to, then DT or DP. A given init string reduces it to ATDT or ATDP. "&F" gains the
    // missing "AT", "atz" is kept as typed.
    struct Case {
        bool waitTone, tone;
        std::string init, expInit, expDial;
    } cases[] = {
        {true, true, "", "AT&FE0V1&D2&S0&C1\r", "AT&D0 X4 DT0123 45\r"},
        {true, false, "", "AT&FE0V1&D2&S0&C1\r", "AT&D0 X4 DP0123 45\r"},
        {false, true, "", "AT&FE0V1&D2&S0&C1\r", "AT&D0 X3 DT0123 45\r"},
        {false, false, "", "AT&FE0V1&D2&S0&C1\r", "AT&D0 X3 DP0123 45\r"},
        {true, true, "atz", "atz\r", "ATDT0123 45\r"},
        {false, false, "&F", "AT&F\r", "ATDP0123 45\r"},
    };
    for (const Case& c : cases) {
        const DialLines lines = BuildDialLines("0123 45", c.waitTone, c.tone, c.init);
        EXPECT_EQ(lines.init, c.expInit);
        EXPECT_EQ(lines.dial, c.expDial);
    }
}

TEST(ProtocolText, OnlyDiallingCharactersPass)
{
    for (const char* good : {"0123456789", "+49 (0)", "*31#0,W12P3T4"}) {
        const std::string s(good);
        // The expected value is derived from the string: "+49 (0)" contains '(' and must be
        // refused, the other two must pass.
        EXPECT_EQ(IsDialNumber(s), s.find('(') == std::string::npos) << s;
    }
    // A carriage return ends an AT line, so "123\rATZ" would give the modem a second command.
    for (const char* bad : {"", "123\rATZ", "123;H", "12\n", "12a", "12&F", "12\"", "12<"})
        EXPECT_FALSE(IsDialNumber(bad)) << bad;
    EXPECT_TRUE(IsSingleAtLine("AT&F E0"));
    EXPECT_FALSE(IsSingleAtLine("ATZ\rATD123"));
}

TEST(ProtocolText, SectionNames)
{
    for (const char* good : {"USER", "ISP", "PROCCFG", "USER/Advanced", "a_b-c.d"})
        EXPECT_TRUE(IsSectionName(good)) << good;
    // Put into a quoted attribute, the second entry would close it and start another one.
    for (const char* bad : {"", "USER\" ver=\"x", "US ER", "A<B", "A&B", "A'B"})
        EXPECT_FALSE(IsSectionName(bad)) << bad;
}

TEST(ProtocolText, SecretsAreMaskedForTheMonitor)
{
    // The mask has eight asterisks whatever the length of the value. Names match in either case
    // and with either kind of quote. For Set the path decides, so the value for Password is masked
    // and the one for TimeZone stays. An unterminated value is masked to the end of the text.
    struct Case {
        std::string in, out;
    } cases[] = {
        {"[<Login _=\"PAP\" ver=\"v\" user=\"adm\" password=\"s3cr&amp;t\"/>]",
         "[<Login _=\"PAP\" ver=\"v\" user=\"adm\" password=\"********\"/>]"},
        {"[<Login _=\"CHAP\" ver=\"v\" user=\"adm\"/>]", "[<Login _=\"CHAP\" ver=\"v\" user=\"adm\"/>]"},
        {"<D>\r\n <ISP>\r\n  <Password _=\"pw\"/>\r\n  <User _=\"u\"/>\r\n",
         "<D>\r\n <ISP>\r\n  <Password _=\"********\"/>\r\n  <User _=\"u\"/>\r\n"},
        {"[<Set _=\"/ISP/ISP/Password\" value=\"pw\" ver=\"v\"/>]",
         "[<Set _=\"/ISP/ISP/Password\" value=\"********\" ver=\"v\"/>]"},
        {"[<Set _=\"/USER/USER/TimeZone\" value=\"+0100\" ver=\"v\"/>]",
         "[<Set _=\"/USER/USER/TimeZone\" value=\"+0100\" ver=\"v\"/>]"},
        {"<A PassWord='x y'/>", "<A PassWord='********'/>"},
        {"AT&D0 X4 DT123\r", "AT&D0 X4 DT123\r"},
        {"<A password=\"unterminated", "<A password=\"********"},
        {"text < not a tag password=\"x\"", "text < not a tag password=\"********\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MaskSecrets(c.in), c.out) << c.in;
}

TEST(ProtocolText, ModemLinesAndLogRange)
{
    // The first argument holds the line states, the second the lines to name. Here 0x80 means RLSD
    // is on, so DSR, also asked for, reads off. An empty second argument yields no text, whatever
    // the states.
    EXPECT_EQ(ModemLinesText(0x80, 0x10 | 0x20), "-DSR off--RLSD on-");
    EXPECT_EQ(ModemLinesText(0xF0, 0), "");
    EXPECT_EQ(ModemLinesText(0x10 | 0x40, 0x08 | 0x100), "-CTS on--RING on-");
    EXPECT_EQ(FormatLogRange("last %d days", 7), "last 7 days");
    EXPECT_EQ(FormatLogRange("previous %d months", 7), "previous 7 months");
}

}  // namespace
