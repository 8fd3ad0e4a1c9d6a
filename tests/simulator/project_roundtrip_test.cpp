// A whole project through the simulated device: download, save, reload,
// upload and download again give the same sections.
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "console/zuvoconsole.h"
#include "framework/zuxmlproject.h"
#include "simulator/devicesimulator.h"
#include "tests/support/consolesim.h"
#include "tests/support/hangguard.h"

namespace {

using namespace std::chrono_literals;

// The configuration answers, handed to the test thread in order.
class TransferUser : public ZuvoConsoleUserAdaptor<0> {
public:
    // Only ConfigGot fills text. A call name of "timeout" with err -1 comes from Wait itself, not
    // from the console.
    struct Answer {
        std::string call;
        int err = 0;
        std::string text;
    };
    // Takes answers from the front and drops those with another name, so a later Wait can't find
    // them again. TransactionFailed is returned whatever was asked for, which lets a test fail at
    // once instead of running into the timeout; callers therefore compare call as well as err
    // where it matters.
    Answer Wait(const std::string& call)
    {
        std::unique_lock<std::mutex> lock(m);
        // The deadline is set once, so a stream of unrelated answers can't prolong the wait.
        const auto until = std::chrono::steady_clock::now() + kHangGuard;
        for (;;) {
            while (!answers.empty()) {
                Answer a = answers.front();
                answers.pop_front();
                if (a.call == call || a.call == "TransactionFailed")
                    return a;
            }
            // An answer may arrive just as the time runs out. The queue is checked too, so that
            // such an answer is still looked at in the next round.
            if (cv.wait_until(lock, until) == std::cv_status::timeout && answers.empty())
                return Answer{"timeout", -1, {}};
        }
    }
    void OnTransactionFailed(MLString, ErrorFrame f) override { Add("TransactionFailed", f, {}); }
    void OnTcpConnected(bool, std::string, uint16_t, EDeviceMode, ErrorFrame f) override { Add("TcpConnected", f, {}); }
    void OnConfigSet(ErrorFrame f) override { Add("ConfigSet", f, {}); }
    void OnConfigGot(std::string t, ErrorFrame f) override { Add("ConfigGot", f, t); }

private:
    // Runs in the console's callbacks while the test thread may sit in Wait, so the queue is
    // changed only under the mutex.
    void Add(const char* call, const ErrorFrame& f, const std::string& t)
    {
        std::lock_guard<std::mutex> lock(m);
        answers.push_back(Answer{call, f.ErrNo, t});
        cv.notify_all();
    }
    // Guards answers; Wait gives it up while it sleeps on cv, otherwise Add could never deliver.
    std::mutex m;
    std::condition_variable cv;
    std::deque<Answer> answers;
};

// The sections of the built-in bundle and their databases.
const std::map<std::string, std::string> kAssignment = {
    {"AccRights", "USER"},
    {"Advanced", "USER"},
    {"Location", "USER"},
    {"Login", "USER"},
    {"USER", "USER"},
    {"AddressBook", "TEMPLATE"},
    {"MessageJobTemplates", "TEMPLATE"},
    {"UserTemplates", "TEMPLATE"},
    {"EventHandler", "EVENTS"},
    {"EventLogging", "LOG"},
    {"LogDefinition", "LOG"},
    {"EventStates", "PROCCFG"},
    {"External", "PROCCFG"},
    {"ProcessVars", "PROCCFG"},
    {"IncomingCallTrigger", "ISP"},
    {"IncomingSMSCenter", "ISP"},
    {"ISP", "ISP"},
    {"SMS_Provider", "ISP"},
    {"TimeServer", "ISP"},
};
// Download requests and reads in this order. The names are the same six that kAssignment uses as
// values.
const char* const kDatabases[] = {"USER", "ISP", "TEMPLATE", "LOG", "EVENTS", "PROCCFG"};

class ProjectRoundTrip : public ConsoleSimTest<TransferUser> {
protected:
    void SetUp() override
    {
        StartConsole(SimConfig());
        Begin();
        m_console->ConnectTcp("127.0.0.1", static_cast<uint16_t>(m_sim->TcpPort()));
        ASSERT_EQ(m_user.Wait("TcpConnected").err, 0);
        End();
    }

    // Every database into the project, as the download does it; the raw
    // answers by database.
    std::map<std::string, std::string> Download(ZuXMLProject& project)
    {
        std::map<std::string, std::string> raw;
        Begin();
        for (const char* db : kDatabases)
            m_console->GetConfig(db);
        // ConfigGot doesn't say which database it belongs to, so answers are matched to requests
        // by order alone. Both loops must walk kDatabases the same way, or raw would hold texts
        // under the wrong names.
        for (const char* db : kDatabases) {
            TransferUser::Answer a = m_user.Wait("ConfigGot");
            // Joining name and number shows both on a failure: a missing answer reads "timeout
            // -1".
            EXPECT_EQ(a.call + " " + std::to_string(a.err), "ConfigGot 0") << db;
            raw[db] = a.text;
            project.ImportConfig(a.text);
        }
        End();
        return raw;
    }
    // The upload blocks, one SetConfig per database.
    void Upload(const ZuXMLProject& project)
    {
        // Several sections can share a database, for example the five assigned to USER, hence a
        // multimap. Equal keys keep their insertion order, so each block joins its sections in the
        // order they were built.
        std::multimap<std::string, std::string> sections;
        ASSERT_EQ(project.BuildUploadSections(sections, kAssignment), 0);
        std::map<std::string, std::string> blocks;
        for (const auto& [db, text] : sections)
            blocks[db] += text;
        Begin();
        for (const auto& [db, block] : blocks)
            m_console->SetConfig(db, "<D>\r\n" + block + "</D>\r\n");
        // Only databases that have sections get a SetConfig, so the answers are counted by blocks
        // and not by kDatabases.
        for (size_t i = 0; i < blocks.size(); ++i) {
            TransferUser::Answer a = m_user.Wait("ConfigSet");
            EXPECT_EQ(a.call + " " + std::to_string(a.err), "ConfigSet 0");
        }
        End();
    }
};

}  // namespace

TEST_F(ProjectRoundTrip, DownloadSaveReloadUploadDownloadGivesTheSameSections)
{
    // A device configuration with escapes, macros and nesting in every database.
    ZuXMLProject seed;
    // The line break in Note is written as character references because an XML parser turns a
    // literal one in an attribute into a space. The sections cover all six databases of
    // kAssignment.
    seed.LoadText("<ZUVO><NALO><Settings>"
                  "<USER><BoxName _=\"Box &amp; &lt;1&gt;\"/><Note _=\"a&#xd;&#xa;b\"/></USER>"
                  "<Location><DialRules _=\"Tone,WaitForDialTone\"/></Location>"
                  "<ISP><Provider _=\"net\" Dial=\"*99#\"/></ISP><SMS_Provider><P1 Name=\"One\"/></SMS_Provider>"
                  "<AddressBook><Contact_0 Name=\"Stra&#xdf;e\"><Email _=\"a@b\"/></Contact_0></AddressBook>"
                  "<UserTemplates><T1><E _=\"Level &#xae;Var1; high\"/></T1></UserTemplates>"
                  "<EventLogging _=\"1\"/><EventHandler><EH_0><SendMail _=\"/Jobs/Mail\"/></EH_0></EventHandler>"
                  "<ProcessVars><V1 _=\"0\" Path=\"/P/1\"/></ProcessVars>"
                  "</Settings></NALO></ZUVO>");
    Upload(seed);

    ZuXMLProject downloaded;
    const std::map<std::string, std::string> first = Download(downloaded);
    // The references must come back as a real CR and LF after one trip through upload and
    // download.
    EXPECT_EQ(downloaded.GetItemValue("/D/USER/Note", nullptr), "a\r\nb");

    // The process id keeps test runs going on at the same time from sharing the file.
    const std::string file
        = (std::filesystem::temp_directory_path() / ("roundtrip-" + std::to_string(::getpid()) + ".ZuXML")).string();
    std::string error;
    ASSERT_EQ(downloaded.SaveToFile(file, error), 0) << error;
    ZuXMLProject reloaded;
    ASSERT_EQ(reloaded.LoadFile(file, error), 0) << error;
    std::filesystem::remove(file);
    EXPECT_EQ(reloaded.GetFileText(), downloaded.GetFileText());

    Upload(reloaded);
    ZuXMLProject again;
    const std::map<std::string, std::string> second = Download(again);
    // Compares the raw answers of all six databases, so a difference in spelling or order counts,
    // not only one in values.
    EXPECT_EQ(second, first);
    EXPECT_EQ(again.GetFileText(), reloaded.GetFileText());
    EXPECT_EQ(again.GetItemValue("/D/AddressBook/Contact_0/Email", nullptr), "a@b");
}
