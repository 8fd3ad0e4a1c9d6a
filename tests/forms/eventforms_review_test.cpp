// The event module's four forms as the bundle defines them, with the
// program's texts: every visible row has a caption of its own (no raw key)
// in either language. With NALO_SCREENSHOTS=DIR each form is saved for
// review.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/imagelib.h"
#include "core/mlstring.h"
#include "forms/formitemlabel.h"
#include "forms/formitemrow.h"
#include "tests/forms/formtest_util.h"
#include "tests/support/guipictures.h"
#include "tests/support/sourcedir/sourcedir.h"
#include "tests/support/watchdog.h"

namespace {

using formtest::Flush;
using formtest::HostedForm;

// Cuts one form definition out of the bundle in the source tree and returns it as text for
// HostedForm. The search for the form starts at the module's own tag, so a form with the same Id
// earlier in the bundle is not picked up. A file that can't be read leaves the bundle text empty
// and ends in the same empty result as a form that isn't found; the test below stops on that.
std::string EventFormText(const std::string& id)
{
    std::ifstream in(std::string(NALO_SOURCE_DIR) + "/resources/builtin/bundle.xml", std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    const std::string bundle = out.str();
    const size_t module = bundle.find("<ModuleDef ModuleId=\"4\"");
    const size_t start = bundle.find("<FormDef Id=\"" + id + "\"", module);
    const size_t end = bundle.find("</FormDef>", start);
    // Checked after the three searches, not between them: a find that starts at npos yields npos
    // again, so a miss carries through to end. This must come before substr, which throws on such
    // a start.
    if (module == std::string::npos || start == std::string::npos || end == std::string::npos)
        return std::string();
    // The 10 is the length of "</FormDef>", so the closing tag stays part of the text and the
    // definition is complete XML.
    std::string text = bundle.substr(start, end + 10 - start);
    for (char& c : text)
        if (c == '"')
            c = '\'';  // HostedForm reads ' as "
    return text;
}

// What one form is filled with: the items' values, and the choice lists that the program would
// otherwise supply at run time. Each value given to an item with a list is a key of that list,
// such as "EH_0" in handlers.
struct Sample {
    const char* form;
    std::vector<std::pair<const char*, const char*>> values;
    std::vector<std::pair<const char*, FormIf::ChoiceMap>> choices;
};

TEST(EventFormsReview, EveryRowHasItsCaptionInBothLanguages)
{
    TestWatchdog dog("event forms");
    ImageLib::Create(std::string(), ImageLib::BuiltinOnly);
    // Puts the shared language and text table back even when an ASSERT leaves the test early. Each
    // HostedForm lives inside the loop, so it is gone before the texts are cleared.
    struct TextsForThisTest {
        ~TextsForThisTest()
        {
            MLString::SetLanguage("de");
            MLStringTable::ClearGlobal();
        }
    } texts;
    MLStringTable::LoadGlobal(ImageLib::GetXmlText("languages.xml"));
    const FormIf::ChoiceMap handlers = {{"Alarm_0", "Boiler hot"}, {"EH_0", "Ventilation on"}};
    const std::vector<Sample> samples = {
        {"EventHandler",
         {{"EventHandlerId", "EH_0"},
          {"EventHandlerName", "Ventilation on"},
          {"EventHandlerJobs",
           "<Set _=\"/Process/IO/DO1\" value=\"1\"/>\r\n"
           "<SendMail _=\"MessageJobTemplates/MJT_0\">\r\n <OnError _=\"EH_1\"/>\r\n</SendMail>"}},
         {}},
        {"EventState",
         {{"EventStateName", "ES_0"},
          {"EventStateEventHandler", "EH_0"},
          {"EventStateVariable", "Temp"},
          {"EventStateEnabled", "TRUE"},
          {"EventStateState", "both"}},
         {{"EventStateEventHandler", handlers}, {"EventStateVariable", {{"Temp", "Boiler temperature"}}}}},
        {"MJT",
         {{"MJTName", "MJT_0"},
          {"MJTDestination", "Contact_0"},
          {"MJTTransmission", "SMTP"},
          {"MJTMessageName", "Message_0"},
          {"MJTSubjectPreview", "Boiler hot"},
          {"MJTBodyPreview", "The boiler is hot.\r\nPlease check the burner."}},
         {{"MJTDestination", {{"Contact_0", "Ann"}, {"OA", "(Sender)"}, {"None", "(No Confirmation)"}}},
          {"MJTTransmission", {{"SMTP", "SMTP"}, {"GSMSMS", "GSMSMS"}}},
          {"MJTMessageName", {{"Message_0", "Boiler hot"}}}}},
        {"ICT",
         {{"ICTId", "No1"}, {"ICTCallerId", "+4930123*"}, {"ICTEventHandler", "EH_0"}},
         {{"ICTEventHandler", handlers}}},
    };
    // Two languages times four samples make eight forms. The language is set before a form is
    // built, so nothing made for one language is carried into the other.
    for (const char* language : {"en", "de"}) {
        ASSERT_TRUE(MLString::SetLanguage(language));
        for (const Sample& sample : samples) {
            SCOPED_TRACE(std::string(sample.form) + " " + language);
            const std::string definition = EventFormText(sample.form);
            ASSERT_FALSE(definition.empty());
            HostedForm f(definition, QSize(760, 560));
            // SetItemSelection takes over the map it is given, so each form gets a copy; the
            // samples are needed again for the second language. The lists go in before the record,
            // whose values refer to their keys.
            for (const auto& [id, choices] : sample.choices)
                f.form->SetItemSelection(id, std::make_unique<FormIf::ChoiceMap>(choices), std::string());
            auto e = f.NewEntity();
            for (const auto& [id, value] : sample.values)
                e->SetValue(id, value);
            f.Show(std::move(e));
            f.form->UpdateLayout();
            Flush();
            // A state given as "TRUE" shows its box checked.
            if (std::string(sample.form) == "EventState") {
                EXPECT_EQ(f.Collect()->GetProperty("EventStateEnabled").GetValue(), "TRUE");
            }
            for (const FormItem& item : *f.def) {
                // A hidden row shows the user no caption, and a button row has no label, since its
                // captions are on the buttons.
                if (item.Invisible || item.Type == FormItem::TypeButtons)
                    continue;
                FormItemRow* row = f.form->FindRow(item.Id);
                if (row == nullptr || row->Label() == nullptr)
                    continue;
                const std::string caption = row->Label()->Caption();
                EXPECT_FALSE(caption.empty()) << item.Id;
                // "FormItem." in a caption is the sign of a key shown in place of its text. EXPECT
                // rather than ASSERT, so that one run names every bad row of the form.
                EXPECT_EQ(caption.find("FormItem."), std::string::npos) << item.Id << ": " << caption;
            }
            SaveReviewPicture(Snapshot(f.host), std::string("event_form_") + sample.form + "_" + language);
        }
    }
}

}  // namespace
