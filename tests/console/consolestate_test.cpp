/*
 * Feeds event numbers to a console state and compares the flags, the query methods and a copy with
 * a table of expected rows. A row starts from a fresh state, so the order of events within it is
 * its whole history. Further tests look up names in enum tables, where an unlisted value or a null
 * table gives an empty string. The last test moves a port list's cursor past its end and checks
 * that copies outlive the contents of their source.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/consolestate.h"

namespace {

// The twelve flags as a string of 0/1 in order, for compact expectations.
std::string Flags(const ZuvoConsoleState& s)
{
    // This order fixes what each character of the expected strings means. The event test also
    // indexes into those strings, for example c.flags[10] for m_loggingIn, so a change of order
    // here must be carried through there.
    const bool f[]
        = {s.m_connectingLocal,     s.m_localConnected,        s.m_connectingRemote,  s.m_remoteConnected,
           s.m_disconnectingRemote, s.m_switchingToTransMode,  s.m_transModeSwitched, s.m_checkingAuthentication,
           s.m_authenticated,       s.m_authorisationRequired, s.m_loggingIn,         s.m_loggedIn};
    std::string out;
    for (bool b : f)
        out += b ? '1' : '0';
    return out;
}

// The state keeps only the current situation, not a log. Take {0, 1, 3, 4, 10, 2}: 0 sets flag 1,
// 1 replaces it with flag 2, 3 and 4 lead to flag 4, 10 adds flag 8, and 2 then clears everything,
// so the state is offline again.
TEST(ZuvoConsoleState, EventSequences)
{
    const struct Case {
        std::vector<int> events;
        const char* flags;  // flags 1..12
        // These two are not opposites: after {0} or {3} a connection is only being made and both
        // are false. A remote connection alone, as after {3, 4}, already counts as connected.
        bool offline, connected;
    } cases[] = {
        {{}, "000000000000", true, false},
        {{0}, "100000000000", false, false},
        {{0, 1}, "010000000000", false, true},
        {{0, 1, 3, 4, 10}, "010100010000", false, true},
        {{0, 1, 3, 4, 10, 2}, "000000000000", true, false},
        {{1, 3, 4, 5}, "010110000000", false, true},
        {{1, 3, 4, 7, 8, 10, 11, 12, 13, 5}, "010110000000", false, true},
        {{1, 3, 4, 7, 8, 10, 11, 12, 13, 14, 6}, "010000000000", false, true},
        {{1, 3, 4, 7}, "010101000000", false, true},
        {{1, 3, 4, 7, 8}, "010100100000", false, true},
        {{1, 3, 4, 7, 8, 9}, "010100000000", false, true},
        {{1, 10}, "010000010000", false, true},
        {{1, 10, 11}, "010000001000", false, true},
        {{1, 10, 11, 12, 13}, "010000001110", false, true},
        {{1, 10, 11, 12, 13, 14}, "010000000001", false, true},
        {{1, 10, 11, 10}, "010000010000", false, true},
        {{1, 14, 3}, "011000000000", false, true},
        {{3}, "001000000000", false, false},
        {{3, 4}, "000100000000", false, true},
    };
    for (const Case& c : cases) {
        ZuvoConsoleState s;
        std::string trace;
        for (int e : c.events) {
            EXPECT_TRUE(s.Apply(e));
            trace += std::to_string(e) + " ";
        }
        // SCOPED_TRACE takes its text at this point, so it has to follow the loop that builds the
        // trace.
        SCOPED_TRACE(trace);
        EXPECT_EQ(Flags(s), c.flags);
        EXPECT_EQ(s.IsOffline(), c.offline);
        EXPECT_EQ(s.IsConnected(), c.connected);
        // The queries are checked against the same string, so one that reads the wrong flag fails
        // in some row. Flags 9, 10 and 12 have no query here and are covered by the string alone.
        EXPECT_EQ(s.IsConnectingLocal(), c.flags[0] == '1');
        EXPECT_EQ(s.IsLocalConnected(), c.flags[1] == '1');
        EXPECT_EQ(s.IsConnectingRemote(), c.flags[2] == '1');
        EXPECT_EQ(s.IsRemoteConnected(), c.flags[3] == '1');
        EXPECT_EQ(s.IsDisconnectingRemote(), c.flags[4] == '1');
        EXPECT_EQ(s.IsSwitchingToTransMode(), c.flags[5] == '1');
        EXPECT_EQ(s.IsTransModeSwitched(), c.flags[6] == '1');
        EXPECT_EQ(s.IsCheckingAuthentication(), c.flags[7] == '1');
        EXPECT_EQ(s.IsLoggingIn(), c.flags[10] == '1');
        ZuvoConsoleState copy(s);
        EXPECT_EQ(Flags(copy), c.flags);
    }
}

TEST(ZuvoConsoleState, UnknownEventsChangeNothing)
{
    ZuvoConsoleState s;
    // Events 1 and 10 leave 010000010000. With some flags set and others clear, an unknown event
    // that wrongly sets or resets one can be noticed.
    s.Apply(1);
    s.Apply(10);
    const std::string before = Flags(s);
    // 15 lies directly after the highest event number used above, 14.
    for (int e : {15, -1, 100, INT32_MIN}) {
        EXPECT_FALSE(s.Apply(e)) << e;
        EXPECT_EQ(Flags(s), before);
    }
}

TEST(ConnectionNames, Tables)
{
    // An empty string means that the value is not listed, which differs from a listed "undefined".
    // ComPortNames has that name at 0 and gives an empty string for -1, while BaudRateNames has it
    // at -1.
    const struct {
        const EnumName* table;
        int32_t value;
        const char* name;
    } cases[] = {
        {ComPortNames, 0, "undefined"},
        {ComPortNames, 1, "COM1"},
        {ComPortNames, 24, "COM24"},
        {ComPortNames, 25, ""},
        {ComPortNames, -1, ""},
        {BaudRateNames, -1, "undefined"},
        {BaudRateNames, 1200, "1200"},
        {BaudRateNames, 230400, "230400"},
        {BaudRateNames, 460800, ""},
        {DataBitsNames, 5, "5"},
        {DataBitsNames, 4, ""},
        {SerialParityNames, 0, "N"},
        {SerialParityNames, 1, "O"},
        {SerialParityNames, 2, "E"},
        {StopBitsNames, 0, "1"},
        {StopBitsNames, 1, "1.5"},
        {StopBitsNames, 2, "2"},
        {StopBitsNames, 3, ""},
        {HandshakeNames, 0, "None"},
        {HandshakeNames, 2, "XONXOFFPASS"},
        {HandshakeNames, 10, "noDTR"},
        {HandshakeNames, 11, ""},
        {DeviceModeNames, 0, "Mode unknown"},
        {DeviceModeNames, 2, "ZuXMLMode"},
        {ResetTypeNames, 2, "Process"},
        {LoginTypeNames, 1, "CHAP"},
        {LogRangeNames, 0, "last %d years"},
        {LogRangeNames, 11, "previous %d seconds"},
        {LogRangeNames, 12, ""},
        {ConsoleEventNames, 10, "checking for authentification"},
        {ConsoleEventNames, 14, "logged in"},
        {nullptr, 0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LookupEnumName(c.value, c.table), c.name) << c.value;
    for (int n = 1; n <= 24; ++n)
        EXPECT_EQ(LookupEnumName(n, ComPortNames), "COM" + std::to_string(n));
}

TEST(CCommPortInfoContainer, CursorAndDeepCopies)
{
    CCommPortInfoContainer list;
    EXPECT_EQ(list.First(), nullptr);
    EXPECT_EQ(list.Current(), nullptr);
    EXPECT_EQ(list.Next(), nullptr);
    // Append hands these entries to the list. The test keeps the raw pointers only to compare
    // identities and does not use them after list.Clear().
    auto* a = new CCommPortInfo(COM1, PST_RS232);
    auto* b = new CCommPortInfo(COM3, PST_MODEM);
    EXPECT_EQ(a->GetName(), "");
    EXPECT_FALSE(a->HasName());
    b->SetName("MODEM");
    b->SetName("ZUVO 1");
    list.Append(a);
    list.Append(b);
    // First puts the cursor on a, and Next moves it to b. Further calls of Next return null but
    // leave the cursor on the last entry, which is why Current still gives b.
    EXPECT_EQ(list.First(), a);
    EXPECT_EQ(list.Next(), b);
    EXPECT_EQ(list.Next(), nullptr);
    EXPECT_EQ(list.Next(), nullptr);
    EXPECT_EQ(list.Current(), b);

    // The source's cursor stands on b here, so the check of Current below also shows that a copy
    // does not take over the cursor position.
    CCommPortInfoContainer copy(list);
    CCommPortInfoContainer assigned;
    // Gives the target an entry of its own, so that an assignment which appended instead of
    // replacing would end with three entries, not two.
    assigned.Append(new CCommPortInfo(COM9, PST_RS232));
    assigned = list;
    // Emptying the source before the checks shows that the copies hold entries of their own.
    list.Clear();
    EXPECT_EQ(list.Count(), 0u);
    for (CCommPortInfoContainer* c : {&copy, &assigned}) {
        ASSERT_EQ(c->Count(), 2u);
        EXPECT_EQ(c->Current(), c->At(0));  // cursor 0 after copying
        EXPECT_EQ(c->At(0)->m_port, COM1);
        EXPECT_FALSE(c->At(0)->HasName());
        EXPECT_EQ(c->At(1)->m_port, COM3);
        EXPECT_EQ(c->At(1)->m_providerSubtype, PST_MODEM);
        EXPECT_EQ(c->At(1)->GetName(), "ZUVO 1");
    }
}

}  // namespace
