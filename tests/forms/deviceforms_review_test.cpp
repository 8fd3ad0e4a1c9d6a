// The eleven forms of the device settings module as the program shows them:
// the built-in definitions and texts (the settings file's placeholders
// filled), sample values, both languages. Every caption and button is a
// text of the language table, never a bare key. With NALO_SCREENSHOTS=DIR
// each form is saved for review as device_<form>_<language>.png.
#include <gtest/gtest.h>

#include <QWidget>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/imagelib.h"
#include "core/mlstring.h"
#include "core/xml.h"
#include "forms/formitembutton.h"
#include "forms/formitemlabel.h"
#include "forms/formitemrow.h"
#include "forms/formwnd.h"
#include "framework/entity.h"
#include "framework/formdef.h"
#include "framework/settingsfile.h"
#include "platform/files.h"
#include "tests/forms/formtest_util.h"
#include "tests/support/guipictures.h"
#include "tests/support/sourcedir/sourcedir.h"
#include "tests/support/watchdog.h"

namespace {

using formtest::Flush;

// A failed read is recorded as a non-fatal failure naming the relative path, and whatever the text
// holds is returned. The caller therefore carries on, and later failures in the same test may only
// follow from this one.
std::string SourceText(const std::string& relative)
{
    std::string text;
    EXPECT_TRUE(platform::ReadFileBytes(platform::FromNativePath(NALO_SOURCE_DIR) + "/" + relative, text)) << relative;
    return text;
}

// The forms of module 5, in bundle order.
std::vector<std::unique_ptr<FormDef>> DeviceForms(const SettingsFile& settings)
{
    std::vector<std::unique_ptr<FormDef>> out;
    // Placeholders are replaced in the raw text before parsing, so the tree already holds the
    // final values.
    xmlistream bundle(settings.Substitute(SourceText("resources/builtin/bundle.xml")));
    const xmltag* root = bundle.GetRoot()->FindChild("BundleDef");
    for (const xmltag* module : root->Children()) {
        // The id is looked up before the element name is checked, so it may be null here; the
        // condition below tests it before reading its text. The comparison is by string, so "05"
        // would not match.
        const xmltag* id = module->FindChild("ModuleId");
        if (module->GetName() != "ModuleDef" || !id || id->text != "5")
            continue;
        // A second stream is opened on the Forms element alone, because ReadXml takes a stream
        // together with an iterator into it.
        xmlistream forms(module->FindChild("Forms"));
        for (auto it = forms.ChildrenBegin(); it != forms.ChildrenEnd(); ++it) {
            auto form = std::make_unique<FormDef>();
            form->ReadXml(forms, it);
            out.push_back(std::move(form));
        }
    }
    // If no module matches, the list is empty; the count check in the test catches that.
    return out;
}

// Values a connected GSM modem in Germany would show.
const std::map<std::string, std::string> kSamples = {
    {"ModemProductFamily", "DG (GSM modem, Dorvan)"},
    {"ModemProduct", "DG-100"},
    {"ModemConnection", "connected"},
    {"ModemName", "NALO ALARM MODEM"},
    {"FileSize", "4.096,000"},
    {"FreeFileSize", "1.024,000"},
    {"RamSize", "8.192,000"},
    {"SerialNo", "SN0001"},
    {"FirmwareVersion", "2.0.0.0"},
    {"GSMQuality", "4"},
    {"GSMOperator", "SIM-NET"},
    {"GSMAccount", "10.00"},
    {"GSMStatus", "ready"},
    {"GSMRegistration", "1"},
    {"ProductName", "DX-8I4Q"},
    {"ProductNetType", ""},
    {"ProductCOMPortCount", "0"},
    {"ProductIOPorts", "12"},
    {"SettingsNetwork", "GSM"},
    {"SettingsCountryCode", "49"},
    {"SettingsAreaCode|GSM", "171"},
    {"SettingsPhoneNumber", "1234567"},
    {"SettingsPhoneNumberDemo", "+49-171-1234567"},
    {"SettingsGSMPin", "1234"},
    {"SettingsLocalDialPrefix", "0"},
    {"SettingsLongDialPrefix", "0"},
    {"SettingsCountryPrefix", "00"},
    {"SettingsAreaPrefix", "0"},
    {"SettingsSmsNumber", "+49-171-1234567"},
    {"SettingsBoxNumber", "+49-171-1234567"},
    {"SettingsEmail", "modem@example.com"},
    {"SettingsLocationTextSms", "Pump 3"},
    {"SettingsLocationTextEmail", "Waterworks North\r\nPump station 3"},
    {"SettingsRemotePhoneNumber", "+49-30-1234567"},
    {"SettingsPppUsername", "nalo"},
    {"SettingsPppPassword", "secret"},
    {"SettingsSmtpServerName", "mail.example.com"},
    {"SettingsSmtpFlags", "ESMTP"},
    {"SettingsSmtpUsername", "nalo"},
    {"SettingsSmtpPassword", "secret"},
    {"SettingsEmailSender", "modem@example.com"},
    {"SettingsPop3ServerName", "pop.example.com"},
    {"SettingsPasswordLocalDefault", "local"},
    {"SettingsPasswordRemoteDefault", "remote"},
};

// The settings member is built with the fixture, so it is ready when SetUp uses it to fill the
// placeholders of the language table.
class DeviceFormsReview : public ::testing::Test {
protected:
    void SetUp() override
    {
        ImageLib::Create(std::string(), ImageLib::BuiltinOnly);
        MLStringTable::LoadGlobal(m_settings.Substitute(SourceText("resources/builtin/languages.xml")));
    }
    // Language and text table are global and would carry over into later tests. This also runs
    // after a fatal assertion, which can leave the test while "en" is still set.
    void TearDown() override
    {
        MLString::SetLanguage("de");
        MLStringTable::ClearGlobal();
    }

    SettingsFile m_settings{SourceText("resources/programdir/nalo.ini")};
};

TEST_F(DeviceFormsReview, EveryFormShowsItsTextsInBothLanguages)
{
    TestWatchdog dog("device forms");
    const auto forms = DeviceForms(m_settings);
    // Fatal, since with an empty list the loops below would pass without checking anything.
    ASSERT_EQ(forms.size(), 11u);
    for (const char* language : {"en", "de"}) {
        // The language is chosen before the form is created, so its captions are built in that
        // language.
        ASSERT_TRUE(MLString::SetLanguage(language));
        for (const auto& def : forms) {
            SCOPED_TRACE(def->Id + " " + language);
            // Declared before the host, so it is destroyed after it, also when an assertion leaves
            // the loop early.
            formtest::RecordingUser user;
            QWidget host;
            host.resize(QSize(780, 640));
            auto* form = new FormWnd;
            form->Create(FrameWndParams::WithColour(0xFFFFFFFF), true, QRect(QPoint(0, 0), host.size()), &host);
            // The form and the entity get plain pointers to the definition; the vector keeps
            // ownership and outlives both, and the same definitions serve the second language.
            form->SetForm(&user, def.get());
            auto entity = std::make_unique<Entity>(def.get());
            // The samples cover all forms together, so each form takes only the values it has an
            // item for.
            for (const auto& [id, value] : kSamples) {
                if (def->FindItem(id))
                    entity->SetValue(id, value);
            }
            if (def->Id == "LocationSettings")
                entity->SetPresent("SettingsAreaCode|GSM", true, false);
            // Ownership passes to the form here, so every value has to be set beforehand.
            form->SetEntity(std::move(entity), false);
            form->UpdateLayout();
            Flush();
            host.show();
            Flush();
            // Pictures are taken before the checks, so a form that fails them has still been
            // handed over for saving. A name looks like "device_LocationSettings_en".
            SaveReviewPicture(Snapshot(host), "device_" + def->Id + "_" + language);
            SaveReviewPictureAtScale2(host, "device_" + def->Id + "_" + language);

            // The checks walk the definition and not the window, so an item that got no row is
            // noticed.
            for (const FormGroup& group : def->GetGroups()) {
                for (const FormItem& item : group.Items) {
                    FormItemRow* row = form->FindRow(item.Id);
                    ASSERT_NE(row, nullptr) << item.Id;
                    if (row->Label() != nullptr) {
                        const std::string caption = row->Label()->Caption();
                        // Name keys have the form "FormItem.GSMQuality.Name"; a caption still
                        // containing the prefix is a key that was not translated.
                        EXPECT_EQ(caption.find("FormItem."), std::string::npos) << caption;
                    }
                    if (item.Type == FormItem::TypeButtons) {
                        for (const FormSelection& s : item.Selections)
                            EXPECT_TRUE(MLString::IsKnownKey(item.Translate + "." + s.Name))
                                << item.Id << " " << s.Name;
                    }
                    // Names, help texts and translated choices are table texts.
                    EXPECT_TRUE(MLString::IsKnownKey("FormItem." + item.Id + ".Name")
                                || item.Type == FormItem::TypeButtons)
                        << item.Id;
                    // Buttons were checked above. Items without a translation prefix have no keys
                    // to look up, and the CountryCode choices are exempt.
                    if (!item.Translate.empty() && item.Type != FormItem::TypeButtons
                        && item.Translate != "CountryCode") {
                        for (const FormSelection& s : item.Selections)
                            EXPECT_TRUE(MLString::IsKnownKey(item.Translate + "." + s.Name))
                                << item.Id << " " << s.Name;
                    }
                }
            }
            // Deleted while host, user and definition still exist; the flush then runs before the
            // next round builds its own form.
            delete form;
            Flush();
        }
    }
}

}  // namespace
