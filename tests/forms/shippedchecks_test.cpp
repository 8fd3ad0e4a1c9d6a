// Every check box of the shipped forms that the user can click: the value
// a project or a module holds shows as its state, and a click hands the
// other value back.
#include <gtest/gtest.h>

#include <QTest>

#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>

#include "core/imagelib.h"
#include "core/mlstring.h"
#include "forms/formitemcheck.h"
#include "tests/forms/formtest_util.h"
#include "tests/support/sourcedir/sourcedir.h"
#include "tests/support/watchdog.h"

namespace {

using formtest::Flush;

// Compares a hand-written table of check boxes with the ones found in the shipped bundle, then
// drives each listed box through both of its values. The comparison makes the table follow the
// bundle: a clickable box added to or dropped from a form fails the test until its row is added or
// removed. For each row a fresh form window gets an entity holding one value, the box is clicked,
// and the value is read back from the window into a new entity.
struct Box {
    const char* form;
    const char* item;
    // Exact item text, compared character by character after a click, so the leading comma of
    // ",WaitForDialTone" belongs to the value.
    const char* on;
    const char* off;
};

// The clickable check boxes of the shipped bundle and their two values.
const Box kBoxes[] = {
    {"Connections", "ConnectionToneDial", "1", "0"},
    {"Connections", "ConnectionWaitForDialTone", "1", "0"},
    {"LocationSettings", "SettingsWaitForDialTone", ",WaitForDialTone", ",NoWaitForDialTone"},
    {"BasicSettings", "SettingsAutoNumbers", "1", "0"},
    {"IspSettings", "SettingsUseDHCP", "1", "0"},
    {"Bus", "BusMasterSlave", "Master", "Slave"},
    {"Plc", "PlcDWordSwap", "1", "0"},
    {"Plc", "PlcForceSingleWordWrite", "1", "0"},
    {"Plc", "PlcUseCache", "1", "0"},
    {"Message", "MessageUseSignature", "1", "0"},
    {"Alarm", "AlarmEnabled", "TRUE", "FALSE"},
    {"Alarm", "AlarmCascadeConfirm", "1", "0"},
    {"EventState", "EventStateEnabled", "TRUE", "FALSE"},
    {"ModemLogBookSettings", "LogBookLogin", "1", "0"},
    {"ModemLogBookSettings", "LogBookEvent", "1", "0"},
    {"ModemLogBookSettings", "LogBookJobReport", "1", "0"},
    {"ModemLogBookSettings", "LogBookIncomingMessage", "1", "0"},
    {"ModemLogBookSettings", "LogBookFailedIncomingCall", "1", "0"},
};

// "Form/Item" of every check item of the shipped bundle that is neither
// invisible nor read-only.
std::set<std::string> ClickableChecksOfTheBundle()
{
    // If the file cannot be opened the text is empty and so is the result, which then differs from
    // the table and fails the test.
    std::ifstream in(std::string(NALO_SOURCE_DIR) + "/resources/builtin/bundle.xml", std::ios::binary);
    const std::string bundle((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::set<std::string> out;
    const std::string open = "<FormDef Id=\"";
    for (size_t at = bundle.find(open); at != std::string::npos; at = bundle.find(open, at + 1)) {
        // For <FormDef Id="Bus" at position 0 the id starts at 13, the closing quote is at 16, and
        // the length is 16 - 0 - 13 = 3.
        const size_t idEnd = bundle.find('"', at + open.size());
        const std::string id = bundle.substr(at + open.size(), idEnd - at - open.size());
        const auto form = formtest::ShippedForm(id);
        if (!form)
            continue;
        for (const FormItem& item : *form) {
            if (item.Type == FormItem::TypeCheck && !item.Invisible && !item.ReadOnly)
                out.insert(id + "/" + item.Id);
        }
    }
    return out;
}

class ShippedChecks : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must come first: the language texts on the next line are fetched from this library.
        ImageLib::Create(std::string(), ImageLib::BuiltinOnly);
        MLStringTable::LoadGlobal(ImageLib::GetXmlText("languages.xml"));
        MLString::SetLanguage("de");
    }
    void TearDown() override { MLStringTable::ClearGlobal(); }
};

TEST_F(ShippedChecks, EveryClickableBoxShowsItsValueAndAClickGivesTheOther)
{
    TestWatchdog dog("shipped check boxes");
    std::set<std::string> listed;
    for (const Box& b : kBoxes)
        listed.insert(std::string(b.form) + "/" + b.item);
    EXPECT_EQ(listed, ClickableChecksOfTheBundle());

    for (const Box& b : kBoxes) {
        SCOPED_TRACE(std::string(b.form) + "/" + b.item);
        // Declared before the window so that it is destroyed after it; the form and the entities
        // below are given its raw pointer.
        const auto def = formtest::ShippedForm(b.form);
        ASSERT_TRUE(def);
        QWidget host;
        host.resize(QSize(760, 1200));
        formtest::RecordingUser user;
        FormWnd form;
        form.Create(FrameWndParams::WithColour(0xFFFFFFFF), true, QRect(QPoint(0, 0), host.size()), &host);
        form.SetForm(&user, def.get());
        host.show();
        Flush();
        // Looks the widget up on every call rather than keeping a reference across a change of
        // entity or layout.
        auto box
            = [&]() -> FormItemCheck& { return *dynamic_cast<FormItemCheck*>(form.FindRow(b.item)->Windows().at(0)); };
        auto show = [&](const char* value) {
            auto entity = std::make_unique<Entity>(def.get());
            entity->SetValue(b.item, value);
            form.SetEntity(std::move(entity), false);
            form.SetItemPresent(b.item, true);
            form.UpdateLayout();
            Flush();
        };
        auto clickAndCollect = [&] {
            // The explicit point keeps the click near the top left corner; without one, QTest
            // clicks the middle of the widget.
            QTest::mouseClick(&box(), Qt::LeftButton, Qt::NoModifier, QPoint(8, 8));
            Flush();
            // A new entity, so the value can only come from the window and not from the entity
            // that was shown.
            Entity entity(def.get());
            form.GetEntity(entity);
            return entity.GetProperty(b.item).GetValue();
        };
        // For BusMasterSlave: "Slave" shows unchecked and a click gives "Master"; then "Master"
        // shows checked and a click gives "Slave".
        for (const auto& [value, checked, clicked] : {std::tuple{b.off, false, b.on}, std::tuple{b.on, true, b.off}}) {
            show(value);
            EXPECT_EQ(box().isChecked(), checked) << value;
            EXPECT_FALSE(box().IsHolding()) << value;
            EXPECT_EQ(clickAndCollect(), clicked) << value;
        }
    }
}

}  // namespace
