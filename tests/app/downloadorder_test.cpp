// A project read from a device and saved is the same file each time the
// same device is read: the real program against the simulated device,
// two downloads saved, the files compared whole. What the device's system
// configuration gives the project after a download (its product) raced
// the modules' writes of the download: the test makes the answer come
// once after those writes (a slow answer) and once before them (a module
// held in its share until the answer is in).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "core/threads.h"
#include "framework/modulethread.h"
#include "tests/app/realprogram.h"
#include "tests/support/watchdog.h"

namespace fs = std::filesystem;
using namespace realprogram;

namespace {

// The text without the Modifier stamp, which every load rewrites.
std::string WithoutModifier(const std::string& text)
{
    const size_t at = text.find("<Modifier");
    if (at == std::string::npos)
        return text;
    const size_t close = text.find("</Modifier>", at);
    return close == std::string::npos ? text : text.substr(0, at) + text.substr(close);
}

// The first line where the two texts differ, with its number.
std::string FirstDifference(const std::string& a, const std::string& b)
{
    size_t line = 1, from = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (a[i] != b[i])
            return "line " + std::to_string(line) + ": \"" + a.substr(from, a.find('\n', from) - from) + "\" / \""
                + b.substr(from, b.find('\n', from) - from) + "\"";
        if (a[i] == '\n') {
            ++line;
            from = i + 1;
        }
    }
    return "one text ends at line " + std::to_string(line);
}

class DownloadOrderTest : public RealProgramTest {
protected:
    DownloadOrderTest() : RealProgramTest("downloadorder") { }

    // The download, waited for until everything it set going has ended.
    void Download()
    {
        ClickModule(kProjectModule);
        services_.answers["ProjectModifyDownload"] = 7;  // "No": do not save first
        const size_t finished = Finished();
        ClickTask("Download");
        ASSERT_TRUE(WaitForTransaction(finished)) << Dump();
        ASSERT_TRUE(Pump([&] { return services_.Shown("DownloadSuccess"); })) << Dump();
        ASSERT_TRUE(WaitUntilQuiet()) << Dump();
    }

    // The download with the message module held in what it runs before
    // its share from the moment the download is read (its box) until the
    // device has answered a request for the system configuration (asked
    // for in that time), or a while has passed.
    void DownloadWithASlowModule()
    {
        bool held = false;
        auto release = std::make_shared<Event>();
        // However the step ends, the module goes on and no later box looks
        // at this step's state.
        struct Releaser {
            std::shared_ptr<Event> event;
            UserDialogs& dialogs;
            ~Releaser()
            {
                dialogs.whenShown = nullptr;
                event->Set();
            }
        } releaser{release, services_};
        services_.whenShown = [&](const std::string& key) {
            if (key != "DownloadSuccess" || held)
                return;
            if (auto* slow = Module<ModuleThread>(kMessageModule))
                held = slow->RunOnThread([release] { release->Enter(60000); }) == 0;
        };
        ClickModule(kProjectModule);
        services_.answers["ProjectModifyDownload"] = 7;
        const size_t asked = SystemRequests();
        const size_t finished = Finished();
        ClickTask("Download");
        ASSERT_TRUE(Pump([&] { return held; })) << Dump();
        services_.whenShown = nullptr;
        // The download's own transaction has ended; the system read's ends
        // with the device's answer.
        if (Pump([&] { return SystemRequests() > asked; }, std::chrono::seconds(3))) {
            EXPECT_TRUE(Pump([&] { return Finished() > finished + 1; })) << Dump();
        }
        release->Set();
        ASSERT_TRUE(WaitForTransaction(finished)) << Dump();
        ASSERT_TRUE(WaitUntilQuiet()) << Dump();
    }

    // How often the program asked the device for its system configuration.
    size_t SystemRequests()
    {
        size_t n = 0;
        for (const std::string& line : LogLines())
            n += line.rfind("OUT [<Get ver=", 0) == 0 ? 1 : 0;
        return n;
    }
};

}  // namespace

TEST_F(DownloadOrderTest, TwoDownloadsOfOneDeviceSavedGiveTheSameFile)
{
    TestWatchdog dog("two downloads", std::chrono::seconds(240));
    // The device answers the system request after the first download
    // (its second, after the connection's) slowly.
    StartDevice({"--fail", "Get#2:slow=3000"});
    StartProgram();
    ASSERT_NO_FATAL_FAILURE(ConnectOverTcp());
    ASSERT_EQ(SystemRequests(), 1u) << "the connection asks for the system once\n" << Dump();

    ASSERT_NO_FATAL_FAILURE(Download());
    const std::string first = SaveProjectAs(dir_ / "first.ZuXML");
    ASSERT_NO_FATAL_FAILURE(DownloadWithASlowModule());
    const std::string second = SaveProjectAs(dir_ / "second.ZuXML");
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(WithoutModifier(first), WithoutModifier(second))
        << FirstDifference(WithoutModifier(first), WithoutModifier(second)) << "\n--- first\n"
        << first << "\n--- second\n"
        << second;
}

// After a download the device's answer to the system request may come while
// the user already types a new contact (a slow line): the form keeps what
// was typed, and OK puts it into the book.
TEST_F(DownloadOrderTest, AContactTypedWhileTheDevicesAnswerIsOnItsWayKeepsWhatWasTyped)
{
    TestWatchdog dog("typed while the answer comes");
    StartDevice({"--fail", "Get#2:slow=5000"});
    StartProgram();
    ASSERT_NO_FATAL_FAILURE(ConnectOverTcp());
    const size_t asked = SystemRequests();
    ClickModule(kProjectModule);
    services_.answers["ProjectModifyDownload"] = 7;
    ClickTask("Download");
    ASSERT_TRUE(Pump([&] { return services_.Shown("DownloadSuccess") && SystemRequests() > asked; })) << Dump();
    const size_t finished = Finished();
    ClickModule(kAddressBookModule);
    ClickTask("NewAddress");
    ASSERT_TRUE(Pump([&] { return EditOpen(); })) << Dump();
    TypeInto("ContactName", "Ann Installer");
    // The answer comes while the form is open.
    ASSERT_TRUE(Pump([&] { return Finished() > finished; })) << Dump();
    ASSERT_TRUE(WaitUntilQuiet()) << Dump();
    EXPECT_EQ(ItemText("ContactName"), "Ann Installer");
    PressOk();
    EXPECT_TRUE(Pump([&] { return !KeyOf(kAddressBookModule, "Contact", "ContactName", "Ann Installer").empty(); }))
        << "the contact typed is not in the book" << Dump() << Describe(kAddressBookModule, "Contact");
}
