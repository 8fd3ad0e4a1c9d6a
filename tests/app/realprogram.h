// The real program for tests that walk it as a user does: the driver of
// tests/support/realprogram/driver.h (the program started as main starts
// it, the dialogs answered by the test, the steps of what the user does)
// as a test fixture, with the simulated device `nalo-devsim` as its device.
//
// A test file derives its fixture from RealProgramTest and writes its steps
// with the driver's helpers; a step that goes wrong fails the test as an
// ASSERT does (the test checks HasFatalFailure() where it goes on). Every
// wait is bounded; a test carries its own TestWatchdog
// (tests/support/watchdog.h) around the whole walk.
//
// With NALO_SCREENSHOTS=DIR, Shot(name) leaves a picture of the main
// window in DIR, named after the fixture's picture prefix and a running
// number.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/realprogram/driver.h"
#include "tests/support/tempdir.h"

namespace realprogram {

// The simulated device as a user starts it: the program `nalo-devsim`,
// whose first lines name its pseudo-terminal and its TCP address. The
// extra arguments go after "--tcp 127.0.0.1:0 --state FILE" (the identity
// options of `nalo-devsim --help`, say "--product" and a product name).
class DevSim {
public:
    bool Start(const std::filesystem::path& stateFile, const std::vector<std::string>& extra = {});
    // Ends the process (SIGTERM: it writes its state file first) and waits
    // for it.
    void Stop(int signal = SIGTERM);
    ~DevSim() { Stop(); }

    const std::string& Pty() const { return m_pty; }
    const std::string& TcpHost() const { return m_tcpHost; }
    const std::string& TcpPort() const { return m_tcpPort; }
    bool Running() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }

private:
    pid_t m_pid = 0;
    int m_out = -1;
    std::string m_pty;
    std::string m_tcpHost;
    std::string m_tcpPort;
};

// The driver's steps keep their names here and fail the test when they go
// wrong; what only looks is the driver's own.
class RealProgramTest : public ::testing::Test, public Driver {
protected:
    // picturePrefix names the review pictures of the fixture's tests.
    explicit RealProgramTest(std::string picturePrefix = "realprogram");

    void SetUp() override;
    void TearDown() override;

    // ------------------------------------------------------------ the program

    // Starts the program as main does, with the test's settings and dialogs
    // (args: its command line without the program name); returns once every
    // module reported ready and the window has its size.
    void StartProgram(const std::vector<std::string>& args = {});
    // Asks the program to close as its close button does and waits until it
    // has ended (the boxes on the way are answered by dialogs).
    void Quit();

    // Starts the simulator (stateFile_ its state file, dir_/device.xml
    // unless set) and gives its pseudo-terminal the serial port name
    // COM<kSimPort> in the user's settings; call before StartProgram.
    void StartDevice(const std::vector<std::string>& extra = {});

    // A review picture of the whole main window (NALO_SCREENSHOTS).
    void Shot(const std::string& name);
    bool TakingPictures() const { return !shots_.empty(); }

    // ------------------------------------------------------------ what the user sees

    // The task pane fills the column left of the module area and the
    // module's page the rest, between the top bars and the switch bar; no
    // other module window is visible.
    void ExpectModuleAreaFilled(const std::string& where);
    // Every text of the shown task pane and form is a text, not its key.
    void ExpectNoRawKeys(const std::string& where);

    // ------------------------------------------------------------ what the user does

    void ClickModule(int moduleId) { Check(Driver::ClickModule(moduleId)); }
    void SwitchTo(int moduleId) { Check(Driver::SwitchTo(moduleId)); }
    void ClickTask(const std::string& taskId) { Check(Driver::ClickTask(taskId)); }
    void PressOk() { ClickTask("Accept"); }
    void PressCancel() { ClickTask("Discard"); }
    void AddContact(const std::string& name) { Check(Driver::AddContact(name)); }
    void TypeInto(const std::string& itemId, const std::string& text) { Check(Driver::TypeInto(itemId, text)); }
    void TypeKeys(const std::string& itemId, const std::string& text) { Check(Driver::TypeKeys(itemId, text)); }
    void PickEntry(const std::string& itemId, const std::string& value) { Check(Driver::PickEntry(itemId, value)); }
    void PickShownEntry(const std::string& itemId, const std::string& shown)
    {
        Check(Driver::PickShownEntry(itemId, shown));
    }
    void ClickCheck(const std::string& itemId) { Check(Driver::ClickCheck(itemId)); }
    void ChooseMacro(const std::string& itemId, const std::string& menuPath)
    {
        Check(Driver::ChooseMacro(itemId, menuPath));
    }
    void ClickListRow(const std::string& key, bool twice = false) { Check(Driver::ClickListRow(key, twice)); }

    // The key of the entry of the module's form whose item holds value
    // ("" when there is none), and the entries as text, for a message.
    std::string KeyOf(int module, const std::string& form, const std::string& item, const std::string& value);
    std::string Describe(int module, const std::string& form);

    // Connects to the simulator over TCP as a user does in the connections
    // form, until the program is connected and idle (a review picture of
    // the form filled in when picture is given).
    void ConnectOverTcp(const std::string& picture = {});
    // Saves the project by Save As under file, as a user does; the text
    // saved.
    std::string SaveProjectAs(const std::filesystem::path& file);

    // Visits every module by its icon (or the view's switch), and in each
    // every task of its pane that names one of its forms, with a picture of
    // each (prefix pictures), then atEachForm when given. The forms of a
    // module are read on its thread.
    void VisitEveryModuleAndForm(const std::string& pictures, const std::function<void()>& atEachForm = {});

    // The serial port the user's settings give the simulator's
    // pseudo-terminal (COM9; the connections form's value "9").
    static constexpr int kSimPort = 9;

    TempDir temp_{"nalo-real"};
    std::filesystem::path shots_;  // empty: no pictures
    std::filesystem::path stateFile_;
    std::string picturePrefix_;
    int shot_ = 0;
    DevSim sim_;

private:
    // A step that went wrong fails the test: a fatal one as ASSERT does
    // (the step that called it returns at once), else as EXPECT does.
    static void Check(const Step& step);
};

}  // namespace realprogram
