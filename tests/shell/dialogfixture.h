// Shared by the message-box and dialog tests: a small language table, a
// settings store that can list its values, and a helper that runs a modal
// loop with an action queued into it.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/mlstring.h"
#include "shell/messageboxext.h"
#include "tests/shell/memorystore.h"
#include "tests/support/watchdog.h"

namespace dialogtest {

// The raw string keeps "\n" as a backslash and an n, so turning it into a line break is left to
// the code that reads the table. The umlauts are character references, which keeps the literal
// plain ASCII whatever the declared encoding.
inline const char kTexts[] = R"(<?xml version="1.0" encoding="iso-8859-1"?>
<MLStringTable>
 <MLString Name="MsgBox.Ok.Button"><String Lang="de" Value="OK"/><String Lang="en" Value="OK"/></MLString>
 <MLString Name="MsgBox.Yes.Button"><String Lang="de" Value="Ja"/><String Lang="en" Value="Yes"/></MLString>
 <MLString Name="MsgBox.No.Button"><String Lang="de" Value="Nein"/><String Lang="en" Value="No"/></MLString>
 <MLString Name="MsgBox.Cancel.Button"><String Lang="de" Value="Abbrechen"/><String Lang="en" Value="Cancel"/></MLString>
 <MLString Name="MsgBox.CheckNoMore.Button"><String Lang="de" Value="Nicht mehr anzeigen"/><String Lang="en" Value="Do not show again"/></MLString>
 <MLString Name="MsgBox.Retry.Button"><String Lang="de" Value="Wiederholen"/><String Lang="en" Value="Retry"/></MLString>
 <MLString Name="MsgBox.SaveChanges.Title"><String Lang="de" Value="Projekt"/><String Lang="en" Value="Project"/></MLString>
 <MLString Name="MsgBox.SaveChanges.Text"><String Lang="de" Value="Das Projekt wurde ge&#xe4;ndert.\nJetzt speichern?"/><String Lang="en" Value="The project has changed.\nSave it now?"/></MLString>
 <MLString Name="MsgBox.NoFile.Title"><String Lang="de" Value="Datei"/><String Lang="en" Value="File"/></MLString>
 <MLString Name="MsgBox.NoFile.Text"><String Lang="de" Value="Die Datei\n%s\nfehlt."/><String Lang="en" Value="The file\n%s\nis missing."/></MLString>
 <MLString Name="MsgBox.QuitNow.Title"><String Lang="de" Value="Nalo"/><String Lang="en" Value="Nalo"/></MLString>
 <MLString Name="MsgBox.QuitNow.Text"><String Lang="de" Value="Jetzt beenden?\nDie Verbindung wird getrennt."/><String Lang="en" Value="Quit now?"/></MLString>
 <MLString Name="MsgBox.KeepFile.Title"><String Lang="de" Value="Nalo"/><String Lang="en" Value="Nalo"/></MLString>
 <MLString Name="MsgBox.KeepFile.Text"><String Lang="de" Value="Datei behalten?"/><String Lang="en" Value="Keep the file?"/></MLString>
 <MLString Name="MsgBox.Disconnect.Title"><String Lang="de" Value="Verbindung"/><String Lang="en" Value="Link"/></MLString>
 <MLString Name="MsgBox.Disconnect.Text"><String Lang="de" Value="Verbindung trennen?"/><String Lang="en" Value="Disconnect?"/></MLString>
 <MLString Name="Dialog.EditValue.Title"><String Lang="de" Value="Wert eingeben"/><String Lang="en" Value="Enter a value"/></MLString>
 <MLString Name="Dialog.EditValue.Range"><String Lang="de" Value="Bereich"/><String Lang="en" Value="Range"/></MLString>
 <MLString Name="Dialog.EditValue.Set"><String Lang="de" Value="Setzen"/><String Lang="en" Value="Set"/></MLString>
 <MLString Name="Dialog.Options.Title"><String Lang="de" Value="Optionen"/><String Lang="en" Value="Options"/></MLString>
 <MLString Name="Dialog.Options.StartupTitle"><String Lang="de" Value="Erster Start"/><String Lang="en" Value="First start"/></MLString>
 <MLString Name="Dialog.Options.Cancel"><String Lang="de" Value="Abbrechen"/><String Lang="en" Value="Cancel"/></MLString>
 <MLString Name="Dialog.Options.UseOpenPortDelay"><String Lang="de" Value="Pause nach dem &#xd6;ffnen"/><String Lang="en" Value="Pause after opening"/></MLString>
 <MLString Name="Dialog.Options.UseRemoteDelay"><String Lang="de" Value="Pause nach CONNECT"/><String Lang="en" Value="Pause after CONNECT"/></MLString>
 <MLString Name="Language.German"><String Lang="de" Value="Deutsch"/><String Lang="en" Value="German"/></MLString>
 <MLString Name="Language.English"><String Lang="de" Value="Englisch"/><String Lang="en" Value="English"/></MLString>
</MLStringTable>
)";

// The small table above in German for the test; the table is emptied after.
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The table is one instance for the whole program, so entries left by an earlier test have
        // to go before this one loads its own.
        MLStringTable::Instance().Clear();
        // A result other than 0 ends the set-up here, and googletest then skips the test body
        // instead of running it with missing texts.
        ASSERT_EQ(MLStringTable::Instance().Load(kTexts), 0);
        MLString::SetLanguage("de");
    }
    void TearDown() override
    {
        // A test may have switched the language, which outlives the fixture object; the next test
        // starts from German again.
        MLString::SetLanguage("de");
        MLStringTable::Instance().Clear();
    }
};

// A memory store that lists the names of a section in the order they were
// first written.
class ListingStore : public MemoryStore {
public:
    // The name is noted first and the value then goes to the base class, which does the storing.
    // Reads therefore need no override; a further kind of write would need the same pair of steps
    // to show up in ValueNames.
    void WriteInt(const std::string& section, const std::string& name, int value) override
    {
        Remember(section, name);
        MemoryStore::WriteInt(section, name, value);
    }
    void WriteString(const std::string& section, const std::string& name, const std::string& value) override
    {
        Remember(section, name);
        MemoryStore::WriteString(section, name, value);
    }
    // Returns a copy, so a caller may write to the store while it walks the names. An unknown
    // section gives an empty list; operator[] adds that empty entry on the way.
    std::vector<std::string> ValueNames(const std::string& section) override { return m_names[section]; }

private:
    // Writing A, B and then A again leaves A, B: a repeated name keeps its first place. The search
    // is linear, which is enough for the few names of a test.
    void Remember(const std::string& section, const std::string& name)
    {
        auto& names = m_names[section];
        for (const auto& n : names)
            if (n == name)
                return;
        names.push_back(name);
    }
    // Names by section. The vector holds the order of first writing, which a sorted container of
    // names would lose.
    std::map<std::string, std::vector<std::string>> m_names;
};

// Queues the action into the modal loop that run starts and returns run's
// result; the action must end the loop. A watchdog ends a hang.
template <class Run>
auto InModalLoop(QWidget& dialog, std::function<void()> action, Run run)
{
    // Lives until run has returned, so it covers the whole modal loop, including an action that
    // fails to close the dialog.
    TestWatchdog watchdog("modal dialog");
    // A zero timer fires when an event loop next runs, which is the one that run starts; calling
    // the action directly would act on a dialog whose loop has not begun. With the dialog as
    // context, Qt drops the call if the dialog is destroyed first.
    QTimer::singleShot(0, &dialog, std::move(action));
    // The result is returned by value, since a plain auto return type drops references.
    return run();
}

}  // namespace dialogtest
