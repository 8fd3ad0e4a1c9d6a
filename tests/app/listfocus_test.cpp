// The keyboard focus of the real program's lists, as a user meets it: a
// list has the keys again on the entry edited once its edit form closed,
// by key (Enter and Escape) or by the pane's OK and Cancel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTableView>
#include <QTest>

#include <chrono>
#include <string>

#include "shell/listwnd.h"
#include "tests/app/realprogram.h"
#include "tests/support/watchdog.h"

using namespace realprogram;

namespace {

class ListFocusTest : public RealProgramTest {
protected:
    ListFocusTest() : RealProgramTest("listfocus") { }

    QTableView* ShownTable()
    {
        auto* list = dynamic_cast<ListWnd*>(View().CurrentModuleWindow());
        return list && list->isVisible() ? list->Table() : nullptr;
    }
    ListWnd* ShownList() { return dynamic_cast<ListWnd*>(View().CurrentModuleWindow()); }
    // Keys go where the keyboard focus is, as a user's keys do.
    void Key(Qt::Key key)
    {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr) << "nothing has the keyboard focus";
        QTest::keyClick(focus, key);
        QApplication::processEvents();
    }
    // A contact added as a user does, and its list shown again.
    void AddShownContact(const std::string& name)
    {
        AddContact(name);
        ASSERT_TRUE(Pump([&] { return ShownTable() != nullptr; })) << "the list does not come back";
    }
};

// Home, Enter (the form opens), Escape: the list has the keys again on the
// entry edited, and Down and Delete work at once; so after OK and Cancel in
// the pane.
TEST_F(ListFocusTest, TheListHasTheKeysAgainAfterItsFormCloses)
{
    TestWatchdog dog("list focus");
    StartProgram();
    ClickModule(kAddressBookModule);
    AddShownContact("Ann");
    AddShownContact("Bob");
    ASSERT_TRUE(Pump([&] { return ShownTable() && QApplication::focusWidget() == ShownTable(); }))
        << "OK in the pane leaves the keys elsewhere";
    EXPECT_EQ(ShownList()->SelectedKey(), ShownList()->Row(ShownTable()->currentIndex().row()).Key());

    Key(Qt::Key_Home);
    ASSERT_TRUE(Pump([&] { return ShownTable() && ShownTable()->currentIndex().row() == 0; }));
    const std::string first = ShownList()->SelectedKey();
    Key(Qt::Key_Return);
    ASSERT_TRUE(Pump([&] { return EditOpen(); })) << "Enter opens no form";
    ASSERT_TRUE(Pump([&] { return QApplication::focusWidget() && !ShownTable(); }));
    Key(Qt::Key_Escape);
    ASSERT_TRUE(Pump([&] { return !EditOpen() && ShownTable() != nullptr; })) << "Escape keeps the form";
    ASSERT_TRUE(Pump([&] { return QApplication::focusWidget() == ShownTable(); }))
        << "the list has not the keys after Escape";
    EXPECT_EQ(ShownList()->SelectedKey(), first);
    Key(Qt::Key_Down);
    EXPECT_TRUE(Pump([&] { return ShownList()->SelectedKey() != first && !ShownList()->SelectedKey().empty(); }))
        << "Down does nothing";

    // Cancel in the pane gives the keys back too; Delete then asks.
    Key(Qt::Key_Return);
    ASSERT_TRUE(Pump([&] { return EditOpen(); }));
    PressCancel();
    ASSERT_TRUE(Pump([&] { return !EditOpen() && QApplication::focusWidget() == ShownTable(); }))
        << "the list has not the keys after Cancel";
    services_.Forget();
    services_.answers["Contact.DeleteItem"] = 7;
    Key(Qt::Key_Delete);
    EXPECT_TRUE(Pump([&] { return services_.Shown("Contact.DeleteItem"); })) << "Delete asks nothing";
}

}  // namespace
